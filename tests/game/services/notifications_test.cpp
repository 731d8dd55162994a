/*
 * Checks which local notifications are pending after the app is paused, with their times,
 * channels, icons and order. A headless scene holds a layer, which owns the notification service,
 * and a manager, which fills it. The tests configure the manager's public fields, set the fake
 * clock, call the pause callback and read the service's pending list back through the layer. The
 * fixture changes process-wide state, the TZ variable and the notification clock, and has to put
 * both back after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <set>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/math/Random.h"
#include "engine/platform/Notifications.h"
#include "engine/platform/PlayerPrefs.h"
#include "game/services/NotificationManager.h"
#include "game/services/NotificationsLayer.h"

using namespace stampede;
using namespace stampede::engine;

namespace {
using TimePoint = NotificationManager::TimePoint;

// Tests move time by assigning to the now member: the installed clock reads it on every call, so a
// new value counts from the next pause on.
class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a string because the pointer from getenv may not survive the
        // setenv below. hadTz keeps an unset variable apart from one set to an empty text, so
        // TearDown can restore either.
        if (const char* tz = std::getenv("TZ")) oldTz = tz, hadTz = true;
        setenv("TZ", "UTC0", 1);
        tzset();
        PlayerPrefs::Close(); // memory store: the pending set stays in memory
        Notifications::SetClock([this] { return now; });
        auto* go = scene.CreateGameObject("Notifications");
        layer = go->AddComponent<NotificationsLayer>();
        manager = go->AddComponent<NotificationManager>();
        // Without this step no channel is registered, and a pause would be tested against a
        // service that has not been set up.
        engine.Step(); // Start registers the channels
    }
    void TearDown() override {
        // The clock lambda captures this fixture, so it must be removed before the fixture is
        // destroyed.
        Notifications::SetClock(nullptr);
        if (hadTz)
            setenv("TZ", oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library reads TZ again only when told to, so each change of the variable is
        // followed by tzset.
        tzset();
    }
    static TimePoint At(int y, int mo, int d, int h, int mi) {
        return NotificationManager::LocalTime(y, mo, d, h, mi, 0);
    }
    const std::vector<PendingNotification>& Pending() { return layer->Service()->Pending(); }
    // Copies the delivery times in list order, so comparing with an expected vector checks number,
    // order and values at once.
    std::vector<TimePoint> Times() {
        std::vector<TimePoint> t;
        for (auto& p : Pending())
            t.push_back(p.notification.deliveryTime);
        return t;
    }
    void Pause() { manager->OnApplicationPause(true); }

    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Game"};
    NotificationsLayer* layer = nullptr;
    NotificationManager* manager = nullptr;
    TimePoint now = At(2031, 3, 14, 20, 0);
    std::string oldTz;
    bool hadTz = false;
};

TEST_F(NotificationsTest, ChannelsAreRegisteredInOrder) {
    // The index is the order of registration and not the digit in the id: news_channel2 comes
    // before reminder_channel1.
    const auto& ch = layer->Service()->Channels();
    ASSERT_EQ(ch.size(), 3u);
    EXPECT_EQ(ch[0].id, "game_channel0");
    EXPECT_EQ(ch[0].name, "Game Alerts");
    EXPECT_EQ(ch[0].description, "Game notifications");
    EXPECT_EQ(ch[1].id, "news_channel2");
    EXPECT_EQ(ch[1].description, "News and Events");
    EXPECT_EQ(ch[2].id, "reminder_channel1");
    EXPECT_EQ(ch[2].name, "Reminders");
}

TEST_F(NotificationsTest, RetentionReminderComesTheNextEveningOnTheReminderChannel) {
    // A default entry lands one day and 30 minutes after the pause: 20:00 on the 14th gives 20:30
    // on the 15th.
    manager->notificationsAfterClosed = {NotificationAfterClosed{}};
    Pause();
    ASSERT_EQ(Pending().size(), 1u);
    const PendingNotification& p = Pending()[0];
    EXPECT_EQ(p.notification.deliveryTime, At(2031, 3, 15, 20, 30));
    EXPECT_EQ(p.channelId, "reminder_channel1");
    EXPECT_EQ(p.notification.group, "reminder_channel1");
    EXPECT_EQ(p.notification.smallIcon, "icon_0");
    EXPECT_EQ(p.notification.largeIcon, "icon_1");
    EXPECT_EQ(p.notification.title, "regularTarn_notification_title");
    EXPECT_EQ(p.notification.body, "regularTarn_notification_body");
    EXPECT_FALSE(p.notification.badgeNumber.has_value());
    EXPECT_FALSE(p.reschedule);
}

TEST_F(NotificationsTest, DailyRemindersSkipTodayOnceItsTimeHasPassed) {
    manager->claimRewardReminder.isActive = true;
    // Offsets count from the local date of the pause. The negative one is dropped, and 0 counts
    // only while 12:30 is still ahead: pausing at 13:00 on the 14th leaves the 15th and 17th,
    // pausing at 11:00 adds the 14th.
    manager->claimRewardReminder.guaranteedDaysAfterClose = {0, 1, -2, 3};
    struct Case {
        int hour;
        std::vector<TimePoint> expected;
    } cases[] = {
        {13, {At(2031, 3, 15, 12, 30), At(2031, 3, 17, 12, 30)}},
        {11, {At(2031, 3, 14, 12, 30), At(2031, 3, 15, 12, 30), At(2031, 3, 17, 12, 30)}},
    };
    for (const Case& c : cases) {
        now = At(2031, 3, 14, c.hour, 0);
        Pause();
        // The second pass also proves that a pause replaces the earlier set, since two leftovers
        // would make five times instead of three.
        EXPECT_EQ(Times(), c.expected) << "paused at " << c.hour << ":00";
        for (auto& p : Pending()) {
            EXPECT_EQ(p.channelId, "game_channel0");
            EXPECT_EQ(p.notification.smallIcon, "alarm");
            EXPECT_EQ(p.notification.largeIcon, "icon_1");
        }
    }
    manager->claimRewardReminder.isActive = false;
    // With nothing to schedule, a pause still clears what the previous one left.
    Pause();
    EXPECT_TRUE(Pending().empty());
}

// On the days the clocks change, local midnight plus the hours is an hour off; the reminder time is the
// local date at the local hour, whatever the day's length.
TEST_F(NotificationsTest, DailyRemindersKeepTheirLocalHourAcrossClockChanges) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    manager->claimRewardReminder.isActive = true;
    // Today and tomorrow are both scheduled, so the four dates put the clock change once on the
    // day of the pause and once on the day after it.
    manager->claimRewardReminder.guaranteedDaysAfterClose = {0, 1};
    struct Case {
        int month, day;
    } cases[] = {{3, 29}, {10, 25}, {3, 28}, {10, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.month) + "-" + std::to_string(c.day));
        // Eight in the morning is before 12:30, so today's reminder is kept and two are pending.
        // Midnight plus 12.5 hours would give 13:30 on 29 March and 11:30 on 25 October.
        now = At(2026, c.month, c.day, 8, 0);
        Pause();
        ASSERT_EQ(Pending().size(), 2u);
        for (int i = 0; i < 2; ++i) {
            std::time_t t = std::chrono::system_clock::to_time_t(Pending()[size_t(i)].notification.deliveryTime);
            std::tm local{};
            // Converted back to wall-clock fields, because the rule is about the local hour and
            // not about elapsed time.
            localtime_r(&t, &local);
            EXPECT_EQ(local.tm_mday, c.day + i);
            EXPECT_EQ(local.tm_hour, 12);
            EXPECT_EQ(local.tm_min, 30);
        }
    }
}

TEST_F(NotificationsTest, EventNoticesUseTheirLocalDateEvenWhenPast) {
    NotificationEvent soon;
    soon.year = 2031, soon.month = 12, soon.day = 31; // hours 24, minutes 30: half past midnight next day
    NotificationEvent past;
    past.year = 2020, past.month = 1, past.day = 1, past.hours = 9, past.minutes = 0;
    // Events follow in the order of this list, and the one from 2020 is kept although the clock
    // stands in 2031.
    manager->notificationEvents = {soon, past};
    manager->notificationsAfterClosed = {NotificationAfterClosed{}};
    Pause();
    ASSERT_EQ(Pending().size(), 3u);
    EXPECT_EQ(Pending()[0].channelId, "reminder_channel1") << "retention reminders go first";
    EXPECT_EQ(Pending()[1].notification.deliveryTime, At(2032, 1, 1, 0, 30));
    EXPECT_EQ(Pending()[2].notification.deliveryTime, At(2020, 1, 1, 9, 0));
    EXPECT_EQ(Pending()[2].channelId, "game_channel0");
}

TEST_F(NotificationsTest, PausingTwiceLeavesOneSetAndResumingChangesNothing) {
    manager->notificationsAfterClosed = {NotificationAfterClosed{}, NotificationAfterClosed{}};
    manager->claimRewardReminder.isActive = true;
    manager->claimRewardReminder.guaranteedDaysAfterClose = {1, 2};
    Pause();
    const size_t one = Pending().size();
    // Two retention reminders plus the two guaranteed days.
    EXPECT_EQ(one, 4u);
    now += std::chrono::minutes(5);
    Pause();
    EXPECT_EQ(Pending().size(), one);
    EXPECT_EQ(Pending()[0].notification.deliveryTime, At(2031, 3, 15, 20, 35))
        << "computed from the later moment";
    manager->OnApplicationPause(false);
    EXPECT_EQ(Pending().size(), one);
}

TEST_F(NotificationsTest, RandomDaysAreDistinctAndKeepTheGuaranteedOnes) {
    auto& c = manager->claimRewardReminder;
    // Day 2 lies inside the random range and day 30 outside it: the draw must avoid the first, and
    // the range must not remove the second.
    c.guaranteedDaysAfterClose = {2, 30};
    c.minMaxDaysAfterClose = {1, 15};
    c.randomNotificationCount = 5;
    for (uint32_t seed = 0; seed < 20; ++seed) {
        // Twenty fixed seeds make the draws repeatable while covering more than one sequence.
        Random::InitState(seed);
        auto days = manager->GetRandomDaysAfterClose();
        ASSERT_EQ(days.size(), 7u);
        EXPECT_EQ(days[0], 2);
        EXPECT_EQ(days[1], 30);
        // The guaranteed days come first in the result, so the drawn ones start at index 2. The
        // set folds duplicates, and a size of five proves there were none.
        std::set<int> extra(days.begin() + 2, days.end());
        EXPECT_EQ(extra.size(), 5u) << "distinct";
        for (int d : extra) {
            EXPECT_GE(d, 1);
            EXPECT_LE(d, 15);
            EXPECT_NE(d, 2);
        }
    }
    // Without day 2 at most two days are free for five draws. The result is then the guaranteed
    // days alone, not a partial draw.
    c.minMaxDaysAfterClose = {1, 3};
    EXPECT_EQ(manager->GetRandomDaysAfterClose(), (std::vector<int>{2, 30})) << "too few free days";
    c.minMaxDaysAfterClose = {1, 15};
    c.randomNotificationCount = 0;
    EXPECT_EQ(manager->GetRandomDaysAfterClose(), (std::vector<int>{2, 30}));
}

TEST_F(NotificationsTest, SendNotificationDefaultsTheChannelAndSetsOnlyWhatIsGiven) {
    // Direct sends add to the pending list without clearing it, so both calls can be checked
    // together.
    manager->SendNotification("t", "b", now, std::nullopt, false, std::string());
    manager->SendNotification("t", "b", now, 7, true, std::string("news_channel2"), std::string("s"));
    ASSERT_EQ(Pending().size(), 2u);
    EXPECT_EQ(Pending()[0].notification.group, "game_channel0");
    EXPECT_FALSE(Pending()[0].notification.badgeNumber.has_value());
    EXPECT_FALSE(Pending()[0].reschedule);
    EXPECT_EQ(Pending()[1].notification.group, "news_channel2");
    EXPECT_EQ(Pending()[1].notification.badgeNumber, 7);
    EXPECT_EQ(Pending()[1].notification.smallIcon, "s");
    EXPECT_EQ(Pending()[1].notification.largeIcon, "");
    EXPECT_TRUE(Pending()[1].reschedule);
}
} // namespace
