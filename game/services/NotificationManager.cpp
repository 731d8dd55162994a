/*
 * Rebuilds the whole set of pending notifications whenever the app is paused. ScheduleCurrentSet
 * cancels the old set, then works out delivery times for the three kinds of entry and passes each
 * through a thin wrapper to SendNotification, which fills in the record and gives it to the
 * NotificationsLayer. That layer is looked up once in Awake; without it Start warns and the later
 * calls do nothing. Calendar times are worked out on std::tm fields, so a reminder keeps its local
 * time of day when the clocks change.
 */
#include "game/services/NotificationManager.h"

#include <algorithm>
#include <ctime>

#include "engine/core/Log.h"
#include "engine/math/Random.h"
#include "engine/platform/Notifications.h"
#include "engine/reflect/Reflect.h"

namespace stampede {
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

STAMPEDE_REGISTER_COMPONENT(NotificationManager);

namespace {
NotificationManager::TimePoint FromLocal(std::tm t) {
    // A tm from ToLocal carries the daylight flag of its own day, which may be wrong for the day
    // it has been moved to.
    t.tm_isdst = -1; // let the zone decide
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}
std::tm ToLocal(NotificationManager::TimePoint t) {
    // localtime_r need not read TZ itself, so the zone is refreshed first.
    tzset();
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&tt, &local);
    return local;
}
} // namespace

void NotificationManager::Awake() {
    manager = GetComponent<NotificationsLayer>();
}

void NotificationManager::Start() {
    if (NotificationsLayer* layer = manager.get())
        layer->Initialize({{ChannelId, "Game Alerts", "Game notifications"},
                           {NewsChannelId, "News", "News and Events"},
                           {ReminderChannelId, "Reminders", "Reminders"}});
    else
        engine::Log::Warning("NotificationManager: no NotificationsLayer on its object");
}

void NotificationManager::OnApplicationPause(bool paused) {
    // Coming back changes nothing; the set stays pending until the next pause replaces it.
    if (paused) ScheduleCurrentSet();
}

void NotificationManager::ScheduleCurrentSet() {
    NotificationsLayer* layer = manager.get();
    if (!layer) return;
    // Without this each pause would add another copy of every entry.
    layer->CancelAllNotifications();
    const TimePoint now = engine::Notifications::Now();

    // These are elapsed times from the pause, not calendar days: 24 h 30 min after 18:00 is 18:30
    // the next day, or an hour off that if the clocks change in between.
    for (const auto& r : notificationsAfterClosed)
        RetentionReminderTest(r.title, r.body,
                              now + hours(r.hours) + minutes(r.minutes) + seconds(r.seconds));

    for (const auto& e : notificationEvents)
        EventAlarmTest(e.title, e.body, LocalTime(e.year, e.month, e.day, e.hours, e.minutes, e.seconds));

    const auto& c = claimRewardReminder;
    if (!c.isActive) return;
    std::vector<int> days = c.randomizeDays ? GetRandomDaysAfterClose() : c.guaranteedDaysAfterClose;
    // Today's local date at the local time of day: midnight plus 12.5 hours is 13:30 on the day the
    // clocks go forward.
    const std::tm today = ToLocal(now);
    // std::tm counts years from 1900 and months from 0, while LocalTime takes the full year and
    // months from 1.
    const TimePoint base = LocalTime(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, c.hours, c.minutes,
                                     c.seconds);
    for (int d : days) {
        if (d < 0) continue;
        // Day 0 is today: closing at 14:00 with a 12:30 reminder drops today's, while day 1 is
        // still scheduled.
        if (d == 0 && now > base) continue;
        EventAlarmTest(c.title, c.body, AddLocalDays(base, d));
    }
}

