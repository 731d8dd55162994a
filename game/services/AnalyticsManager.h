#pragma once
// Reports progress to the social SDK, the game-analytics SDK and the statistics server: one session
// start per app start, and an event for each level start, win and loss.
#include <string>

#include "engine/platform/HttpClient.h"
#include "game/core/Singleton.h"

namespace stampede {

class AnalyticsManager : public Singleton<AnalyticsManager> {
public:
    // Build settings unless the scene names others.
    std::string _gameName = STAMPEDE_GAME_NAME;
    std::string _gameVersion = STAMPEDE_GAME_VERSION;

    template <class V> void Reflect(V& v) {
        v("_gameName", _gameName);
        v("_gameVersion", _gameVersion);
    }

    void Awake() override;
    void Start() override;

    // level is the count of completed levels; start and lose report it + 1, win reports it as given
    // (the session flow has already advanced it).
    void StartEvent(int level);
    void WinEvent(int level);
    void LoseEvent(int level);

    void SendSessionStart();
    void SendData(const std::string& eventName, int levelIndex);

private:
    void Post(engine::FormFields data);
    void SendEvents(const char* logWord, const char* appEvent, int progressionStatus, const char* statsEvent,
                    int n);
};

} // namespace stampede
