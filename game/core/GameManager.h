#pragma once
// The session loop: start screen behind a fade, the run, win or fail, and the transition to the next level.
#include "engine/time/Routine.h"
#include "game/core/Singleton.h"

namespace stampede {

class LevelScript;

class GameManager : public Singleton<GameManager> {
public:
    // The global play switch: true only while a run is in progress.
    static inline bool CanPlay = false;

    int targetFrameRate = 60;
    bool startable = false;
    bool isWin = false;
    float toInGameDelay = 1.0f;

    template <class V> void Reflect(V& v) {
        v("targetFrameRate", targetFrameRate);
        v("toInGameDelay", toInGameDelay);
    }

    void Awake() override;
    void Start() override;

    // Bound to the start screen's tap target.
    void BeforeGameStartButton();
    void WinGame();
    void Fail();
    // Bound to the next/retry buttons of the win and fail screens.
    void WinToBeforeFunction();
    void ChangeCanPlay(bool newCanPlay) { CanPlay = newCanPlay; }
    // Scene bindings (buttons) reach the operations above by name.
    bool OnMessage(std::string_view method) override;
    bool OnMessageWithArgument(std::string_view method, const engine::MessageArgument& arg) override;

    // The level the running fade or transition waits for.
    LevelScript* waitedLevel() const { return waitedLevel_.get(); }

private:
    engine::Routine StartFade();
    engine::Routine BeforeGameToInGame();
    engine::Routine WinToBefore();
    void ShowWinScreen();

    engine::RoutineHandle slideRoutine_;
    // A run ends once: a win or fail asked for after that is ignored until the next start tap.
    bool runEnded_ = false;
    engine::Ref<LevelScript> waitedLevel_;
};

} // namespace stampede
