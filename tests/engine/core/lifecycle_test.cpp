/*
 * Runs a headless engine by hand and checks which component callbacks arrive, how often and in
 * what order. Recorder appends one tagged line per callback to the shared g_log, and the tests
 * read that log back by position or by count, so it has to be empty when a test begins. Creation,
 * activation and immediate destruction take effect inside the call, while updates, physics steps
 * and deferred destruction need Step or StepFrames. The later tests use the same setup for time
 * values, the per-type component registry and the order of a scene's roots.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/time/Time.h"

using namespace stampede::engine;

namespace {
// One log for the whole binary, written by every Recorder in any scene. FrameOrder does not go
// through Lifecycle::SetUp and therefore clears it itself.
std::vector<std::string> g_log;

struct Recorder : Component {
    // Read when a callback runs, so changing it after AddComponent affects only later lines: on an
    // active object Awake and OnEnable are already logged as "r.".
    std::string tag = "r";
    void Awake() override { g_log.push_back(tag + ".Awake"); }
    void OnEnable() override { g_log.push_back(tag + ".OnEnable"); }
    void Start() override { g_log.push_back(tag + ".Start"); }
    void FixedUpdate() override { g_log.push_back(tag + ".Fixed"); }
    void Update() override { g_log.push_back(tag + ".Update"); }
    void LateUpdate() override { g_log.push_back(tag + ".Late"); }
    void OnDisable() override { g_log.push_back(tag + ".OnDisable"); }
    void OnDestroy() override { g_log.push_back(tag + ".OnDestroy"); }
};

// Overrides a single callback, so its callback mask must be kUpdate alone; it counts in a field
// and leaves g_log untouched.
struct UpdateOnly : Component {
    int updates = 0;
    void Update() override { ++updates; }
};

int Count(const std::string& s) {
    int n = 0;
    // Compares whole lines, so "r.Start" does not count "late.Start".
    for (auto& l : g_log) n += l == s;
    return n;
}

class Lifecycle : public ::testing::Test {
protected:
    // Lines left by an earlier test would shift the positions and counts that the tests compare.
    void SetUp() override { g_log.clear(); }
    // Declared before the scene, so the scene is built after the engine and destroyed before it. A
    // frame of 0.01 s is half a physics step of 0.02 s.
    Engine engine{EngineConfig{.headless = true, .simulatedFrameTime = 0.01f}};
    Scene scene{"Test"};
};
} // namespace

TEST_F(Lifecycle, CreationCallsAwakeAndOnEnableAtOnceAndStartBeforeFirstUpdate) {
    auto* go = scene.CreateGameObject("A");
    go->AddComponent<Recorder>();
    // Comparing the whole log also proves that Start has not run yet.
    EXPECT_EQ(g_log, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    engine.Step();
    // An ASSERT, because the next line indexes the log and must not run on a shorter one.
    ASSERT_GE(g_log.size(), 4u);
    EXPECT_EQ(g_log[2], "r.Start");
    EXPECT_EQ(Count("r.Start"), 1);
    engine.StepFrames(3);
    EXPECT_EQ(Count("r.Start"), 1);
    // One Step plus StepFrames(3) makes four frames, with one Update and one LateUpdate in each.
    EXPECT_EQ(Count("r.Update"), 4);
    EXPECT_EQ(Count("r.Late"), 4);
}

TEST_F(Lifecycle, InactiveObjectDefersAwakeUntilActivated) {
    auto* go = scene.CreateGameObject("A");
    // Must come before AddComponent: on an active object Awake would run inside that call.
    go->SetActive(false);
    go->AddComponent<Recorder>();
    EXPECT_TRUE(g_log.empty());
    engine.Step();
    EXPECT_TRUE(g_log.empty());
    go->SetActive(true);
    // No step lies in between, so both callbacks run inside SetActive.
    EXPECT_EQ(g_log, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
}

TEST_F(Lifecycle, DeactivatingParentDisablesChildrenAndStopsUpdates) {
    auto* parent = scene.CreateGameObject("P");
    auto* child = scene.CreateGameObject("C", parent->transform());
    auto* r = child->AddComponent<Recorder>();
    engine.Step();
    // The transforms follow their objects like any component.
    EXPECT_TRUE(child->transform()->isActiveAndEnabled());
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    // activeSelf is the object's own flag and stays true; activeInHierarchy also depends on the
    // parents.
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(r->isActiveAndEnabled());
    EXPECT_FALSE(child->transform()->isActiveAndEnabled());
    EXPECT_EQ(g_log.back(), "r.OnDisable");
    // Taken after the deactivation, so growth during the next two frames could only come from a
    // disabled component.
    int updates = Count("r.Update");
    engine.StepFrames(2);
    EXPECT_EQ(Count("r.Update"), updates);
    parent->SetActive(true);
    EXPECT_EQ(g_log.back(), "r.OnEnable");
    // Awake runs once in a component's life, while OnEnable runs again at each reactivation.
    EXPECT_EQ(Count("r.Awake"), 1);
    EXPECT_TRUE(parent->transform()->isActiveAndEnabled());
    EXPECT_TRUE(child->transform()->isActiveAndEnabled());
}

TEST_F(Lifecycle, ChildrenGoLiveInTheirSiblingOrder) {
    auto* parent = scene.CreateGameObject("P");
    for (const char* name : {"a", "b", "c"})
        scene.CreateGameObject(name, parent->transform())->AddComponent<Recorder>()->tag = name;
    // Moves the child at index 2 to the front, so that sibling order differs from creation order
    // and the test can tell them apart.
    parent->transform()->GetChild(2)->SetSiblingIndex(0); // c a b
    parent->SetActive(false);
    // Drops the lines from creation and deactivation, leaving only what the reactivation logs.
    g_log.clear();
    parent->SetActive(true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"c.OnEnable", "a.OnEnable", "b.OnEnable"}));
}

TEST_F(Lifecycle, DestroyIsDeferredToEndOfFrameAndRefsEmpty) {
    auto* go = scene.CreateGameObject("A");
    auto* child = scene.CreateGameObject("B", go->transform());
    child->AddComponent<Recorder>();
    // One Ref on the destroyed object and one on its child, since destroying a parent must empty
    // both.
    Ref<GameObject> ref(go), childRef(child);
    Destroy(go);
    EXPECT_TRUE(ref); // still alive this frame
    engine.Step();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(Count("r.OnDisable"), 1);
    EXPECT_EQ(Count("r.OnDestroy"), 1);
    EXPECT_TRUE(scene.roots().empty());
}

TEST_F(Lifecycle, DestroyComponentOnlyRemovesThatComponent) {
    auto* go = scene.CreateGameObject("A");
    auto* r = go->AddComponent<Recorder>();
    Ref<Recorder> ref(r);
    // Takes effect inside the call, unlike Destroy, so the checks below need no step.
    DestroyImmediate(r);
    EXPECT_FALSE(ref);
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(Count("r.OnDestroy"), 1);
}

TEST_F(Lifecycle, OnlyOverriddenPerStepCallbacksAreScheduled) {
    EXPECT_EQ(CallbackMaskOf<UpdateOnly>(), uint8_t(kUpdate));
    // Start is part of the mask although it runs once; Awake, OnEnable, OnDisable and OnDestroy,
    // which Recorder also overrides, are not.
    EXPECT_EQ(CallbackMaskOf<Recorder>(), uint8_t(kUpdate | kFixedUpdate | kLateUpdate | kStart));
    auto* u = scene.CreateGameObject("U")->AddComponent<UpdateOnly>();
    engine.StepFrames(5);
    EXPECT_EQ(u->updates, 5);
}

TEST_F(Lifecycle, FindObjectOfTypeReturnsFirstActiveInCreationOrder) {
    auto* a = scene.CreateGameObject("A")->AddComponent<UpdateOnly>();
    auto* b = scene.CreateGameObject("B")->AddComponent<UpdateOnly>();
    EXPECT_EQ(FindObjectOfType<UpdateOnly>(), a);
    a->gameObject()->SetActive(false);
    EXPECT_EQ(FindObjectOfType<UpdateOnly>(), b);
    // Leaves only the inactive a, so the lookups that follow must return null.
    DestroyImmediate(b->gameObject());
    EXPECT_EQ(FindObjectOfType<UpdateOnly>(), nullptr);
    EXPECT_EQ(FindObjectOfType<Component>(), nullptr);
    // A base-class lookup finds derived components.
    a->gameObject()->SetActive(true);
    // The result is the UpdateOnly and not the object's transform, although a transform is
    // switched on and off like a component.
    EXPECT_EQ(FindObjectOfType<Component>(), a);
}

TEST_F(Lifecycle, ComponentAddedDuringUpdateStartsBeforeItsFirstUpdate) {
    struct Spawner : Component {
        bool done = false;
        void Update() override {
            // Without this guard every frame would add one more Recorder.
            if (done) return;
            done = true;
            auto* r = gameObject()->AddComponent<Recorder>();
            r->tag = "late";
        }
    };
    scene.CreateGameObject("S")->AddComponent<Spawner>();
    engine.Step();
    // A component added in the middle of the update pass is not updated in that same frame.
    EXPECT_EQ(Count("late.Update"), 0);
    engine.Step();
    auto start = std::find(g_log.begin(), g_log.end(), "late.Start");
    auto update = std::find(g_log.begin(), g_log.end(), "late.Update");
    ASSERT_NE(start, g_log.end());
    // Both iterators point into g_log, so the smaller one is the earlier line.
    EXPECT_LT(start, update);
}

// Physics steps, updates and late updates interleave as the accumulator dictates.
struct FrameOrderCase {
    float timeScale;
    float frameTime;
    int frames;
    // Total over all frames: frames * frameTime * timeScale / 0.02. For 20 frames of 0.05 s at
    // scale 1 that is 1 / 0.02 = 50.
    int expectedFixed;
};

class FrameOrder : public ::testing::TestWithParam<FrameOrderCase> {};

TEST_P(FrameOrder, FixedStepsFollowScaledTime) {
    auto c = GetParam();
    g_log.clear();
    Engine engine{EngineConfig{.headless = true, .simulatedFrameTime = c.frameTime}};
    Scene scene{"Order"};
    Time::timeScale = c.timeScale;
    scene.CreateGameObject("A")->AddComponent<Recorder>();
    std::vector<float> fixedDeltas;
    struct DeltaProbe : Component {
        std::vector<float>* out = nullptr;
        // Inside a physics step Time::deltaTime must read as the fixed step, whatever the length
        // of the frame.
        void FixedUpdate() override { out->push_back(Time::deltaTime); }
    };
    // The pointer has to be set before the first step, because FixedUpdate writes through it
    // unchecked.
    scene.CreateGameObject("P")->AddComponent<DeltaProbe>()->out = &fixedDeltas;
    engine.StepFrames(c.frames);
    EXPECT_EQ(Count("r.Fixed"), c.expectedFixed);
    EXPECT_EQ(Count("r.Update"), c.frames);
    for (float d : fixedDeltas) EXPECT_FLOAT_EQ(d, Time::fixedDeltaTime);
    // Within a frame: fixed steps come before Update, and Update before LateUpdate.
    for (size_t i = 0; i + 1 < g_log.size(); ++i) {
        // Neighbouring lines can be compared because a single Recorder writes to the log; the
        // probe fills its own vector.
        if (g_log[i] == "r.Update") {
            EXPECT_EQ(g_log[i + 1], "r.Late");
        }
        if (g_log[i] == "r.Fixed") {
            // A long frame runs several steps in a row. A Start line here would fail the check, so
            // Start must also come before the first physics step.
            EXPECT_TRUE(g_log[i + 1] == "r.Fixed" || g_log[i + 1] == "r.Update");
        }
    }
    // At scale 0.2, 100 frames of 0.01 s give 0.2 s of scaled time and 1 s of unscaled time.
    EXPECT_NEAR(Time::time, c.frames * c.frameTime * c.timeScale, 1e-4);
    EXPECT_NEAR(Time::unscaledTime, c.frames * c.frameTime, 1e-4);
}

// At scale 0.2 a frame adds 0.002 s, so ten frames make up one step. At scale 0 no step runs, yet
// Update is still expected in each of the 30 frames.
INSTANTIATE_TEST_SUITE_P(Scales, FrameOrder,
                         ::testing::Values(FrameOrderCase{1.0f, 0.01f, 100, 50},  // 1 s: 50 steps of 0.02
                                           FrameOrderCase{0.2f, 0.01f, 100, 10},  // 0.2 s scaled: 10 steps
                                           FrameOrderCase{1.0f, 0.05f, 20, 50},   // big frames: 2-3 steps each
                                           FrameOrderCase{0.0f, 0.01f, 30, 0}),   // paused: no steps
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(FrameTime, DeltaIsCappedAtMaximum) {
    Engine engine{EngineConfig{.headless = true, .simulatedFrameTime = 2.0f}};
    Scene scene{"Cap"};
    engine.Step();
    // The 2 s frame reaches the game as a third of a second, while realtimeSinceStartup still
    // advances by the full 2 s.
    EXPECT_FLOAT_EQ(Time::deltaTime, 1.0f / 3.0f);
    EXPECT_NEAR(Time::realtimeSinceStartup, 2.0, 1e-9);
}

namespace {
// Each N is a distinct type with its own typeid, which gives the registry hundreds of types
// cheaply.
template <int N> struct Numbered : Component {};

template <int... N> void AddNumbered(Scene& scene, std::integer_sequence<int, N...>) {
    GameObject* go = scene.CreateGameObject("Many");
    (go->AddComponent<Numbered<N>>(), ...);
    (go->AddComponent<Numbered<N>>(), ...); // each type twice, every type's list grown after all were met
}
// Gives -1 for a type the registry has no list for, to keep that apart from 0, a list that exists
// but is empty.
template <int... N> std::vector<int> ListSizes(std::integer_sequence<int, N...>) {
    std::vector<int> sizes;
    (sizes.push_back(ComponentRegistry::Of(typeid(Numbered<N>))
                         ? int(ComponentRegistry::Of(typeid(Numbered<N>))->size())
                         : -1),
     ...);
    return sizes;
}
// A missing list counts as a failure, so an empty registry cannot pass.
template <int... N> bool ListsHoldOwnType(std::integer_sequence<int, N...>) {
    auto holds = [](const std::type_info& t) {
        const auto* list = ComponentRegistry::Of(t);
        if (!list) return false;
        for (const Component* c : *list)
            if (c->concreteType() != t) return false;
        return true;
    };
    return (holds(typeid(Numbered<N>)) && ...);
}
} // namespace

// More types than the registry keeps close at hand: each still answers its own list, and only its own.
TEST_F(Lifecycle, RegistryKeepsEveryTypeApartWhenManyAreInUse) {
    constexpr auto kTypes = std::make_integer_sequence<int, 300>{};
    // Holds only while nothing has yet created a Numbered component.
    EXPECT_EQ(ListSizes(kTypes), std::vector<int>(300, -1));
    AddNumbered(scene, kTypes);
    EXPECT_EQ(ListSizes(kTypes), std::vector<int>(300, 2));
    EXPECT_TRUE(ListsHoldOwnType(kTypes));
    DestroyImmediate(scene.roots().back().get());
    // The lists outlive their last component: they report 0 and not -1.
    EXPECT_EQ(ListSizes(kTypes), std::vector<int>(300, 0));
}

// Moving one root among the others keeps everyone else's order.
TEST_F(Lifecycle, RootsMoveBeforeAnotherOrLastKeepingTheRestInOrder) {
    struct Case {
        const char* move;
        const char* before; // nullptr: last
        const char* want;
    };
    // D before B turns ABCDE into ADBCE. The cases that leave ABCDE are E already last, C before
    // itself, C already before D, and a target that is no root of this scene.
    for (const Case c : {Case{"D", "B", "ADBCE"}, Case{"B", "E", "ACDBE"}, Case{"A", nullptr, "BCDEA"},
                         Case{"E", nullptr, "ABCDE"}, Case{"C", "C", "ABCDE"}, Case{"C", "D", "ABCDE"},
                         Case{"B", "x", "ABCDE"}}) {
        Scene s{"Order"};
        GameObject* stranger = scene.CreateGameObject("x"); // a root of another scene
        for (const char* n : {"A", "B", "C", "D", "E"}) s.CreateGameObject(n);
        auto byName = [&](const char* n) -> GameObject* {
            if (std::string(n) == "x") return stranger;
            for (auto& r : s.roots())
                if (r->name == n) return r.get();
            return nullptr;
        };
        s.MoveRootBefore(byName(c.move), c.before ? byName(c.before) : nullptr);
        std::string order;
        for (auto& r : s.roots()) order += r->name;
        EXPECT_EQ(order, c.want) << c.move << " before " << (c.before ? c.before : "the end");
        // The stranger lives in the fixture's scene, which outlasts this pass, so one would be
        // left over per case.
        DestroyImmediate(stranger);
    }
}
