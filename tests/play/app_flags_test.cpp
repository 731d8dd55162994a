// The game executable as a new developer meets it: the flag list, an unknown level and an unusable
// save folder each say what is wrong and how to go on.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Runs the built game through a shell and judges it only by its exit code and printed text.
// Stampede() fills an Outcome for one command line, and the tests compare its status and search
// its output. Flags() turns the README and the help text into sets of flag names, so the two can
// be compared directly.
struct Outcome {
    int status = -1;
    std::string output;
};

Outcome Stampede(const std::string& args) {
    // popen hands back stdout only, so 2>&1 folds the error messages into the same text.
    const std::string cmd = std::string(STAMPEDE_BINARY_DIR) + "/stampede " + args + " 2>&1";
    Outcome r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    const int raw = pclose(p);
    // An abnormal end gives -1, the same as a failed popen; no test expects that value, so both
    // fail.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

std::set<std::string> Flags(const std::string& text, const std::regex& pattern) {
    std::set<std::string> out;
    // Group 1 is the bare flag name, so a pattern needs one capture group; the set drops order and
    // repeats.
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        out.insert((*it)[1]);
    return out;
}

TEST(AppFlags, HelpListsEveryFlagTheReadmeDocumentsAndNoMore) {
    const Outcome help = Stampede("--help");
    ASSERT_EQ(help.status, 0);
    std::ifstream readme(std::string(STAMPEDE_TEST_DIR) + "/../README.md");
    std::stringstream text;
    text << readme.rdbuf();
    const auto documented = Flags(text.str(), std::regex(R"(\| `(--[a-z-]+))"));
    // Only a flag two spaces into a new line counts, not one mentioned inside a description.
    const auto listed = Flags(help.output, std::regex(R"(\n  (--[a-z-]+))"));
    ASSERT_TRUE(listed.count("--save-dir") && documented.count("--save-dir")); // both lists were read
    EXPECT_EQ(listed, documented);
}

TEST(AppFlags, AnUnknownLevelNamesTheFoldersAndTheLevelsThere) {
    const Outcome r = Stampede("--headless --no-save --level NoSuchLevel");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("NoSuchLevel"), std::string::npos);
    EXPECT_NE(r.output.find("/Levels/"), std::string::npos);
    EXPECT_NE(r.output.find("/Bonus/"), std::string::npos);
    EXPECT_NE(r.output.find("L01"), std::string::npos);
    EXPECT_NE(r.output.find("B01"), std::string::npos);
}

TEST(AppFlags, AnUnusableSaveFolderStopsTheGameUnlessPlayingWithoutSaving) {
    // A plain file stands where the folder should be, so nothing can be created under that path.
    const auto file = std::filesystem::temp_directory_path() / "stampede_not_a_folder";
    std::ofstream(file) << "x";
    const Outcome r = Stampede("--headless --frames 5 --save-dir " + file.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("cannot keep progress in \"" + file.string() + "\""), std::string::npos);
    EXPECT_NE(r.output.find("--no-save"), std::string::npos);

    const Outcome unsaved = Stampede("--headless --frames 5 --no-save --save-dir " + file.string());
    EXPECT_EQ(unsaved.status, 0);
    std::filesystem::remove(file);
}

} // namespace
