// Traps, sliding and turning obstacles, speed zones and the decoration picker, in headless scenes
// stepped with the simulated clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/AllocationCounter.h"
#include "engine/math/MathTypes.h"
#include "engine/math/Random.h"
#include "engine/physics/SphereCollider.h"
#include "game/crowd/CrowdTestWorld.h"
#include "game/obstacles/GiantEventsTrigger.h"
#include "game/obstacles/LinearObstacle.h"
#include "game/obstacles/RandomActivator.h"
#include "game/obstacles/RotatingObject.h"
#include "game/obstacles/SpeedChangeTrigger.h"
#include "game/obstacles/TrapScript.h"
#include "game/obstacles/TrapTriggerScript.h"

namespace stampede {
namespace {

using testing::CrowdTestWorld;

// Simulated seconds per frame in the trap, slide and turn tests. At 50 frames a second their
// pauses and durations come out as whole frames, 0.5 s being 25.
constexpr float kStep = 0.02f;

// ---------------------------------------------------------------- traps

struct TrapCase {
    // One row of the trap table. There are two separate latches, one on the volume and one on the
    // trap, and the three state names show which of them has closed after each crossing.
    const char* name;
    bool volumeOnce; // TrapTriggerScript.triggerOnce
    bool trapOnce;   // TrapScript.triggerOnce
    const char* tag; // tag of the body passing through
    // The trap's state after: entering, leaving, entering again.
    const char* afterEnter;
    const char* afterExit;
    const char* afterSecondEnter;
};

// Builds a trap, a trigger volume that drives it and a loose body to carry through the volume. The
// trap's reaction is read back from the animator's current state, so a test sees what is actually
// playing.
class TrapTest : public ::testing::TestWithParam<TrapCase> {
protected:
    CrowdTestWorld world;
    engine::Animator* animator = nullptr;
    TrapScript* trap = nullptr;
    TrapTriggerScript* volume = nullptr;
    engine::Rigidbody* body = nullptr;

    void SetUp() override {
        // Set before the first step so that the whole test runs at one frame length.
        world.engine.SetSimulatedFrameTime(kStep);
        auto* trapGo = world.scene.CreateGameObject("Trap");
        world.scene.CreateGameObject("Arm")->transform()->SetParent(trapGo->transform(), false);
        animator = trapGo->AddComponent<engine::Animator>();
        animator->controller = engine::LoadAsset<engine::AnimatorController>("anim/Trap");
        trap = trapGo->AddComponent<TrapScript>();
        trap->anim.Reset(animator);
        trap->triggerOnce = GetParam().trapOnce;

        auto* v = world.TriggerVolume("TrapTrigger", {0, 0, 5}, {4, 4, 2});
        volume = v->AddComponent<TrapTriggerScript>();
        // Entering and leaving are both wired to the same trap, which is why a latch on the volume
        // can silence the two together.
        volume->triggerOnEnterList.emplace_back(trap);
        volume->triggerOnExitList.emplace_back(trap);
        volume->targetTags = {"Agent"};
        volume->triggerOnce = GetParam().volumeOnce;

        auto* go = world.scene.CreateGameObject("Body");
        go->tag = GetParam().tag;
        go->layer = testing::kAgentLayer;
        body = go->AddComponent<engine::Rigidbody>();
        // Without gravity the body stays exactly where PlaceAt puts it.
        body->SetUseGravity(false);
        go->AddComponent<engine::SphereCollider>();
        // The body waits at the origin, short of the volume that begins at z = 4, while the
        // components start and the animator settles into its first state.
        world.engine.StepFrames(2);
    }

