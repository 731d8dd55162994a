/*
 * Checks how the desktop social and game-analytics SDKs record what is asked of them. Each call
 * becomes a JSON object that is kept in memory and logged, and is also appended to analytics.jsonl
 * when the SDK was given a folder; two SDKs given the same folder share that file. Calls made
 * before initialisation are kept but draw a warning, so the order of Init or Initialize and the
 * events matters. The SDKs reached through AnalyticsSdks are process-wide, so a test that swaps
 * them must put them back. The journal's rotation is tested on its own with a small cap.
 */
#include "engine/platform/AnalyticsSdks.h"

#include "TempDir.h"
#include "engine/core/Log.h"
#include "engine/platform/DesktopGameAnalyticsSdk.h"
#include "engine/platform/DesktopSocialSdk.h"
#include "engine/platform/JsonLinesFile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace stampede::engine {
namespace {
using nlohmann::json;
using test::TempDir;

// Success and failure arrive through the same callback, which carries no result, so the caller has
// to ask IsInitialized from inside it.
TEST(DesktopSocialSdkTest, InitOutcomesReachTheCallback) {
    struct Case {
        bool succeeds, defer;
    } cases[] = {{true, false}, {false, false}, {true, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "succeeds " << c.succeeds << " defer " << c.defer);
        DesktopSocialSdk sdk;
        sdk.SetInitSucceeds(c.succeeds);
        sdk.SetDeferInit(c.defer);
        int callbacks = 0;
        bool initialisedInCallback = false;
        sdk.Init([&] {
            ++callbacks;
            initialisedInCallback = sdk.IsInitialized();
        });
        // Without deferral the callback has already run by the time Init returns; with it, nothing
        // happens until CompleteInit.
        EXPECT_EQ(callbacks, c.defer ? 0 : 1);
        if (c.defer) sdk.CompleteInit();
        EXPECT_EQ(callbacks, 1);
        // Read inside the callback, so this fails if the SDK updates its state only after calling
        // back.
        EXPECT_EQ(initialisedInCallback, c.succeeds);
        EXPECT_EQ(sdk.IsInitialized(), c.succeeds);
        sdk.CompleteInit(); // the callback runs once only
        EXPECT_EQ(callbacks, 1);
    }
}

TEST(DesktopSdksTest, EveryCallIsLoggedRecordedAndAppendedInOrder) {
    TempDir dir;
    LogCapture log;
    DesktopSocialSdk social(dir.path());
    DesktopGameAnalyticsSdk analytics(dir.path());
    // Both SDKs are initialised before their first event, which keeps warnings out of the log and
    // lets the line count below be exact.
    social.Init([] {});
    social.ActivateApp();
    analytics.Initialize();
    social.LogAppEvent("Start", {{"Level", "5"}});
    analytics.AddProgressionEvent(ProgressionStatus::Start, "main", "5");
    analytics.AddProgressionEvent(ProgressionStatus::Complete, "main", "5");
    analytics.AddProgressionEvent(ProgressionStatus::Fail, "main", "6");

    const std::vector<json> socialCalls = {
        {{"sdk", "SocialSdk"}, {"call", "Init"}},
        {{"sdk", "SocialSdk"}, {"call", "ActivateApp"}},
        {{"sdk", "SocialSdk"}, {"call", "LogAppEvent"}, {"name", "Start"}, {"params", {{"Level", "5"}}}},
    };
    auto progression = [](const char* status, const char* p2) {
        return json{{"sdk", "GameAnalytics"},
                    {"call", "AddProgressionEvent"},
                    {"status", status},
                    {"progression01", "main"},
                    {"progression02", p2}};
    };
    const std::vector<json> analyticsCalls = {{{"sdk", "GameAnalytics"}, {"call", "Initialize"}},
                                              progression("Start", "5"),
                                              progression("Complete", "5"),
                                              progression("Fail", "6")};
    // Each SDK's own list holds only its calls and no time stamp; the interleaving is visible only
    // in the shared file.
    EXPECT_EQ(social.Calls(), socialCalls);
    EXPECT_EQ(analytics.Calls(), analyticsCalls);

    // The keys appear alphabetically, not in the order written above, because nlohmann's default
    // json object is a sorted map.
    EXPECT_TRUE(log.Contains(
        LogLevel::Info,
        R"(SocialSdk: {"call":"LogAppEvent","name":"Start","params":{"Level":"5"},"sdk":"SocialSdk"})"));
    // Three social calls and four analytics calls give seven lines, so any extra warning would
    // fail here too.
    EXPECT_EQ(log.lines().size(), 7u);

    // One file, both SDKs, in call order, each line stamped with a time.
    std::vector<json> lines = JsonLinesFile::ReadAll(dir / "analytics.jsonl");
    // Has to stop the test on a mismatch, because the loop below indexes expected by the number of
    // lines read.
    ASSERT_EQ(lines.size(), 7u);
    // Initialize sits between ActivateApp and LogAppEvent because that is where it was called.
    std::vector<json> expected = {socialCalls[0],    socialCalls[1],    analyticsCalls[0], socialCalls[2],
                                  analyticsCalls[1], analyticsCalls[2], analyticsCalls[3]};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i]["time"].is_number_integer()) << i;
        // The time differs on every run, so it is checked for type, then removed to let the rest
        // be compared exactly.
        lines[i].erase("time");
        EXPECT_EQ(lines[i], expected[i]) << i;
    }
}

