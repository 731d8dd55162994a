#pragma once
// Shows the coming boss on the start screen: one showcase model per boss kind, playing its idle, with
// the boss's name written on screen. Switches when a new level brings another kind.
#include <map>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "game/core/Singleton.h"
#include "game/finish/BossType.h"

namespace stampede {

class BossShowcaseSpecifics {
public:
    BossType bossType = BossType::None;
    std::string name = "Godzilla";
    engine::Ref<engine::GameObject> showcaseRenderRoot;
    engine::Ref<engine::Animator> showcaseAnimator;
    std::string idleStateName;
    int idleAnimHash = 0;

    template <class V> void Reflect(V& v) {
        v("bossType", bossType);
        v("name", name);
        v("showcaseRenderRoot", showcaseRenderRoot);
        v("showcaseAnimator", showcaseAnimator);
        v("idleStateName", idleStateName);
    }

    void Initialize();
    void Activate();
    void Deactivate();
};

// Marks the showcase models.
class ShowcaseBoss : public engine::Component {
public:
    template <class V> void Reflect(V&) {}
};

class BossTypesManager : public Singleton<BossTypesManager> {
public:
    engine::Ref<engine::Camera> showcaseCam;
    std::vector<BossShowcaseSpecifics> bossTypesProperties;
    std::map<BossType, BossShowcaseSpecifics> TypeToBossSpecifics;
    BossType currentActiveShowcaseBossType = BossType::None;

    template <class V> void Reflect(V& v) {
        v("showcaseCam", showcaseCam);
        v("bossTypesProperties", bossTypesProperties);
    }

    void Awake() override;
    void CheckBossTypeChanges();

private:
    bool setUp_ = false;
    void SetUp();
};

} // namespace stampede
