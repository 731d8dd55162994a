#pragma once
// The root of a level template: builds the level's road and is where other parts find its actors.
#include <map>
#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/time/Routine.h"
#include "game/camera/CamTypeHolder.h"
#include "game/camera/CamTypes.h"
#include "game/core/Shuffles.h"
#include "game/finish/BossType.h"
#include "game/levels/ThemeList.h"

namespace stampede {

class MinigameController;
class MinigameAgent;
class MinigameBoss;
class MergeManager;
class ParkourAgent;

class LevelScript : public engine::Component {
public:
    engine::Ref<engine::Transform> _start;
    engine::Ref<engine::Transform> levelEnd;
    engine::Ref<engine::Transform> _player;
    engine::Ref<engine::Transform> _levelRoadParent;
    int totalAgentCount = 0;
    int _levelLenght = 0;
    bool _levelIsDone = false;
    engine::Ref<MinigameController> minigameController;
    engine::Ref<MinigameAgent> agentToBeCopied;
    engine::Ref<MergeManager> mergeManager;
    engine::Ref<MinigameBoss> thisLevelBoss;
    std::map<CamTypes, CamTypeHolder> CamTypesToSenders;
    std::shared_ptr<ThemeList> currentTheme;
    std::vector<const engine::GameObject*> levelData;

    template <class V> void Reflect(V& v);

    void Start() override;
    void OnDestroy() override;

    void GenerateLevel();
    void GenerateLevelButton() {
        if (!_levelIsDone) GenerateLevel();
    }
    std::shared_ptr<ThemeList> GetLevelTheme() const { return currentTheme; }
    BossType GetThisLevelBossType() const;
    static std::vector<engine::GameObject*>& Suffle(std::vector<engine::GameObject*>& list) {
        return stampede::Suffle(list);
    }

    // Every piece placed by the last assembly, in placing order (start, pieces, end, boss piece).
    const std::vector<engine::Ref<engine::GameObject>>& placedPieces() const { return placed_; }

    // Moves a piece placed on the previous exit so that its entry socket (child 1) meets that exit.
    static void SnapPiece(engine::Transform* piece);

private:
    engine::GameObject* PlacePiece(const engine::GameObject* piece, engine::Transform* exit);
    engine::Routine CompleteLevel();
    engine::Routine PrepareCharacters();
    static constexpr int kPrepareCharactersPerFrame = 24;
    engine::Routine GroundAgents();
    // The live agents below `root`, from the registry of agents rather than a walk over every object of
    // the level (thousands with a big crowd waiting), in no particular order.
    static void LiveAgentsBelow(const engine::Transform* root, std::vector<ParkourAgent*>& out);
    std::vector<engine::Ref<engine::GameObject>> placed_;
};

} // namespace stampede
