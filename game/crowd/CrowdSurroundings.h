#pragma once
// Every runner asks the world the same questions about the same few road pieces each step: is anything
// in front of me (the wall check's box), do my side rays hit, is there ground below. Most answers are
// "nothing". Once per crowd update this asks the world for everything on the ground mask around the
// whole crowd, and then answers "surely nothing" for a runner's box or ray that meets none of those
// colliders' boxes. It never answers "something": anything short of a certain miss goes to the world,
// so the runners' results are the world's.
//
// Trusted only while the world is as it was asked: the listed colliders are static (no body) and have
// not moved since a physics step took their pose, the crowd update has done nothing that may run other
// code (Disturb), no collider came or went, no layer changed.
#include <array>
#include <cstdint>
#include <span>

#include <glm/glm.hpp>

namespace stampede {

namespace engine {
class Collider;
class PhysicsWorld;
} // namespace engine

class ParkourAgent;

class CrowdSurroundings {
public:
    static constexpr int kMaxColliders = 96;

    // Asks the world about the region every one of `agents` may probe this update.
    void Begin(std::span<ParkourAgent* const> agents, int layerMask);
    // Asks the world about the box [lo, hi] (tests use this directly).
    void BeginRegion(const glm::vec3& lo, const glm::vec3& hi, int layerMask);
    void End() { active_ = false; }

    // True only when nothing on `layerMask` (triggers counted as `triggers` says) can touch [lo, hi].
    bool SurelyEmpty(const glm::vec3& lo, const glm::vec3& hi, int layerMask, bool triggers);
    // True only when the ray from `origin` along `direction` for `maxDistance` surely hits nothing on
    // `layerMask` (triggers counted as `triggers` says).
    bool SurelyMisses(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, int layerMask,
                      bool triggers);

    // Something in the crowd update may have changed the world (a state change, a spawn, a death): the
    // next question asks the world about the region again. Colliders or bodies coming or going and layer
    // changes are noticed without it; a resize, a trigger switch or a transform sync in mid-update are not.
    static void Disturb() { ++disturbances_; }
    // Off: every question goes to the world (to compare results with and without).
    static inline bool enabled = true;

    // How the last look went, for tests and benches.
    bool trusted() const { return active_ && trusted_; }
    int colliderCount() const { return count_; }
    int looks() const { return looks_; }

    // Room for rounding between our boxes and the world's exact shapes, in metres (plus a relative part).
    static constexpr float kMargin = 1e-3f;
    // Looks at the world in one update, the first included; beyond that the probes ask the world.
    static constexpr int kMaxLooks = 16;

private:
    void Look();
    bool Ready(int layerMask, bool triggers);
    bool Meets(const glm::vec3& lo, const glm::vec3& hi) const;

    struct Seen {
        const engine::Collider* collider = nullptr;
        uint32_t id = 0;
        uint32_t version = 0;
        bool trusted = false; // the world had this collider where its transform says
    };

    bool active_ = false;
    bool trusted_ = false;
    int looks_ = 0;
    int mask_ = 0;
    bool triggers_ = false;
    const engine::PhysicsWorld* world_ = nullptr;
    int worldColliders_ = 0;
    int worldBodies_ = 0;
    uint64_t disturbancesSeen_ = 0;
    uint64_t layerSerial_ = 0;
    uint64_t step_ = 0;
    glm::vec3 askedLo_{0.0f}, askedHi_{0.0f}; // the region asked about
    glm::vec3 regionLo_{0.0f}, regionHi_{0.0f}; // the part of it our answers may cover

    // The colliders found, as boxes (one array per bound and axis).
    int count_ = 0;
    std::array<float, kMaxColliders> loX_{}, loY_{}, loZ_{}, hiX_{}, hiY_{}, hiZ_{};
    // What the last look saw, and at which physics step.
    std::array<Seen, kMaxColliders> seen_{};
    int seenCount_ = 0;
    uint64_t seenAtStep_ = 0;
    const engine::PhysicsWorld* seenWorld_ = nullptr;
    std::array<engine::Collider*, kMaxColliders> found_{};

    static inline uint64_t disturbances_ = 0;
};

} // namespace stampede
