#pragma once
// The process-wide analytics SDKs. The app installs the desktop ones writing to the save folder; tests
// install their own. Until then each is a desktop SDK that writes no file.
#include "engine/platform/IGameAnalyticsSdk.h"
#include "engine/platform/ISocialSdk.h"

#include <memory>
#include <string>

namespace stampede::engine {

class AnalyticsSdks {
public:
    static ISocialSdk& Social();
    static IGameAnalyticsSdk& GameAnalytics();
    // nullptr puts back a fresh desktop SDK without a file.
    static void SetSocial(std::shared_ptr<ISocialSdk> sdk);
    static void SetGameAnalytics(std::shared_ptr<IGameAnalyticsSdk> sdk);
    // Both desktop SDKs, appending to saveDir/analytics.jsonl.
    static void InstallDesktop(const std::string& saveDir);
};

} // namespace stampede::engine
