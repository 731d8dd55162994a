#pragma once
// The frame loop: input, physics steps, updates, animation, late updates, render, end of frame.
#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/AllocationCounter.h"

namespace stampede::engine {

// A subsystem (physics, render, input, tweens, audio, scene loading) hooked into the frame.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void PollInput() {}
    virtual void FixedStepTweens() {}       // after FixedUpdate, before the world steps
    virtual void PhysicsStep(float /*dt*/) {} // the world steps and contact events go out
    virtual void FrameTweens() {}           // after Update and routines
    virtual void Animate(float /*dt*/) {}   // before LateUpdate
    virtual void Render() {}                // skipped when headless
    virtual void EndOfFrame() {}            // after end-of-frame routines and deferred destruction
    int order = 0;                          // lower runs first within a phase
};

struct EngineConfig {
    bool headless = true;
    // Headless runs advance a simulated clock by this much per frame, as fast as the CPU allows.
    float simulatedFrameTime = 1.0f / 60.0f;
    bool simulatedClock = true;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* Get() { return current_; }

    void AddSystem(EngineSystem* s);
    void RemoveSystem(EngineSystem* s);
    // Systems made on first use (tweens, animation): owned by the engine and gone with it, so no
    // system outlives the engine it was added to.
    template <class T> T& GetOrCreateSystem() {
        for (auto& s : ownedSystems_)
            if (auto* t = dynamic_cast<T*>(s.get())) return *t;
        auto owned = std::make_unique<T>();
        T& ref = *owned;
        ownedSystems_.push_back(std::move(owned));
        AddSystem(&ref);
        return ref;
    }

    void Step();                  // one frame
    void StepFrames(int frames);  // several frames
    // Steps until the predicate holds or the frame budget runs out; true when it held.
    template <class P> bool StepUntil(P predicate, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (predicate()) return true;
            Step();
        }
        return predicate();
    }
    void Quit() { quit_ = true; }
    bool quitRequested() const { return quit_; }

    const EngineConfig& config() const { return config_; }
    bool headless() const { return config_.headless; }
    void SetSimulatedFrameTime(float dt) { config_.simulatedFrameTime = dt; }
    // Heap allocations of the frame that last ended (all threads; see AllocationCounter).
    const FrameAllocations& lastFrameAllocations() const { return lastAllocations_; }

private:
    EngineConfig config_;
    std::vector<EngineSystem*> systems_;
    std::vector<std::unique_ptr<EngineSystem>> ownedSystems_;
    double accumulator_ = 0;
    bool quit_ = false;
    std::chrono::steady_clock::time_point last_;
    bool first_ = true;
    FrameAllocations lastAllocations_;
    static inline Engine* current_ = nullptr;
};

} // namespace stampede::engine
