#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/Log.h"

using namespace stampede::engine;
namespace fs = std::filesystem;

namespace {
std::string Read(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A long session must not fill the disk with its log: one current file and one older one.
TEST(LogFileTest, RotatesAtTheCapAndKeepsOneOlderFile) {
    fs::path dir = fs::temp_directory_path() / ("stampede-log-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "stampede.log";
    Log::SetStderr(false);
    Log::SetFile(file.string(), 1000);
    for (int i = 0; i < 100; ++i)
        Log::Info("line " + std::to_string(i) + " of the session, padded to be long enough");
    Log::SetFile("");
    Log::SetStderr(true);

    EXPECT_TRUE(fs::exists(file.string() + ".1"));
    EXPECT_FALSE(fs::exists(file.string() + ".2"));
    EXPECT_LE(fs::file_size(file), 1000u);
    EXPECT_LE(fs::file_size(file.string() + ".1"), 1100u);
    EXPECT_NE(Read(file).find("info: line 99 of the session"), std::string::npos);
    EXPECT_EQ(Read(file.string() + ".1").find("info: line 0 "), std::string::npos) << "oldest lines dropped";

    // A file already past the cap when the game starts is rotated before the first line.
    std::ofstream(file, std::ios::trunc) << std::string(2000, 'x') << '\n';
    Log::SetStderr(false);
    Log::SetFile(file.string(), 1000);
    Log::Warning("fresh start");
    Log::SetFile("");
    Log::SetStderr(true);
    EXPECT_EQ(Read(file), "warning: fresh start\n");
    EXPECT_EQ(fs::file_size(file.string() + ".1"), 2001u);
    fs::remove_all(dir);
}
} // namespace
