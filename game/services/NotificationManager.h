/*
 * Holds the scene's notification settings and the component that acts on them. The three entry
 * structs differ in how they give a time: an offset from the pause, a full local date, or a time
 * of day combined with a list of day numbers. ScheduleCurrentSet reads them afresh at each pause,
 * so a changed setting takes effect at the next one. The static calendar helpers touch no member
 * state.
 */
#pragma once
// Schedules the local notifications each time the app goes into the background: retention reminders a
// fixed time later, dated event notices, and daily claim-your-reward reminders.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/services/NotificationsLayer.h"

namespace stampede {

// The three time fields add up to one delay counted from the pause; the defaults give 24 h 30 min.
struct NotificationAfterClosed {
    std::string title = "regularTarn_notification_title";
    std::string body = "regularTarn_notification_body";
    int hours = 24;
    int minutes = 30;
    int seconds = 0;

    template <class V> void Reflect(V& v) {
        v("title", title);
        v("body", body);
        v("hours", hours);
        v("minutes", minutes);
        v("seconds", seconds);
    }
};

// One fixed moment in local time, whatever the time of the pause.
struct NotificationEvent {
    std::string title = "regularTarn_notification_title";
    std::string body = "regularTarn_notification_body";
    // The full year, with month and day counted from 1; LocalTime converts them to what std::tm
    // expects.
    int year = 0;
    int month = 0;
    int day = 0;
    // A time of day here, not a delay. 24:30 is carried over to 00:30 on the following day.
    int hours = 24;
    int minutes = 30;
    int seconds = 0;

    template <class V> void Reflect(V& v) {
        v("title", title);
        v("body", body);
        v("year", year);
        v("month", month);
        v("day", day);
        v("hours", hours);
        v("minutes", minutes);
        v("seconds", seconds);
    }
};

// Whole days, x = first, y = last.
struct DayRange {
    // Both ends belong to the range, so 1 to 15 offers 15 days.
    int x = 1;
    int y = 15;

    template <class V> void Reflect(V& v) {
        v("x", x);
        v("y", y);
    }
};

struct NotificationClaimRewardReminder {
    bool isActive = false;
    // Days counted from the day of the pause, 0 being that same day. Negative entries are skipped,
    // and 0 is skipped once the time of day has passed. They are used with or without
    // randomizeDays.
    std::vector<int> guaranteedDaysAfterClose;
    bool randomizeDays = false;
    DayRange minMaxDaysAfterClose;
    // Extra days on top of the guaranteed ones. It is all or nothing: if the range has fewer free
    // days than this, or the value is below 1, none is added.
    int randomNotificationCount = 5;
    std::string title = "regularTarn_notification_title";
    std::string body = "regularTarn_notification_body";
    // The local time of day shared by all the reminder's days.
    int hours = 12;
    int minutes = 30;
    int seconds = 0;

    template <class V> void Reflect(V& v) {
        v("isActive", isActive);
        v("guaranteedDaysAfterClose", guaranteedDaysAfterClose);
        v("randomizeDays", randomizeDays);
        v("minMaxDaysAfterClose", minMaxDaysAfterClose);
        v("randomNotificationCount", randomNotificationCount);
        v("title", title);
        v("body", body);
        v("hours", hours);
        v("minutes", minutes);
        v("seconds", seconds);
    }
};

class NotificationManager : public engine::Component {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    NotificationClaimRewardReminder claimRewardReminder;
    std::vector<NotificationAfterClosed> notificationsAfterClosed;
    std::vector<NotificationEvent> notificationEvents;
    // Found by Awake on the same object, so it is not listed in Reflect and can't be set from the
    // scene.
    engine::Ref<NotificationsLayer> manager;

    // The ids used when sending have to be among those Start registers. This one is also the
    // fallback when SendNotification gets no channel.
    static constexpr const char* ChannelId = "game_channel0";
    static constexpr const char* ReminderChannelId = "reminder_channel1";
    static constexpr const char* NewsChannelId = "news_channel2";
    std::string retentionIconName = "icon_0";
    std::string retentionLargeIconName = "icon_1";
    std::string eventIconName = "alarm";
    std::string eventLargeIconName = "icon_1";

    template <class V> void Reflect(V& v) {
        v("claimRewardReminder", claimRewardReminder);
        v("notificationsAfterClosed", notificationsAfterClosed);
        v("notificationEvents", notificationEvents);
        v("retentionIconName", retentionIconName);
        v("retentionLargeIconName", retentionLargeIconName);
        v("eventIconName", eventIconName);
        v("eventLargeIconName", eventLargeIconName);
    }

    void Awake() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;

    // A badge number left out keeps the value of the blank record; icons left out become empty
    // names.
    void SendNotification(const std::string& title, const std::string& body, TimePoint deliveryTime,
                          std::optional<int> badgeNumber = std::nullopt, bool reschedule = false,
                          const std::optional<std::string>& channelId = std::nullopt,
                          const std::optional<std::string>& smallIcon = std::nullopt,
                          const std::optional<std::string>& largeIcon = std::nullopt);
    // Not just for tests: ScheduleCurrentSet sends every retention reminder through here, on the
    // reminder channel and with the retention icons.
    void RetentionReminderTest(const std::string& title, const std::string& body, TimePoint deliveryTime);
    // Carries both the dated events and the daily reward reminders, on the general channel with
    // the event icons.
    void EventAlarmTest(const std::string& title, const std::string& body, TimePoint deliveryTime);

    // Cancels everything and schedules the current set, as a move to the background does.
    void ScheduleCurrentSet();
    std::vector<int> GetRandomDaysAfterClose() const;

    // Local calendar helpers (they follow TZ).
    static TimePoint LocalTime(int year, int month, int day, int hours, int minutes, int seconds);
    static TimePoint LocalMidnight(TimePoint t);
    static TimePoint AddLocalDays(TimePoint t, int days);
};

} // namespace stampede
