/*
 * Gives a test a uniquely named folder that lives as long as its TempDir object, plus helpers that
 * read and write a whole file as raw bytes. If the folder cannot be made, path_ stays empty and
 * the destructor removes nothing.
 */
#pragma once
// A fresh folder under the system temp folder, removed with everything in it at the end of the test.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace stampede::test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "stampede-platform-XXXXXX").string();
        // mkdtemp fills in the X's in place, so it needs this writable buffer.
        if (char* p = mkdtemp(pattern.data())) path_ = p;
    }
    ~TempDir() {
        // With an error code, remove_all reports a failure here instead of throwing out of a
        // destructor.
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, std::string_view contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), std::streamsize(contents.size()));
}

} // namespace stampede::test
