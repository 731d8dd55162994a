#pragma once
// Evaluates every active, enabled Animator once per frame in the engine's animation phase, in
// creation order. Made by the first animator that wakes up; owned by the engine.
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"

namespace stampede::engine {

class Animator;

class AnimatorSystem final : public EngineSystem {
public:
    void Animate(float dt) override;

private:
    std::vector<Ref<Animator>> batch_; // reused: animators may come and go during events
};

} // namespace stampede::engine
