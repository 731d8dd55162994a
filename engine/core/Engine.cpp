#include "engine/core/Engine.h"

#include <algorithm>
#include <thread>

#include "engine/core/Scene.h"
#include "engine/time/Routine.h"
#include "engine/time/Time.h"

namespace stampede::engine {

Engine::Engine(EngineConfig config) : config_(config) {
    current_ = this;
    Time::Reset();
}

Engine::~Engine() {
    for (auto& s : ownedSystems_) RemoveSystem(s.get());
    while (!ownedSystems_.empty()) ownedSystems_.pop_back(); // last made, first gone
    RoutineScheduler::Clear();
    if (current_ == this) current_ = nullptr;
}

void Engine::AddSystem(EngineSystem* s) {
    systems_.push_back(s);
    std::stable_sort(systems_.begin(), systems_.end(), [](auto* a, auto* b) { return a->order < b->order; });
}
namespace {
// The systems of the phase now running. A system or component may make or remove systems meanwhile (they
// are made on first use), so phases walk this copy instead of the list; kept so it stops allocating.
std::vector<EngineSystem*>& Phase() {
    static auto* phase = new std::vector<EngineSystem*>(); // never destroyed: engines may outlive statics
    return *phase;
}

template <class F> void ForSystems(const std::vector<EngineSystem*>& systems, F fn) {
    auto& phase = Phase();
    phase.assign(systems.begin(), systems.end());
    for (std::size_t i = 0; i < phase.size(); ++i)
        if (EngineSystem* s = phase[i]) fn(s);
}
} // namespace

void Engine::RemoveSystem(EngineSystem* s) {
    std::erase(systems_, s);
    std::replace(Phase().begin(), Phase().end(), s, static_cast<EngineSystem*>(nullptr)); // not called later
}

namespace {
template <class F> void ForScenes(F f) {
    // By index, re-reading the list: a callback may load or unload scenes (no copy, no allocation).
    auto& scenes = Scene::Loaded();
    for (size_t i = 0; i < scenes.size(); ++i) f(scenes[i]);
}
} // namespace

void Engine::Step() {
    const uint64_t allocStart = AllocationCounter::Count();
    // Frame time: simulated in headless runs, measured (and paced) otherwise.
    double raw;
    if (config_.simulatedClock) {
        raw = config_.simulatedFrameTime;
    } else {
        auto now = std::chrono::steady_clock::now();
        if (first_) {
            last_ = now;
            first_ = false;
            raw = 1.0 / 60.0;
        } else {
            if (Time::targetFrameRate > 0 && Time::vSyncCount == 0) {
                auto target = last_ + std::chrono::duration<double>(1.0 / Time::targetFrameRate);
                if (now < target) std::this_thread::sleep_until(target);
                now = std::chrono::steady_clock::now();
            }
            raw = std::chrono::duration<double>(now - last_).count();
            last_ = now;
        }
    }
    Time::realtimeSinceStartup += raw;
    Time::unscaledDeltaTime = float(std::min(raw, double(Time::maximumDeltaTime)));
    Time::unscaledTime += Time::unscaledDeltaTime;
    const float frameDelta = Time::unscaledDeltaTime * Time::timeScale;
    ++Time::frameCount;

    // 1. Input.
    ForSystems(systems_, [&](EngineSystem* s) { s->PollInput(); });

    // 2. Physics steps while the scaled accumulator holds a fixed step.
    accumulator_ += frameDelta;
    int steps = 0;
    while (Time::fixedDeltaTime > 0 && accumulator_ + 1e-9 >= Time::fixedDeltaTime && steps < 64) {
        const float fixedDt = Time::fixedDeltaTime;
        accumulator_ -= fixedDt;
        ++steps;
        Time::inFixedTimeStep = true;
        Time::deltaTime = fixedDt;
        Time::fixedTime += fixedDt;
        ++Time::fixedStepCount;
        ForScenes([](Scene* s) { s->RunFixedUpdate(); });
        ForSystems(systems_, [&](EngineSystem* s) { s->FixedStepTweens(); });
        ForSystems(systems_, [&](EngineSystem* s) { s->PhysicsStep(fixedDt); });
        RoutineScheduler::ResumeAfterPhysicsStep();
        Time::inFixedTimeStep = false;
    }
    if (steps == 64) accumulator_ = 0; // never spiral

    // 3. Start, Update, routines, per-frame tweens.
    Time::deltaTime = frameDelta;
    Time::time += frameDelta;
    ForScenes([](Scene* s) { s->RunUpdate(); });
    RoutineScheduler::ResumeUpdate();
    ForSystems(systems_, [&](EngineSystem* s) { s->FrameTweens(); });

    // 4. Animation, LateUpdate.
    ForSystems(systems_, [&](EngineSystem* s) { s->Animate(frameDelta); });
    ForScenes([](Scene* s) { s->RunLateUpdate(); });

    // 5. Render.
    const uint64_t renderStart = AllocationCounter::Count();
    if (!config_.headless)
        ForSystems(systems_, [&](EngineSystem* s) { s->Render(); });
    const uint64_t renderEnd = AllocationCounter::Count();

    // 6. End of frame.
    RoutineScheduler::ResumeEndOfFrame();
    FlushDestroyed();
    ForSystems(systems_, [&](EngineSystem* s) { s->EndOfFrame(); });
    lastAllocations_.frame = AllocationCounter::Count() - allocStart;
    lastAllocations_.render = renderEnd - renderStart;
}

void Engine::StepFrames(int frames) {
    for (int i = 0; i < frames && !quit_; ++i) Step();
}

} // namespace stampede::engine
