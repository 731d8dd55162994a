#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/Engine.h"

using namespace stampede::engine;

namespace {
struct Counting : EngineSystem {
    int polls = 0, tweens = 0;
    void PollInput() override { ++polls; }
    void FrameTweens() override { ++tweens; }
};

// Systems are made on first use, often from inside another system's phase; the frame loop walked the
// list it was growing (a use after free under AddressSanitizer).
struct Maker : EngineSystem {
    Engine* engine = nullptr;
    std::vector<std::unique_ptr<Counting>> made;
    Counting* victim = nullptr;
    void FrameTweens() override {
        if (!made.empty()) return;
        for (int i = 0; i < 40; ++i) {
            made.push_back(std::make_unique<Counting>());
            engine->AddSystem(made.back().get());
        }
        if (victim) engine->RemoveSystem(victim);
    }
};

TEST(EngineSystemsTest, SystemsMadeOrRemovedDuringAPhaseAreSafe) {
    Engine engine{EngineConfig{.headless = true}};
    Maker maker;
    maker.engine = &engine;
    Counting victim; // after the maker in the list, removed by it in the middle of the phase
    victim.order = 1;
    maker.victim = &victim;
    engine.AddSystem(&maker);
    engine.AddSystem(&victim);
    engine.Step();
    EXPECT_EQ(victim.tweens, 0) << "a system removed during the phase is not called";
    ASSERT_EQ(maker.made.size(), 40u);
    EXPECT_EQ(maker.made[0]->tweens, 0) << "made during the phase: called from the next phase on";
    engine.Step();
    for (auto& m : maker.made) {
        EXPECT_EQ(m->polls, 1);
        EXPECT_EQ(m->tweens, 1);
    }
    for (auto& m : maker.made)
        engine.RemoveSystem(m.get());
    engine.RemoveSystem(&maker);
}
} // namespace
