/*
 * Declares an analytics SDK that keeps its calls in a log of its own, which callers can read
 * through Calls or reach directly through CallLog.
 */
#pragma once
// Desktop stand-in for the game-analytics SDK: records every call (see SdkCallLog).
#include "engine/platform/IGameAnalyticsSdk.h"
#include "engine/platform/SdkCallLog.h"

#include <string>
#include <string_view>

namespace stampede::engine {

class DesktopGameAnalyticsSdk : public IGameAnalyticsSdk {
public:
    explicit DesktopGameAnalyticsSdk(const std::string& saveDir = "");

    void Initialize() override;
    void AddProgressionEvent(ProgressionStatus status, const std::string& progression01,
                             const std::string& progression02) override;

    bool IsInitialized() const { return initialized_; }
    const std::vector<nlohmann::json>& Calls() const { return log_.Calls(); }
    SdkCallLog& CallLog() { return log_; }

    static std::string_view StatusName(ProgressionStatus status);

private:
    SdkCallLog log_;
    // Set by Initialize and not cleared again, so it stays true for the rest of the object's life.
    bool initialized_ = false;
};

} // namespace stampede::engine
