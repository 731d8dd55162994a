/*
 * Builds a level's road by chaining pieces exit to entry, then brings the level to life over later
 * frames. GenerateLevel clears the old road, lays start, middle, end and boss pieces, and starts
 * two routines. PrepareCharacters copies characters ahead of time while CompleteLevel waits,
 * places the player, counts agents and sets up the bar and theme, then hands over to GroundAgents.
 * _levelIsDone ties them together: it stops the copying, keeps Start from building again, and
 * makes a rebuild keep its earlier length.
 */
#include "game/levels/LevelScript.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/anim/Animator.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Physics.h"
#include "engine/reflect/Reflect.h"
#include "engine/tween/Tweens.h"
#include "game/camera/CamTargetSender.h"
#include "game/camera/CameraSpeedParticleController.h"
#include "game/core/GameControl.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/AgentsColorManager.h"
#include "game/crowd/ParkourAgent.h"
#include "game/crowd/StartCrowd.h"
#include "game/finish/BossTypesManager.h"
#include "game/finish/MinigameAgent.h"
#include "game/finish/MinigameBoss.h"
#include "game/finish/MinigameController.h"
#include "game/levels/LevelManager.h"
#include "game/levels/PlatformScript.h"
#include "game/levels/ProceduralPool.h"
#include "game/levels/ThemeChanger.h"
#include "game/merge/MergeManager.h"
#include "game/pooling/ObjectPooler.h"
#include "game/ui/ProgressBarManager.h"

