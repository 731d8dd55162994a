/*
 * Swaps boss showcase models when the level's boss kind changes. SetUp copies the configured list
 * into a map keyed by kind and hides each model; from then on only the map's copies are used.
 * CheckBossTypeChanges compares the level's kind with the one showing, switches models and writes
 * the name.
 */
#include "game/finish/BossTypesManager.h"

#include "engine/core/Log.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/Text.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/ui/UIManager.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(BossTypesManager);
STAMPEDE_REGISTER_COMPONENT(ShowcaseBoss);

void BossShowcaseSpecifics::Initialize() {
    if (auto* root = showcaseRenderRoot.get()) root->SetActive(false);
    idleAnimHash = engine::Animator::StringToHash(idleStateName);
}

void BossShowcaseSpecifics::Activate() {
    if (auto* root = showcaseRenderRoot.get()) root->SetActive(true);
    // Played after the root is switched on, so the animator is on an active object.
    if (auto* anim = showcaseAnimator.get()) anim->Play(idleAnimHash);
}

void BossShowcaseSpecifics::Deactivate() {
    if (auto* root = showcaseRenderRoot.get()) root->SetActive(false);
}

void BossTypesManager::Awake() { SetUp(); }

void BossTypesManager::SetUp() {
    if (setUp_) return;
    setUp_ = true;
    for (BossShowcaseSpecifics& entry : bossTypesProperties) {
        // The entry is copied first and initialized in the map, so only the copy has its idle
        // hash. If two entries share a kind, the later one wins.
        TypeToBossSpecifics[entry.bossType] = entry;
        TypeToBossSpecifics[entry.bossType].Initialize();
    }
}

void BossTypesManager::CheckBossTypeChanges() {
    // Lets this be called before Awake; setUp_ makes the repeat harmless.
    SetUp();
    LevelScript* level = LevelManager::_currentLevel.get();
    const BossType t = level ? level->GetThisLevelBossType() : BossType::Godzilla;
    if (t == currentActiveShowcaseBossType) return;
    // Looked up before anything is switched off, so an unknown kind returns with the current model
    // and its recorded kind untouched.
    auto next = TypeToBossSpecifics.find(t);
    if (next == TypeToBossSpecifics.end()) {
        // Nothing to show for this kind: the showcase on screen stays.
        engine::Log::Warning("BossTypesManager: no showcase for boss type " + std::to_string(int(t)));
        return;
    }
    auto current = TypeToBossSpecifics.find(currentActiveShowcaseBossType);
    if (current != TypeToBossSpecifics.end()) current->second.Deactivate();
    currentActiveShowcaseBossType = t;
    next->second.Activate();
    if (UIManager* ui = UIManager::Instance())
        if (engine::Text* text = ui->bossNameText.get()) text->SetText(next->second.name);
}

} // namespace stampede
