/*
 * Drives the singleton lookup, delayed calls, deferred destruction and list shuffles. The engine
 * runs headless and moves only when a test steps it, so a test can check the state just before and
 * just after a delay ends or a pending destruction takes effect. The cached instances and the
 * editor flag are static and outlast a fixture, so a test that changes the flag has to put it
 * back. The shuffle test needs no engine and seeds the random generator instead.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/math/Random.h"
#include "engine/time/Time.h"
#include "game/core/SafeDestroyGeneric.h"
#include "game/core/Shuffles.h"
#include "game/core/Singleton.h"
#include "game/core/UtilityRoutines.h"

using namespace stampede;
using namespace stampede::engine;

namespace {
struct Manager : Singleton<Manager> {};

struct HandWritten : Component {
    static HandWritten* Instance() { return LookupInstance(_instance); }

private:
    // A Ref turns false once its object is destroyed, so a dead instance reads as missing and not
    // as a dangling pointer.
    static inline Ref<HandWritten> _instance;
};

class Helpers : public ::testing::Test {
protected:
    // Each step advances 0.02 s before time scaling, the basis for the frame counts below.
    // Declared before the scene, so it is destroyed after it.
    Engine engine{EngineConfig{.headless = true, .simulatedFrameTime = 0.02f}};
    Scene scene{"Helpers"};
};
} // namespace

TEST_F(Helpers, SingletonIsCachedFoundAgainAfterDestructionAndNeverCreated) {
    EXPECT_EQ(Manager::I(), nullptr);
    EXPECT_EQ(Manager::I(), nullptr); // searches again, still nothing, creates nothing
    EXPECT_TRUE(scene.roots().empty());

    auto* first = scene.CreateGameObject("M1")->AddComponent<Manager>();
    EXPECT_EQ(Manager::I(), first);
    auto* second = scene.CreateGameObject("M2")->AddComponent<Manager>();
    EXPECT_EQ(Manager::I(), first); // cached: no new search picks the second

    DestroyImmediate(first->gameObject());
    EXPECT_EQ(Manager::I(), second);
    DestroyImmediate(second->gameObject());
    EXPECT_EQ(Manager::I(), nullptr);
}

TEST_F(Helpers, HandWrittenInstanceFollowsTheSameRules) {
    EXPECT_EQ(HandWritten::Instance(), nullptr);
    auto* a = scene.CreateGameObject("A")->AddComponent<HandWritten>();
    EXPECT_EQ(HandWritten::Instance(), a);
    auto* b = scene.CreateGameObject("B")->AddComponent<HandWritten>();
    Destroy(a->gameObject());
    EXPECT_EQ(HandWritten::Instance(), a); // deferred: still alive this frame
    engine.Step();
    EXPECT_EQ(HandWritten::Instance(), b);
}

TEST_F(Helpers, DelayedCallWaitsScaledTimeAndOutlivesTheCaller) {
    auto* ur = scene.CreateGameObject("UR")->AddComponent<UtilityRoutines>();
    auto* caller = scene.CreateGameObject("Caller");
    int calls = 0;
    UtilityRoutines::I()->DelayedCall(0.1f, [&] { ++calls; });
    DestroyImmediate(caller); // the asker is gone; the call still happens
    Time::timeScale = 0.5f;
    // At half speed a step adds 0.02 * 0.5 = 0.01 s, so nine steps stay short of the 0.1 s delay
    // and two more reach 0.11 s. Checking at exactly ten would depend on float rounding.
    engine.StepFrames(9); // 0.09 s scaled
    EXPECT_EQ(calls, 0);
    engine.StepFrames(2);
    EXPECT_EQ(calls, 1);
    engine.StepFrames(20);
    EXPECT_EQ(calls, 1);
    (void)ur;
}

TEST_F(Helpers, DelayedCallEdgeCases) {
    scene.CreateGameObject("UR")->AddComponent<UtilityRoutines>();
    int calls = 0;
    // Zero delay is never synchronous.
    UtilityRoutines::I()->DelayedCall(0, [&] { ++calls; });
    EXPECT_EQ(calls, 0);
    engine.Step();
    EXPECT_EQ(calls, 1);

    // An empty delegate waits and does nothing.
    UtilityRoutines::I()->DelayedCall(0.01f, CustomDelegate());
    engine.StepFrames(3);

    // StopAll drops pending calls; a handle stops one.
    UtilityRoutines::I()->DelayedCall(0.05f, [&] { calls += 10; });
    // Both delays need three steps (0.06 s), so the first call is still pending when StopAll runs
    // after one. The amounts tell the two apart: a total of 11 means the first call ran, 101 the
    // stopped one.
    auto h = UtilityRoutines::I()->DelayedCall(0.05f, [&] { calls += 100; });
    UtilityRoutines::I()->StopRoutine(h);
    engine.Step();
    UtilityRoutines::I()->StopAll();
    engine.StepFrames(10);
    EXPECT_EQ(calls, 1);

    // A multicast delegate calls every target in order.
    std::string order;
    CustomDelegate d;
    d += [&] { order += "a"; };
    d += [&] { order += "b"; };
    UtilityRoutines::I()->StartRoutine(UtilityRoutines::DelayedCallRoutine(0.02f, d));
    engine.StepFrames(3);
    EXPECT_EQ(order, "ab");
}

TEST_F(Helpers, SafeDestroyIsDeferredInPlayAndImmediateInEditor) {
    auto* go = scene.CreateGameObject("X");
    Ref<GameObject> ref(go);
    // The null return lets a caller clear its pointer in the same statement; the object itself
    // lives on until the step.
    GameObject* back = SafeDestroyGeneric::SafeDestroy(go);
    EXPECT_EQ(back, nullptr);
    EXPECT_TRUE(ref);
    engine.Step();
    EXPECT_FALSE(ref);

    SafeDestroyGeneric::editorMode = true;
    auto* m = scene.CreateGameObject("Y")->AddComponent<Manager>();
    Ref<GameObject> y(m->gameObject());
    EXPECT_EQ(SafeDestroyGeneric::SafeDestroyEntity(m), nullptr);
    EXPECT_FALSE(y); // the whole object, at once
    SafeDestroyGeneric::editorMode = false;
    EXPECT_EQ(SafeDestroyGeneric::SafeDestroyEntity<Manager>(nullptr), nullptr);
}

TEST(Shuffles, TwoItemsSwapAboutHalfTheTimeAndSmallListsStay) {
    Random::InitState(1234);
    int swapped = 0;
    for (int i = 0; i < 2000; ++i) {
        std::vector<int> v{1, 2};
        Shuffle(v);
        swapped += v[0] == 2;
    }
    // A fair shuffle swaps about 1000 of the 2000 pairs with a standard deviation near 22, so the
    // limits lie more than six deviations away.
    EXPECT_GT(swapped, 850);
    EXPECT_LT(swapped, 1150);
    std::vector<int> empty, one{7};
    Shuffle(empty);
    Shuffle(one);
    EXPECT_EQ(one, std::vector<int>{7});

    // Both keep every item; Suffle returns the same list.
    std::vector<int> v{1, 2, 3, 4, 5, 6};
    auto& same = Suffle(v);
    EXPECT_EQ(&same, &v);
    std::sort(v.begin(), v.end());
    EXPECT_EQ(v, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}
