// The level validator end to end: the authoring tool plays levels with the game and judges them. The
// game's own content must pass; small fixture sets (a level nobody can win, a level far too long, a set
// without lava or climbing) must each be reported and fail the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/reflect/Reflect.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string output;
};

Result Author(const std::string& args) {
    Result r;
    const std::string cmd = std::string(STAMPEDE_BINARY_DIR) + "/stampede-author " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        r.output.append(buf, n);
    const int w = pclose(p);
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    return r;
}

// A content folder that is the game's own, except for a level matrix of the given roads (piece names; the
// boss piece last when it is named "Boss...", pieces/Boss otherwise) and the fixture pieces beside the game's.
class FixtureContent {
public:
    explicit FixtureContent(const std::vector<std::vector<std::string>>& roads) {
        root_ = fs::temp_directory_path() / ("stampede-validator-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(counter_++));
        fs::remove_all(root_);
        fs::create_directories(root_ / "pieces");
        fs::create_directories(root_ / "matrix");
        const fs::path content = stampede::engine::ContentPaths::Root();
        for (const auto& e : fs::directory_iterator(content))
            if (e.path().filename() != "pieces" && e.path().filename() != "matrix")
                fs::create_directory_symlink(e.path(), root_ / e.path().filename());
        for (const auto& e : fs::directory_iterator(content / "pieces"))
            fs::create_symlink(e.path(), root_ / "pieces" / e.path().filename());
        for (const auto& e : fs::directory_iterator(fs::path(STAMPEDE_TEST_DIR) / "play/fixtures/validator"))
            fs::copy_file(e.path(), root_ / "pieces" / e.path().filename());
        for (const auto& e : fs::directory_iterator(content / "matrix"))
            if (e.path().filename() != "LevelMatrix.json") {
                if (e.is_directory()) fs::create_directory_symlink(e.path(), root_ / "matrix" / e.path().filename());
                else fs::create_symlink(e.path(), root_ / "matrix" / e.path().filename());
            }
        nlohmann::json levels = nlohmann::json::array();
        for (const auto& road : roads) {
            nlohmann::json entry;
            const bool bossNamed = !road.empty() && road.back().rfind("Boss", 0) == 0;
            for (size_t i = 0; i + bossNamed < road.size(); ++i)
                entry["templateObj" + std::to_string(i)] = "template:pieces/" + road[i];
            entry["boss"] = "template:pieces/" + (bossNamed ? road.back() : std::string("Boss"));
            levels.push_back(entry);
        }
        nlohmann::json matrix = {{"name", "LevelMatrix"},
                                 {"components", {{{"type", "LevelMatrixHolder"}, {"levels", levels}}}}};
        std::ofstream(root_ / "matrix/LevelMatrix.json") << matrix.dump(1);
    }
    ~FixtureContent() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string root() const { return root_.string(); }

private:
    fs::path root_;
    static inline int counter_ = 0;
};

TEST(ValidatorRun, TheGamesLevelsPass) {
    // Few seeds: this runs in every test pass, so no content change can land a broken level.
    const Result r = Author("validate --seeds 2 --jobs 2");
    std::printf("%s", r.output.c_str());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(": ok"), std::string::npos);
}

TEST(ValidatorRun, BrokenFixturesAreReportedAndFail) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> roads;
        const char* report;
    };
    // Small sets are held to the mechanics they could use: what the pieces below carry.
    const std::string mechanics = " --mechanics 'pickups,climbing,lava,kill volumes,boss Godzilla,boss Robot,boss Yeti'";
    const std::vector<Case> cases = {
        {"a level the bot cannot win", {{"Straight", "FixtureLavaWall", "ClimbWall", "KillLava"}}, "not winnable"},
        {"a level too long", {{"ClimbWall", "FixtureLongRoad", "KillLava"}}, "of game time, more than 90 s"},
        {"a set without lava or climbing", {{"Straight", "Pickups"}, {"Pickups", "Straight"}},
         "\"climbing\" is never used"},
        {"the same set, lava too", {{"Straight", "Pickups"}}, "\"lava\" is never used"},
        {"a set with one boss kind", {{"Pickups", "ClimbWall", "KillLava"}}, "\"boss Yeti\" is never used"},
    };
    for (const Case& c : cases) {
        FixtureContent content(c.roads);
        const Result r = Author("--content " + content.root() + " validate --seeds 1 --jobs 2" + mechanics);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.report), std::string::npos) << c.what << "\n" << r.output;
    }
    // The good road in the same fixture frame passes, so the failures above are the fixtures' own.
    FixtureContent good({{"Pickups", "ClimbWall", "KillLava"}, {"Pickups", "BossRobot"}, {"Straight", "BossYeti"}});
    Result r = Author("--content " + good.root() + " validate --seeds 1 --json" + mechanics);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("{\"coins\""), std::string::npos) << r.output; // JSON rows
    // Held to every mechanic of the game, the same small set fails: it has no traps, giant or speed zones.
    r = Author("--content " + good.root() + " validate --seeds 1");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("\"giant walls\" is never used"), std::string::npos) << r.output;
}

TEST(ValidatorRun, AGameThatFailsToStartIsReportedWithWhatItSaid) {
    // A stand-in game that fails the way a broken build or content does: routine log lines, then an error.
    const fs::path game = fs::temp_directory_path() / ("stampede-failing-" + std::to_string(::getpid()));
    std::ofstream(game) << "#!/bin/sh\necho 'info: starting' >&2\necho 'warning: routine' >&2\n"
                           "echo 'error: cannot read templates/Runner' >&2\nexit 3\n";
    fs::permissions(game, fs::perms::owner_all);
    const Result r = Author("validate --game " + game.string() + " --only 0 --seeds 1");
    fs::remove(game);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("exit status 3: error: cannot read templates/Runner"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("routine"), std::string::npos) << r.output;
}

} // namespace
