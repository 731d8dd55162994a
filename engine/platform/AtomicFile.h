#pragma once
// Replaces a file so that readers see either the old or the new contents, even after a crash.
#include <string>
#include <string_view>

namespace stampede::engine {

class AtomicFile {
public:
    // Writes path + ".tmp", syncs it and renames it over path. False (with an error line) on failure, and
    // the old file is left as it was.
    static bool Write(const std::string& path, std::string_view contents);
    // Whole contents, or false when the file cannot be read.
    static bool Read(const std::string& path, std::string& contents);
};

} // namespace stampede::engine