    // Moves the body in one jump. z = 5 is the middle of the volume and z = 12 lies well beyond
    // its far side at 6, so a single call gives one clear entry or exit.
    void PlaceAt(float z) {
        body->SetPosition({0, 0, z});
        world.engine.StepFrames(3); // contact events, then the animator's next evaluation
    }
    bool InState(const char* name) { return animator->GetCurrentAnimatorStateInfo().IsName(name); }
};

TEST_P(TrapTest, FiresByTagOnceOrEveryTime) {
    const TrapCase& c = GetParam();
    // Guards the OtherTag case, where the same state is expected throughout and a trap that began
    // elsewhere would confuse the result.
    ASSERT_TRUE(InState("TrapRest"));
    PlaceAt(5);
    EXPECT_TRUE(InState(c.afterEnter)) << "after entering";
    PlaceAt(12);
    EXPECT_TRUE(InState(c.afterExit)) << "after leaving";
    PlaceAt(5);
    EXPECT_TRUE(InState(c.afterSecondEnter)) << "after entering again";
    // Tells the two latches apart. It is true for VolumeOnce alone: TrapOnce closes the trap's own
    // latch and leaves the volume open, and OtherTag never gets past the tag check.
    EXPECT_EQ(volume->isTriggered, c.volumeOnce && std::string(c.tag) == "Agent");
}

// In TrapOnce the exit reaction still plays after the first entry, but the second entry is
// refused, so TrapExit is what remains. In OtherTag the tag is not among the volume's targets and
// the trap stays at rest.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrapTest,
    ::testing::Values(TrapCase{"EveryTime", false, false, "Agent", "TrapEnter", "TrapExit", "TrapEnter"},
                      // The first entry also switches the exit reaction off.
                      TrapCase{"VolumeOnce", true, false, "Agent", "TrapEnter", "TrapEnter", "TrapEnter"},
                      TrapCase{"TrapOnce", false, true, "Agent", "TrapEnter", "TrapExit", "TrapExit"},
                      TrapCase{"OtherTag", false, false, "Pickup", "TrapRest", "TrapRest", "TrapRest"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- sliding obstacle

struct MovingBodyWorld {
    // Supplies one body for an obstacle script to move. The script is added by the test, which
    // sets its fields before the first step.
    CrowdTestWorld world;
    engine::Rigidbody* body = nullptr;

    MovingBodyWorld() {
        world.engine.SetSimulatedFrameTime(kStep);
        auto* go = world.scene.CreateGameObject("Obstacle");
        body = go->AddComponent<engine::Rigidbody>();
        // The script alone decides where the body goes; as a kinematic body it is not pushed by
        // forces or contacts.
        body->SetIsKinematic(true);
        body->SetUseGravity(false);
        go->AddComponent<engine::BoxCollider>()->SetIsTrigger(true);
    }
    // Rounds instead of truncating: 0.96 / 0.02 can come out just under 48 in floating point, and
    // a plain cast would then lose a frame.
    void StepSeconds(float s) { world.engine.StepFrames(int(std::lround(s / kStep))); }
};

// Where the obstacle should be at a moment counted from the start of the run, not from the
// previous sample.
struct SlideSample {
    float time;
    float x;
    bool rewinding;
};

TEST(LinearObstacleTest, TravelsToTheOffsetAndRewindsPausingBeforeEveryLeg) {
    MovingBodyWorld w;
    auto* slide = w.body->gameObject()->AddComponent<LinearObstacle>();
    slide->rigidbodyToMove.Reset(w.body);
    slide->offsetPointFromObject = {4, 0, 0};
    slide->moveDurationEachTour = 1.0f;
    slide->moveDelayEachTour = 0.5f;
    // Legs: wait 0.5, out 0.5..1.5; wait 0.5, back 2.0..3.0; wait, out again 3.5..4.5.
    const SlideSample samples[] = {{0.4f, 0.0f, false}, {1.0f, 2.0f, false}, {1.8f, 4.0f, true},
                                   {2.5f, 2.0f, true},  {3.3f, 0.0f, false}, {4.0f, 2.0f, false},
                                   {6.3f, 0.0f, false}, {9.3f, 0.0f, false}};
    // The sample times are absolute, so just the difference from the previous one is stepped.
    float now = 0.0f;
    for (const SlideSample& s : samples) {
        w.StepSeconds(s.time - now);
        now = s.time;
        // At 4 units in one second a frame moves the body 0.08 on average, so the tolerance is
        // about three frames. A full cycle lasts 3 s, so 6.3 and 9.3 repeat the sample at 3.3 and
        // would expose timing that drifts.
        EXPECT_NEAR(w.body->position().x, s.x, 0.25f) << "at " << s.time << " s";
        EXPECT_NEAR(w.body->position().y, 0.0f, 1e-4f);
        // The flag turns over on arrival, before the pause: it is already true at 1.8 s, while the
        // body waits at the far end, and false again at 3.3 s.
        EXPECT_EQ(slide->isRewinding, s.rewinding) << "at " << s.time << " s";
    }
    EXPECT_FALSE(slide->isFirstTour);
}

// The bounds are given in reverse. A start before 1 s or after 3 s fails, and several seeds are
// tried because one draw could fall inside the range by luck.
TEST(LinearObstacleTest, RandomStartDelayIsTakenBetweenTheSmallerAndTheLargerBound) {
    for (int seed = 1; seed <= 6; ++seed) {
        // Seeded before the world exists, so the delay drawn later is the same on each run of the
        // test.
        engine::Random::InitState(seed);
        MovingBodyWorld w;
        auto* slide = w.body->gameObject()->AddComponent<LinearObstacle>();
        slide->rigidbodyToMove.Reset(w.body);
        slide->offsetPointFromObject = {0, 0, 10};
        slide->moveDurationEachTour = 1.0f;
        slide->shouldDelayStartRandomly = true;
        slide->minMaxStartingDelayAddition = {3.0f, 1.0f}; // read as (1, 3)
        // 48 frames, just short of the smallest delay of 1 s, so no seed may have moved the body
        // yet.
        w.StepSeconds(0.96f);
        EXPECT_NEAR(w.body->position().z, 0.0f, 1e-4f) << "seed " << seed;
        // Brings the clock to 3.06 s. Even a delay of the full 3 s leaves 0.06 s of travel, which
        // is 0.6 of the 10 units at average speed.
        w.StepSeconds(2.1f);
        EXPECT_GT(w.body->position().z, 0.5f) << "seed " << seed;
    }
}

// ---------------------------------------------------------------- turning obstacle

// The body's turn about y, unwrapped: summed from step to step, so whole turns are counted.
struct TurnMeter {
    // Not owned; the body has to outlive the meter.
    engine::Rigidbody* body;
    glm::quat last;
    float degrees = 0.0f;
    explicit TurnMeter(engine::Rigidbody* b) : body(b), last(b->rotation()) {}
    // Has to be called after each frame. The step is the rotation that leads from the last reading
    // to this one, and a turn of more than 180 degrees between two calls would be counted the
    // short way round.
    void Sample() {
        const glm::quat now = body->rotation();
        glm::quat d = now * glm::inverse(last);
        // A quaternion and its negative describe the same rotation. Taking the one with positive w
        // keeps the step between -180 and 180 degrees.
        if (d.w < 0.0f) d = -d;
        // The y part is the sine and w the cosine of half the angle. For a step of -3.6 degrees
        // they are about -0.031 and 0.9995, which gives -3.6 back. The sign is kept, so a swing
        // back subtracts.
        degrees += glm::degrees(2.0f * std::atan2(d.y, d.w));
        last = now;
    }
};

// The expected angles are running totals from the start, not the turn made in one tour.
struct TurnCase {
    const char* name;
    bool rewind;
    // Unwrapped angle after each of the first four tours.
    float afterTour[4];
};

// Carries the parameter and nothing else; the test body builds its own world.
class RotatingObjectTest : public ::testing::TestWithParam<TurnCase> {};

TEST_P(RotatingObjectTest, AngleAfterEachTour) {
    MovingBodyWorld w;
    auto* turn = w.body->gameObject()->AddComponent<RotatingObject>();
    turn->rigidbodyToRotate.Reset(w.body);
    turn->axisToRotateAround = {0, 1, 0};
    turn->rotateDurationEachTour = 1.0f;
    turn->shouldRewindEachTour = GetParam().rewind;
    TurnMeter meter(w.body);
    auto run = [&](float seconds) {
        // Steps one frame at a time because the meter has to see each of them.
        for (int k = 0; k < int(std::lround(seconds / kStep)); ++k) {
            w.world.engine.StepFrames(1);
            meter.Sample();
        }
    };
    // The first tour waits startDelay (1 s), not rotateDelayEachTour.
    run(0.96f);
    // Four hundredths before the start delay ends. Had the shorter pause between tours been used,
    // the body would be turning by now.
    EXPECT_NEAR(meter.degrees, 0.0f, 1e-3f);
    // Tours end at 2.0, 3.6, 5.2, 6.8 s (0.4 s pause and 0.2 s delay between): sample in each pause.
    float now = 0.96f;
    const float ends[4] = {2.0f, 3.6f, 5.2f, 6.8f};
    for (int n = 0; n < 4; ++n) {
        // Steps from the previous sample to 0.2 s past the tour's end. The first round covers 2.2
        // - 0.96 = 1.24 s, or 62 frames.
        run(ends[n] + 0.2f - now);
        now = ends[n] + 0.2f;
        EXPECT_NEAR(meter.degrees, GetParam().afterTour[n], 1.0f) << "after tour " << n + 1;
    }
}

// The test sets no angle, so the half turn and the 60 degree swing are the component's defaults.
// -720 is two whole turns and looks like 0 in the body's rotation, which is why the angle is
// summed. With rewinding, the even tours undo the odd ones.
INSTANTIATE_TEST_SUITE_P(Modes, RotatingObjectTest,
                         ::testing::Values(TurnCase{"HalfTurnsOneWay", false, {-180, -360, -540, -720}},
                                           TurnCase{"SwingAndBack", true, {-60, 0, -60, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Obstacles run for the whole level: starting a new leg or tour must not cost an allocation.
TEST(MovingObstacles, NewLegsAndToursAllocateNothing) {
    // Where allocations cannot be counted, a total of zero would mean nothing, so the test is
    // skipped and not passed.
    if (!engine::AllocationCounter::Available())
        GTEST_SKIP() << "allocation counting needs the plain allocator";
    MovingBodyWorld w;
    auto* slide = w.body->gameObject()->AddComponent<LinearObstacle>();
    slide->rigidbodyToMove.Reset(w.body);
    slide->offsetPointFromObject = {3, 0, 0};
    slide->moveDurationEachTour = 0.3f;
    slide->moveDelayEachTour = 0.1f;
    auto* go = w.world.scene.CreateGameObject("Spinner");
    auto* body = go->AddComponent<engine::Rigidbody>();
    body->SetIsKinematic(true);
    go->AddComponent<engine::BoxCollider>()->SetIsTrigger(true);
    auto* turn = go->AddComponent<RotatingObject>();
    turn->rigidbodyToRotate.Reset(body);
    turn->axisToRotateAround = {0, 1, 0};
    turn->rotateDurationEachTour = 0.3f;
    // Starts the spinner at once, so that its first tours fall inside the warm-up second and not
    // in the counted stretch.
    turn->startDelay = 0.0f;
    turn->shouldRewindEachTour = true;
    w.StepSeconds(1.0f); // everything started, buffers at their size
    uint64_t total = 0;
    for (int k = 0; k < 250; ++k) { // five seconds: about ten legs and ten tours
        // The counter describes the last frame alone, so it is read and added up after each step.
        w.world.engine.Step();
        total += w.world.engine.lastFrameAllocations().frame;
    }
    // No allowance is made: one allocation in any of the 250 frames fails the test.
    EXPECT_EQ(total, 0u);
}

// ---------------------------------------------------------------- speed zones

struct SpeedCase {
    const char* name;
    // Chooses between a zone that affects the runner inside it and one that changes the whole
    // crowd, once.
    bool changeGlobal;
    // Multipliers while the first runner is inside: its own and its neighbour's (which misses the zone).
    float first, neighbour;
    // The runner behind, once it crosses the zone after the first has left.
    float behind;
};

// Carries the parameter and nothing else; the test body builds its own world.
class SpeedZoneTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedZoneTest, ChangesCrowdRunnersOnlyAndGlobalOncePerLevel) {
    const SpeedCase& c = GetParam();
    CrowdTestWorld w;
    w.control->characterLayerMask = engine::LayerMask::GetMask("Agent");
    w.Box("Floor", {0, -0.5f, 20}, {20, 1, 60});
    // Spans x from -3.5 to -1.5 and z from 4.5 to 5.5. Runners at x = -2.5 pass through it and the
    // neighbour at 2.5 goes by.
    auto* zoneGo = w.TriggerVolume("Speed", {-2.5f, 1, 5}, {2, 3, 1});
    auto* zone = zoneGo->AddComponent<SpeedChangeTrigger>();
    zone->speedMultiplier = 2.0f;
    zone->changeGlobal = c.changeGlobal;
    // Wired as in the content: the volume's contact forwarder calls the zone.
    auto* forward = zoneGo->AddComponent<GiantEventsTrigger>();
    forward->triggerActive = true;
    // The methods are bound by name, so renaming either one on the zone breaks this link at run
    // time and not at compile time.
    forward->onTriggerEnter.listeners.push_back({engine::Ref<engine::Component>(zone), "ApplySpeed"});
    forward->onTriggerExit.listeners.push_back({engine::Ref<engine::Component>(zone), "ResetSpeed"});

    ParkourAgent* first = w.Runner({-2.5f, 1, 0}, true);
    ParkourAgent* neighbour = w.Runner({2.5f, 1, 0}, true);
    // Three units back in the same lane: the zone is one unit deep, so the first runner is out
    // again before this one gets in.
    ParkourAgent* behind = w.Runner({-2.5f, 1, -3}, true);
    ParkourAgent* waiting = w.Runner({-2.5f, 1, 9}, false, false);
    w.Play();
    // Not yet in the crowd: passed over (it joins, and takes the crowd's pace, once picked up).
    zone->ApplySpeed(*waiting->agentCollider);
    // The zone is called directly, without a contact, so the refusal comes from its own check and
    // not from the trigger volume.
    EXPECT_FLOAT_EQ(waiting->speedMultiplier, 1.0f);

    // 4.8 is past the near side at 4.5 and short of the far side at 5.5, so the first runner is
    // read while inside.
    ASSERT_TRUE(w.StepUntil([&] { return first->transform()->position().z > 4.8f; }));
    EXPECT_FLOAT_EQ(first->speedMultiplier, c.first);
    EXPECT_FLOAT_EQ(neighbour->speedMultiplier, c.neighbour);

    ASSERT_TRUE(w.StepUntil([&] { return behind->transform()->position().z > 4.8f; }));
    EXPECT_GT(first->transform()->position().z, 6.0f) << "the first runner has left the zone";
    // In the global case the zone has been used up and the first runner's exit has put the crowd
    // back to 1, so crossing it now changes nothing. The local zone works afresh and gives 2.
    EXPECT_FLOAT_EQ(behind->speedMultiplier, c.behind);
    // The latch belongs to the global kind; a local zone must leave it open.
    EXPECT_EQ(zone->activatedFirstTime, c.changeGlobal);

    // Well after everyone has left, everyone runs at 1 again.
    ASSERT_TRUE(w.StepUntil([&] { return behind->transform()->position().z > 8.0f; }));
    // Gives the multipliers a further 90 frames in which to return before they are read.
    w.engine.StepFrames(90);
    for (ParkourAgent* a : {first, neighbour, behind})
        EXPECT_FLOAT_EQ(a->speedMultiplier, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpeedZoneTest,
                         ::testing::Values(SpeedCase{"Local", false, 2.0f, 1.0f, 2.0f},
                                           SpeedCase{"Global", true, 2.0f, 2.0f, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- decorations

TEST(RandomActivatorTest, ShowsExactlyOneAndAnEmptyListChangesNothing) {
    CrowdTestWorld w;
    // How often each position was picked, summed over all seeds. It shows that the choice varies,
    // which a count within one round cannot.
    std::vector<int> seen(3, 0);
    for (int seed = 1; seed <= 12; ++seed) {
        // Set before the picker's first frame, in which it makes its choice.
        engine::Random::InitState(seed);
        auto* root = w.scene.CreateGameObject("Decor");
        auto* picker = root->AddComponent<RandomActivator>();
        std::vector<engine::GameObject*> kids;
        for (int k = 0; k < 3; ++k) {
            auto* kid = w.scene.CreateGameObject("Deco" + std::to_string(k));
            kid->transform()->SetParent(root->transform(), false);
            // The picker chooses from this list. Being a child of the object is not enough, as the
            // last part of the test shows.
            picker->randomizedChildObjects.emplace_back(kid);
            kids.push_back(kid);
        }
        // One frame is all the picker gets to make and apply its choice.
        w.engine.StepFrames(1);
        int shown = 0;
        for (int k = 0; k < 3; ++k)
            if (kids[size_t(k)]->activeSelf()) ++shown, ++seen[size_t(k)];
        EXPECT_EQ(shown, 1) << "seed " << seed;
    }
    // A picker stuck on one index would still show exactly one decoration per round; the empty
    // tallies of the other two would give it away.
    for (int count : seen)
        EXPECT_GT(count, 0) << "every decoration is picked by some seed";

    auto* root = w.scene.CreateGameObject("Bare");
    root->AddComponent<RandomActivator>();
    auto* a = w.scene.CreateGameObject("A");
    auto* b = w.scene.CreateGameObject("B");
    a->transform()->SetParent(root->transform(), false);
    b->transform()->SetParent(root->transform(), false);
    // The two children start in opposite states, so both a picker that hides its children and one
    // that shows them would be caught.
    b->SetActive(false);
    w.engine.StepFrames(1);
    EXPECT_TRUE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
}

} // namespace
} // namespace stampede
