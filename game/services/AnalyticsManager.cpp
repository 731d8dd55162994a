/*
 * Fans each progress event out to the social SDK, the game-analytics SDK and the statistics
 * server. Awake brings up the first, Start the other two. The session start is sent by Start when
 * a user id is already stored; otherwise TarnAnalytics::FirstTimeGetId sends it once the server
 * has issued one. Server records pass through Post, which runs the transfer as a routine on this
 * component.
 */
#include "game/services/AnalyticsManager.h"

#include <exception>
#include <map>

#include "engine/core/Log.h"
#include "engine/platform/AnalyticsSdks.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "game/services/TarnAnalytics.h"

namespace stampede {
using engine::AnalyticsSdks;
using engine::Log;
using engine::ProgressionStatus;
using engine::Str;

STAMPEDE_REGISTER_COMPONENT(AnalyticsManager);

namespace {
// Far beyond any real player; keeps the count + 1 below the int limit.
constexpr int kMaxSessionCount = 1'000'000'000;
} // namespace

// The engine has no keep-across-scene-loads yet; the game scene that holds this manager is loaded once
// per run, so the manager lives for the whole run all the same.
void AnalyticsManager::Awake() {
    engine::ISocialSdk& social = AnalyticsSdks::Social();
    if (social.IsInitialized()) {
        social.ActivateApp();
        return;
    }
    // The callback captures nothing and fetches the SDK again, so it doesn't depend on this
    // component when it runs.
    social.Init([] {
        engine::ISocialSdk& s = AnalyticsSdks::Social();
        if (s.IsInitialized())
            s.ActivateApp();
        else
            Log::Info("Failed to initialize the social SDK");
    });
}

void AnalyticsManager::Start() {
    AnalyticsSdks::GameAnalytics().Initialize();
    // Must come before the check below: it loads the stored user id, and -1 means none has been
    // issued yet.
    TarnAnalytics::Initialize(_gameName.empty() ? STAMPEDE_GAME_NAME : _gameName,
                              _gameVersion.empty() ? STAMPEDE_GAME_VERSION : _gameVersion);
    if (TarnAnalytics::userId == -1)
        StartRoutine(TarnAnalytics::FirstTimeGetId());
    else
        SendSessionStart();
}

void AnalyticsManager::SendSessionStart() {
    // The first session counts as 1 (0 + 1). The new count is stored before the post, so a failed
    // post still uses up its number. It travels in the record's level_index field.
    int count = engine::PlayerPrefs::GetIntInRange("SessionCount", 0, 0, kMaxSessionCount) + 1;
    engine::PlayerPrefs::SetInt("SessionCount", count);
    Post(TarnAnalytics::EventRecord("SESSION_START", count));
}

void AnalyticsManager::SendData(const std::string& eventName, int levelIndex) {
    Post(TarnAnalytics::EventRecord(eventName, levelIndex));
}

// Catches only what is thrown while the routine is being started; a transfer that fails later is
// logged by PostDataRoutine.
void AnalyticsManager::Post(engine::FormFields data) {
    try {
        StartRoutine(TarnAnalytics::PostDataRoutine(std::move(data)));
    } catch (const std::exception& e) {
        Log::Info(std::string("Statistics post not started: ") + e.what());
    }
}

void AnalyticsManager::SendEvents(const char* logWord, const char* appEvent, int progressionStatus,
                                  const char* statsEvent, int n) {
    const std::string level = std::to_string(n);
    Log::Info(Str(logWord, " : ", n));
    AnalyticsSdks::Social().LogAppEvent(appEvent, {{"Level", level}});
    AnalyticsSdks::GameAnalytics().AddProgressionEvent(ProgressionStatus(progressionStatus), "main", level);
    // Without a user id the server record is dropped, not queued; both SDKs have had the event by
    // then.
    if (TarnAnalytics::userId != -1) SendData(statsEvent, n);
}

void AnalyticsManager::StartEvent(int level) {
    // With 4 levels completed this reports 5, and the win that follows is passed 5 already, so
    // both name the same level.
    SendEvents("Start", "Start", int(ProgressionStatus::Start), "START", level + 1);
}

void AnalyticsManager::WinEvent(int level) {
    SendEvents("Win", "Win", int(ProgressionStatus::Complete), "WIN", level);
}

void AnalyticsManager::LoseEvent(int level) {
    SendEvents("Lose", "Lose", int(ProgressionStatus::Fail), "LOSE", level + 1);
}

} // namespace stampede
