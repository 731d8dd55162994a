// The game played while the C allocator hands freed memory out again at once (glibc's per-thread cache
// made unbounded, so a block freed is the next one given of its size): anything told apart by its address
// rather than its identity shows up as a different game. A sanitizer's own allocator ignores the setting.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Outcome {
    int status = -1;
    std::string output;
};

Outcome Play(const std::string& environment) {
    const std::string cmd = environment + " " + std::string(STAMPEDE_BINARY_DIR) +
                            "/stampede --headless --autoplay --levels 1 --seed 1 --no-save 2>/dev/null";
    Outcome r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        r.output.append(buf, n);
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

TEST(ReusedMemory, TheFirstLevelPlaysTheSameWhenFreedMemoryIsReusedAtOnce) {
    const Outcome usual = Play("GLIBC_TUNABLES=");
    ASSERT_EQ(usual.status, 0) << usual.output;
    ASSERT_EQ(usual.output.rfind("L01 ", 0), 0u) << usual.output;
    const Outcome reused = Play("GLIBC_TUNABLES=glibc.malloc.tcache_count=65535");
    EXPECT_EQ(reused.status, 0) << reused.output;
    EXPECT_EQ(reused.output, usual.output);
}

} // namespace
