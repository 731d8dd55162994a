/*
 * Forwards scene queries to the current physics world and keeps the table of which layers collide.
 * A query turns its trigger option into a plain yes or no and passes the work to the world's Impl;
 * with no world it reports nothing found. The table lives outside the world, so it can be edited
 * or loaded before one exists. The two are linked by matrixVersion_: the world compares it in
 * Flush and refilters its bodies and colliders when it differs, so an edit does not reach Bullet
 * at once.
 */
#include "engine/physics/Physics.h"

#include <array>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorldImpl.h"

namespace stampede::engine {
namespace {

// Entry L has bit i set when layer L collides with layer i, so ~0 means it collides with all 32.
// Being a function-local static, it is filled on first use, even when that comes from another
// static initialiser.
std::array<int, 32>& Matrix() {
    static std::array<int, 32> m = [] {
        std::array<int, 32> a;
        a.fill(~0);
        return a;
    }();
    return m;
}

PhysicsWorld::Impl* World() {
    PhysicsWorld* w = PhysicsWorld::Get();
    return w ? &w->impl() : nullptr;
}

// Ignore fails both tests and gives false. The global flag is read on each call, so changing it
// affects the next query.
bool RaysSeeTriggers(QueryTriggerInteraction q) {
    return q == QueryTriggerInteraction::Collide ||
           (q == QueryTriggerInteraction::UseGlobal && Physics::raycastsHitTriggers);
}
bool OverlapsSeeTriggers(QueryTriggerInteraction q) {
    return q == QueryTriggerInteraction::Collide ||
           (q == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers);
}
// Guards both the array index and the shift by a layer number; shifting a 32-bit value by 32 is
// undefined.
bool ValidLayer(int l) {
    return l >= 0 && l < 32;
}

} // namespace

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction q) {
    auto* w = World();
    return w && w->RayClosest(origin, direction, maxDistance, layerMask, RaysSeeTriggers(q), nullptr);
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hitInfo,
                      float maxDistance, int layerMask, QueryTriggerInteraction q) {
    // Cleared first, so a miss or an absent world cannot leave an earlier hit in the caller's
    // struct.
    hitInfo = RaycastHit{};
    auto* w = World();
    return w && w->RayClosest(origin, direction, maxDistance, layerMask, RaysSeeTriggers(q), &hitInfo);
}

std::vector<RaycastHit> Physics::RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                            float maxDistance, int layerMask, QueryTriggerInteraction q) {
    std::vector<RaycastHit> hits;
    // RayMany serves both forms: here an empty span and a vector to fill, in RaycastNonAlloc the
    // caller's span and no vector.
    if (auto* w = World())
        w->RayMany(origin, direction, maxDistance, layerMask, RaysSeeTriggers(q), {}, &hits);
    return hits;
}

int Physics::RaycastNonAlloc(const glm::vec3& origin, const glm::vec3& direction,
                             std::span<RaycastHit> results, float maxDistance, int layerMask,
                             QueryTriggerInteraction q) {
    auto* w = World();
    return w ? w->RayMany(origin, direction, maxDistance, layerMask, RaysSeeTriggers(q), results, nullptr)
             : 0;
}

std::vector<Collider*> Physics::OverlapSphere(const glm::vec3& position, float radius, int layerMask,
                                              QueryTriggerInteraction q) {
    std::vector<Collider*> found;
    if (auto* w = World()) w->OverlapSphere(position, radius, layerMask, OverlapsSeeTriggers(q), {}, &found);
    return found;
}

int Physics::OverlapSphereNonAlloc(const glm::vec3& position, float radius, std::span<Collider*> results,
                                   int layerMask, QueryTriggerInteraction q) {
    auto* w = World();
    return w ? w->OverlapSphere(position, radius, layerMask, OverlapsSeeTriggers(q), results, nullptr) : 0;
}

bool Physics::CheckSphere(const glm::vec3& position, float radius, int layerMask, QueryTriggerInteraction q) {
    // One slot is enough, since only a count above zero matters.
    Collider* one[1] = {nullptr};
    return OverlapSphereNonAlloc(position, radius, one, layerMask, q) > 0;
}

