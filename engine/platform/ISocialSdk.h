#pragma once
// What the game asks of a social-network SDK: app launches and named app events.
#include <functional>
#include <map>
#include <string>

namespace stampede::engine {

class ISocialSdk {
public:
    virtual ~ISocialSdk() = default;
    virtual bool IsInitialized() const = 0;
    // onInitComplete runs once initialisation has finished, whether it succeeded or not.
    virtual void Init(std::function<void()> onInitComplete) = 0;
    virtual void ActivateApp() = 0;
    virtual void LogAppEvent(const std::string& name, const std::map<std::string, std::string>& params) = 0;
};

} // namespace stampede::engine
