// The real game binary under a hostile world: killed at random moments, started twice on one save
// folder, started on a damaged store. Each case runs the executable the build made.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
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

// Starts the game with stdout on a pipe (stderr to a file); readFd receives the reading end.
pid_t StartGamePiped(const std::vector<std::string>& args, const std::string& errFile, int& readFd) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid != 0) {
        close(fds[1]);
        readFd = fds[0];
        return pid;
    }
    dup2(fds[1], 1);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kGame.c_str()));
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kGame.c_str(), argv.data());
    _exit(127);
}

// Reads the game's output until `lines` more per-level lines have come, or the bound runs out.
bool WaitForLevelLines(int fd, int lines, std::string& seen) {
#if defined(__SANITIZE_ADDRESS__)
    const auto bound = std::chrono::seconds(150); // a level plays several times slower under the sanitizer
#else
    const auto bound = std::chrono::seconds(30);
#endif
    const auto end = std::chrono::steady_clock::now() + bound;
    int got = 0;
    char buf[4096];
    while (got < lines && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        for (ssize_t i = 0; i < n; ++i)
            got += buf[i] == '\n';
        seen.append(buf, size_t(n));
    }
    return got >= lines;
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
    std::uniform_int_distribution<int> levelsBeforeKill(0, 1);
    std::uniform_int_distribution<int> extraUs(0, 30000);
    int lastLevel = 0, signalled = 0;
    for (int i = 0; i < kills; ++i) {
        int out = -1;
        pid_t game = StartGamePiped({"--headless", "--autoplay", "--levels", "100000", "--save-dir", dir.path()},
                                    dir / "err.txt", out);
        ASSERT_GT(game, 0);
        // A random moment of play: after a random number of finished levels (so progress is made however
        // loaded the machine is), then a little more.
        std::string seen;
        const bool playing = WaitForLevelLines(out, levelsBeforeKill(rng), seen);
        std::this_thread::sleep_for(std::chrono::microseconds(extraUs(rng)));
        kill(game, SIGKILL);
        int status = Wait(game);
        close(out);
        signalled += WIFSIGNALED(status);
        ASSERT_TRUE(playing) << "kill " << i << ": the game stopped playing:\n" << seen << Read(dir / "err.txt");
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0)
            << "kill " << i << ": the game exited with " << WEXITSTATUS(status) << ":\n" << Read(dir / "err.txt");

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
    EXPECT_GT(lastLevel, 0) << "levels were won and saved between the kills";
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
