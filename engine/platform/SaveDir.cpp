/*
 * Turns program arguments and the environment into a folder path, and guards a folder with a file
 * lock. The path functions only build strings; the folder itself is created in Acquire, which
 * keeps the descriptor open because the lock lasts only as long as it does.
 */
#include "engine/platform/SaveDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

namespace stampede::engine {
namespace {
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}
} // namespace

std::string SaveDir::Default() {
    // The XDG rules ignore relative paths in XDG_DATA_HOME.
    std::string xdg = Env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/') return xdg + "/stampede";
    std::string home = Env("HOME");
    // The user database stands in when HOME is unset or empty; if that gives nothing either, the
    // result is relative to the working directory.
    if (home.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    if (!home.empty()) return home + "/.local/share/stampede";
    return "stampede-data";
}

std::string SaveDir::Resolve(std::string_view overrideDir) {
    return overrideDir.empty() ? Default() : std::string(overrideDir);
}

std::string SaveDir::FromArgs(const std::vector<std::string>& args) {
    static constexpr std::string_view kFlag = "--save-dir";
    std::string found;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        // The last flag wins. A trailing "--save-dir" without a value is ignored, and
        // "--save-dir=" gives an empty string, so Resolve falls back to Default.
        if (a == kFlag && i + 1 < args.size())
            found = args[++i];
        else if (a.size() > kFlag.size() && a.starts_with(kFlag) && a[kFlag.size()] == '=')
            found = std::string(a.substr(kFlag.size() + 1));
    }
    return Resolve(found);
}

SaveDirLock::~SaveDirLock() {
    if (fd_ >= 0) close(fd_); // closing drops the lock
}

bool SaveDirLock::Acquire(const std::string& dir, std::string& why, bool& busy) {
    busy = false;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = dir + "/" + std::string(kFileName);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy = errno == EWOULDBLOCK;
        // Built before close, which may overwrite errno.
        why = busy ? "another game is already running on the save folder " + dir
                   : "cannot lock " + path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    // The old lock goes only once the new one is held, so a failed call leaves the object as it
    // was.
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    return true;
}

} // namespace stampede::engine