// Neither SDK gets a folder or an initialising call, so this also covers purely in-memory
// recording.
TEST(DesktopSdksTest, CallsBeforeInitialisationWarnButAreKept) {
    LogCapture log;
    DesktopSocialSdk social;
    DesktopGameAnalyticsSdk analytics;
    social.LogAppEvent("Win", {{"Level", "2"}});
    analytics.AddProgressionEvent(ProgressionStatus::Complete, "main", "2");
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "SocialSdk: app event \"Win\" logged before the SDK was initialised"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "GameAnalytics: progression event added before Initialize"));
    EXPECT_EQ(social.Calls().size(), 1u);
    EXPECT_EQ(analytics.Calls().size(), 1u);
    EXPECT_EQ(social.CallLog().FilePath(), ""); // no save folder, no file
}

TEST(AnalyticsSdksTest, ProcessWideSdksCanBeSwapped) {
    auto social = std::make_shared<DesktopSocialSdk>();
    auto analytics = std::make_shared<DesktopGameAnalyticsSdk>();
    AnalyticsSdks::SetSocial(social);
    AnalyticsSdks::SetGameAnalytics(analytics);
    EXPECT_EQ(&AnalyticsSdks::Social(), social.get());
    AnalyticsSdks::Social().LogAppEvent("Lose", {{"Level", "1"}});
    AnalyticsSdks::GameAnalytics().Initialize();
    EXPECT_EQ(social->Calls().size(), 1u);
    EXPECT_TRUE(analytics->IsInitialized());

    AnalyticsSdks::SetSocial(nullptr);
    AnalyticsSdks::SetGameAnalytics(nullptr);
    // The test's own shared_ptr still keeps the old object alive, so its address cannot be reused
    // and a different address really means a different SDK.
    EXPECT_NE(&AnalyticsSdks::Social(), social.get());
    // After a reset the accessor still returns a usable object, one that has not been initialised.
    EXPECT_FALSE(AnalyticsSdks::Social().IsInitialized());

    TempDir dir;
    AnalyticsSdks::InstallDesktop(dir.path());
    AnalyticsSdks::GameAnalytics().Initialize();
    EXPECT_EQ(JsonLinesFile::ReadAll(dir / "analytics.jsonl").size(), 1u);
    // Reset while dir still exists, so the process-wide SDKs are not left tied to a folder that
    // ends with this test.
    AnalyticsSdks::SetSocial(nullptr);
    AnalyticsSdks::SetGameAnalytics(nullptr);
}

// Found by the soak: an hour of autoplay wrote tens of megabytes of SDK journal. It rotates like the log.
TEST(JsonLinesFileTest, RotatesAtItsCapAndKeepsOneOlderFile) {
    TempDir dir;
    JsonLinesFile file(dir / "calls.jsonl", 1000);
    // Each line is at least 36 characters, so 100 of them exceed 3,600 bytes. Against a cap of
    // 1000 that forces several rotations, not just one.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(file.Append({{"call", "AddProgressionEvent"}, {"n", i}}));
    const auto current = JsonLinesFile::ReadAll(dir / "calls.jsonl");
    const auto older = JsonLinesFile::ReadAll(dir / "calls.jsonl.1");
    ASSERT_FALSE(current.empty());
    ASSERT_FALSE(older.empty());
    EXPECT_EQ(current.back()["n"], 99);
    // The older file's last number must come directly before the current file's first: if one ends
    // at 80, the other starts at 81.
    EXPECT_EQ(older.back()["n"].get<int>() + 1, current.front()["n"].get<int>()) << "no line lost at the cut";
    EXPECT_LT(std::filesystem::file_size(dir / "calls.jsonl"), 1000u);
    // Earlier rotations must replace the single older file instead of pushing it on to a further
    // number.
    EXPECT_FALSE(std::filesystem::exists(dir / "calls.jsonl.2"));
}

} // namespace
} // namespace stampede::engine