// Returns the guaranteed days followed by randomly drawn ones that aren't in the list yet. The
// result is unsorted, which does no harm as each day is scheduled on its own.
std::vector<int> NotificationManager::GetRandomDaysAfterClose() const {
    const auto& c = claimRewardReminder;
    std::vector<int> days = c.guaranteedDaysAfterClose;
    const int first = c.minMaxDaysAfterClose.x, last = c.minMaxDaysAfterClose.y;
    int inRange = 0;
    for (int d : days)
        if (d >= first && d <= last) ++inRange;
    // For the range 1 to 15 and guaranteed days 1, 3 and 20, two are in range, which leaves 15 - 2
    // = 13 free days. A guaranteed day listed twice is counted twice, so the figure can be too low
    // but not too high.
    const int freeDays = (last - first + 1) - inRange;
    // Keeps the draw below finite: with fewer free days than wanted it could never finish. Then no
    // random day is added at all. A range with first after last ends here too.
    if (freeDays < c.randomNotificationCount || c.randomNotificationCount < 1) return days;
    for (int added = 0; added < c.randomNotificationCount;) {
        int d = engine::Random::Range(first, last + 1);
        // A day already taken is drawn again without counting towards the total.
        if (std::find(days.begin(), days.end(), d) != days.end()) continue;
        days.push_back(d);
        ++added;
    }
    return days;
}

// Every notification of this class is built here. It returns without scheduling when there is no
// layer or the layer gives no blank record.
void NotificationManager::SendNotification(const std::string& title, const std::string& body,
                                           TimePoint deliveryTime, std::optional<int> badgeNumber,
                                           bool reschedule, const std::optional<std::string>& channelId,
                                           const std::optional<std::string>& smallIcon,
                                           const std::optional<std::string>& largeIcon) {
    NotificationsLayer* layer = manager.get();
    if (!layer) return;
    std::optional<engine::Notification> n = layer->CreateNotification();
    if (!n) return;
    n->title = title;
    n->body = body;
    // The group holds the channel id, and the layer passes it on as such; a missing or empty
    // channel falls back to the general one.
    n->group = channelId && !channelId->empty() ? *channelId : std::string(ChannelId);
    n->deliveryTime = deliveryTime;
    n->smallIcon = smallIcon.value_or("");
    n->largeIcon = largeIcon.value_or("");
    if (badgeNumber) n->badgeNumber = *badgeNumber;
    engine::PendingNotification pending = layer->Schedule(*n);
    // Needs the id that Schedule has just given out, so it can't come earlier.
    layer->SetReschedule(pending.id, reschedule);
}

void NotificationManager::RetentionReminderTest(const std::string& title, const std::string& body,
                                                TimePoint deliveryTime) {
    SendNotification(title, body, deliveryTime, std::nullopt, false, std::string(ReminderChannelId),
                     retentionIconName, retentionLargeIconName);
}

void NotificationManager::EventAlarmTest(const std::string& title, const std::string& body,
                                         TimePoint deliveryTime) {
    SendNotification(title, body, deliveryTime, std::nullopt, false, std::string(ChannelId), eventIconName,
                     eventLargeIconName);
}


// mktime carries fields that are out of range into the next unit, so hour 24, minute 30 on the 5th
// becomes 00:30 on the 6th.
NotificationManager::TimePoint NotificationManager::LocalTime(int year, int month, int day, int hours_,
                                                              int minutes_, int seconds_) {
    tzset();
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hours_;
    t.tm_min = minutes_;
    t.tm_sec = seconds_;
    return FromLocal(t);
}

NotificationManager::TimePoint NotificationManager::LocalMidnight(TimePoint t) {
    std::tm local = ToLocal(t);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    return FromLocal(local);
}

// Moves the calendar day and keeps the clock time, where adding 24 hours per day would drift when
// the clocks change. 30 January plus 3 days is day 33, which mktime turns into 2 February.
NotificationManager::TimePoint NotificationManager::AddLocalDays(TimePoint t, int days) {
    std::tm local = ToLocal(t);
    local.tm_mday += days;
    return FromLocal(local);
}

} // namespace stampede
