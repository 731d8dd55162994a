/*
 * Turns each analytics call into a named record with JSON arguments in log_, and tracks whether
 * Initialize came first.
 */
#include "engine/platform/DesktopGameAnalyticsSdk.h"

#include "engine/core/Log.h"

namespace stampede::engine {

DesktopGameAnalyticsSdk::DesktopGameAnalyticsSdk(const std::string& saveDir)
    : log_("GameAnalytics", saveDir) {}

std::string_view DesktopGameAnalyticsSdk::StatusName(ProgressionStatus status) {
    switch (status) {
    case ProgressionStatus::Start:
        return "Start";
    case ProgressionStatus::Complete:
        return "Complete";
    case ProgressionStatus::Fail:
        return "Fail";
    }
    // Reached by a status that matches no case above, such as an integer cast to the enum.
    return "Unknown";
}

void DesktopGameAnalyticsSdk::Initialize() {
    initialized_ = true;
    log_.Record("Initialize", nlohmann::json::object());
}

void DesktopGameAnalyticsSdk::AddProgressionEvent(ProgressionStatus status, const std::string& progression01,
                                                  const std::string& progression02) {
    // Warns but does not return: the early event is still recorded.
    if (!initialized_) Log::Warning("GameAnalytics: progression event added before Initialize");
    log_.Record(
        "AddProgressionEvent",
        {{"status", StatusName(status)}, {"progression01", progression01}, {"progression02", progression02}});
}

} // namespace stampede::engine
