/*
 * Imitates a social SDK on the desktop by writing calls to the call log and keeping a little
 * initialisation state. Init holds the completion callback and, unless deferral is on, finishes
 * before it returns. With deferral on, the callback waits for an explicit CompleteInit. Events
 * sent before initialisation are still recorded, with a warning.
 */
#include "engine/platform/DesktopSocialSdk.h"

#include "engine/core/Log.h"

namespace stampede::engine {

DesktopSocialSdk::DesktopSocialSdk(const std::string& saveDir) : log_("SocialSdk", saveDir) {}

void DesktopSocialSdk::Init(std::function<void()> onInitComplete) {
    log_.Record("Init", nlohmann::json::object());
    pendingInit_ = std::move(onInitComplete);
    if (!deferInit_) CompleteInit();
}

void DesktopSocialSdk::CompleteInit() {
    // Set before the callback runs, so the callback already sees the outcome through
    // IsInitialized.
    initialized_ = initSucceeds_;
    // Moved out first: the callback may call Init again.
    auto callback = std::move(pendingInit_);
    pendingInit_ = nullptr;
    if (callback) callback();
}

void DesktopSocialSdk::ActivateApp() {
    if (!initialized_) Log::Warning("SocialSdk: ActivateApp called before the SDK was initialised");
    log_.Record("ActivateApp", nlohmann::json::object());
}

void DesktopSocialSdk::LogAppEvent(const std::string& name,
                                   const std::map<std::string, std::string>& params) {
    if (!initialized_)
        Log::Warning(Str("SocialSdk: app event \"", name, "\" logged before the SDK was initialised"));
    log_.Record("LogAppEvent", {{"name", name}, {"params", params}});
}

} // namespace stampede::engine
