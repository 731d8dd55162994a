#pragma once
// Every fill bar of the UI: theme bars, the crowd bar and the fight bars.
#include <glm/glm.hpp>

#include "engine/core/GameObject.h"
#include "engine/time/Routine.h"
#include "game/core/Singleton.h"

namespace stampede::engine {
class Image;
}

namespace stampede {

class ProgressBarManager : public engine::Component {
public:
    static ProgressBarManager* Instance() { return LookupInstance(_instance); }

    engine::Ref<engine::Image> beforeGameFill, inGameFill;
    engine::Ref<engine::Image> minigameFightPlayerFill, minigameFightBossFill, minigameFightEnergyFill;
    engine::Ref<engine::GameObject> minigameFlyFillParent;
    engine::Ref<engine::Image> minigameFlyFillNormal, minigameFlyFillLate, winNormalFill;
    glm::vec2 minigameFlyLateFillInterval{0.0f};
    bool gameEnd = false;
    float currentInGameFill = 0.0f;
    int currentAgentCount = 1;
    int maxAgentCount = 10;
    bool _calculateProgress = false;

    template <class V> void Reflect(V& v);

    void Awake() override;
    void Update() override;

    void SetData(int newCurrentAgentCount, int newMaxAgentCount);
    void SetCurrentAgentCount(int newCurrentAgentCount) { currentAgentCount = newCurrentAgentCount; }
    void EndInGameFill() { gameEnd = true; }
    void SetBeforeGameProgressBar();
    void SetWinLevelNormalProgressBar();
    void StartMinigameFly();
    void SetMiniGameFlyLateFill(float lerpVal);
    void StartMinigameFight();
    void EndMinigameFight();

    // Theme bar value for a level count: 1 at the start of a block of four, down to 0.25.
    static float ThemeFill(int levelCount);

private:
    static inline engine::Ref<ProgressBarManager> _instance;
    engine::Routine FightBarRoutine();
    engine::RoutineHandle fightRoutine_;
};

} // namespace stampede
