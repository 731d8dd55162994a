#pragma once
// The game's side of the platform's local notifications: a component that owns the pending set (kept in
// the save folder on desktop) and offers what the notification manager asks of it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/platform/Notifications.h"

namespace stampede {

class NotificationsLayer : public engine::Component {
public:
    struct ChannelInfo {
        std::string id, name, description;
    };

    void Awake() override;

    void Initialize(const std::vector<ChannelInfo>& channels);
    // A blank notification to fill in; empty when the layer is not ready.
    std::optional<engine::Notification> CreateNotification();
    // The pending record; its reschedule flag is set with SetReschedule.
    engine::PendingNotification Schedule(const engine::Notification& notification);
    bool SetReschedule(int id, bool reschedule);
    void CancelAllNotifications();

    engine::Notifications* Service() { return EnsureService(); }
    // Where the pending set is kept: the save folder of the store, else memory only.
    static std::string StorageDir();

private:
    engine::Notifications* EnsureService();
    std::unique_ptr<engine::Notifications> service_;
};

} // namespace stampede
