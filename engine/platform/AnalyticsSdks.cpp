/*
 * Keeps one social and one game-analytics SDK for the whole process in a shared holder. The
 * getters fill an empty slot with a desktop SDK on first use, so they can return references
 * without a null case, while the setters replace a slot whatever it held.
 */
#include "engine/platform/AnalyticsSdks.h"

#include "engine/platform/DesktopGameAnalyticsSdk.h"
#include "engine/platform/DesktopSocialSdk.h"

namespace stampede::engine {
namespace {
struct Sdks {
    std::shared_ptr<ISocialSdk> social;
    std::shared_ptr<IGameAnalyticsSdk> gameAnalytics;
};
Sdks& State() {
    static Sdks s;
    return s;
}
} // namespace

ISocialSdk& AnalyticsSdks::Social() {
    auto& s = State();
    if (!s.social) s.social = std::make_shared<DesktopSocialSdk>();
    // The slot may be the last owner, so a reference kept across SetSocial can dangle.
    return *s.social;
}

IGameAnalyticsSdk& AnalyticsSdks::GameAnalytics() {
    auto& s = State();
    if (!s.gameAnalytics) s.gameAnalytics = std::make_shared<DesktopGameAnalyticsSdk>();
    return *s.gameAnalytics;
}

void AnalyticsSdks::SetSocial(std::shared_ptr<ISocialSdk> sdk) {
    State().social = std::move(sdk);
}

void AnalyticsSdks::SetGameAnalytics(std::shared_ptr<IGameAnalyticsSdk> sdk) {
    State().gameAnalytics = std::move(sdk);
}

// Replaces both slots, including ones an earlier getter call has already filled.
void AnalyticsSdks::InstallDesktop(const std::string& saveDir) {
    SetSocial(std::make_shared<DesktopSocialSdk>(saveDir));
    SetGameAnalytics(std::make_shared<DesktopGameAnalyticsSdk>(saveDir));
}

} // namespace stampede::engine
