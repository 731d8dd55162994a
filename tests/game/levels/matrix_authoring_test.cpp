/*
 * Checks that level units, modules and patterns load from JSON as linked objects, and that matrix
 * generation writes its levels and module weights back to such files. Each test works in its own
 * temporary content root, and the fixture clears the caches around every change of root, so
 * objects loaded under one root are not served under another. The tests then go both ways through
 * the files: they write JSON and load it as objects, or run the generator, read the JSON it left
 * and load the result again as the play-time component.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/math/Random.h"
#include "engine/reflect/Reflect.h"
#include "game/levels/LevelMatrixAuthoring.h"
#include "game/levels/LevelMatrixHolder.h"
#include "game/levels/LevelMatrixManager.h"

using namespace stampede;
using namespace stampede::engine;
namespace fs = std::filesystem;

namespace {
// A small content tree of its own: three pieces, units, modules, a pattern and a matrix description.
class MatrixAuthoring : public ::testing::Test {
protected:
    // Fills a new content root with assets that refer to one another by "template:" and "asset:"
    // paths. Unit AB holds two pieces and the other units one, and each unit and its module name
    // each other, so loading has to cope with a cycle.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "stampede-matrix-XXXXXX").string();
        // mkdtemp replaces the trailing X characters in place, so it needs the string's own
        // writable buffer; afterwards the string holds the real folder name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        oldRoot = ContentPaths::Root();
        ContentPaths::SetRoot(root);
        // Comes after the switch of root, because names loaded by an earlier test in this process
        // now stand for other files.
        Forget();
        for (const char* p : {"A", "B", "C", "D", "Boss"})
            Write(std::string("pieces/") + p, Json{{"name", p}});
        Write("matrix/units/AB",
              {{"kind", "LevelUnit"},
               {"unitTemplates", {{{"template", "template:pieces/A"}}, {{"template", "template:pieces/B"}}}},
               {"levelModule", "asset:matrix/modules/AB"}});
        Write("matrix/units/C", {{"kind", "LevelUnit"},
                                 {"unitTemplates", {{{"template", "template:pieces/C"}}}},
                                 {"levelModule", "asset:matrix/modules/C"}});
        Write("matrix/units/D", {{"kind", "LevelUnit"},
                                 {"unitTemplates", {{{"template", "template:pieces/D"}}}},
                                 {"levelModule", "asset:matrix/modules/D"}});
        Write("matrix/units/Boss", {{"kind", "LevelUnit"},
                                    {"unitTemplates", {{{"template", "template:pieces/Boss"}}}},
                                    {"levelModule", "asset:matrix/modules/Boss"}});
        for (const char* m : {"AB", "C", "D", "Boss"})
            Write(std::string("matrix/modules/") + m, {{"kind", "LevelModule"},
                                                       {"levelUnit", std::string("asset:matrix/units/") + m},
                                                       {"moduleSpawnableIntervals", {{0, 10}}},
                                                       {"moduleColorOnMatrix", "#FF0000FF"}});
        Write("matrix/patterns/Mix",
              {{"kind", "PatternType"},
               {"levelModules", {"asset:matrix/modules/C", "asset:matrix/modules/D"}}});
        // Three equal holders of a unit, a pattern and a boss module. With no old levels and no
        // ranges to keep, each holder accounts for one level of the generated matrix.
        Json holders = Json::array();
        for (int i = 0; i < 3; ++i)
            holders.push_back({{"element0", "asset:matrix/units/AB"},
                               {"element1", "asset:matrix/patterns/Mix"},
                               {"elementBoss", "asset:matrix/modules/Boss"}});
        Write("matrix/LevelMatrix",
              {{"name", "LevelMatrix"},
               {"components",
                {{{"type", "LevelMatrixHolder"}, {"levelsToKeep", Json::array()}, {"levels", Json::array()}},
                 {{"type", "LevelMatrixManager"}, {"holders", holders}}}}});
    }
    void TearDown() override {
        Forget();
        ContentPaths::SetRoot(oldRoot);
        std::error_code ec;
        // The error_code overload reports a failed delete through ec instead of throwing out of
        // TearDown.
        fs::remove_all(root, ec);
    }
    // Clears both the templates and the assets. A test that wants to see what is on disk, rather
    // than objects already loaded, has to call this first.
    static void Forget() {
        Resources::Unload();
        AssetCache::Clear();
    }
    void Write(const std::string& name, const Json& j) {
        fs::path file = fs::path(root) / (name + ".json");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << j.dump(2);
    }
    Json Read(const std::string& name) {
        std::ifstream in(fs::path(root) / (name + ".json"));
        return Json::parse(in);
    }

    // Declared before the scene, so it is built first and destroyed last.
    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Authoring"};
    std::string root, oldRoot;
};

TEST_F(MatrixAuthoring, UnitsAndModulesThatNameEachOtherLoadAsOneObjectEach) {
    auto unit = LoadAsset<LevelUnit>("matrix/units/AB");
    auto module = LoadAsset<LevelModule>("matrix/modules/AB");
    ASSERT_TRUE(unit && module);
    EXPECT_EQ(unit->levelModule.get(), module.get());
    EXPECT_EQ(module->levelUnit, unit);
    EXPECT_EQ(LoadAsset<ILevelGeneratorEntry>("matrix/units/AB"), unit) << "one object whatever type asks";
    ASSERT_EQ(unit->unitTemplates.size(), 2u);
    EXPECT_EQ(unit->unitTemplates[0].template_.get(), Resources::Load("pieces/A"));
    // The JSON gives no isRandomizable, so this checks the value a template entry has by default.
    EXPECT_TRUE(unit->unitTemplates[0].isRandomizable);
    // The text "#FF0000FF" reads as red, green, blue, alpha: FF, 00, 00, FF gives (1, 0, 0, 1).
    EXPECT_EQ(module->moduleColorOnMatrix, Color(1, 0, 0, 1));
    EXPECT_EQ(module->moduleSpawnableIntervals, (std::vector<IntPair>{{0, 10}}));
}

TEST_F(MatrixAuthoring, BadAssetsAreReportedAndLoadEmpty) {
    Write("matrix/units/Odd", {{"kind", "Banana"}});
    Write("matrix/units/Lost",
          {{"kind", "LevelUnit"}, {"unitTemplates", {{{"template", "template:pieces/Nope"}}}}});
    LogCapture log;
    EXPECT_EQ(LoadAsset<LevelUnit>("matrix/units/Odd"), nullptr);
    // A missing piece does not sink its unit: the entry stays in the list with an empty template,
    // whereas an unknown kind or a wrong type gives no object.
    auto lost = LoadAsset<LevelUnit>("matrix/units/Lost");
    ASSERT_NE(lost, nullptr);
    EXPECT_FALSE(lost->unitTemplates[0].template_);
    EXPECT_EQ(LoadAsset<LevelUnit>("matrix/modules/C"), nullptr) << "a module is not a unit";
    int errors = 0;
    for (auto& l : log.lines())
        errors += l.level == LogLevel::Error;
    // One error at least for each bad case: the unknown kind, the missing piece and the module
    // asked for as a unit.
    EXPECT_GE(errors, 3);
}

TEST_F(MatrixAuthoring, GenerateWritesTheMatrixAndTheModuleWeights) {
    Random::InitState(3);
    LogCapture log;
    auto r = LevelMatrixAuthoring::Generate();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.levels, 3);
    // Three holders with three filled elements each make nine draws, and each successful draw logs
    // one "valid" line.
    EXPECT_EQ(log.Count("valid"), 9);

    Json levels;
    Json written = Read("matrix/LevelMatrix");
    for (auto& c : written["components"])
        if (c["type"] == "LevelMatrixHolder") levels = c["levels"];
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0]["templateObj0"], "template:pieces/A");
    EXPECT_EQ(levels[1]["templateObj0"], "template:pieces/B")
        << "the unit's first pass goes on across holders";
    EXPECT_EQ(levels[0]["boss"], "template:pieces/Boss");
    EXPECT_EQ(levels[0]["colorBoss"], "#FF0000FF");
    // The unit and the pattern fill slots 0 and 1; an empty slot is left out of the JSON rather
    // than written as null.
    EXPECT_FALSE(levels[0].contains("templateObj2"));

    // The pattern's weights after three draws are what the next generation starts from.
    int weightC = Read("matrix/modules/C").value("multiplier", 1);
    int weightD = Read("matrix/modules/D").value("multiplier", 1);
    // The module drawn last is back at weight 1, while the other was passed over at least then and
    // so stands at 2 or more. This holds for any sequence of draws, so the test does not depend on
    // the seed.
    EXPECT_EQ(std::min(weightC, weightD), 1);
    EXPECT_GE(std::max(weightC, weightD), 2);
    EXPECT_GE(r.modulesWritten, 1);

    // The written matrix loads back as the play-time component.
    Forget();
    // With the caches cleared just before, this load has to read the generated file.
    GameObject* proto = Resources::Load("matrix/LevelMatrix");
    ASSERT_NE(proto, nullptr);
    auto* holder = proto->GetComponent<LevelMatrixHolder>();
    ASSERT_EQ(holder->levels.size(), 3u);
    auto road = holder->levels[2].GetLevel();
    ASSERT_EQ(road.size(), 3u);
    EXPECT_EQ(road[2], Resources::Load("pieces/Boss"));
    EXPECT_NE(LevelMatrixAuthoring::Describe().find("0: pieces/A"), std::string::npos);
}

TEST_F(MatrixAuthoring, DryRunWritesNothing) {
    // Both sides are parsed and dumped again, so the comparison is about content and not about the
    // layout of the file.
    std::string before = Read("matrix/LevelMatrix").dump();
    auto r = LevelMatrixAuthoring::Generate(LevelMatrixAuthoring::kMatrixTemplate, false);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(Read("matrix/LevelMatrix").dump(), before);
    EXPECT_FALSE(Read("matrix/modules/AB").contains("multiplier"));
}
} // namespace
