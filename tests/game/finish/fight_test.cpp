// The boss fight: the referee, both fighters and the knock-back, in a headless scene stepped frame by
// frame. The boss is the real Godzilla template (ragdoll, death targets, stop wall).
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/content/Resources.h"
#include "engine/content/Templates.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/math/Random.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "game/core/GameControl.h"
#include "game/core/GameManager.h"
#include "game/finish/AnimOnHitSender.h"
#include "game/finish/MinigameAgent.h"
#include "game/finish/MinigameBoss.h"
#include "game/finish/MinigameController.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/obstacles/HexWallHolder.h"
#include "game/obstacles/HexWallSingle.h"

using namespace stampede;

namespace {

struct FightWorld {
    engine::Engine engine{engine::EngineConfig{.headless = true}};
    engine::PhysicsWorld physics;
    engine::InputSystem input;
    engine::Scene scene{"FightTest"};
    GameControl* control = nullptr;
    GameManager* game = nullptr;
    LevelScript* level = nullptr;
    MinigameController* referee = nullptr;
    MinigameBoss* boss = nullptr;
    MinigameAgent* player = nullptr;

    // withBossTemplate: the real boss (and a floor under it); otherwise a bare fighter component.
    explicit FightWorld(bool withBossTemplate = false, const char* bossTemplate = "templates/BossGodzilla") {
        engine::ContentPaths::SetRoot(STAMPEDE_CONTENT_DIR);
        engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
        engine::Physics::LoadLayerCollisionMatrix(engine::ContentPaths::Root() + "/layers.json");
        engine::Input::Reset();
        engine::Random::InitState(99);
        auto* root = scene.CreateGameObject("Game");
        control = root->AddComponent<GameControl>();
        control->hexLayerMask = engine::LayerMask::GetMask("Hex");
        game = root->AddComponent<GameManager>();
        auto* levelObject = scene.CreateGameObject("Level");
        level = levelObject->AddComponent<LevelScript>();
        level->_levelIsDone = true;
        referee = levelObject->AddComponent<MinigameController>();
        level->minigameController.Reset(referee);
        LevelManager::_currentLevel.Reset(level);

        if (withBossTemplate) {
            auto* floor = scene.CreateGameObject("Floor");
            floor->layer = engine::Layers::NameToLayer("Ground");
            floor->transform()->SetPosition({0, -0.5f, 60});
            floor->AddComponent<engine::BoxCollider>()->SetSize({14, 1, 160});
            const engine::GameObject* proto = engine::Resources::Load(bossTemplate);
            EXPECT_NE(proto, nullptr) << bossTemplate;
            auto* rig = engine::Instantiate(proto, glm::vec3(0, 0, 20), glm::quat(1, 0, 0, 0), nullptr);
            boss = rig->GetComponentInChildren<MinigameBoss>();
        } else {
            boss = scene.CreateGameObject("Boss")->AddComponent<MinigameBoss>();
        }
        referee->SetBoss(boss);
        player = scene.CreateGameObject("Player")->AddComponent<MinigameAgent>();
        player->SetAgent(nullptr, nullptr, nullptr);
        referee->SetPlayer(player);
        engine.StepFrames(1);
    }
    ~FightWorld() {
        LevelManager::_currentLevel.Reset(nullptr);
        GameManager::CanPlay = false;
        AnimOnHitSender::SetTimeScale(1.0f);
    }

