#pragma once
// What the game asks of a game-analytics SDK: progression events.
#include <string>

namespace stampede::engine {

enum class ProgressionStatus { Start, Complete, Fail };

class IGameAnalyticsSdk {
public:
    virtual ~IGameAnalyticsSdk() = default;
    virtual void Initialize() = 0;
    virtual void AddProgressionEvent(ProgressionStatus status, const std::string& progression01,
                                     const std::string& progression02) = 0;
};

} // namespace stampede::engine