namespace stampede {

using engine::GameObject;
using engine::Transform;

// Only these references are exposed to reflection; the remaining fields are filled while the level
// is built.
template <class V> void LevelScript::Reflect(V& v) {
    v("_levelRoadParent", _levelRoadParent);
    v("minigameController", minigameController);
    v("agentToBeCopied", agentToBeCopied);
    v("mergeManager", mergeManager);
}

STAMPEDE_REGISTER_COMPONENT(LevelScript);

void LevelScript::Start() {
    if (auto* levels = LevelManager::Instance()) {
        currentTheme = levels->GetLevelTheme();
        // Despite its name this returns nothing used here: it loads the saved theme progress into
        // the list object.
        currentTheme->GetThemeList();
    }
    if (!_levelIsDone) GenerateLevel();
}

// CompleteLevel drops the leftovers itself, so this matters when the level goes away before that
// routine has finished.
void LevelScript::OnDestroy() {
    // Characters copied for a level that never appeared.
    LevelManager* levels = LevelManager::Instance();
    if (const GameObject* proto = levels ? levels->playerTemplate.get() : nullptr)
        if (engine::Scene* scene = gameObject()->scene()) engine::DropPreparedCopies(proto, *scene);
}

BossType LevelScript::GetThisLevelBossType() const {
    if (auto* boss = thisLevelBoss.get()) return boss->bossType;
    // Fallback while no boss piece is placed, when that piece holds no boss, or once the boss is
    // gone.
    return BossType::Godzilla;
}

void LevelScript::SnapPiece(Transform* piece) {
    if (!piece) return;
    Transform* entry = piece->GetChild(1);
    if (!entry) {
        engine::Log::Warning("LevelScript: road piece \"" + piece->gameObject()->name +
                             "\" has no entry socket (child 1)");
        // The piece stays where it was put, with its own origin on the exit instead of its entry.
        return;
    }
    const glm::vec3 l = entry->localPosition();
    const glm::vec3 scale = piece->localScale();
    // The sideways part uses l.x without the piece's scale, as the pieces were authored against.
    glm::vec3 p = piece->position();
    // Moves the piece back by the entry's offset along the piece's own axes. With l.z = -5 and a z
    // scale of 2 the offset is -10, so the piece moves 10 units forward and its entry lands where
    // its origin was.
    p -= piece->forward() * (l.z * scale.z) + piece->right() * l.x;
    p -= piece->up() * (l.y * scale.y);
    piece->SetPosition(p);
}

// The copy takes the exit's position and rotation first, because SnapPiece expects the origin to
// stand on the exit. A null exit means the world origin, unrotated. Returns null when nothing was
// placed, and only placed pieces enter placed_.
GameObject* LevelScript::PlacePiece(const GameObject* piece, Transform* exit) {
    if (!piece) {
        engine::Log::Error("LevelScript: a road piece template is missing");
        return nullptr;
    }
    const glm::vec3 pos = exit ? exit->position() : glm::vec3(0.0f);
    const glm::quat rot = exit ? exit->rotation() : glm::quat(1, 0, 0, 0);
    GameObject* copy = engine::Instantiate(piece, pos, rot, _levelRoadParent.get());
    if (!copy) return nullptr;
    SnapPiece(copy->transform());
    placed_.emplace_back(copy);
    return copy;
}

void LevelScript::GenerateLevel() {
    if (auto* speed = CameraSpeedParticleController::I()) speed->Deactivate();
    Transform* roadParent = _levelRoadParent.get();
    if (!roadParent) roadParent = transform();
    // Stored back so that PlacePiece and CompleteLevel use the same parent, including when it fell
    // back to this object.
    _levelRoadParent.Reset(roadParent);

    std::vector<Transform*> collected;
    // Gathered before any new piece exists, so the destroy loop below can only hit the old road.
    roadParent->gameObject()->GetComponentsInChildren<Transform>(collected);
    AgentHandler* crowd = AgentHandler::I();
    // Emptied before the old objects are destroyed, so the crowd keeps no entry for an agent that
    // goes with them.
    if (crowd) crowd->agents.clear();
    engine::Tweens::ClearCachedTweens();
    LevelManager* levels = LevelManager::Instance();
    if (levels) {
        currentTheme = levels->GetLevelTheme();
        currentTheme->GetThemeList();
    }
    // The parent itself must survive, since the new pieces are attached to it.
    for (Transform* t : collected)
        if (t != roadParent) engine::Destroy(t->gameObject());

    placed_.clear();
    CamTypesToSenders.clear();
    levelData = levels ? levels->GetLevelTemplates() : std::vector<const GameObject*>{};
    // The old road is already gone here. This and the later early returns start no routine, so no
    // player appears and _levelIsDone keeps its value.
    if (levelData.empty()) {
        engine::Log::Error("LevelScript: the level matrix gave no road pieces for level " +
                           std::to_string(LevelManager::LevelCount));
        return;
    }
    const int count = int(levelData.size());
    // The last template is the boss piece, so the middle part is one shorter: 6 templates give 5.
    // A rebuild of a finished level keeps its length but is cut to fit, so 5 becomes 3 when only 4
    // templates come back.
    if (!_levelIsDone) _levelLenght = count - 1;
    _levelLenght = std::min(_levelLenght, count - 1);

    ProceduralPool* pool = ProceduralPool::Instance();
    const GameObject* startPiece = pool ? pool->GetStart() : nullptr;
    const GameObject* endPiece = pool ? pool->GetLevelEnd() : nullptr;
    if (!startPiece || !endPiece) {
        engine::Log::Error("LevelScript: the start or end road piece is missing");
        return;
    }
    // The start piece is not snapped to anything; it anchors the chain from which the later pieces
    // take their places.
    GameObject* start =
        engine::Instantiate(startPiece, glm::vec3(0.0f, 0.14f, 0.0f), glm::quat(1, 0, 0, 0), roadParent);
    if (!start) return;
    placed_.emplace_back(start);
    _start.Reset(start->transform());

    GameObject* last = start;
    // Child 0 of a piece is its exit. A piece that fails to place leaves `last` unchanged, so the
    // next one joins the previous exit and no gap opens.
    for (int i = 0; i < _levelLenght; ++i)
        if (GameObject* p = PlacePiece(levelData[size_t(i)], last->transform()->GetChild(0))) last = p;
    GameObject* end = PlacePiece(endPiece, last->transform()->GetChild(0));
    if (!end) return;
    // Always the last template, even when a kept length skips some before it. With 6 templates and
    // length 5, the loop lays indices 0 to 4 and this lays index 5.
    GameObject* boss = PlacePiece(levelData.back(), end->transform()->GetChild(0));
    if (!boss) return;

    for (const auto& piece : placed_) {
        auto* platform = piece ? piece->GetComponent<PlatformScript>() : nullptr;
        if (!platform) continue;
        // Pieces are visited in placing order, so when two offer the same camera type the later
        // one wins.
        for (const CamTypeHolder& holder : platform->camHolders)
            CamTypesToSenders[holder.camType] = holder;
    }

    thisLevelBoss.Reset(boss->GetComponentInChildren<MinigameBoss>());
    // Also called when the piece holds no boss, so the fight does not keep the boss of the
    // previous road.
    if (auto* fight = minigameController.get()) fight->SetBoss(thisLevelBoss.get());
    levelEnd.Reset(boss->transform()->GetChild(0));
    if (auto* pooler = ObjectPooler::I()) pooler->PrepareForRoad(*this);
    StartRoutine(CompleteLevel());
    StartRoutine(PrepareCharacters());
}

engine::Routine LevelScript::PrepareCharacters() {
    // The player's character and a start crowd's runners are copied while the level waits, a slice a frame,
    // so the frame they appear in only activates them. A lone character is not worth it.
    engine::Ref<LevelManager> levels(LevelManager::Instance());
    // Held as a Ref because the template may go away while this routine is suspended.
    engine::Ref<GameObject> proto = levels ? levels->playerTemplate : engine::Ref<GameObject>();
    const int extra = StartCrowd::ExtraMembers();
    if (!proto || extra <= 0) co_return;
    co_await engine::NextFrame{}; // never in the frame that lays the road
    engine::Scene* scene = gameObject()->scene();
    // One more than the extra members, for the player's own character. With 50 extra, 51 copies
    // are wanted: 24, 24 and 3 over three frames if each request is met in full.
    int left = extra + 1;
    // Checked again after each wait: the level may have completed, or the manager may have gone or
    // switched to another template, which would make further copies useless.
    while (left > 0 && !_levelIsDone && proto && levels && levels->playerTemplate == proto) {
        const int made = engine::PrepareCopies(proto.get(), *scene, std::min(left, kPrepareCharactersPerFrame),
                                               [](GameObject& copy) {
                                                   // Particle storage and the animators' bone bindings now
                                                   // rather than when they appear.
                                                   static std::vector<engine::ParticleSystem*> systems;
                                                   // The static lists keep their capacity from copy to
                                                   // copy, so they must be emptied of the previous
                                                   // copy's components first.
                                                   systems.clear();
                                                   copy.GetComponentsInChildren(systems, true);
                                                   for (engine::ParticleSystem* ps : systems) ps->Prewarm();
                                                   static std::vector<engine::Animator*> animators;
                                                   animators.clear();
                                                   copy.GetComponentsInChildren(animators, true);
                                                   for (engine::Animator* a : animators) a->Rebind();
                                               });
        // Without this, a call that makes nothing would leave `left` unchanged and the loop would
        // go on every frame until the level completes.
        if (made <= 0) break;
        left -= made;
        co_await engine::NextFrame{};
    }
}

// Runs once the road has had time to settle. The order matters: the player is placed before the
// agents are counted, the count is set before the gain is read, and the leftover copies are
// dropped after the steps that may use them.
engine::Routine LevelScript::CompleteLevel() {
    co_await engine::WaitForSeconds(0.3f);
    for (int i = 0; i < 8; ++i)
        co_await engine::WaitForEndOfFrame{};

    if (auto* bosses = BossTypesManager::I()) bosses->CheckBossTypeChanges();
    // Looked up after the waits, so no raw pointer is carried across a suspension.
    AgentHandler* crowd = AgentHandler::I();
    LevelManager* levels = LevelManager::Instance();
    Transform* roadParent = _levelRoadParent.get();
    if (levels && roadParent) {
        GameObject* player = engine::Instantiate(levels->playerTemplate.get(), levels->charOffsetFromStart,
                                                 glm::quat(1, 0, 0, 0), roadParent);
        if (player) {
            _player.Reset(player->transform());
            if (auto* agent = player->GetComponentInChildren<ParkourAgent>()) {
                // The player is the first to join the list GenerateLevel emptied; GroundAgents
                // later colours agents by whether they are in it.
                if (crowd) crowd->agents.push_back(agent);
                agent->isActivated = true;
            }
        } else {
            engine::Log::Error("LevelScript: the player template is missing");
        }
    }

    std::vector<ParkourAgent*> all;
    if (roadParent) LiveAgentsBelow(roadParent, all);
    totalAgentCount = int(all.size());

    GameControl* control = GameControl::I();
    int maxBar = 0;
    if (control) {
        control->SetAbsorbGain(totalAgentCount);
        const float gain = control->eachAbsorbedCharScaleGainPercentage;
        // The fraction is cut off and a gain below 1 gives a bar of 0 instead of a division by
        // zero: 7.9 becomes 7 and 100 / 7 gives 14, while 0.5 gives 0. A non-finite gain counts as
        // 0, as converting it to int is undefined.
        const int p = std::isfinite(gain) ? int(gain) : 0;
        maxBar = p > 0 ? 100 / p : 0;
    }
    ProgressBarManager* bars = ProgressBarManager::Instance();
    if (bars) bars->SetData(1, maxBar);
    if (auto* themes = ThemeChanger::I(); themes && currentTheme) themes->ChangeTheme(*currentTheme);
    if (bars) bars->SetBeforeGameProgressBar();
    if (crowd)
        if (auto* sender = crowd->startCamTargetSender.get()) sender->OnStart();
    if (levels && levels->onLevelGenerated) levels->onLevelGenerated();
    // No wait lies between this and setting _levelIsDone, so PrepareCharacters cannot resume in
    // between and make copies that nobody would drop.
    if (levels && roadParent)
        if (const GameObject* proto = levels->playerTemplate.get())
            engine::DropPreparedCopies(proto, *roadParent->gameObject()->scene());
    StartRoutine(GroundAgents());
    _levelIsDone = true;
}

void LevelScript::LiveAgentsBelow(const Transform* root, std::vector<ParkourAgent*>& out) {
    // Live means on an active object, so every object above it is active too: the same agents a walk
    // over the active objects below `root` finds.
    if (const auto* agents = engine::ComponentRegistry::Of(typeid(ParkourAgent)))
        for (engine::Component* c : *agents)
            if (c->isActiveAndEnabled() && c->transform()->IsChildOf(root))
                out.push_back(static_cast<ParkourAgent*>(c));
}

engine::Routine LevelScript::GroundAgents() {
    // Nothing below depends on the order of the agents.
    std::vector<ParkourAgent*> all;
    // Starts from the level object, not the road parent, so agents elsewhere in the level are
    // grounded too.
    LiveAgentsBelow(transform(), all);
    AgentHandler* crowd = AgentHandler::I();
    AgentsColorManager* colors = AgentsColorManager::I();
    const int mask = crowd ? int(crowd->groundMask) : engine::Physics::DefaultRaycastLayers;
    const float pivot = crowd ? crowd->agentPivotHeight : 1.0f;
    // The new pieces and the player were placed through their transforms; the rays need the
    // physics bodies to match them.
    engine::Physics::SyncTransforms();
    // The rays see only the ground, which no agent moves: all of them first, then the moves, so no ray
    // has to sync the bodies moved before it (hundreds with a big crowd waiting).
    std::vector<std::pair<ParkourAgent*, glm::vec3>> moves;
    moves.reserve(all.size());
    std::vector<const ParkourAgent*> members;
    if (crowd) members.assign(crowd->agents.begin(), crowd->agents.end());
    // Sorted by address so that each agent below needs only a binary search, not a scan of the
    // whole crowd.
    std::sort(members.begin(), members.end());
    for (ParkourAgent* agent : all) {
        if (!agent->isActiveAndEnabled()) continue;
        const bool member = std::binary_search(members.begin(), members.end(), agent);
        if (colors) {
            if (member)
                colors->AgentActivated(agent->agentRenderer.get(), 0);
            else
                colors->AgentDeactivated(agent->agentRenderer.get(), 0);
        }
        engine::RaycastHit hit;
        // Looks at most 10 units down from the agent. Ground hit at height 2.5 with a pivot height
        // of 1 puts the agent at 3.5; an agent with no ground in reach stays where it is.
        if (engine::Physics::Raycast(agent->transform()->position(), glm::vec3(0, -1, 0), hit, 10.0f, mask))
            moves.emplace_back(agent, hit.point + glm::vec3(0, 1, 0) * pivot);
    }
    for (const auto& [agent, position] : moves)
        agent->transform()->SetPosition(position);
    // Nothing follows this wait, but a co_await is what makes the function a coroutine that can
    // return a Routine.
    co_await engine::NextFrame{};
}

} // namespace stampede
