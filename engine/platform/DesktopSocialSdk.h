#pragma once
// Desktop stand-in for the social-network SDK: records every call (see SdkCallLog).
#include "engine/platform/ISocialSdk.h"
#include "engine/platform/SdkCallLog.h"

#include <functional>
#include <string>

namespace stampede::engine {

class DesktopSocialSdk : public ISocialSdk {
public:
    explicit DesktopSocialSdk(const std::string& saveDir = "");

    bool IsInitialized() const override { return initialized_; }
    void Init(std::function<void()> onInitComplete) override;
    void ActivateApp() override;
    void LogAppEvent(const std::string& name, const std::map<std::string, std::string>& params) override;

    // Test controls: make the next Init fail, or hold its callback until CompleteInit().
    void SetInitSucceeds(bool succeeds) { initSucceeds_ = succeeds; }
    void SetDeferInit(bool defer) { deferInit_ = defer; }
    void CompleteInit();

    const std::vector<nlohmann::json>& Calls() const { return log_.Calls(); }
    SdkCallLog& CallLog() { return log_; }

private:
    SdkCallLog log_;
    bool initialized_ = false;
    bool initSucceeds_ = true;
    bool deferInit_ = false;
    std::function<void()> pendingInit_;
};

} // namespace stampede::engine
