#pragma once
// Where the player's data lives: the app's --save-dir, else $XDG_DATA_HOME/stampede, else
// ~/.local/share/stampede.
#include <string>
#include <string_view>
#include <vector>

namespace stampede::engine {

class SaveDir {
public:
    // The folder from the environment alone.
    static std::string Default();
    // overrideDir wins when not empty.
    static std::string Resolve(std::string_view overrideDir);
    // Looks for "--save-dir DIR" or "--save-dir=DIR" among the program arguments (argv[0] excluded).
    static std::string FromArgs(const std::vector<std::string>& args);
};

// One game per save folder: an exclusive lock on dir/stampede.lock, held while alive. The system drops it
// when the process dies however it dies, so a killed game never locks out the next one.
class SaveDirLock {
public:
    static constexpr std::string_view kFileName = "stampede.lock";

    SaveDirLock() = default;
    ~SaveDirLock();
    SaveDirLock(const SaveDirLock&) = delete;
    SaveDirLock& operator=(const SaveDirLock&) = delete;

    // Creates dir if needed. False with why filled when another process holds the lock (busy true) or
    // the lock file cannot be made (busy false: the folder is unusable, the game may still run unsaved).
    bool Acquire(const std::string& dir, std::string& why, bool& busy);
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace stampede::engine
