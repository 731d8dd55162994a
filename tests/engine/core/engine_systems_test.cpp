// Systems made on first use from inside a frame (a tween from an animation event, a shaker's restore
// from a contact callback) join the frame loop at the end of that frame, and the walk over the system
// list is never pulled out from under itself.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Engine.h"

namespace stampede::engine {
namespace {

struct Late : EngineSystem {
    int polls = 0, animates = 0;
    void PollInput() override { ++polls; }
    void Animate(float) override { ++animates; }
};

// Asks for many systems mid-frame: with an immediate insert the list would reallocate during the walk.
struct Maker : EngineSystem {
    Engine* engine = nullptr;
    std::vector<std::unique_ptr<Late>> made;
    int calls = 0;
    void Animate(float) override {
        if (++calls > 1) return;
        for (int k = 0; k < 64; ++k) {
            made.push_back(std::make_unique<Late>());
            engine->AddSystem(made.back().get());
        }
        engine->GetOrCreateSystem<Late>();
    }
};

TEST(EngineSystems, AddedDuringAFrameJoinFromTheNextFrame) {
    Engine engine{EngineConfig{.headless = true}};
    Maker maker;
    maker.engine = &engine;
    engine.AddSystem(&maker);
    engine.Step();
    for (auto& s : maker.made) {
        EXPECT_EQ(s->polls, 0);
        EXPECT_EQ(s->animates, 0) << "not walked in the frame that added it";
    }
    Late& owned = engine.GetOrCreateSystem<Late>(); // the one made mid-frame, not a second one
    EXPECT_EQ(owned.animates, 0);
    engine.Step();
    for (auto& s : maker.made) {
        EXPECT_EQ(s->polls, 1);
        EXPECT_EQ(s->animates, 1);
    }
    EXPECT_EQ(owned.animates, 1);
    for (auto& s : maker.made) engine.RemoveSystem(s.get());
    engine.RemoveSystem(&maker);
}

} // namespace
} // namespace stampede::engine
