/*
 * Keeps a list of pending notifications in memory and mirrors it to a JSON file in the save
 * directory. The constructor loads what an earlier run left; Schedule, SetReschedule and CancelAll
 * change the list and then rewrite the whole file. Without a save directory the list lives in
 * memory only. Times are held to whole seconds, so an entry reads back equal to what was
 * scheduled. Channels are not saved and have to be registered again in each run.
 */
#include "engine/platform/Notifications.h"

#include "engine/core/Log.h"
#include "engine/platform/AtomicFile.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

namespace stampede::engine {
namespace {
using nlohmann::json;
using std::chrono::seconds;
using std::chrono::system_clock;

// Shared by all instances. An empty function means the system clock, so passing one to SetClock
// restores real time.
Notifications::Clock& ClockFunction() {
    static Notifications::Clock clock;
    return clock;
}

std::string FormatTime(std::int64_t epochSeconds, bool utc) {
    std::time_t t = std::time_t(epochSeconds);
    std::tm tm{};
    // A time whose year does not fit in tm makes the conversion fail; the raw number is shown
    // instead.
    if (utc ? !gmtime_r(&t, &tm) : !localtime_r(&t, &tm)) return std::to_string(epochSeconds);
    char buf[64];
    std::strftime(buf, sizeof buf, utc ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%d %H:%M:%S %z", &tm);
    return buf;
}

std::string FormatLeft(std::int64_t left) {
    if (left <= 0) return "due";
    char buf[64];
    // Splits the seconds into days, hours, minutes and seconds: 93784 becomes "in 1d 02:03:04".
    std::snprintf(buf, sizeof buf, "in %lldd %02lld:%02lld:%02lld", (long long)(left / 86400),
                  (long long)(left / 3600 % 24), (long long)(left / 60 % 60), (long long)(left % 60));
    return buf;
}

json ToJson(const PendingNotification& p) {
    const Notification& n = p.notification;
    json j = {{"id", p.id},
              {"channelId", p.channelId},
              {"title", n.title},
              {"body", n.body},
              {"group", n.group},
              {"deliveryTime", n.DeliveryEpochSeconds()},
              {"deliveryTimeUtc", FormatTime(n.DeliveryEpochSeconds(), true)}, // for people; not read back
              {"smallIcon", n.smallIcon},
              {"largeIcon", n.largeIcon},
              {"reschedule", p.reschedule}};
    // Left out when unset, so that reading back can tell no badge from a badge of 0.
    if (n.badgeNumber) j["badgeNumber"] = *n.badgeNumber;
    return j;
}

bool FromJson(const json& j, PendingNotification& p) {
    // Only the id and the delivery time are required. Both are checked before p is touched, so a
    // rejected entry leaves it unchanged.
    if (!j.is_object() || !j.contains("id") || !j["id"].is_number_integer() || !j.contains("deliveryTime") ||
        !j["deliveryTime"].is_number_integer())
        return false;
    // A missing or mistyped text becomes an empty string rather than costing the whole entry.
    auto text = [&j](const char* key) {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    p.id = j["id"].get<int>();
    p.channelId = text("channelId");
    p.notification.title = text("title");
    p.notification.body = text("body");
    p.notification.group = text("group");
    p.notification.SetDeliveryEpochSeconds(j["deliveryTime"].get<std::int64_t>());
    p.notification.smallIcon = text("smallIcon");
    p.notification.largeIcon = text("largeIcon");
    if (auto it = j.find("badgeNumber"); it != j.end() && it->is_number_integer())
        p.notification.badgeNumber = it->get<int>();
    auto r = j.find("reschedule");
    p.reschedule = r != j.end() && r->is_boolean() && r->get<bool>();
    return true;
}
} // namespace

std::int64_t Notification::DeliveryEpochSeconds() const {
    // Floor rounds towards the past on both sides of the epoch: -1.5 s gives -2, where a plain
    // cast would give -1.
    return std::chrono::floor<seconds>(deliveryTime).time_since_epoch().count();
}

void Notification::SetDeliveryEpochSeconds(std::int64_t s) {
    deliveryTime = TimePoint(seconds(s));
}

void Notifications::SetClock(Clock clock) {
    ClockFunction() = std::move(clock);
}

Notifications::TimePoint Notifications::Now() {
    auto& clock = ClockFunction();
    return clock ? clock() : system_clock::now();
}

Notifications::Notifications(const std::string& saveDir) {
    if (saveDir.empty()) return;
    // A failure here is not reported; without the directory the list still works in memory.
    std::error_code ec;
    std::filesystem::create_directories(saveDir, ec);
    path_ = (std::filesystem::path(saveDir) / kFileName).string();
    Load();
}

void Notifications::Load() {
    std::string text;
    std::error_code ec;
    // No file is the normal first run, so it passes without a warning.
    if (!std::filesystem::exists(path_, ec)) return;
    if (!AtomicFile::Read(path_, text)) {
        Log::Warning(Str("Notifications: cannot read ", path_, "; starting with no pending notifications"));
        return;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value, tested first below.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("pending") ||
        !root["pending"].is_array()) {
        Log::Warning(
            Str("Notifications: ", path_, " is not a notification list; starting with none pending"));
        return;
    }
    int maxId = 0;
    for (std::size_t i = 0; i < root["pending"].size(); ++i) {
        PendingNotification p;
        if (!FromJson(root["pending"][i], p)) {
            Log::Warning(Str("Notifications: ", path_, ": entry ", i, " is not a notification; skipped"));
            continue;
        }
        // Skipped entries do not count here; only ids that end up in the list must be kept clear
        // of.
        maxId = std::max(maxId, p.id);
        pending_.push_back(std::move(p));
    }
    int stored =
        root.contains("nextId") && root["nextId"].is_number_integer() ? root["nextId"].get<int>() : 1;
    // New ids must not collide with loaded ones, even if the stored counter is missing or too low.
    // A stored 3 with a highest id of 7 gives 8, while a stored 12 stays 12.
    nextId_ = std::max(stored, maxId + 1);
}

void Notifications::Persist() const {
    if (path_.empty()) return;
    json list = json::array();
    for (auto& p : pending_)
        list.push_back(ToJson(p));
    json root = {{"nextId", nextId_}, {"pending", std::move(list)}};
    // Invalid UTF-8 in a title or body is replaced, since dump would otherwise throw.
    AtomicFile::Write(path_, root.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
}

void Notifications::RegisterChannel(std::string id, std::string name, std::string description,
                                    NotificationImportance importance) {
    NotificationChannel c{std::move(id), std::move(name), std::move(description), importance};
    // Registering an id again replaces the channel in place, so ids stay unique and the order is
    // kept.
    auto it = std::find_if(channels_.begin(), channels_.end(), [&](auto& x) { return x.id == c.id; });
    if (it != channels_.end())
        *it = std::move(c);
    else
        channels_.push_back(std::move(c));
}

PendingNotification Notifications::Schedule(const Notification& notification, std::string_view channelId,
                                            bool reschedule) {
    // An unknown channel only causes a warning; the notification is scheduled all the same.
    if (std::none_of(channels_.begin(), channels_.end(), [&](auto& c) { return c.id == channelId; }))
        Log::Warning(Str("Notifications: channel \"", channelId, "\" is not registered"));
    PendingNotification p;
    // Taken before Persist, so the file already holds the advanced counter and the id is not
    // handed out again after a restart.
    p.id = nextId_++;
    p.channelId = std::string(channelId);
    p.notification = notification;
    // Drops the fraction now, because the file stores whole seconds and the copy in memory should
    // match it.
    p.notification.deliveryTime = std::chrono::floor<seconds>(notification.deliveryTime);
    p.reschedule = reschedule;
    pending_.push_back(p);
    Persist();
    // The caller gets a copy; changing it does not affect the list, which is what SetReschedule is
    // for.
    return p;
}

bool Notifications::SetReschedule(int id, bool reschedule) {
    auto it = std::find_if(pending_.begin(), pending_.end(), [id](auto& p) { return p.id == id; });
    if (it == pending_.end()) return false;
    // The file is rewritten only for a real change; true just means the id was found.
    if (it->reschedule != reschedule) {
        it->reschedule = reschedule;
        Persist();
    }
    return true;
}

void Notifications::CancelAll() {
    // Written even when already empty: the file must not keep a set from an older run.
    pending_.clear();
    // The id counter is written unchanged, so cancelled ids are not used again.
    Persist();
}

std::string Notifications::PendingText() const {
    // Read once, so every entry is measured against the same moment, and floored like the delivery
    // times so the difference is in whole seconds.
    std::int64_t now = std::chrono::floor<seconds>(Now()).time_since_epoch().count();
    std::string out = Str("Pending notifications: ", pending_.size(), "\n");
    for (auto& p : pending_) {
        const Notification& n = p.notification;
        out += Str("  #", p.id, " ", FormatTime(n.DeliveryEpochSeconds(), false), " (",
                   FormatLeft(n.DeliveryEpochSeconds() - now), ") channel ", p.channelId, ": \"", n.title,
                   "\" \"", n.body, "\"");
        // The group is shown only when it says more than the channel id printed just before it.
        if (!n.group.empty() && n.group != p.channelId) out += Str(" group ", n.group);
        if (!n.smallIcon.empty() || !n.largeIcon.empty())
            out += Str(" icons ", n.smallIcon, "/", n.largeIcon);
        if (n.badgeNumber) out += Str(" badge ", *n.badgeNumber);
        if (p.reschedule) out += " reschedule";
        out += "\n";
    }
    return out;
}

} // namespace stampede::engine
