/*
 * Passes each request on to a single engine::Notifications object that this component owns. Every
 * method gets it through EnsureService, so a call that comes before Awake works as well. The
 * storage folder comes from SaveFolder.
 */
#include "game/services/NotificationsLayer.h"

#include "engine/reflect/Reflect.h"
#include "game/services/SaveFolder.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(NotificationsLayer);

void NotificationsLayer::Awake() {
    EnsureService();
}

// Made on first use too, so the manager beside it may be woken first.
engine::Notifications* NotificationsLayer::EnsureService() {
    // The folder is asked for only here, so a store that moves later does not move the pending
    // set.
    if (!service_) service_ = std::make_unique<engine::Notifications>(StorageDir());
    return service_.get();
}

std::string NotificationsLayer::StorageDir() {
    return SaveFolder::Current();
}

void NotificationsLayer::Initialize(const std::vector<ChannelInfo>& channels) {
    EnsureService();
    for (const auto& c : channels)
        service_->RegisterChannel(c.id, c.name, c.description);
}

std::optional<engine::Notification> NotificationsLayer::CreateNotification() {
    if (!EnsureService()) return std::nullopt;
    return engine::Notification{};
}

engine::PendingNotification NotificationsLayer::Schedule(const engine::Notification& notification) {
    // The group goes in twice, within the record and as the second argument, because the manager
    // keeps the channel id in it.
    return EnsureService()->Schedule(notification, notification.group);
}

bool NotificationsLayer::SetReschedule(int id, bool reschedule) {
    return EnsureService()->SetReschedule(id, reschedule);
}

void NotificationsLayer::CancelAllNotifications() {
    EnsureService()->CancelAll();
}

} // namespace stampede
