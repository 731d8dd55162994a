// The real game binary under a hostile world: killed at random moments, started twice on one save
// folder, started on a damaged store. Each case runs the executable the build made.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/SaveStore.h"

namespace {
namespace fs = std::filesystem;
using stampede::engine::LogCapture;
using stampede::engine::LogLevel;
using stampede::engine::SaveStore;

const std::string kGame = std::string(STAMPEDE_BINARY_DIR) + "/stampede";

class SaveFolder {
public:
    SaveFolder() {
        std::string pattern = (fs::temp_directory_path() / "stampede-hostile-XXXXXX").string();
        if (char* p = mkdtemp(pattern.data())) path_ = p;
    }
    ~SaveFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts the game with its output going to files in the save folder; returns the child's id.
pid_t StartGame(const std::vector<std::string>& args, const std::string& outFile) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kGame.c_str()));
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kGame.c_str(), argv.data());
    _exit(127);
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

int KillsAsked() {
    const char* n = std::getenv("STAMPEDE_KILLS");
    return n ? std::max(1, std::atoi(n)) : 24;
}

// The store must open whole after every kill, and the saved level must never go backwards.
TEST(GameProcessTest, KilledAtRandomMomentsTheStoreAlwaysOpensAndProgressNeverGoesBack) {
    ASSERT_TRUE(fs::exists(kGame)) << kGame;
    SaveFolder dir;
    const int kills = KillsAsked();
    std::mt19937 rng(unsigned(std::random_device{}()));
    std::uniform_int_distribution<int> delayMs(5, 400);
    // One level won first, so there is progress to lose; a level ends in a boss fight and takes longer
    // than most kill moments.
    ASSERT_EQ(Wait(StartGame({"--headless", "--autoplay", "--levels", "1", "--save-dir", dir.path()},
                             dir / "out.txt")),
              0)
        << Read(dir / "out.txt");
    int lastLevel = SaveStore::Open(dir.path())->GetInt("Level"), signalled = 0;
    ASSERT_GT(lastLevel, 0) << "the first level was won and saved";
    for (int i = 0; i < kills; ++i) {
        pid_t game = StartGame({"--headless", "--autoplay", "--levels", "100000", "--save-dir", dir.path()},
                               dir / "out.txt");
        ASSERT_GT(game, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng))); // a random moment of play
        kill(game, SIGKILL);
        int status = Wait(game);
        signalled += WIFSIGNALED(status);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0)
            << "kill " << i << ": the game exited with " << WEXITSTATUS(status) << ":\n" << Read(dir / "out.txt");

        LogCapture log;
        auto store = SaveStore::Open(dir.path());
        ASSERT_TRUE(store->IsPersistent()) << "kill " << i;
        for (auto& l : log.lines())
            ASSERT_NE(l.level, LogLevel::Error) << "kill " << i << ": " << l.text;
        const int level = store->GetInt("Level");
        ASSERT_GE(level, lastLevel) << "kill " << i << ": the saved level went backwards";
        lastLevel = level;
    }
    EXPECT_GT(signalled, kills / 2) << "most runs were still playing when killed";
    for (auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();
    const std::string gameLog = Read(dir / "stampede.log");
    EXPECT_EQ(gameLog.find("error: SaveStore"), std::string::npos);
    std::printf("%d kills survived, saved level %d\n", kills, lastLevel);
}

// Store messages must reach the log file: the log is opened before the store.
TEST(GameProcessTest, WhatTheStoreSaysOnOpeningReachesTheLogFile) {
    SaveFolder dir;
    std::ofstream(dir / "prefs.db") << "this is not a database";
    int status = Wait(StartGame({"--headless", "--frames", "5", "--save-dir", dir.path()}, dir / "out.txt"));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Read(dir / "out.txt");
    const std::string gameLog = Read(dir / "stampede.log");
    EXPECT_NE(gameLog.find("error: SaveStore: " + (dir / "prefs.db") + " is unreadable"), std::string::npos)
        << gameLog;
}

// A fresh install with no statistics server configured plays without a single error line.
TEST(GameProcessTest, AFreshRunLogsNoError) {
    SaveFolder dir;
    int status = Wait(
        StartGame({"--headless", "--autoplay", "--levels", "2", "--save-dir", dir.path()}, dir / "out.txt"));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Read(dir / "out.txt");
    const std::string out = Read(dir / "out.txt");
    EXPECT_EQ(out.find("error: "), std::string::npos) << out;
    EXPECT_NE(out.find("info: Statistics are off: no statistics server address is configured"), std::string::npos);
}

// A second game on the same save folder says so and leaves, instead of fighting over the store.
TEST(GameProcessTest, ASecondGameOnTheSameSaveFolderSaysSoAndExits) {
    SaveFolder dir;
    // Hold the folder as a running game does.
    fs::create_directories(dir.path());
    int fd = open((dir / "stampede.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    int status = Wait(StartGame({"--headless", "--frames", "5", "--save-dir", dir.path()}, dir / "out.txt"));
    close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_NE(Read(dir / "out.txt").find("stampede: another game is already running on the save folder " +
                                         dir.path()),
              std::string::npos)
        << Read(dir / "out.txt");
    EXPECT_FALSE(fs::exists(dir / "prefs.db")) << "the second game touched the store";
}
} // namespace
