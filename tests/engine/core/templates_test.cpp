/*
 * Writes small JSON files into a temporary content folder, loads them through Resources or
 * SceneManager and checks the objects that result. Loading a template gives a prototype in a scene
 * that does not run; Instantiate copies it into live objects and points inner references at the
 * copy's own tree. Other tests read the captured log to check the error text for bad input. The
 * rest covers scene changes, copies prepared ahead of use, and the table that maps originals to
 * their copies. Content root, templates and assets are global state, so the fixture sets them up
 * and clears them around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/content/Resources.h"
#include "engine/content/SceneManager.h"
#include "engine/content/Templates.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/reflect/Reflect.h"

using namespace stampede::engine;
namespace fs = std::filesystem;

namespace {
// Used in two ways: as an asset shared through a pointer and as a plain value inside a component.
struct Tuning {
    float value = 0;
    std::string label;
    template <class V> void Reflect(V& v) {
        v("value", value);
        v("label", label);
    }
};

// JSON gives the mode as a number, so the 1 in kRunner means Run.
enum class Mode { Walk, Run };

// Carries one field of each kind the tests load: numbers, an enum, a vector, lists, references to
// objects and components, a shared asset and a nested struct.
struct Holder : Component {
    float speed = 1;
    int count = 0;
    Mode mode = Mode::Walk;
    glm::vec3 offset{0};
    std::vector<float> weights;
    Ref<GameObject> target;
    Ref<Transform> bone;
    Ref<Holder> other;
    std::vector<Ref<Transform>> limbs;
    std::shared_ptr<Tuning> tuning;
    Tuning inlineTuning;
    // -1 means that Awake has not run; otherwise it is the number of limbs Awake found, which
    // shows whether the fields were filled in before it.
    int awakeSawLimbs = -1;
    void Awake() override { awakeSawLimbs = int(limbs.size()); }
    // These names are the keys in the JSON and the last part of error paths such as
    // /components[0]/speed. awakeSawLimbs is not listed, so it is not read from a file.
    template <class V> void Reflect(V& v) {
        v("speed", speed);
        v("count", count);
        v("mode", mode);
        v("offset", offset);
        v("weights", weights);
        v("target", target);
        v("bone", bone);
        v("other", other);
        v("limbs", limbs);
        v("tuning", tuning);
        v("inlineTuning", inlineTuning);
    }
};
// Has no fields; it serves as a second type to look up and as the wrong type for a reference.
struct Marker : Component {};
STAMPEDE_REGISTER_COMPONENT(Holder);
STAMPEDE_REGISTER_COMPONENT(Marker);

class Templates_ : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("stampede-tpl-" + std::to_string(::getpid()));
        fs::create_directories(dir / "t");
        fs::create_directories(dir / "assets");
        fs::create_directories(dir / "scenes");
        // The root is global, so the old one is kept for TearDown to put back.
        oldRoot = ContentPaths::Root();
        ContentPaths::SetRoot(dir.string());
    }
    void TearDown() override {
        // Tests reuse names such as t/Runner with different files around them, so loaded templates
        // and assets must not carry over into the next test.
        Resources::Unload();
        AssetCache::Clear();
        ContentPaths::SetRoot(oldRoot);
        fs::remove_all(dir);
    }
    void Write(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before a following Load. The folder must already exist; SetUp makes t, assets and
        // scenes.
        std::ofstream(dir / name) << text;
    }
    fs::path dir;
    std::string oldRoot;
    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"T"};
};

// A reference starting with # is a path from the template's root: "#Hips/Head" is an object and
// "#Hips/Head:Holder" a component on it. "#." is the root itself, even when written on Head.
const char* kRunner = R"({
  "name": "Runner", "tag": "Agent",
  "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0]},
  "components": [
    {"type": "Holder", "speed": 2.5, "count": 3, "mode": 1, "offset": [0, 1, 0], "weights": [0.5, 1],
     "target": "#Hips/Head", "bone": "#Hips", "other": "#Hips/Head:Holder",
     "limbs": ["#Hips", "#Hips/Head"], "tuning": "asset:assets/run", "inlineTuning": {"value": 7, "label": "x"}}
  ],
  "children": [
    {"name": "Hips", "children": [
      {"name": "Head", "components": [{"type": "Holder", "speed": 9, "other": "#.:Holder"}]}
    ]}
  ]
})";
} // namespace

TEST_F(Templates_, LoadsFieldsAndInstantiatesWithRemappedReferencesAndSharedAssets) {
    Write("t/Runner.json", kRunner);
    Write("assets/run.json", R"({"value": 4, "label": "shared"})");
    GameObject* proto = Resources::Load("t/Runner");
    ASSERT_NE(proto, nullptr);
    // The prototype's scene does not run, which keeps its components out of updates and lookups.
    EXPECT_FALSE(proto->scene()->running());
    EXPECT_EQ(FindObjectOfType<Holder>(), nullptr); // prototypes are never found or updated

    GameObject* a = Instantiate(proto);
    // This overload replaces the template's pose; the quaternion takes w first, so (1, 0, 0, 0)
    // means no rotation.
    GameObject* b = Instantiate(proto, glm::vec3(10, 0, 0), glm::quat(1, 0, 0, 0));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->tag, "Agent");
    EXPECT_NEAR(a->transform()->position().y, 2.0f, 1e-5);
    EXPECT_NEAR(b->transform()->position().x, 10.0f, 1e-5);

    auto* h = a->GetComponent<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(h->speed, 2.5f);
    EXPECT_EQ(h->count, 3);
    EXPECT_EQ(h->mode, Mode::Run);
    EXPECT_EQ(h->weights, (std::vector<float>{0.5f, 1.0f}));
    EXPECT_FLOAT_EQ(h->inlineTuning.value, 7);
    EXPECT_EQ(h->awakeSawLimbs, 2); // fields and references are in place before Awake

    GameObject* head = a->transform()->Find("Hips/Head")->gameObject();
    EXPECT_EQ(h->target.get(), head);
    EXPECT_EQ(h->bone.get(), a->transform()->Find("Hips"));
    EXPECT_EQ(h->other.get(), head->GetComponent<Holder>());
    // Head has a Holder of its own, so this shows that "#." leads to the template's root and not
    // to the object it is written on.
    EXPECT_EQ(head->GetComponent<Holder>()->other.get(), h);
    ASSERT_EQ(h->limbs.size(), 2u);
    EXPECT_EQ(h->limbs[1].get(), head->transform());

    auto* hb = b->GetComponent<Holder>();
    EXPECT_NE(hb->target.get(), h->target.get()); // each copy points into its own tree
    EXPECT_EQ(hb->target.get(), b->transform()->Find("Hips/Head")->gameObject());
    ASSERT_TRUE(h->tuning);
    EXPECT_EQ(h->tuning.get(), hb->tuning.get()); // shared asset stays shared
    EXPECT_FLOAT_EQ(h->tuning->value, 4);

    // Copying a live object works the same way.
    GameObject* c = Instantiate(a);
    EXPECT_EQ(c->GetComponent<Holder>()->target.get(), c->transform()->Find("Hips/Head")->gameObject());
}

TEST_F(Templates_, ReferencesToOutsideObjectsAreKeptOnCopy) {
    Write("t/Plain.json", R"({"name": "Plain", "components": [{"type": "Holder"}]})");
    GameObject* outside = scene.CreateGameObject("Outside");
    GameObject* a = Instantiate(Resources::Load("t/Plain"));
    a->GetComponent<Holder>()->target = outside;
    GameObject* b = Instantiate(a);
    // The target is not part of the copied tree, so there is no counterpart to switch to and the
    // reference stays as it was.
    EXPECT_EQ(b->GetComponent<Holder>()->target.get(), outside);
}

TEST_F(Templates_, NestedInstancesAndOverrides) {
    Write("t/Runner.json", kRunner);
    Write("assets/run.json", R"({"value": 4})");
    // Override keys are paths inside the instance: "Holder" is the component on its root,
    // "Hips/Head:Holder" the one on a descendant.
    Write("t/Piece.json", R"({"name": "Piece", "children": [
        {"instance": "t/Runner", "name": "Waiting", "transform": {"position": [0, 0, 5]},
         "overrides": {"Holder": {"speed": 0.5}, "Hips/Head:Holder": {"count": 11}}}]})");
    GameObject* piece = Instantiate(Resources::Load("t/Piece"));
    ASSERT_NE(piece, nullptr);
    Transform* w = piece->transform()->Find("Waiting");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->localPosition().z, 5);
    auto* h = w->gameObject()->GetComponent<Holder>();
    EXPECT_FLOAT_EQ(h->speed, 0.5f);
    // kRunner gives Head no count, so 11 replaces the default of 0.
    EXPECT_EQ(w->Find("Hips/Head")->gameObject()->GetComponent<Holder>()->count, 11);
    // References of the nested template resolve from the instance's own root, here Waiting, and
    // not from Piece.
    EXPECT_EQ(h->target.get(), w->Find("Hips/Head")->gameObject());
}

struct BadCase {
    const char* name;
    const char* json;
    const char* expected; // part of the error line
};

// Joins the file fixture with gtest's parameter interface, since Templates_ itself takes no
// parameter.
class TemplateErrors : public Templates_, public ::testing::WithParamInterface<BadCase> {};

TEST_P(TemplateErrors, NameFilePathAndWhatWasExpected) {
    auto c = GetParam();
    Write("t/Bad.json", c.json);
    // Must exist before the load, or the error lines would not be captured.
    LogCapture log;
    GameObject* proto = Resources::Load("t/Bad");
    (void)proto;
    // A single line has to match on all three points: error level, file name and expected text.
    // Matches spread over several lines do not count.
    bool found = false;
    for (auto& l : log.lines())
        if (l.level == LogLevel::Error && l.text.find("Bad.json") != std::string::npos &&
            l.text.find(c.expected) != std::string::npos)
            found = true;
    EXPECT_TRUE(found) << c.name;
}

// 1.5 must be refused and not cut down to 1, and 1e300 is a whole number that no int can hold. In
// the wrong ref type case the path is found, but it names a Marker where a Holder is needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateErrors,
    ::testing::Values(
        BadCase{"malformed", R"({"name": "x", )", "malformed JSON"},
        BadCase{"wrong type", R"({"components": [{"type": "Holder", "speed": "fast"}]})",
                "/components[0]/speed: expected a number"},
        BadCase{"fraction for int", R"({"components": [{"type": "Holder", "count": 1.5}]})", "expected an integer"},
        BadCase{"int out of range", R"({"components": [{"type": "Holder", "count": 1e300}]})",
                "/components[0]/count: integer out of range"},
        BadCase{"unknown component", R"({"components": [{"type": "Nope"}]})", "unknown component type \"Nope\""},
        BadCase{"bad reference", R"({"components": [{"type": "Holder", "target": "#Missing"}]})",
                "/components[0]/target: no object at \"#Missing\""},
        BadCase{"wrong ref type", R"({"components": [{"type": "Marker"}, {"type": "Holder", "other": "#.:Marker"}]})", "wrong type"},
        BadCase{"bad vector", R"({"components": [{"type": "Holder", "offset": [1, 2]}]})", "/components[0]/offset"},
        BadCase{"missing asset", R"({"components": [{"type": "Holder", "tuning": "asset:assets/none"}]})",
                "cannot load asset"}),
    [](const auto& info) {
        // gtest allows only letters, digits and underscores in a test name, so spaces are
        // replaced.
        std::string n = info.param.name;
        for (auto& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

// 100,000-deep children crashed the loader by stack overflow: nesting is bounded, children and template
// instances counted together, with the file and the JSON path in the error.
TEST_F(Templates_, NestingBeyondTheBoundIsRefusedWithFileAndPath) {
    // Wraps the leaf in depth objects, so the result has depth + 1 levels: nested(2, "{}") is a
    // root, a child and the leaf.
    auto nested = [](int depth, const std::string& leaf) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += R"({"name": "n", "children": [)";
        s += leaf;
        for (int i = 0; i < depth; ++i)
            s += "]}";
        return s;
    };
    auto hasError = [](const LogCapture& log, const std::string& file, const std::string& part) {
        for (auto& l : log.lines())
            if (l.level == LogLevel::Error && l.text.find(file) != std::string::npos &&
                l.text.find(part) != std::string::npos)
                return true;
        return false;
    };
    {
        Write("t/Deep.json", nested(100000, "{}"));
        LogCapture log;
        GameObject* proto = Resources::Load("t/Deep");
        // Going too deep does not fail the whole load: a prototype is still returned along with
        // the error.
        ASSERT_NE(proto, nullptr);
        EXPECT_TRUE(hasError(log, "Deep.json", "objects nest deeper than 64 levels"));
        std::string path = "/children[0]";
        // Ends with kMaxDepth segments. The root is level 1, so 64 segments lead to level 65, the
        // first one refused.
        for (int i = 1; i < Templates::kMaxDepth; ++i)
            path += "/children[0]";
        // The colon right after the path pins the error to exactly that object; a longer path
        // would not match.
        EXPECT_TRUE(hasError(log, "Deep.json", path + ": objects nest"));
    }
    {
        // Exactly at the bound loads clean.
        Write("t/Edge.json", nested(Templates::kMaxDepth - 1, "{}"));
        LogCapture log;
        ASSERT_NE(Resources::Load("t/Edge"), nullptr);
        EXPECT_FALSE(hasError(log, "Edge.json", "nest"));
    }
    {
        // Depth reached through instances of other templates counts too.
        Write("t/Inner.json", nested(40, "{}"));
        // Inner has 41 levels and takes the place of the leaf under 40 wrappers, so the two make
        // 81 although each fits within 64 alone.
        Write("t/Outer.json", nested(40, R"({"instance": "t/Inner"})"));
        LogCapture log;
        ASSERT_NE(Resources::Load("t/Inner"), nullptr); // already built when Outer asks for it
        ASSERT_NE(Resources::Load("t/Outer"), nullptr);
        EXPECT_TRUE(hasError(log, "Outer.json", "template \"t/Inner\" nests too deep here"));
    }
}

TEST_F(Templates_, AFolderWhereAFileShouldBeIsReportedAsSuch) {
    // A folder with a template's file name: the path exists but cannot be read as a file.
    fs::create_directories(dir / "t/Folder.json");
    LogCapture log;
    EXPECT_EQ(Resources::Load("t/Folder"), nullptr);
    bool found = false;
    for (auto& l : log.lines())
        found |= l.level == LogLevel::Error && l.text.find("Folder.json") != std::string::npos &&
                 l.text.find("is a folder, not a JSON file") != std::string::npos;
    EXPECT_TRUE(found);
    // empty() is tested first so that lines()[0] is read only when there is a line; an empty log
    // fails the check as well.
    EXPECT_FALSE(log.lines().empty() || log.lines()[0].text.find("malformed") != std::string::npos);
}

TEST_F(Templates_, UnsafeAndMissingNamesAreRefused) {
    LogCapture log;
    // An absolute path, a climb above the root, a climb that starts inside a folder, a backslash
    // and an empty name must each give null.
    for (const char* name : {"/etc/passwd", "../secret", "t/../../x", "t\\x", ""}) EXPECT_EQ(Resources::Load(name), nullptr) << name;
    EXPECT_EQ(Resources::Load("t/Nothing"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Resources: no template \"t/Nothing\""));
}

TEST_F(Templates_, ListsTemplatesOfAFolder) {
    Write("t/B.json", "{}");
    Write("t/A.json", "{}");
    // B was written first, so the result must be sorted; the names come without folder or
    // extension.
    EXPECT_EQ(Resources::List("t"), (std::vector<std::string>{"A", "B"}));
}

TEST_F(Templates_, ScenesLoadFromTheListAndAsynchronouslyWithHeldActivation) {
    Write("scenes/list.json", R"({"scenes": ["One", "Two"]})");
    // A comes before B in the file yet refers to B's child, so references can be resolved only
    // after every root exists. The first part of the path names a root of the scene.
    Write("scenes/One.json", R"({"objects": [{"name": "A", "components": [{"type": "Holder", "target": "#B/C"}]},
                                             {"name": "B", "children": [{"name": "C"}]}]})");
    Write("scenes/Two.json", R"({"objects": [{"name": "Z", "components": [{"type": "Marker"}]}]})");
    SceneManager sm;
    ASSERT_TRUE(sm.LoadSceneList((dir / "scenes/list.json").string()));
    EXPECT_EQ(sm.BuildIndexOf("Two"), 1);
    // The index is the zero-based position in the list, so 0 is One.
    Scene* one = sm.LoadSceneNow(0);
    ASSERT_NE(one, nullptr);
    auto* h = FindObjectOfType<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->target->name, "C"); // references between roots of a scene

    auto op = sm.LoadSceneAsync("Two");
    // Set before the first step, so the loaded scene cannot go live in the meantime.
    op->allowSceneActivation = false;
    engine.StepFrames(3);
    // A load that is held back waits at 0.9; the remainder is the activation.
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    EXPECT_FALSE(op->isDone);
    // The old scene stays live for as long as the new one is held.
    EXPECT_NE(FindObjectOfType<Holder>(), nullptr);
    op->allowSceneActivation = true;
    engine.Step();
    EXPECT_TRUE(op->isDone);
    // Activation replaces the old scene, so its Holder is gone and only Two's Marker can be found.
    EXPECT_EQ(FindObjectOfType<Holder>(), nullptr);
    EXPECT_NE(FindObjectOfType<Marker>(), nullptr);
    EXPECT_EQ(sm.activeScene()->name(), "Two");
}

TEST_F(Templates_, ASceneMadeWhereTheActiveOneLayIsNotTakenForIt) {
    // Freed memory is soon handed out again: a scene may be built exactly where the active one was.
    alignas(Scene) unsigned char place[sizeof(Scene)];
    Scene* gone = new (place) Scene("Gone");
    SetActiveScene(gone);
    EXPECT_EQ(ActiveScene(), gone);
    // Read before the destructor runs, since the object may not be used afterwards.
    const uint64_t goneId = gone->id();
    gone->~Scene();
    // Same address as the destroyed active scene, so comparing pointers alone would take it for
    // the active one; the id tells them apart.
    Scene* same = new (place) Scene("Same place");
    Scene newest("Newest");
    EXPECT_NE(same->id(), goneId);
    EXPECT_EQ(ActiveScene(), &newest); // as when the memory is not reused: the newest loaded scene
    // Placement new has no matching delete, so the destructor must be called by hand.
    same->~Scene();
    SetActiveScene(nullptr);
}

TEST_F(Templates_, DontDestroyOnLoadKeepsAnObjectRunningAcrossLoads) {
    Write("scenes/One.json", R"({"objects": [{"name": "Keeper", "components": [{"type": "Holder"}]}]})");
    Write("scenes/Two.json", R"({"objects": [{"name": "Z", "components": [{"type": "Marker"}]}]})");
    struct Counter : Component {
        int updates = 0;
        int disables = 0;
        void Update() override { ++updates; }
        void OnDisable() override { ++disables; }
    };
    SceneManager sm;
    ASSERT_NE(sm.LoadSceneNow("One"), nullptr);
    // The pointer is used again after the next load, which is valid only because the object is
    // kept and not rebuilt.
    GameObject* keeper = FindObjectOfType<Holder>()->gameObject();
    auto* counter = keeper->AddComponent<Counter>();
    sm.DontDestroyOnLoad(keeper);
    ASSERT_NE(sm.LoadSceneNow("Two"), nullptr);
    ASSERT_NE(FindObjectOfType<Holder>(), nullptr);
    // The object passes from one load to the next without being switched off on the way.
    EXPECT_EQ(counter->disables, 0);
    engine.StepFrames(3);
    EXPECT_EQ(counter->updates, 3);
}

TEST_F(Templates_, PreparedCopiesAreHandedOutOldestFirstAndGoLiveOnlyWhenTaken) {
    Write("t/Runner.json", kRunner);
    Write("assets/run.json", R"({"value": 4})");
    Write("t/Plain.json", R"({"name": "Plain", "components": [{"type": "Holder"}]})");
    GameObject* proto = Resources::Load("t/Runner");
    GameObject* plain = Resources::Load("t/Plain");
    ASSERT_TRUE(proto && plain);
    GameObject* road = scene.CreateGameObject("Road");
    // The offset shows whether a pose given with a parent is in world space: a copy placed at z =
    // 0 under this road must still report z = 0 and not 100.
    road->transform()->SetPosition(glm::vec3(0, 0, 100));

    // In the order they were made (the callback sees each as it is made).
    static std::vector<GameObject*> made;
    // Static, so the callback can reach it without a capture. It keeps its contents between runs
    // in one process and is therefore cleared first.
    made.clear();
    EXPECT_EQ(PrepareCopies(proto, scene, 2, [](GameObject& copy) { made.push_back(&copy); }), 2);
    EXPECT_EQ(PreparedCopies(proto, scene), 2);
    ASSERT_EQ(made.size(), 2u);
    int runnerRoots = 0;
    // Waiting copies already sit among the scene's roots, only inactive.
    for (auto& r : scene.roots()) runnerRoots += r->name == "Runner";
    EXPECT_EQ(runnerRoots, 2);
    engine.StepFrames(2);
    for (GameObject* m : made) {
        EXPECT_FALSE(m->activeInHierarchy());
        EXPECT_EQ(m->GetComponent<Holder>()->awakeSawLimbs, -1); // nothing awoken while it waits
    }
    EXPECT_EQ(FindObjectOfType<Holder>(), nullptr);

    // Another original, or the same one in another scene, is copied afresh.
    GameObject* p = Instantiate(plain);
    EXPECT_TRUE(std::find(made.begin(), made.end(), p) == made.end());
    {
        Scene other{"Other"};
        GameObject* elsewhere = Instantiate(proto, other.CreateGameObject("Parent")->transform());
        EXPECT_TRUE(std::find(made.begin(), made.end(), elsewhere) == made.end());
    }
    // Neither call above used up a prepared copy: they are kept per original and per scene.
    EXPECT_EQ(PreparedCopies(proto, scene), 2);

    GameObject* a = Instantiate(proto, glm::vec3(10, 0, 0), glm::quat(1, 0, 0, 0), road->transform());
    ASSERT_EQ(a, made[0]);
    EXPECT_EQ(a->transform()->parent(), road->transform());
    EXPECT_NEAR(a->transform()->position().x, 10.0f, 1e-5);
    EXPECT_NEAR(a->transform()->position().z, 0.0f, 1e-5);
    EXPECT_TRUE(a->activeInHierarchy());
    auto* h = a->GetComponent<Holder>();
    // Awake ran when the copy was taken, and by then its two limbs were in place.
    EXPECT_EQ(h->awakeSawLimbs, 2);
    EXPECT_EQ(h->target.get(), a->transform()->Find("Hips/Head")->gameObject());
    // The copy of Plain has a live Holder too, but this one was created earlier, and lookup goes
    // by creation order and not by the moment of going live.
    EXPECT_EQ(FindObjectOfType<Holder>(), h);

    // Without a pose the copy keeps its template's, under no parent, as a fresh one would.
    GameObject* b = Instantiate(proto);
    ASSERT_EQ(b, made[1]);
    EXPECT_EQ(b->transform()->parent(), nullptr);
    EXPECT_NEAR(b->transform()->position().y, 2.0f, 1e-5);
    EXPECT_TRUE(b->activeInHierarchy());
    // The copy was made before Road and the Plain object, so taking it has to move it to the end
    // of the roots.
    EXPECT_EQ(scene.roots().back().get(), b) << "a fresh root comes last";
    EXPECT_EQ(PreparedCopies(proto, scene), 0);
    // With none left, Instantiate goes back to making a new copy.
    GameObject* c = Instantiate(proto);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);

    // What is left when the need has passed is destroyed.
    ASSERT_EQ(PrepareCopies(proto, scene, 3), 3);
    std::vector<Ref<GameObject>> left;
    // a, b and c are active by now, so an inactive Runner root can only be one of the three
    // waiting copies.
    for (auto& r : scene.roots())
        if (r->name == "Runner" && !r->activeInHierarchy()) left.emplace_back(r.get());
    ASSERT_EQ(left.size(), 3u);
    DropPreparedCopies(proto, scene);
    EXPECT_EQ(PreparedCopies(proto, scene), 0);
    // The Refs are empty without a step, so the copies are destroyed inside the call.
    for (auto& l : left) EXPECT_FALSE(l);
    EXPECT_TRUE(a->activeInHierarchy() && b->activeInHierarchy());
}

TEST(RemapTable, FindsEveryOriginalOfABigTreeTheLaterOfTwoEntriesAndNothingOnceCleared) {
    std::vector<std::unique_ptr<GameObject>> from, to;
    for (int i = 0; i < 700; ++i) {
        from.push_back(std::make_unique<GameObject>());
        to.push_back(std::make_unique<GameObject>());
    }
    // The table is searched by slot index and generation, not by pointer, so an original can still
    // be looked up after it is gone.
    auto find = [](const RemapTable& t, const Object* o) { return t.Find(o->slotIndex(), o->slotGeneration()); };
    RemapTable t;
    for (size_t i = 0; i < from.size(); ++i) t.Add(from[i].get(), to[i].get());
    for (size_t i = 0; i < from.size(); ++i) ASSERT_EQ(find(t, from[i].get()), to[i].get()) << i;
    for (auto& o : to) EXPECT_EQ(find(t, o.get()), nullptr); // copies are not originals
    // A second entry for the same original wins: from[5] now leads to to[9] and no longer to
    // to[5].
    t.Add(from[5].get(), to[9].get());
    EXPECT_EQ(find(t, from[5].get()), to[9].get());

    // A destroyed original's slot may be reused: the new object is not the old one.
    const uint32_t index = from[7]->slotIndex(), gen = from[7]->slotGeneration();
    from[7].reset();
    auto reused = std::make_unique<GameObject>();
    EXPECT_EQ(t.Find(index, gen), to[7].get());
    // Even when the new object gets the same slot index its generation differs, so it must not
    // match the old entry.
    EXPECT_EQ(find(t, reused.get()), nullptr);

    t.Clear();
    for (size_t i = 0; i < from.size(); ++i) {
        // from[7] was destroyed above and its pointer is null.
        if (!from[i]) continue;
        ASSERT_EQ(find(t, from[i].get()), nullptr) << i;
    }
    t.Add(from[3].get(), to[4].get());
    EXPECT_EQ(find(t, from[3].get()), to[4].get());
    // An entry added after Clear must not bring older ones back: from[4] was in the table before
    // and stays absent.
    EXPECT_EQ(find(t, from[4].get()), nullptr);
}
