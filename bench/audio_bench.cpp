// The software mixer with every voice busy: 64 looping clips (mono 22.05 kHz and stereo 44.1 kHz, at
// assorted pitches, so every voice resamples) mixed in device-sized blocks. Reports the time per block as
// a fraction of the block's own duration (the share of one core the mixer takes) and heap allocations
// per block.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixCore.h"
#include "engine/audio/AudioSystem.h"
#include "engine/content/Resources.h"
#include "engine/content/SceneManager.h"
#include "engine/core/AllocationCounter.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/input/InputSystem.h"
#include "engine/math/Random.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/UISystem.h"
#include "game/audio/GameSounds.h"
#include "game/audio/SoundManager.h"
#include "game/bot/AutoplayBot.h"
#include "game/core/GameManager.h"

using namespace stampede::engine;

namespace {

std::shared_ptr<AudioClip> Noise(int rate, int channels, float seconds, uint32_t seed) {
    std::vector<float> s(size_t(rate * seconds) * size_t(channels));
    for (float& v : s) {
        seed = seed * 1664525u + 1013904223u;
        v = 0.3f * (float(seed >> 8) / float(1u << 24) - 0.5f);
    }
    return AudioClip::CreateFromFloats("noise", s, channels, rate);
}

void BM_Mix64Voices(benchmark::State& state) {
    const int rate = 44100;
    const int block = int(state.range(0));
    AudioMixCore core(rate);
    std::vector<std::shared_ptr<AudioClip>> clips;
    for (int v = 0; v < AudioMixCore::kMaxVoices; ++v) {
        clips.push_back(v % 2 ? Noise(44100, 2, 1.3f, uint32_t(v)) : Noise(22050, 1, 0.7f, uint32_t(v)));
        AudioCommand c;
        c.type = AudioCommand::Start;
        c.voice = uint16_t(v);
        c.generation = 1;
        c.sequence = 1;
        c.clip = clips.back().get();
        c.gain = 0.05f;
        c.pitch = 0.8f + 0.01f * float(v);
        c.loop = true;
        core.Push(c);
    }
    std::vector<float> out(size_t(block) * 2);
    core.Render(out.data(), block); // applies the starts
    long allocs = 0;
    long blocks = 0;
    double seconds = 0;
    for (auto _ : state) {
        const long before = long(AllocationCounter::Count());
        const auto t0 = std::chrono::steady_clock::now();
        core.Render(out.data(), block);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        allocs += long(AllocationCounter::Count()) - before;
        benchmark::DoNotOptimize(out.data());
        ++blocks;
    }
    const double blockSeconds = double(block) / rate;
    state.counters["fraction_of_block"] = seconds / double(blocks) / blockSeconds;
    state.counters["allocs_per_block"] = double(allocs) / double(blocks);
}
BENCHMARK(BM_Mix64Voices)->Arg(1024)->Arg(256)->Unit(benchmark::kMicrosecond);

// The whole game scene played by the bot with sound, pops and shadows on: heap allocations per frame in
// play (of every system, the bot included), and how many players the sound pools hand out meanwhile.
void BM_GameFrameWithSound(benchmark::State& state) {
    using namespace stampede;
    PlayerPrefs::Close();
    Random::InitState(1234);
    Layers::LoadFromFile(ContentPaths::Root() + "/layers.json");
    Physics::LoadLayerCollisionMatrix(ContentPaths::Root() + "/layers.json");
    long allocs = 0, frames = 0;
    uint64_t spawned = 0;
    {
        Engine engine({.headless = true});
        InputSystem input;
        UISystem ui;
        PhysicsWorld physics;
        SceneManager scenes;
        scenes.LoadSceneList(ContentPaths::Root() + "/scenes/list.json");
        scenes.LoadSceneNow("Game");
        scenes.activeScene()->CreateGameObject("Bot")->AddComponent<AutoplayBot>();
        engine.StepUntil([] { return GameManager::CanPlay; }, 900);
        engine.StepFrames(120); // the first pickups: pools and texts reach their working size
        auto handedOut = [] {
            uint64_t n = 0;
            SoundManager* m = SoundManager::I();
            if (!m) return n;
            for (auto& [key, pool] : m->soundPools) n += pool->SpawnCount();
            return n + (m->customPlayerPool ? m->customPlayerPool->SpawnCount() : 0);
        };
        const uint64_t spawnedBefore = handedOut();
        for (auto _ : state) {
            if (!GameManager::CanPlay) {
                state.SkipWithError("the level ended before the measurement did");
                break;
            }
            const long before = long(AllocationCounter::Count());
            engine.Step();
            allocs += long(AllocationCounter::Count()) - before;
            ++frames;
        }
        spawned = handedOut() - spawnedBefore;
        scenes.UnloadAll();
    }
    Resources::Unload();
    state.counters["allocs_per_frame"] = frames ? double(allocs) / double(frames) : 0.0;
    state.counters["sound_players_per_s"] = frames ? double(spawned) / (double(frames) / 60.0) : 0.0;
}
BENCHMARK(BM_GameFrameWithSound)->Iterations(600)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
