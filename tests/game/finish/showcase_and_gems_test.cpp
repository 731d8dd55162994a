// The start screen's boss showcase and the reward gems that pay at the fly screen's coin counter.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/Text.h"
#include "game/core/GameControl.h"
#include "game/core/GameManager.h"
#include "game/finish/BossTypesManager.h"
#include "game/finish/BumpGeneric.h"
#include "game/finish/GemParticleForceField.h"
#include "game/finish/MinigameBoss.h"
#include "game/finish/PulledGem.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/ui/UIManager.h"

using namespace stampede;

namespace {

// One manager with a showcase entry for each kind passed in, plus a UI whose name label the
// manager writes to. Tests install a level with Level(), call CheckBossTypeChanges() themselves
// and then read the models and the label; no frames are stepped. The models array is indexed by
// the enum's number, so a kind used here must be below 4.
struct ShowcaseWorld {
    engine::Engine engine{engine::EngineConfig{.headless = true}};
    engine::Scene scene{"Showcase"};
    UIManager* ui = nullptr;
    BossTypesManager* bosses = nullptr;
    engine::GameObject* models[4] = {};

    ShowcaseWorld(std::initializer_list<BossType> kinds) {
        engine::PlayerPrefs::Close();
        ui = scene.CreateGameObject("UI")->AddComponent<UIManager>();
        ui->bossNameText.Reset(scene.CreateGameObject("BossName")->AddComponent<engine::Text>());
        auto* managerObject = scene.CreateGameObject("Bosses");
        managerObject->SetActive(false); // entries first, then the set-up runs
        bosses = managerObject->AddComponent<BossTypesManager>();
        for (BossType k : kinds) {
            models[int(k)] = scene.CreateGameObject("Model" + std::to_string(int(k)));
            BossShowcaseSpecifics e;
            e.bossType = k;
            e.name = "Boss " + std::to_string(int(k));
            e.showcaseRenderRoot.Reset(models[int(k)]);
            e.idleStateName = "ShowcaseIdle";
            bosses->bossTypesProperties.push_back(e);
        }
        // No frame runs in the showcase tests, so the hidden models and the lookup by kind that
        // they expect must both come out of this activation. An entry added after it would miss
        // that set-up.
        managerObject->SetActive(true);
    }
    ~ShowcaseWorld() {
        // The current level is static and outlives this world. The destructor body runs before the
        // members are destroyed, so it is cleared while the scene still exists, and the next test
        // does not start with a level from this one.
        LevelManager::_currentLevel.Reset(nullptr);
        engine::PlayerPrefs::Close();
    }

    // A level whose boss piece carries a boss of this kind (None: a level without a boss).
    LevelScript* Level(BossType kind) {
        auto* go = scene.CreateGameObject("Level");
        auto* level = go->AddComponent<LevelScript>();
        // Marked as finished because a finished level does not build again; this one has no road
        // to build from.
        level->_levelIsDone = true;
        if (kind != BossType::None) {
            auto* boss = scene.CreateGameObject("Boss")->AddComponent<MinigameBoss>();
            boss->bossType = kind;
            level->thisLevelBoss.Reset(boss);
        }
        // Each call makes a new level the current one. Earlier levels stay in the scene but are no
        // longer looked at.
        LevelManager::_currentLevel.Reset(level);
        return level;
    }
    // A kind that was not passed to the constructor has a null model and counts as not shown.
    bool Shown(BossType k) const { return models[int(k)] && models[int(k)]->activeSelf(); }
};

TEST(Showcase, ShowsTheComingBossKindAndWritesItsName) {
    ShowcaseWorld w({BossType::Godzilla, BossType::Robot, BossType::Yeti});
    EXPECT_FALSE(w.Shown(BossType::Godzilla));
    EXPECT_FALSE(w.Shown(BossType::Robot));
    EXPECT_EQ(w.bosses->TypeToBossSpecifics.at(BossType::Robot).idleAnimHash,
              engine::Animator::StringToHash("ShowcaseIdle"));

    struct Step {
        BossType level, shown;
    };
    // A level without a boss shows the Godzilla showcase; the same kind twice changes nothing.
    BossType before = BossType::None;
    // The steps cover a first kind, a repeat, the fallback for a level without a boss, and a
    // change away from that fallback.
    for (const Step s : {Step{BossType::Robot, BossType::Robot}, Step{BossType::Robot, BossType::Robot},
                         Step{BossType::None, BossType::Godzilla}, Step{BossType::Yeti, BossType::Yeti}}) {
        w.Level(s.level);
        // A marker that only a write by the following check can replace. In the second Robot step
        // it must survive, which shows that an unchanged kind leaves the label alone.
        w.ui->bossNameText->SetText("untouched");
        w.bosses->CheckBossTypeChanges();
        EXPECT_EQ(w.bosses->currentActiveShowcaseBossType, s.shown);
        for (BossType k : {BossType::Godzilla, BossType::Robot, BossType::Yeti})
            EXPECT_EQ(w.Shown(k), k == s.shown) << int(k);
        EXPECT_EQ(w.ui->bossNameText->text,
                  s.shown == before ? std::string("untouched") : "Boss " + std::to_string(int(s.shown)));
        before = s.shown;
    }
}

TEST(Showcase, AKindWithoutAnEntryKeepsTheShowcaseOnScreenAndWarns) {
    ShowcaseWorld w({BossType::Godzilla});
    w.Level(BossType::Godzilla);
    w.bosses->CheckBossTypeChanges();
    // Capturing starts after the Godzilla check, so a matching warning can only come from the Yeti
    // level.
    engine::LogCapture log;
    w.Level(BossType::Yeti);
    w.bosses->CheckBossTypeChanges();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "BossTypesManager: no showcase for boss type 3"));
    EXPECT_EQ(w.bosses->currentActiveShowcaseBossType, BossType::Godzilla);
    EXPECT_TRUE(w.Shown(BossType::Godzilla));
    EXPECT_EQ(w.ui->bossNameText->text, "Boss 1");
}

