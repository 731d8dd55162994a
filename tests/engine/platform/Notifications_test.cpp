/*
 * Checks the notification layer: scheduling and cancelling, channels, the JSON file that carries
 * the pending set over a restart, and the text listing. The fixture gives each test its own
 * folder, a clock that stands still at kPausedAt and the UTC zone, so times and file contents can
 * be compared exactly. A layer built with a folder reads notifications.json at the start and
 * writes it after Schedule and CancelAll, while one built without a folder works in memory.
 */
#include "engine/platform/Notifications.h"

#include "TempDir.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace stampede::engine {
namespace {
using nlohmann::json;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::int64_t kPausedAt = 1714593600; // 2024-05-01 20:00:00 UTC

Notification::TimePoint At(std::int64_t epochSeconds) {
    return Notification::TimePoint(std::chrono::seconds(epochSeconds));
}

Notification Reminder(std::int64_t delivery, std::optional<int> badge = std::nullopt) {
    Notification n;
    n.title = "regularTarn_notification_title";
    n.body = "regularTarn_notification_body";
    n.group = "reminder_channel1";
    n.deliveryTime = At(delivery);
    n.smallIcon = "icon_0";
    n.largeIcon = "icon_1";
    n.badgeNumber = badge;
    return n;
}

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied before SetZone runs, since setenv may invalidate the pointer from getenv. An
        // empty optional means that TZ was not set and has to be unset again.
        if (const char* tz = std::getenv("TZ")) oldTz_ = tz;
        SetZone("UTC0");
        // The lambda reads now_ of this fixture, so TearDown has to take the clock out before the
        // fixture is destroyed.
        Notifications::SetClock([this] { return now_; });
    }
    void TearDown() override {
        Notifications::SetClock(nullptr);
        if (oldTz_)
            setenv("TZ", oldTz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void SetZone(const char* tz) {
        setenv("TZ", tz, 1);
        // The C library keeps its own zone data, and tzset makes it read the changed TZ.
        tzset();
    }
    // Registers the channels in the order in which the tests expect Channels() to list them.
    Notifications MakeLayer() {
        Notifications layer(dir_.path());
        layer.RegisterChannel("game_channel0", "Game Alerts", "Game notifications");
        layer.RegisterChannel("reminder_channel1", "Reminders", "Reminders");
        return layer;
    }

    TempDir dir_;
    Notification::TimePoint now_ = At(kPausedAt);
    std::optional<std::string> oldTz_;
};

TEST_F(NotificationsTest, ScheduleAndCancelAll) {
    Notifications layer = MakeLayer();
    PendingNotification a = layer.Schedule(Reminder(kPausedAt + 88200), "reminder_channel1");
    PendingNotification b =
        layer.Schedule(Reminder(kPausedAt - 60, 3), "game_channel0", true); // past: accepted
    EXPECT_EQ(a.id, 1);
    EXPECT_EQ(b.id, 2);
    EXPECT_EQ(a.channelId, "reminder_channel1");
    EXPECT_EQ(a.notification, Reminder(kPausedAt + 88200));
    EXPECT_FALSE(a.reschedule);
    EXPECT_TRUE(b.reschedule);
    EXPECT_EQ(layer.Pending(), (std::vector<PendingNotification>{a, b}));

    EXPECT_TRUE(layer.SetReschedule(a.id, true));
    EXPECT_TRUE(layer.Pending()[0].reschedule);
    // No notification has the id 99, so the call returns false.
    EXPECT_FALSE(layer.SetReschedule(99, true));

    layer.CancelAll();
    EXPECT_TRUE(layer.Pending().empty());
    // Ids are never reused, so a stale id cannot touch a new notification.
    EXPECT_EQ(layer.Schedule(Reminder(kPausedAt + 60), "reminder_channel1").id, 3);
}

TEST_F(NotificationsTest, UnregisteredChannelWarnsButSchedules) {
    Notifications layer = MakeLayer();
    LogCapture log;
    layer.Schedule(Reminder(kPausedAt + 60), "news_channel2");
    EXPECT_TRUE(
        log.Contains(LogLevel::Warning, "Notifications: channel \"news_channel2\" is not registered"));
    EXPECT_EQ(layer.Pending().size(), 1u);
}

TEST_F(NotificationsTest, RegisteringAChannelAgainReplacesIt) {
    Notifications layer = MakeLayer();
    layer.RegisterChannel("game_channel0", "Alerts", "Other text", NotificationImportance::High);
    // Still two channels: the new registration takes the place of the old one at index 0 and is
    // not added at the end.
    ASSERT_EQ(layer.Channels().size(), 2u);
    EXPECT_EQ(layer.Channels()[0].name, "Alerts");
    EXPECT_EQ(layer.Channels()[0].importance, NotificationImportance::High);
}

TEST_F(NotificationsTest, PendingSetIsReadBackOnStart) {
    std::vector<PendingNotification> before;
    {
        // Destroyed at the end of the block, so the next layer can know the pending set only from
        // the file.
        Notifications layer = MakeLayer();
        Notification n = Reminder(kPausedAt + 88200, 7);
        n.deliveryTime += 750ms; // kept to whole seconds
        layer.Schedule(n, "reminder_channel1");
        layer.Schedule(Reminder(kPausedAt + 3600), "game_channel0", true);
        before = layer.Pending();
    }
    // The 750 ms are already gone from the set in memory, not just from the file; otherwise it
    // would not equal the reloaded one.
    EXPECT_EQ(before[0].notification.deliveryTime, At(kPausedAt + 88200));
    Notifications reloaded(dir_.path());
    EXPECT_EQ(reloaded.Pending(), before);
    // The ids 1 and 2 were given out before the restart, so counting goes on at 3.
    EXPECT_EQ(reloaded.Schedule(Reminder(kPausedAt), "game_channel0").id, 3);

    reloaded.CancelAll();
    // Another layer reads the folder afresh, which shows that CancelAll emptied the file as well
    // as the memory.
    EXPECT_TRUE(Notifications(dir_.path()).Pending().empty());
}

TEST_F(NotificationsTest, FileHoldsThePendingSetAsJson) {
    Notifications layer = MakeLayer();
    // 1714681800 is kPausedAt plus 88200 s, or 24 h 30 min, hence 20:30 on the next day in
    // deliveryTimeUtc.
    layer.Schedule(Reminder(1714681800, 2), "reminder_channel1", true);
    const std::string path = dir_ / "notifications.json";
    EXPECT_EQ(layer.FilePath(), path);
    json root = json::parse(ReadFile(path));
    json expected = {{"nextId", 2},
                     {"pending",
                      {{{"id", 1},
                        {"channelId", "reminder_channel1"},
                        {"title", "regularTarn_notification_title"},
                        {"body", "regularTarn_notification_body"},
                        {"group", "reminder_channel1"},
                        {"deliveryTime", 1714681800},
                        {"deliveryTimeUtc", "2024-05-02T20:30:00Z"},
                        {"smallIcon", "icon_0"},
                        {"largeIcon", "icon_1"},
                        {"badgeNumber", 2},
                        {"reschedule", true}}}}};
    EXPECT_EQ(root, expected);
    // The temporary file used for writing must be gone once the write has succeeded.
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(NotificationsTest, FailedWriteLeavesTheOldFileWhole) {
    Notifications layer = MakeLayer();
    layer.Schedule(Reminder(kPausedAt + 60), "reminder_channel1");
    const std::string path = dir_ / "notifications.json";
    const std::string old = ReadFile(path);
    // A directory with this name makes opening the file fail even for root, whom permission bits
    // would not stop.
    fs::create_directory(path + ".tmp"); // the temporary file cannot be created
    LogCapture log;
    layer.CancelAll();
    // Memory and file differ from here on: the set is empty, but the file still holds the old
    // notification.
    EXPECT_TRUE(layer.Pending().empty());
    EXPECT_EQ(ReadFile(path), old);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    EXPECT_NE(log.lines()[0].text.find("AtomicFile: cannot create " + path + ".tmp"), std::string::npos);
}

// Covers text that is not JSON, a pending field of the wrong type, a root that is no object, and a
// bad entry beside a good one. Each case must log a warning, so that dropped data does not go
// unnoticed.
TEST_F(NotificationsTest, UnreadableFileStartsEmpty) {
    struct Case {
        const char* contents;
        std::size_t pending;
    } cases[] = {
        {"not json", 0},
        {R"({"pending": 5})", 0},
        {R"([1, 2])", 0},
        // One good entry survives a bad neighbour.
        {R"({"nextId": 1, "pending": [{"title": "no id"}, {"id": 4, "deliveryTime": 100, "title": "ok"}]})",
         1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.contents);
        WriteFile(dir_ / "notifications.json", c.contents);
        LogCapture log;
        Notifications layer(dir_.path());
        EXPECT_EQ(layer.Pending().size(), c.pending);
        EXPECT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
        if (c.pending) {
            // The file says nextId 1 but contains id 4, so counting must go on at 5; going by
            // nextId alone would in time give out 4 again.
            EXPECT_EQ(layer.Schedule(Reminder(kPausedAt), "game_channel0").id, 5);
        }
    }
}

// The sign in a POSIX TZ string is reversed, so <+0530>-5:30 is 5 h 30 min ahead of UTC and 20:30
// becomes 02:00 on the next day. The time left in brackets is the same in both zones.
TEST_F(NotificationsTest, PendingTextListsTimesInLocalTime) {
    struct Case {
        const char* zone;
        std::string expected;
    } cases[] = {
        {"UTC0",
         "Pending notifications: 2\n"
         "  #1 2024-05-02 20:30:00 +0000 (in 1d 00:30:00) channel reminder_channel1: "
         "\"regularTarn_notification_title\" \"regularTarn_notification_body\" icons icon_0/icon_1\n"
         "  #2 2024-05-01 12:30:00 +0000 (due) channel game_channel0: \"Claim\" \"Your reward\" group news "
         "icons alarm/icon_1 badge 4 reschedule\n"},
        {"<+0530>-5:30",
         "Pending notifications: 2\n"
         "  #1 2024-05-03 02:00:00 +0530 (in 1d 00:30:00) channel reminder_channel1: "
         "\"regularTarn_notification_title\" \"regularTarn_notification_body\" icons icon_0/icon_1\n"
         "  #2 2024-05-01 18:00:00 +0530 (due) channel game_channel0: \"Claim\" \"Your reward\" group news "
         "icons alarm/icon_1 badge 4 reschedule\n"},
    };
    Notifications layer;
    EXPECT_EQ(layer.PendingText(), "Pending notifications: 0\n");
    layer.Schedule(Reminder(1714681800), "reminder_channel1");
    // Delivery lies 7 h 30 min before the fixed clock, so it is listed as due. Its group differs
    // from its channel and is printed, while the reminder's group equals its channel and is left
    // out.
    Notification claim{"Claim", "Your reward", "news", At(1714566600), "alarm", "icon_1", 4};
    layer.Schedule(claim, "game_channel0", true);
    for (auto& c : cases) {
        // Changed after scheduling, so the text must use the zone in force when it is built and
        // not the one at the time of Schedule.
        SetZone(c.zone);
        EXPECT_EQ(layer.PendingText(), c.expected) << c.zone;
    }
}

TEST_F(NotificationsTest, WithoutASaveFolderNothingIsWritten) {
    Notifications layer;
    layer.Schedule(Reminder(kPausedAt + 60), "game_channel0");
    // An empty path shows that this layer has no file.
    EXPECT_EQ(layer.FilePath(), "");
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

} // namespace
} // namespace stampede::engine
