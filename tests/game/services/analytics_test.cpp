/*
 * Drives the analytics manager through engine frames and loopback HTTP, then checks what the
 * server received, what PlayerPrefs holds and what was logged. An AnalyticsRun stands for one
 * launch of the app, so several in one test are successive launches that share the stored
 * preferences and the static TarnAnalytics settings. The manager wakes inside the AnalyticsRun
 * constructor, so stored values, the server address and timeouts have to be set before it. A
 * LogCapture that must see start-up or quit messages is declared ahead of the run, so it also
 * outlives it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "HostileServer.h"
#include "StatsServer.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/AnalyticsSdks.h"
#include "engine/platform/DesktopGameAnalyticsSdk.h"
#include "engine/platform/DesktopSocialSdk.h"
#include "engine/platform/DeviceId.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/time/Time.h"
#include "game/services/AnalyticsManager.h"
#include "game/services/StatsHttpSystem.h"
#include "game/services/TarnAnalytics.h"

using namespace stampede;
using namespace stampede::engine;
using namespace std::chrono_literals;
using test::StatsServer;

namespace {
// Sets TZ for a scope and puts the old value back.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz) {
        // The comma keeps both assignments under the if. had_ tells an unset TZ from one set to an
        // empty value, so the destructor knows whether to restore or unset it.
        if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library works from its own copy of the zone, so it has to read TZ again after the
        // change.
        tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

// Splits at each '&' and at the first '=' of a pair, so "a=1&b=x=y" gives a as "1" and b as "x=y".
// Values stay percent-encoded, a pair without '=' is skipped, and a repeated key keeps its last
// value.
std::map<std::string, std::string> ParseForm(const std::string& body) {
    std::map<std::string, std::string> out;
    size_t start = 0;
    // Equality is allowed because a trailing '&' leaves start at the end, where substr still works
    // and yields an empty pair.
    while (start <= body.size()) {
        size_t amp = body.find('&', start);
        std::string pair = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = pair.find('=');
        if (eq != std::string::npos) out[pair.substr(0, eq)] = pair.substr(eq + 1);
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return out;
}

// One app run: an engine, the game scene's analytics manager, and fresh SDKs.
class AnalyticsRun {
public:
    explicit AnalyticsRun(const std::string& gameName = "Stampede", const std::string& version = "1.2.3") {
        social = std::make_shared<DesktopSocialSdk>();
        analytics = std::make_shared<DesktopGameAnalyticsSdk>();
        // Both SDKs are in place before the manager wakes, since it picks up the registered ones.
        AnalyticsSdks::SetSocial(social);
        AnalyticsSdks::SetGameAnalytics(analytics);
        auto* go = scene.CreateGameObject("Analytics");
        // The object is inactive while the component is added, so the manager wakes only at
        // SetActive(true), with its name and version already filled in.
        go->SetActive(false);
        manager = go->AddComponent<AnalyticsManager>();
        manager->_gameName = gameName;
        manager->_gameVersion = version;
        go->SetActive(true);
    }
    ~AnalyticsRun() {
        AnalyticsSdks::SetSocial(nullptr);
        AnalyticsSdks::SetGameAnalytics(nullptr);
    }
    // Steps frames (a real network peer answers in real time) until pred holds; false after the bound.
    template <class P> bool StepUntil(P pred, std::chrono::milliseconds limit = 5s) {
        // The condition is tested before the clock, so one that already holds costs no frame. The
        // limit is checked only between frames and cannot cut short a Step that blocks.
        auto end = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            engine.Step();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // Members are destroyed in reverse order, so the scene goes before the engine. Tests that
    // check quitting rely on this teardown having finished when the run leaves its scope.
    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Game"};
    std::shared_ptr<DesktopSocialSdk> social;
    std::shared_ptr<DesktopGameAnalyticsSdk> analytics;
    AnalyticsManager* manager = nullptr;
};

bool HasError(const LogCapture& log) {
    for (auto& l : log.lines())
        if (l.level == LogLevel::Error) return true;
    return false;
}

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerPrefs::Close(); // a fresh memory store: a fresh install
        TarnAnalytics::requestTimeoutMs = 5000;
        TarnAnalytics::SetBaseAddress(server.BaseUrl());
    }
    void TearDown() override {
        // These settings are static and outlive the fixture, so they go back to the build's
        // address and the usual timeout for the next test.
        TarnAnalytics::SetBaseAddress(STAMPEDE_STATS_BASE_URL);
        TarnAnalytics::requestTimeoutMs = 5000;
        PlayerPrefs::Close();
    }
    // As a member it is listening before SetUp asks for its address and stays up until after
    // TearDown.
    StatsServer server;
};

// The server lives through all three launches, so its POST total equals the session number, and a
// GET total that stays at 1 shows the stored id was used.
TEST_F(AnalyticsTest, FirstRunGetsAnIdThenStartsTheSessionAndLaterRunsReuseIt) {
    {
        LogCapture log;
        AnalyticsRun run;
        ASSERT_TRUE(run.StepUntil([&] { return server.Count("POST") == 1; }));
        auto got = server.Received();
        // One POST has arrived, so a total of two leaves room for exactly one id request.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].method, "GET") << "the id request goes first";
        EXPECT_EQ(got[0].deviceId, DeviceId::Get(nullptr));
        EXPECT_FALSE(got[0].deviceId.empty());
        auto form = ParseForm(got[1].body);
        EXPECT_EQ(form["event_name"], "SESSION_START");
        EXPECT_EQ(form["user_id"], "42");
        EXPECT_EQ(form["level_index"], "1");
        EXPECT_EQ(TarnAnalytics::userId, 42);
        // The default of -1 makes a missing key differ from any id that could have been stored.
        EXPECT_EQ(PlayerPrefs::GetInt("UserID", -1), 42);
        EXPECT_EQ(PlayerPrefs::GetInt("SessionCount"), 1);
        EXPECT_TRUE(log.Contains(LogLevel::Info, R"(Form upload complete! output : {"user_id": 42})"));
        // The server counts a POST before the client has its reply, so the log line may need some
        // more frames.
        ASSERT_TRUE(run.StepUntil([&] { return log.Count("Form upload complete! output : stored") == 1; }));
    }
    for (int session = 2; session <= 3; ++session) {
        // Only the in-memory id is cleared. PlayerPrefs stays open, so the id the next run uses
        // has to come from the store.
        TarnAnalytics::userId = -1; // a new process starts without it
        AnalyticsRun run;
        ASSERT_TRUE(run.StepUntil([&] { return server.Count("POST") == size_t(session); }));
        EXPECT_EQ(server.Count("GET"), 1u) << "no second id request";
        EXPECT_EQ(ParseForm(server.Received().back().body)["level_index"], std::to_string(session));
    }
}

// A missing user_id is not a failure: it reads as 0, and 0 is a valid id that is stored and starts
// the session.
TEST_F(AnalyticsTest, EmptyFieldsInTheReplyReadAsZero) {
    server.idReply = R"({"other": 1})";
    AnalyticsRun run;
    ASSERT_TRUE(run.StepUntil([&] { return server.Count("POST") == 1; }));
    EXPECT_EQ(TarnAnalytics::userId, 0);
    EXPECT_EQ(PlayerPrefs::GetInt("UserID", -1), 0);
}

TEST_F(AnalyticsTest, FailedIdRequestsLeaveNoIdAndNeverStopTheGame) {
    enum class Failure { Down, NeverAnswers, Status500, InvalidJson };
    for (Failure f : {Failure::Down, Failure::NeverAnswers, Failure::Status500, Failure::InvalidJson}) {
        SCOPED_TRACE(int(f));
        PlayerPrefs::Close();
        // A server for each case starts its counts at zero and can be broken without touching the
        // fixture's.
        StatsServer peer;
        peer.hangIdRequests = f == Failure::NeverAnswers;
        peer.idStatus = f == Failure::Status500 ? 500 : 200;
        peer.idReply = f == Failure::InvalidJson ? "{\"user_id\": 4" : R"({"user_id": 7})";
        // BaseUrl still gives the old port after Stop, because port_ is kept.
        if (f == Failure::Down) peer.Stop(); // its port now refuses connections
        TarnAnalytics::SetBaseAddress(peer.BaseUrl());
        // Well below StepUntil's five seconds, so the timeout is logged before the wait for it
        // gives up.
        TarnAnalytics::requestTimeoutMs = 300;

        LogCapture log;
        AnalyticsRun run;
        const int startFrame = Time::frameCount;
        ASSERT_TRUE(run.StepUntil([&] { return HasError(log); })) << "the failure is logged";
        if (f == Failure::NeverAnswers) {
            // Frames are about a millisecond apart, so a 300 ms wait leaves room for far more than
            // ten. A request that blocked the frame would allow only a few.
            EXPECT_GT(Time::frameCount - startFrame, 10) << "frames kept coming while the request waited";
        }
        // The extra frames give a wrongly sent session start time to show up before the checks
        // that nothing happened.
        run.engine.StepFrames(30);
        EXPECT_EQ(TarnAnalytics::userId, -1);
        EXPECT_FALSE(PlayerPrefs::HasKey("UserID"));
        EXPECT_EQ(peer.Count("POST"), 0u) << "no session start without an id";
        EXPECT_FALSE(PlayerPrefs::HasKey("SessionCount"));
        peer.Stop();
    }
}

// An id the server could not have issued must never be kept: it would be used for good.
TEST_F(AnalyticsTest, UnusableIdRepliesStoreNothingAndTheIdIsAskedAgain) {
    // Covers wrong types, replies that are not objects, negative and fractional numbers, and
    // values beyond int: 2147483648 is one above the limit. An explicit null is refused although a
    // missing user_id reads as 0.
    const char* replies[] = {
        R"({"user_id": "abc"})", R"([7])",  R"(7)",  R"("7")",  R"({"user_id": -5})",
        R"({"user_id": 7.9})", R"({"user_id": 1e300})", R"({"user_id": 2147483648})",
        R"({"user_id": null})", R"({"user_id": true})", R"({"user_id": {"id": 7}})", R"(null)",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        PlayerPrefs::Close();
        TarnAnalytics::userId = -1;
        StatsServer peer;
        peer.idReply = reply;
        TarnAnalytics::SetBaseAddress(peer.BaseUrl());
        {
            LogCapture log;
            AnalyticsRun run;
            ASSERT_TRUE(run.StepUntil([&] { return HasError(log); }));
            // Any error ends the wait above, so this checks that the reply itself was refused and
            // not that the connection failed.
            bool named = false;
            for (auto& l : log.lines())
                named |= l.level == LogLevel::Error && l.text.starts_with("The user id reply is not usable: ");
            EXPECT_TRUE(named);
            run.engine.StepFrames(10);
            EXPECT_EQ(TarnAnalytics::userId, -1);
            EXPECT_FALSE(PlayerPrefs::HasKey("UserID"));
            EXPECT_EQ(peer.Count("POST"), 0u);
        }
        // The next session asks again, and a good reply is then kept.
        peer.idReply = R"({"user_id": 2147483647})";
        // A second launch against the same peer. Nothing was stored by the first, so the GET total
        // rises from 1 to 2, and the id kept is the largest an int can hold.
        AnalyticsRun run;
        ASSERT_TRUE(run.StepUntil([&] { return peer.Count("POST") == 1; }));
        EXPECT_EQ(peer.Count("GET"), 2u);
        EXPECT_EQ(PlayerPrefs::GetInt("UserID", -1), 2147483647);
        peer.Stop();
    }
}

// Calls the reply reader directly, without a network. 7.0 is accepted because its value is whole,
// unlike the 7.9 refused above, and a missing user_id gives 0.
TEST(TarnAnalyticsTest, WholeNumberIdsFromZeroToTheIntLimitAreRead) {
    struct Case {
        const char* reply;
        int id;
    } cases[] = {{R"({"user_id": 0})", 0},       {R"({"user_id": 42})", 42},
                 {R"({"user_id": 7.0})", 7},     {R"({"user_id": 2147483647})", 2147483647},
                 {R"({"other": 3})", 0},         {R"({})", 0}};
    for (auto& c : cases) {
        nlohmann::json j = nlohmann::json::parse(c.reply);
        TarnAnalytics::TarnInitResponse r;
        std::string why;
        EXPECT_TRUE(TarnAnalytics::ReadInitResponse(j, r, why)) << c.reply << ": " << why;
        EXPECT_EQ(r.user_id, c.id) << c.reply;
    }
}

// Adding one to INT_MAX would overflow. The stored 2147483647 is above the 1000000000 limit, so it
// reads as 0 and the new session becomes 0 + 1 = 1, both in the record and in the store.
TEST_F(AnalyticsTest, ASessionCountAtTheIntLimitIsResetNotOverflowed) {
    PlayerPrefs::SetInt("UserID", 9);
    PlayerPrefs::SetInt("SessionCount", INT_MAX);
    LogCapture log;
    AnalyticsRun run;
    ASSERT_TRUE(run.StepUntil([&] { return server.Count("POST") == 1; }));
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "SaveStore: stored \"SessionCount\" is 2147483647, outside 0 to 1000000000; reset to 0"));
    // With an id already stored there is no GET, so the first request received is the session
    // start.
    EXPECT_EQ(ParseForm(server.Received()[0].body)["level_index"], "1");
    EXPECT_EQ(PlayerPrefs::GetInt("SessionCount"), 1);
}

// The last record of a run is sent as the game quits; quitting waits for it, but not for long.
TEST_F(AnalyticsTest, QuittingWaitsBrieflyForRecordsInFlightAndLogsWhatIsDropped) {
    PlayerPrefs::SetInt("UserID", 9);
    {
        AnalyticsRun run;
        ASSERT_TRUE(run.StepUntil([&] { return server.Count("POST") == 1; }));
        // No frame is stepped after this call, so the record can only go out while the run is torn
        // down.
        run.manager->WinEvent(3); // the run ends in the same frame
    }
    // Checked without waiting, because leaving the scope above must already have delivered the
    // record.
    ASSERT_EQ(server.Count("POST"), 2u);
    EXPECT_EQ(ParseForm(server.Received().back().body)["event_name"], "WIN");

    StatsServer deaf;
    deaf.hangPosts = true;
    TarnAnalytics::SetBaseAddress(deaf.BaseUrl());
    const long oldWait = StatsHttpSystem::quitWaitMs;
    // The deaf server never answers in time, so this is how long quitting holds up the test. The
    // setting is static and is put back below.
    StatsHttpSystem::quitWaitMs = 200;
    LogCapture log;
    {
        AnalyticsRun run;
        // Two frames let the session start get under way, so quitting finds two unfinished
        // requests, not just the win.
        run.engine.StepFrames(2);
        run.manager->WinEvent(4);
    }
    StatsHttpSystem::quitWaitMs = oldWait;
    EXPECT_EQ(log.Count("HttpClient: shut down before the request to " + TarnAnalytics::eventUrl +
                        " finished; it is dropped"),
              2); // the session start and the win
    deaf.Stop();
}

// A build without a server address (a fresh checkout) says so once and sends nothing.
TEST_F(AnalyticsTest, WithoutAServerAddressStatisticsAreOffAndNothingIsSent) {
    TarnAnalytics::SetBaseAddress("");
    LogCapture log;
    {
        AnalyticsRun run;
        run.engine.StepFrames(5);
        run.manager->StartEvent(0);
        run.manager->WinEvent(1);
        run.engine.StepFrames(5);
    }
    // The session start and both level events find no address, yet the message appears once for
    // the whole run.
    EXPECT_EQ(log.Count("Statistics are off: no statistics server address is configured"), 1);
    EXPECT_FALSE(HasError(log));
    bool warned = false;
    // The message must be logged below warning level, since running without an address is a normal
    // setup.
    for (auto& l : log.lines())
        warned |= l.level == LogLevel::Warning;
    EXPECT_FALSE(warned);
    // The fixture's server is still listening, so an empty list shows that nothing went to the
    // earlier address.
    EXPECT_TRUE(server.Received().empty());
    EXPECT_FALSE(PlayerPrefs::HasKey("UserID"));
}

// The statistics client against a server that misbehaves in every way we know: the game's frames keep
// coming, the failure is logged, and nothing it sent is stored.
TEST_F(AnalyticsTest, AHostileServerNeverBlocksFramesAndNothingBadIsStored) {
    using Mode = test::HostileServer::Mode;
    struct Case {
        const char* name;
        std::optional<Mode> mode; // none: a port that refuses connections
        std::string reply;
    } cases[] = {
        {"refuses", std::nullopt, ""},
        {"resets", Mode::Reset, ""},
        {"never answers", Mode::NeverAnswer, ""},
        {"drips", Mode::Drip, ""},
        {"answers 500", Mode::Status500, ""},
        {"invalid JSON", Mode::InvalidJson, ""},
        {"50 MB body", Mode::HugeBody, ""},
        {"string id", Mode::Reply, R"({"user_id": "abc"})"},
        {"array", Mode::Reply, R"([7])"},
        {"negative id", Mode::Reply, R"({"user_id": -5})"},
        {"fraction", Mode::Reply, R"({"user_id": 7.9})"},
        {"huge id", Mode::Reply, R"({"user_id": 1e300})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPrefs::Close();
        TarnAnalytics::userId = -1;
        TarnAnalytics::requestTimeoutMs = 300;
        // HostileServer can be neither copied nor moved, so emplace builds it in place. It is
        // destroyed at the end of each case, which joins its threads.
        std::optional<test::HostileServer> hostile;
        int refusingFd = -1;
        if (c.mode) {
            hostile.emplace(*c.mode, c.reply);
            // The port stays 0 when the server could not bind or listen.
            ASSERT_GT(hostile->port(), 0);
            TarnAnalytics::SetBaseAddress(hostile->BaseUrl());
        } else {
            // Bound and never listening: connections to it are refused.
            refusingFd = socket(AF_INET, SOCK_STREAM, 0);
            // The port is left at zero so the system picks a free one, which getsockname then
            // reads back. Keeping the socket open until the case ends stops another program from
            // taking that port.
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(bind(refusingFd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            socklen_t len = sizeof a;
            getsockname(refusingFd, reinterpret_cast<sockaddr*>(&a), &len);
            TarnAnalytics::SetBaseAddress("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
        }
        {
            LogCapture log;
            AnalyticsRun run;
            const int startFrame = Time::frameCount;
            ASSERT_TRUE(run.StepUntil([&] { return HasError(log); }, 10s)) << "the failure is logged";
            // An empty mode compares unequal to both, so the refusing port skips this check. It
            // fails at once and may log its error within a few frames.
            if (c.mode == Mode::NeverAnswer || c.mode == Mode::Drip) {
                EXPECT_GT(Time::frameCount - startFrame, 10) << "frames kept coming while the server stalled";
            }
            run.engine.StepFrames(5);
            EXPECT_EQ(TarnAnalytics::userId, -1);
            EXPECT_FALSE(PlayerPrefs::HasKey("UserID"));
            EXPECT_FALSE(PlayerPrefs::HasKey("SessionCount")) << "no session start without an id";
            // A stored id posts its records to the same server: failures there are logged too.
            run.manager->WinEvent(1);
        }
        // The next run with a stored id posts straight away; the hostile reply changes nothing stored.
        PlayerPrefs::SetInt("UserID", 11);
        {
            LogCapture log;
            AnalyticsRun run;
            // Either outcome ends the wait, since the mode decides whether the post is answered or
            // fails.
            auto answered = [&] {
                for (auto& l : log.lines())
                    if (l.level == LogLevel::Error || l.text.starts_with("Form upload complete! output : "))
                        return true;
                return false;
            };
            EXPECT_TRUE(run.StepUntil(answered, 10s));
            // The replies that carry a user_id also go out as answers to this post, and must not
            // replace the stored 11.
            EXPECT_EQ(PlayerPrefs::GetInt("UserID"), 11);
        }
        if (refusingFd >= 0) close(refusingFd);
    }
}

// Comparing the whole body fixes the field order and the encoding: a space becomes %20 and not
// '+', '&' becomes %26, and 'ü' becomes its two UTF-8 bytes, %C3%BC. The zone is pinned so
// utc_offset is 0 on any machine.
TEST_F(AnalyticsTest, EventRecordIsTheExactFormBody) {
    ScopedTz utc("UTC0");
    PlayerPrefs::SetInt("UserID", 42);
    AnalyticsRun run("Stampede Rün & Co", "1.0 beta");
    ASSERT_TRUE(run.StepUntil([&] { return server.Count("POST") == 1; }));
    auto got = server.Received()[0];
    EXPECT_EQ(got.path, "/tarn-analytic/api/v1/game-statistic");
    EXPECT_EQ(got.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(got.body,
              "event_name=SESSION_START&user_id=42&level_index=1&utc_offset=0&game_version=1.0%20beta"
              "&game_id=Stampede%20R%C3%BCn%20%26%20Co");
}

// POSIX TZ strings count hours west of UTC, so "IST-5:30" is 5:30 ahead. Part hours are cut toward
// zero: +5:30 gives 5, -3:30 gives -3 and not -4, and -0:30 gives 0.
TEST(TarnAnalyticsTest, UtcOffsetIsTheWholeHoursOfTheLocalZone) {
    struct Case {
        const char* tz;
        int hours;
    } cases[] = {{"IST-5:30", 5}, {"NST+3:30", -3}, {"UTC0", 0}, {"XYZ-13:45", 13}, {"ABC+0:30", 0}};
    for (const Case& c : cases) {
        ScopedTz tz(c.tz);
        EXPECT_EQ(TarnAnalytics::UtcOffsetHours(), c.hours) << c.tz;
        // Index 3 is the utc_offset field, after event_name, user_id and level_index.
        EXPECT_EQ(TarnAnalytics::EventRecord("WIN", 3)[3].second, std::to_string(c.hours)) << c.tz;
    }
}

// Start and lose take the number of levels done and add one, so 4 is reported as 5. A win comes
// after the count has advanced, so its 5 is sent unchanged.
TEST_F(AnalyticsTest, LevelEventsReachAllThreeReceiversWithOneBasedNumbers) {
    PlayerPrefs::SetInt("UserID", 9);
    AnalyticsRun run;
    ASSERT_TRUE(run.StepUntil([&] { return server.Count("POST") == 1; }));
    LogCapture log;
    run.manager->StartEvent(4); // four levels done: the fifth starts
    run.manager->WinEvent(5);   // won: the count was already advanced
    run.manager->LoseEvent(4);
    // Four posts are the session start and the three level events.
    ASSERT_TRUE(run.StepUntil([&] { return server.Count("POST") == 4; }));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Start : 5"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Win : 5"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Lose : 5"));

    std::vector<std::pair<std::string, std::string>> stats;
    for (auto& r : server.Received()) {
        auto form = ParseForm(r.body);
        // The session start is left out because its level_index carries the session count, not a
        // level.
        if (form["event_name"] != "SESSION_START")
            stats.emplace_back(form["event_name"], form["level_index"]);
    }
    std::sort(stats.begin(), stats.end()); // posts may finish in any order
    EXPECT_EQ(stats, (std::vector<std::pair<std::string, std::string>>{
                         {"LOSE", "5"}, {"START", "5"}, {"WIN", "5"}}));

    std::vector<std::string> appEvents;
    for (auto& c : run.social->Calls())
        if (c["call"] == "LogAppEvent") {
            EXPECT_EQ(c["params"], (nlohmann::json{{"Level", "5"}}));
            appEvents.push_back(c["name"]);
        }
    // Order is checked here, unlike for the posts, because the SDK calls are recorded as they are
    // made.
    EXPECT_EQ(appEvents, (std::vector<std::string>{"Start", "Win", "Lose"}));
    std::vector<std::string> statuses;
    for (auto& c : run.analytics->Calls())
        if (c["call"] == "AddProgressionEvent") {
            EXPECT_EQ(c["progression01"], "main");
            EXPECT_EQ(c["progression02"], "5");
            statuses.push_back(c["status"]);
        }
    EXPECT_EQ(statuses, (std::vector<std::string>{
                            std::string(DesktopGameAnalyticsSdk::StatusName(ProgressionStatus::Start)),
                            std::string(DesktopGameAnalyticsSdk::StatusName(ProgressionStatus::Complete)),
                            std::string(DesktopGameAnalyticsSdk::StatusName(ProgressionStatus::Fail))}));
}

TEST_F(AnalyticsTest, WithoutAnIdTheServerHearsNothingButTheSdksDo) {
    server.idStatus = 500;
    TarnAnalytics::requestTimeoutMs = 300;
    LogCapture log;
    AnalyticsRun run;
    ASSERT_TRUE(run.StepUntil([&] { return HasError(log); }));
    run.manager->StartEvent(0);
    // Gives a post that should not exist time to arrive before the count is checked.
    run.engine.StepFrames(20);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Start : 1"));
    EXPECT_EQ(server.Count("POST"), 0u);
    // The last recorded call has to be the level event, so a missing id holds back only the
    // statistics server.
    EXPECT_EQ(run.social->Calls().back()["name"], "Start");
    EXPECT_EQ(run.analytics->Calls().back()["progression02"], "1");
}

TEST_F(AnalyticsTest, SocialSdkIsActivatedOnlyOnceItIsInitialised) {
    struct Case {
        bool succeeds;
        bool activated;
    } cases[] = {{true, true}, {false, false}};
    // A stored id keeps the id request out of this test.
    PlayerPrefs::SetInt("UserID", 1);
    for (const Case& c : cases) {
        LogCapture log;
        auto social = std::make_shared<DesktopSocialSdk>();
        social->SetInitSucceeds(c.succeeds);
        // Holds back the init callback until CompleteInit, so the state between the two can be
        // checked.
        social->SetDeferInit(true);
        AnalyticsRun run;
        // Replace the SDK the run installed before the manager wakes in a second scene object.
        AnalyticsSdks::SetSocial(social);
        auto* go = run.scene.CreateGameObject("Second");
        // This object is active, so the manager wakes as soon as it is added and calls the SDK
        // installed just above. The run's own manager has already used the other one.
        go->AddComponent<AnalyticsManager>();
        EXPECT_EQ(social->Calls().size(), 1u) << "Init only, waiting for its callback";
        social->CompleteInit();
        // When init fails nothing follows the Init call, so the last call is still Init and this
        // is false.
        bool activated = social->Calls().back()["call"] == "ActivateApp";
        EXPECT_EQ(activated, c.activated);
        EXPECT_EQ(log.Contains(LogLevel::Info, "Failed to initialize the social SDK"), !c.succeeds);
    }
}

TEST_F(AnalyticsTest, ADevelopmentFileInTheSaveFolderOverridesTheAddress) {
    std::string dir = (std::filesystem::temp_directory_path() / "stampede-stats-XXXXXX").string();
    // mkdtemp replaces the X characters inside dir itself, so dir names the new folder from here
    // on.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it. The address ends in a slash on purpose: the event URL checked below must
    // still have only one there.
    std::ofstream(dir + "/stats.json") << R"({"baseUrl": ")" << server.BaseUrl() << R"(/"})";
    // Drops the fixture's address, so a POST that reaches this server shows the file was used.
    TarnAnalytics::SetBaseAddress(STAMPEDE_STATS_BASE_URL);
    PlayerPrefs::SetInt("UserID", 5);
    {
        AnalyticsRun run;
        ASSERT_TRUE(run.StepUntil([&] { return server.Count("POST") == 1; }));
        EXPECT_EQ(TarnAnalytics::eventUrl, server.BaseUrl() + "/tarn-analytic/api/v1/game-statistic");
    }
    // The store is closed before its folder is deleted.
    PlayerPrefs::Close();
    std::filesystem::remove_all(dir);
}
} // namespace