std::vector<Collider*> Physics::OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                           const glm::quat& orientation, int layerMask,
                                           QueryTriggerInteraction q) {
    std::vector<Collider*> found;
    if (auto* w = World())
        w->OverlapBox(center, halfExtents, orientation, layerMask, OverlapsSeeTriggers(q), {}, &found);
    return found;
}

int Physics::OverlapBoxNonAlloc(const glm::vec3& center, const glm::vec3& halfExtents,
                                std::span<Collider*> results, const glm::quat& orientation, int layerMask,
                                QueryTriggerInteraction q) {
    auto* w = World();
    return w ? w->OverlapBox(center, halfExtents, orientation, layerMask, OverlapsSeeTriggers(q), results,
                             nullptr)
             : 0;
}

void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (!ValidLayer(layer1) || !ValidLayer(layer2)) {
        Log::Warning(Str("Physics.IgnoreLayerCollision: layer ", layer1, " or ", layer2, " is not in 0..31"));
        return;
    }
    auto& m = Matrix();
    // For layers 3 and 5, b1 is 8 and b2 is 32: ignoring clears bit 5 of entry 3 and bit 3 of
    // entry 5. Both entries must change together, because PairFilter needs both masks to agree and
    // GetIgnoreLayerCollision reads only one.
    const int b1 = int(1u << unsigned(layer1)), b2 = int(1u << unsigned(layer2));
    const int before1 = m[size_t(layer1)], before2 = m[size_t(layer2)];
    if (ignore) {
        m[size_t(layer1)] &= ~b2;
        m[size_t(layer2)] &= ~b1;
    } else {
        m[size_t(layer1)] |= b2;
        m[size_t(layer2)] |= b1;
    }
    // Raised only on a real change, because a new version makes the world rebuild every registered
    // body at its next flush.
    if (before1 != m[size_t(layer1)] || before2 != m[size_t(layer2)]) ++matrixVersion_;
}

bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
    if (!ValidLayer(layer1) || !ValidLayer(layer2)) return false;
    return (Matrix()[size_t(layer1)] & int(1u << unsigned(layer2))) == 0;
}

int Physics::GetLayerCollisionMask(int layer) {
    return ValidLayer(layer) ? Matrix()[size_t(layer)] : 0;
}

void Physics::ResetLayerCollisionMatrix() {
    Matrix().fill(~0);
    ++matrixVersion_;
}

bool Physics::LoadLayerCollisionMatrix(const std::string& path) {
    std::error_code ec;
    // With an error code this does not throw; a missing path gives false and is reported by the
    // open below.
    if (std::filesystem::is_directory(path, ec)) {
        Log::Error(Str(path, ": is a folder, not the layer table"));
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        Log::Error(Str(path, ": cannot open the layer table"));
        return false;
    }
    // The false turns off parse exceptions, so malformed text comes back as a discarded value.
    const auto j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Log::Error(Str(path, ": expected a JSON object"));
        return false;
    }
    auto it = j.find("ignoreCollisions");
    if (it == j.end()) return true;
    if (!it->is_array()) {
        Log::Error(Str(path, ": ignoreCollisions: expected an array of [layer, layer] pairs"));
        return false;
    }
    for (size_t i = 0; i < it->size(); ++i) {
        const auto& p = (*it)[i];
        // The size test must come before p[0] and p[1], which are not range-checked on a const
        // array.
        if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_string()) {
            Log::Error(Str(path, ": ignoreCollisions[", i, "]: expected [\"Layer\", \"Layer\"]"));
            continue;
        }
        const int a = Layers::NameToLayer(p[0].get<std::string>());
        const int b = Layers::NameToLayer(p[1].get<std::string>());
        if (a < 0 || b < 0) {
            Log::Error(Str(path, ": ignoreCollisions[", i, "]: unknown layer \"",
                           a < 0 ? p[0].get<std::string>() : p[1].get<std::string>(), "\""));
            continue;
        }
        // Only ever adds ignored pairs: those set earlier stay, and bad entries are skipped
        // without undoing good ones.
        IgnoreLayerCollision(a, b, true);
    }
    return true;
}

void Physics::SyncTransforms() {
    // Targets set through SetMove stay pending for the next step.
    if (auto* w = World()) w->SyncTransforms();
}

} // namespace stampede::engine
