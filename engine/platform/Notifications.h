#pragma once
// Local notifications. A phone keeps them in the OS; on desktop the pending set is kept in
// notifications.json in the save folder (rewritten atomically on every change, read back on start) so
// what the game scheduled can be looked at with the app's --notifications flag.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stampede::engine {

enum class NotificationImportance { None, Low, Default, High };

struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
    NotificationImportance importance = NotificationImportance::Default;
};

struct Notification {
    using TimePoint = std::chrono::system_clock::time_point;

    std::string title;
    std::string body;
    std::string group;
    TimePoint deliveryTime{}; // kept to whole seconds once scheduled
    std::string smallIcon;
    std::string largeIcon;
    std::optional<int> badgeNumber;

    std::int64_t DeliveryEpochSeconds() const;
    void SetDeliveryEpochSeconds(std::int64_t seconds);
    bool operator==(const Notification&) const = default;
};

struct PendingNotification {
    int id = 0;
    std::string channelId;
    Notification notification;
    bool reschedule = false; // scheduled again after the device restarts
    bool operator==(const PendingNotification&) const = default;
};

class Notifications {
public:
    using TimePoint = Notification::TimePoint;
    using Clock = std::function<TimePoint()>;
    static constexpr std::string_view kFileName = "notifications.json";

    // Reads saveDir/notifications.json if present; an empty saveDir keeps everything in memory.
    explicit Notifications(const std::string& saveDir = "");

    // Registering an id again replaces that channel.
    void RegisterChannel(std::string id, std::string name, std::string description,
                         NotificationImportance importance = NotificationImportance::Default);
    const std::vector<NotificationChannel>& Channels() const { return channels_; }

    // A delivery time in the past is accepted like any other (the OS would show it at once).
    PendingNotification Schedule(const Notification& notification, std::string_view channelId,
                                 bool reschedule = false);
    // False when no pending notification has that id.
    bool SetReschedule(int id, bool reschedule);
    void CancelAll();
    const std::vector<PendingNotification>& Pending() const { return pending_; }

    // The pending set as text, times in local time with the time left from Now().
    std::string PendingText() const;
    const std::string& FilePath() const { return path_; }

    // Tests replace the clock; an empty function puts back the system clock.
    static void SetClock(Clock clock);
    static TimePoint Now();

private:
    void Load();
    void Persist() const;

    std::string path_;
    std::vector<NotificationChannel> channels_;
    std::vector<PendingNotification> pending_;
    int nextId_ = 1;
};

} // namespace stampede::engine
