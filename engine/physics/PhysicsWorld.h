#pragma once
// The rigid-body world (Bullet underneath). One at a time, reachable through Get(); it hooks into the
// frame loop when created next to an Engine. Each physics step: pending collider/body changes and
// transform changes go in, the world steps by Time::fixedDeltaTime, dynamic bodies write their poses
// back, then trigger and collision events (exits, then enters, then stays, each in collider-id order)
// go to the components of both objects.
//
// Event rules: a pair is touching when its shapes overlap (triggers) or have a contact point closer
// than a small contact offset (solids). An Enter always comes before the pair's Exit, and a pair gets
// exactly one Exit: at the next step when a collider is disabled, deactivated, moved to a layer that
// does not collide, or moved apart; at once (during destruction) when a collider is destroyed, and
// then only to the surviving side. Shapes that meet and part again between two steps produce nothing.
#include <memory>

#include "engine/core/Engine.h"

namespace stampede::engine {

class PhysicsWorld final : public EngineSystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    static PhysicsWorld* Get() { return current_; }

    void PollInput() override; // interpolated bodies get their simulated pose back before the steps
    void PhysicsStep(float dt) override;
    void Animate(float dt) override; // interpolated bodies show the blended pose until the next step

    // Pending colliders, bodies, joints and Transform changes go into the world now.
    void SyncTransforms();

    int bodyCount() const;
    int colliderCount() const;
    int jointCount() const;
    uint64_t stepCount() const;
    // Times a body was rebuilt (structure changes); resizing shapes in place does not count.
    uint64_t rebuildCount() const;

    class Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
    bool registered_ = false;
    static inline PhysicsWorld* current_ = nullptr;
};

} // namespace stampede::engine