    void Tap() {
        engine::Input::SimulateDown(0, {100, 100});
        engine.StepFrames(1);
        engine::Input::SimulateUp(0, {100, 100});
        engine.StepFrames(1);
    }
    void StepSeconds(float s) { engine.StepFrames(int(s * 60.0f + 0.5f)); }
    // Starts the duel and wins it at once with the given growth and fever: the boss dies and flies.
    void KnockBossBack(float growth, float fever) {
        control->currentScaleLerp = growth;
        player->currentFever = fever;
        referee->StartMinigame();
        engine.StepFrames(2);
        boss->GetDamaged(1000.0f);
    }
    template <class P> bool StepUntil(P pred, int maxFrames) {
        for (int k = 0; k < maxFrames; ++k) {
            if (pred()) return true;
            engine.StepFrames(1);
        }
        return pred();
    }
};

TEST(FightRules, DamageLandsOnlyOnAPunchableFighter) {
    FightWorld w;
    // Both mid-punch: neither hit lands. (The boss does not start a punch against a punching
    // player; its own clip makes it unpunchable here, as a punch does.)
    ASSERT_TRUE(w.player->TryDealDamage());
    EXPECT_FALSE(w.boss->TryDealDamage());
    w.boss->ActivateDeactivateIsPunchable(false);
    w.player->OnHitEnemy();
    w.boss->OnHitEnemy();
    EXPECT_FLOAT_EQ(w.boss->charHealth, 100.0f);
    EXPECT_FLOAT_EQ(w.player->charHealth, 100.0f);

    // The boss is punchable again: the next hit lands, then the boss recovers for getDamagedCooldown
    // and takes nothing meanwhile.
    w.boss->ActivateDeactivateIsPunchable(true);
    EXPECT_TRUE(w.referee->TryDamageBoss(27.0f));
    EXPECT_FLOAT_EQ(w.boss->charHealth, 73.0f);
    EXPECT_FALSE(w.referee->CanDamageBoss());
    EXPECT_FALSE(w.referee->TryDamageBoss(27.0f));
    EXPECT_FLOAT_EQ(w.boss->charHealth, 73.0f);
    w.StepSeconds(1.05f);
    EXPECT_TRUE(w.referee->TryDamageBoss(27.0f));
    EXPECT_FLOAT_EQ(w.boss->charHealth, 46.0f);
}

TEST(FightRules, FinalBlowOnTheBossEndsTheFightOnce) {
    FightWorld w;
    w.referee->StartMinigame();
    w.boss->charHealth = 20.0f;
    EXPECT_TRUE(w.referee->IsFinalBlow(true, w.player->charPower));
    ASSERT_TRUE(w.player->TryDealDamage());
    EXPECT_TRUE(w.player->isFinalHit);
    EXPECT_FALSE(w.player->canIncreaseFever); // the fever freezes for the finishing punch
    w.player->OnHitEnemy();
    EXPECT_FLOAT_EQ(w.boss->charHealth, 0.0f);
    EXPECT_EQ(w.referee->outcome(), 1);
    EXPECT_FALSE(w.player->isMinigameStarted);
    // A dead boss takes no more punches, so it dies (and pays) only once.
    EXPECT_FALSE(w.referee->CanDamageBoss());
    EXPECT_FALSE(w.referee->TryDamageBoss(50.0f));
    EXPECT_FALSE(w.game->isWin); // won only after the knock-back
}

TEST(FightRules, PlayerDeathFailsTheLevelOnce) {
    FightWorld w;
    GameManager::CanPlay = true;
    w.referee->StartMinigame();
    w.player->charHealth = 10.0f;
    EXPECT_TRUE(w.referee->IsFinalBlow(false, w.boss->charPower));
    ASSERT_TRUE(w.referee->TryDamagePlayer(w.boss->charPower));
    EXPECT_EQ(w.referee->outcome(), 0);
    EXPECT_FALSE(GameManager::CanPlay);
    EXPECT_FALSE(w.game->isWin);
    // Whatever arrives after the death changes nothing.
    GameManager::CanPlay = true;
    EXPECT_FALSE(w.referee->TryDamagePlayer(w.boss->charPower));
    w.referee->PlayerDied();
    EXPECT_TRUE(GameManager::CanPlay);
}

TEST(FightRules, WeightedPunchValueBlendsGrowthAndFever) {
    struct Case {
        float percentage, growth, fever, expected;
    };
    for (const Case c : {Case{50, 0.6f, 0.2f, 0.4f}, Case{100, 0.6f, 0.2f, 0.6f}, Case{0, 0.6f, 0.2f, 0.2f},
                         Case{50, 1.0f, 1.0f, 1.0f}}) {
        FightWorld w;
        w.control->minigameScaleFactorPercentage = c.percentage;
        w.control->currentScaleLerp = c.growth;
        w.player->currentFever = c.fever;
        EXPECT_NEAR(w.referee->GetWeightedPunchLerp(), c.expected, 1e-5f) << c.percentage;
    }
}

TEST(Fighters, PlayerAttributesFollowTheGrowthLevel) {
    struct Case {
        float growth, health, power;
    };
    // Linear curve (none authored), health 80..200, power 20..40.
    for (const Case c : {Case{0.0f, 80, 20}, Case{0.5f, 140, 30}, Case{1.0f, 200, 40}, Case{2.0f, 200, 40}}) {
        FightWorld w;
        w.referee->playerHealthRange = {80, 200};
        w.referee->playerPowerRange = {20, 40};
        w.control->currentScaleLerp = c.growth;
        w.player->StartMinigame();
        EXPECT_FLOAT_EQ(w.player->charHealth, c.health) << c.growth;
        EXPECT_FLOAT_EQ(w.player->charMaxHealth, c.health);
        EXPECT_FLOAT_EQ(w.player->charPower, c.power);
    }
}

TEST(Fighters, FeverChargesPerTapDrainsFromTheFirstTapAndStaysInRange) {
    FightWorld w;
    w.referee->StartMinigame();
    EXPECT_FLOAT_EQ(w.player->GetCurrentFever(), 0.4f);
    w.Tap();
    // +0.08, and two frames of draining at 0.4 per second.
    EXPECT_NEAR(w.player->GetCurrentFever(), 0.48f - 0.4f * 2.0f / 60.0f, 0.01f);
    const float afterTap = w.player->GetCurrentFever();
    w.StepSeconds(0.5f);
    EXPECT_NEAR(w.player->GetCurrentFever(), afterTap - 0.2f, 0.01f);
    // A tap during the punch cooldown still charges but throws nothing.
    ASSERT_FALSE(w.player->canPunch);
    w.player->currentFever = 0.99f;
    w.player->OnTap();
    EXPECT_FLOAT_EQ(w.player->GetCurrentFever(), 1.0f);
    w.StepSeconds(5.0f);
    EXPECT_FLOAT_EQ(w.player->GetCurrentFever(), 0.0f);
}

TEST(Fighters, AHitDuringThePunchCooldownCancelsItUntilRecovery) {
    FightWorld w;
    w.player->getDamagedCooldown = 1.0f;
    ASSERT_TRUE(w.player->TryDealDamage());
    w.player->ActivateDeactivateIsPunchable(true); // what the relay does at the punch's end
    w.player->OnPunchAnimEnd();
    EXPECT_FALSE(w.player->canPunch);
    w.player->GetDamaged(10.0f);
    EXPECT_FALSE(w.player->CanGetDamaged());
    w.StepSeconds(0.9f);
    EXPECT_FALSE(w.player->canPunch);
    w.StepSeconds(0.2f);
    EXPECT_TRUE(w.player->canPunch);
    EXPECT_TRUE(w.player->CanGetDamaged());
}

TEST(BossFighter, OpensAfterTheDelayAndPunchesHighOrLowByTheGiantsSize) {
    for (const float growth : {0.69f, 0.7f}) {
        FightWorld w(true);
        w.control->currentScaleLerp = growth;
        const double start = engine::Time::time;
        w.referee->StartMinigame();
        ASSERT_TRUE(w.StepUntil([&] { return !w.boss->canPunch; }, 400));
        const double opened = engine::Time::time - start;
        EXPECT_GE(opened, 1.5 - 1e-3);
        EXPECT_LE(opened, 3.0 + 1.0 / 60.0);
        const std::string& anim = w.boss->lastAnim();
        if (growth >= 0.7f)
            EXPECT_TRUE(anim == "PunchHigh1" || anim == "PunchHigh2") << anim;
        else
            EXPECT_TRUE(anim == "PunchLow1" || anim == "PunchLow2") << anim;
    }
}

TEST(BossFighter, KnockBackDistanceFollowsTheWeightedPunchValue) {
    struct Case {
        float growth, fever;
        float landingOffset; // along z from the boss, death targets 0 and 40 ahead
        float flightTime;    // onDeathMaxDuration 3 for the full 40
    };
    for (const Case c : {Case{0.5f, 0.5f, 20.0f, 1.5f}, Case{1.0f, 1.0f, 40.0f, 3.0f},
                         Case{0.2f, 0.4f, 12.0f, 0.9f}, Case{0.0f, 0.0f, 0.0f, 0.0f}}) {
        SCOPED_TRACE(c.landingOffset);
        FightWorld w(true);
        w.control->currentScaleLerp = c.growth;
        w.player->currentFever = c.fever;
        w.referee->StartMinigame();
        w.engine.StepFrames(2);
        const float bossZ = w.boss->transform()->position().z;
        w.boss->GetDamaged(1000.0f);
        EXPECT_EQ(w.referee->outcome(), 1);
        EXPECT_NEAR(w.boss->landingZ(), bossZ + c.landingOffset, 1e-3f);
        EXPECT_NEAR(w.boss->flightTime(), c.flightTime, 1e-3f);
        // The boss is carried to the landing point, rolls out as a ragdoll, pays and wins.
        ASSERT_TRUE(w.StepUntil([&] { return w.game->isWin; }, 60 * 15));
        EXPECT_GE(w.boss->coinsPaid(), 50);
        EXPECT_LE(w.boss->coinsPaid(), 150);
        EXPECT_FALSE(w.boss->bossAnimator->enabled());
        EXPECT_FALSE(w.boss->hipsRb->isKinematic());
        EXPECT_NEAR(w.boss->transform()->position().z, bossZ + c.landingOffset, 0.5f);
        // The stop wall stands behind the landing point.
        EXPECT_NEAR(w.boss->wallCol->transform()->position().z, bossZ + c.landingOffset + 15.0f, 1e-3f);
    }
}

TEST(BossFighter, WinComesAboutASecondAfterTheRagdollStopsMovingOn) {
    FightWorld w(true);
    w.KnockBossBack(0.5f, 0.5f);
    engine::Rigidbody* hips = w.boss->hipsRb.get();
    ASSERT_TRUE(w.StepUntil([&] { return !hips->isKinematic(); }, 60 * 5));
    w.engine.StepFrames(1);
    ASSERT_TRUE(w.StepUntil([&] { return !(hips->velocity().z > 0.0f); }, 60 * 10));
    const double rest = engine::Time::time;
    ASSERT_TRUE(w.StepUntil([&] { return w.game->isWin; }, 60 * 3));
    EXPECT_NEAR(engine::Time::time - rest, 1.0, 0.1);
}

TEST(BossFighter, TheFlyingBossShovesHexagonPiecesHeldWhereTheyRest) {
    // A burst wall's pile in the flight path, its pieces held (kinematic) where they came to rest: the
    // flying bones are kinematic too, so only letting the pieces go makes them feel the boss.
    FightWorld w(true);
    const engine::GameObject* proto = engine::Resources::Load("templates/HexWall");
    ASSERT_NE(proto, nullptr);
    auto* wall =
        engine::Instantiate(proto, {0, 0, 30}, glm::quat(1, 0, 0, 0), nullptr)->GetComponent<HexWallHolder>();
    w.engine.StepFrames(2);
    wall->ActivateAllHex();
    w.StepSeconds(4.0f);
    std::vector<std::pair<HexWallSingle*, glm::vec3>> held;
    for (auto& h : wall->hexWalls)
        if (h->isHeld() && std::abs(h->rb->position().x) < 1.0f)
            held.emplace_back(h.get(), h->rb->position());
    ASSERT_GE(held.size(), 3u) << "pieces held on the flight's centre line";
    w.KnockBossBack(1.0f, 1.0f);
    ASSERT_TRUE(w.StepUntil([&] { return w.game->isWin; }, 60 * 15));
    int moved = 0;
    for (const auto& [piece, at] : held)
        moved += glm::distance(piece->rb->position(), at) > 0.5f ? 1 : 0;
    EXPECT_EQ(moved, int(held.size())) << "every held piece in the path was pushed away";
}

TEST(BossFighter, EveryRagdollBoneLiesOnTheFloorAfterTheWin) {
    // The ragdoll starts from the last frame of the death clip: a bone posed through the floor there
    // stays trapped under it, spinning against its joint.
    for (const char* name : {"templates/BossGodzilla", "templates/BossRobot", "templates/BossYeti"}) {
        SCOPED_TRACE(name);
        FightWorld w(true, name);
        w.KnockBossBack(1.0f, 1.0f);
        ASSERT_TRUE(w.StepUntil([&] { return w.game->isWin; }, 60 * 15));
        w.StepSeconds(3.0f);
        ASSERT_FALSE(w.boss->ragdollRbs.empty());
        // Spin over the next second: a trapped bone keeps spinning, a free one only rocks (an arm
        // resting on the body rocks at up to 3 rad/s now and then).
        std::vector<float> spin(w.boss->ragdollRbs.size(), 0.0f);
        for (int frame = 0; frame < 60; ++frame) {
            w.engine.StepFrames(1);
            for (size_t i = 0; i < spin.size(); ++i)
                if (w.boss->ragdollRbs[i])
                    spin[i] += glm::length(w.boss->ragdollRbs[i]->angularVelocity()) / 60.0f;
        }
        for (size_t i = 0; i < spin.size(); ++i) {
            const auto& rb = w.boss->ragdollRbs[i];
            ASSERT_TRUE(rb);
            EXPECT_GT(rb->position().y, 0.0f) << rb->gameObject()->name;
            EXPECT_LT(spin[i], 2.0f) << rb->gameObject()->name;
        }
    }
}

TEST(SlowMotion, SetsThePhysicsStepWithTheTimeScaleAndComesBack) {
    FightWorld w;
    auto* relay = w.scene.CreateGameObject("Body")->AddComponent<AnimOnHitSender>();
    w.engine.StepFrames(1);
    relay->TimeScaleToSlow();
    ASSERT_TRUE(w.StepUntil([] { return engine::Time::timeScale <= 0.2001f; }, 120));
    EXPECT_NEAR(engine::Time::fixedDeltaTime, 0.004f, 1e-5f);
    ASSERT_TRUE(w.StepUntil([] { return engine::Time::timeScale >= 0.9999f; }, 120));
    EXPECT_NEAR(engine::Time::fixedDeltaTime, 0.02f, 1e-6f);
    // Disabling the relay mid-slow-motion gives the normal time back.
    relay->TimeScaleToSlow();
    w.engine.StepFrames(10);
    ASSERT_LT(engine::Time::timeScale, 0.99f);
    relay->SetEnabled(false);
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 1.0f);
    EXPECT_FLOAT_EQ(engine::Time::fixedDeltaTime, 0.02f);
}

TEST(SlowMotion, RelayForwardsTheClipEventsToItsFighter) {
    FightWorld w;
    auto* relay = w.scene.CreateGameObject("Body")->AddComponent<AnimOnHitSender>();
    relay->minigameChar.Reset(w.player);
    w.player->SetAgent(nullptr, nullptr, nullptr);
    ASSERT_TRUE(w.player->TryDealDamage());
    EXPECT_FALSE(w.player->CanGetDamaged());
    EXPECT_TRUE(relay->gameObject()->SendMessage("OnPunchHit"));
    EXPECT_FLOAT_EQ(w.boss->charHealth, 100.0f - w.player->charPower);
    EXPECT_TRUE(relay->gameObject()->SendMessage("OnPunchAnimEnd"));
    EXPECT_TRUE(w.player->CanGetDamaged());
    EXPECT_FALSE(w.player->canPunch); // cooling down
    w.StepSeconds(1.35f);
    EXPECT_TRUE(w.player->canPunch);
}

} // namespace