TEST(Gems, EachGemReachingTheCounterPaysOnceAndBumpsIt) {
    engine::Engine engine{engine::EngineConfig{.headless = true}};
    engine::Scene scene{"Gems"};
    engine::PlayerPrefs::Close();
    auto* control = scene.CreateGameObject("Control")->AddComponent<GameControl>();
    // The totals below depend on this default: three gems at 7 coins each make 21.
    ASSERT_EQ(control->levelEndBlockGemGain, 7);
    auto* ui = scene.CreateGameObject("UI")->AddComponent<UIManager>();
    auto* counter = scene.CreateGameObject("Counter");
    // A resting scale other than 1 shows that the bump returns to the counter's own scale and not
    // to a fixed one.
    counter->transform()->SetLocalScale(glm::vec3(2.0f));
    auto* bump = counter->AddComponent<BumpGeneric>();
    ui->minigameFlyCoinBump.Reset(bump);
    scene.CreateGameObject("Field")->AddComponent<GemParticleForceField>();
    auto* volume = scene.CreateGameObject("FieldTrigger");
    volume->transform()->SetPosition({10, 0, 0});

    auto* gem = scene.CreateGameObject("Gem");
    // Kept inactive until the particle system and its PulledGem are fully configured, so they
    // start up with the final settings.
    gem->SetActive(false);
    auto* ps = gem->AddComponent<engine::ParticleSystem>();
    ps->main.loop = false;
    ps->main.startSpeed = 0.0f;
    ps->main.startLifetime = 10.0f;
    ps->main.simulationSpace = engine::ParticleSystemSimulationSpace::World;
    // With no emission, the particles are exactly those handed over by SetParticles, so the counts
    // below are exact.
    ps->emission.rateOverTime = 0.0f;
    ps->shape.enabled = false;
    ps->trigger.enabled = true;
    // Being inside the volume only raises a callback. The particle system does not remove the gem
    // by itself; paying and removing are left to the script.
    ps->trigger.inside = engine::ParticleSystemOverlapAction::Callback;
    // With a radius of zero a gem is tested by its centre point alone, so its size cannot bring it
    // in early.
    ps->trigger.radiusScale = 0.0f;
    ps->trigger.SetCollider(0, volume->transform());
    gem->AddComponent<PulledGem>()->psAffectedByForce.Reset(ps);
    gem->SetActive(true);
    engine.StepFrames(1);

    // Three gems at the counter, two still on their way.
    std::vector<engine::Particle> set(5);
    for (int i = 0; i < 5; ++i) {
        set[size_t(i)].startLifetime = set[size_t(i)].remainingLifetime = 10.0f;
        // The first three lie within 0.2 of the volume's centre at x = 10; the other two are 30
        // units away along x and stay outside.
        set[size_t(i)].position = i < 3 ? glm::vec3(10.0f, 0.1f * float(i), 0.0f) : glm::vec3(-20.0f, 0, float(i));
    }
    GameManager::CanPlay = true;
    ps->SetParticles(set);
    engine.StepFrames(1);
    EXPECT_EQ(ui->GetThisLevelCoin(), 21);
    EXPECT_EQ(bump->bumpCount(), 3);
    EXPECT_EQ(ps->particleCount(), 2);
    // Another frame with the same total shows that a gem is not paid again after it has arrived.
    engine.StepFrames(1);
    EXPECT_EQ(ui->GetThisLevelCoin(), 21);

    // The bump: up by the multiplier and back to where it started.
    EXPECT_GT(counter->transform()->localScale().x, 2.0f);
    // Three bumps came in the same frame. Enough frames pass for them to finish, and the scale
    // must not have drifted from 2.
    engine.StepFrames(60);
    EXPECT_FLOAT_EQ(counter->transform()->localScale().x, 2.0f);

    // After the win the level's coins are banked: late gems still die at the counter, unpaid.
    GameManager::CanPlay = false;
    // Shrinking keeps the first two particles with their lifetimes, so only their positions need
    // setting. Handing them over replaces the two gems still under way, hence the expected count
    // of 0.
    set.resize(2);
    set[0].position = set[1].position = glm::vec3(10.0f, 0, 0);
    ps->SetParticles(set);
    engine.StepFrames(1);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_EQ(ui->GetThisLevelCoin(), 21);
    engine::PlayerPrefs::Close();
}

} // namespace
