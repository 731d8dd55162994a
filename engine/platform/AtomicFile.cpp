/*
 * Replaces whole files through a temporary neighbour and reads them back in one piece. Write keeps
 * a fixed order: write, sync, close, rename, then sync the directory. A failure up to the rename
 * removes the temporary and leaves the target alone.
 */
#include "engine/platform/AtomicFile.h"

#include "engine/core/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace stampede::engine {
namespace {
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // write may take fewer bytes than asked: if 4 of 10 go out, the loop comes round with the
        // other 6.
        data.remove_prefix(std::size_t(n));
    }
    return true;
}
} // namespace

bool AtomicFile::Write(const std::string& path, std::string_view contents) {
    std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::Error(Str("AtomicFile: cannot create ", temp, ": ", std::strerror(errno)));
        return false;
    }
    // Synced before the rename, or a crash could leave the final name pointing at data that had
    // not reached the disk.
    bool ok = WriteAll(fd, contents) && ::fsync(fd) == 0;
    // Saved now because close and the calls after it may overwrite errno.
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        Log::Error(Str("AtomicFile: cannot write ", path, ": ", std::strerror(err)));
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    std::string dir = std::filesystem::path(path).parent_path().string();
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool AtomicFile::Read(const std::string& path, std::string& contents) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false; // opens, then reads as nothing
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    // An empty file sets the fail bit on s, not on in, so it gives empty contents and true.
    contents = s.str();
    return !in.bad();
}

} // namespace stampede::engine
