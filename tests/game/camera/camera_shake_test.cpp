// Named shakes through the camera's shaker, the speed lines kept in front of the camera, and the
// target follower; stepped on the simulated clock.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraShaker.h"
#include "engine/time/Time.h"
#include "game/camera/CameraManager.h"
#include "game/camera/CameraSpeedParticleController.h"
#include "game/crowd/FollowTarget.h"
#include "game/levels/LevelManager.h"

using namespace stampede;
using N = CameraManager::ShakeVariantName;

namespace {

// Each test builds its own world. The engine is declared before the scene, so it outlives it.
struct CameraWorld {
    engine::Engine engine{engine::EngineConfig{.headless = true}};
    engine::Scene scene{"Camera"};
    engine::GameObject* rig = nullptr;
    engine::CameraShaker* shaker = nullptr;
    CameraManager* cameras = nullptr;
    // Away from the origin, so a return to rest cannot be confused with a reset to zero.
    const glm::vec3 rest{0.0f, 9.0f, -8.0f};

    CameraWorld() {
        rig = scene.CreateGameObject("CameraRig");
        rig->tag = "MainCamera";
        rig->transform()->SetPosition(rest);
        rig->AddComponent<engine::Camera>();
        shaker = rig->AddComponent<engine::CameraShaker>();
        cameras = scene.CreateGameObject("Managers")->AddComponent<CameraManager>();
    }
    // Sets name and magnitude and leaves the other properties at their defaults, which the
    // roughness and fade times in the tests rely on. The reference points into the list, so use it
    // before adding another variant.
    CameraManager::ShakeVariantProperties& Variant(N name, float mag) {
        CameraManager::ShakeVariantProperties p;
        p.name = name;
        p.mag = mag;
        return cameras->shakeVariants.emplace_back(p);
    }
    // 60 frames make a second. Adding 0.5 rounds to the nearest frame, so a product just under a
    // whole number does not lose one; 0.25 s is 15 frames.
    void Seconds(float s) { engine.StepFrames(int(s * 60.0f + 0.5f)); }
};

TEST(CameraShake, VariantsPlayWithTheirPropertiesAndTheLaterEntryWins) {
    CameraWorld w;
    w.Variant(N::Slight, 6);
    w.Variant(N::Soft, 2);
    w.Variant(N::Soft, 3); // replaces the first Soft
    w.cameras->shakePosInfluence = glm::vec3(1.0f);
    w.cameras->shakeRotInfluence = glm::vec3(1.0f);
    // Variants and influences are set before the first frame, so they are in place when the
    // manager starts.
    w.engine.StepFrames(1);

    struct Case {
        N name;
        float mag;
    };
    for (const Case c : {Case{N::Slight, 6}, Case{N::Soft, 3}}) {
        CameraManager::ShakeHandle h = w.cameras->ShakeIt(c.name);
        // Checked with ASSERT because the lines below go through the handle's instance.
        ASSERT_TRUE(h);
        EXPECT_FLOAT_EQ(h.instance->magnitude, c.mag);
        EXPECT_FLOAT_EQ(h.instance->roughness, 15.0f);
        EXPECT_EQ(h.instance->positionInfluence, glm::vec3(1.0f));
        EXPECT_EQ(h.instance->rotationInfluence, glm::vec3(1.0f));
        // No frame has run since the shake began, so it is still at the start of its fade-in.
        EXPECT_TRUE(h.instance->IsFadingIn());
    }
    // Influences scale per variant.
    w.cameras->ShakeNameToProperties[N::Slight].posInflMag = 2;
    w.cameras->shakePosInfluence = glm::vec3(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(w.cameras->ShakeIt(N::Slight).instance->positionInfluence, glm::vec3(0.2f, 0.4f, 0.6f));

    engine::LogCapture log;
    // A name without a variant gives an empty handle and a warning, so callers should test the
    // handle before using its instance.
    EXPECT_FALSE(w.cameras->ShakeIt(N::SoftLikeACotton));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "CameraManager: no shake variant named SoftLikeACotton"));
}

TEST(CameraShake, OneOffShakeFadesBackToTheRestPose) {
    CameraWorld w;
    w.Variant(N::Slight, 6); // 0.2 s in, 0.8 s out
    w.engine.StepFrames(1);
    CameraManager::ShakeHandle h = w.cameras->ShakeIt(N::Slight);
    // Past the 0.2 s fade-in and 0.1 s into the fade-out, so there is still an offset to measure.
    w.Seconds(0.3f);
    EXPECT_GT(glm::length(w.rig->transform()->localPosition() - w.rest), 1e-3f) << "shaking";
    EXPECT_TRUE(h.IsShaking());
    // 1.1 s in total, just beyond the 1.0 s the shake lasts.
    w.Seconds(0.8f);
    EXPECT_FALSE(h.IsShaking());
    EXPECT_TRUE(w.shaker->ShakeInstances().empty()) << "dropped once faded";
    // Compared exactly: once the shake is gone, no remainder of its offset may stay on the rig.
    EXPECT_EQ(w.rig->transform()->localPosition(), w.rest);
}

TEST(CameraShake, SustainedShakeHoldsUntilTheHandleFadesItOut) {
    CameraWorld w;
    w.Variant(N::Soft, 2);
    w.engine.StepFrames(1);
    CameraManager::ShakeHandle h = w.cameras->StartTheShake(N::Soft);
    // Keeps the instance after it fades, unlike the one-off shake, which the shaker drops.
    h.deleteOnInactive = false;
    // Twice the length of a one-off shake with the same default fades, so still shaking means it
    // is being held.
    w.Seconds(2.0f);
    EXPECT_TRUE(h.IsShaking());
    EXPECT_FLOAT_EQ(h.instance->NormalizedFadeTime(), 1.0f);
    h.StartFadeOut(0.5f);
    w.Seconds(0.25f);
    // Half of the 0.5 s fade has passed, so the value should be near 0.5; the wide band leaves
    // room for frame timing.
    const float half = h.instance->NormalizedFadeTime();
    EXPECT_GT(half, 0.3f);
    EXPECT_LT(half, 0.7f);
    // 0.6 s since the fade began, past its 0.5 s.
    w.Seconds(0.35f);
    EXPECT_FALSE(h.IsShaking());
    EXPECT_TRUE(h) << "kept: its delete flag was cleared through the handle";
    EXPECT_EQ(w.rig->transform()->localPosition(), w.rest);
}

TEST(CameraSpeedLines, KeptAtTheOffsetWhileActive) {
    CameraWorld w;
    auto* lines = w.scene.CreateGameObject("SpeedLines")->AddComponent<engine::ParticleSystem>();
    // Off, so that the playing state checked later can only come from Activate.
    lines->main.playOnAwake = false;
    auto* speed = w.scene.CreateGameObject("Speed")->AddComponent<CameraSpeedParticleController>();
    speed->camToFollow.Reset(w.rig->GetComponent<engine::Camera>());
    speed->speedParticle.Reset(lines);
    lines->transform()->SetPosition(w.rest + glm::vec3(0, -1, 6));
    // The offset is the lines' position minus the camera's, so both must be in place before this
    // call.
    speed->TakeCurrentOffset();
    EXPECT_EQ(speed->offsetToPreserve, glm::vec3(0, -1, 6));
    w.engine.StepFrames(1); // starts inactive
    EXPECT_FALSE(speed->IsActive());
    EXPECT_FALSE(lines->emission.enabled);

    // Moved while inactive, so Activate has to place the lines itself: (3, 9, 40) + (0, -1, 6) =
    // (3, 8, 46), before any frame runs.
    w.rig->transform()->SetPosition({3, 9, 40});
    speed->Activate();
    EXPECT_TRUE(lines->emission.enabled);
    EXPECT_TRUE(lines->isPlaying());
    EXPECT_EQ(lines->transform()->position(), glm::vec3(3, 8, 46));
    w.rig->transform()->SetPosition({3, 9, 50});
    w.engine.StepFrames(1);
    EXPECT_EQ(lines->transform()->position(), glm::vec3(3, 8, 56));
    speed->Activate(); // again: only re-placed
    EXPECT_TRUE(speed->IsActive());

    speed->Deactivate();
    EXPECT_FALSE(lines->emission.enabled);
    // Were the lines still following, they would end at z = 86.
    w.rig->transform()->SetPosition({3, 9, 80});
    w.engine.StepFrames(1);
    EXPECT_EQ(lines->transform()->position(), glm::vec3(3, 8, 56)) << "left where it was";
}

// ---------------------------------------------------------------- target follower

struct FollowWorld {
    engine::Engine engine{engine::EngineConfig{.headless = true}};
    engine::Scene scene{"Follow"};
    engine::Transform* target = nullptr;
    FollowTarget* follower = nullptr;
    FollowWorld(glm::vec3 targetAt, glm::vec3 followerAt) {
        target = scene.CreateGameObject("Target")->transform();
        target->SetPosition(targetAt);
        auto* go = scene.CreateGameObject("Follower");
        // Placed before the component is added, so the follower starts from this position and not
        // from the origin.
        go->transform()->SetPosition(followerAt);
        follower = go->AddComponent<FollowTarget>();
        follower->targetTransform.Reset(target);
        // 1 closes the whole gap in a single step, which lets the tests expect exact positions.
        follower->followSmoothness = 1.0f;
    }
    glm::vec3 Pos() const { return follower->transform()->position(); }
    // Runs frames until one more physics step has happened, because a single frame may not contain
    // one.
    void Step() {
        const uint64_t until = engine::Time::fixedStepCount + 1;
        engine.StepUntil([&] { return engine::Time::fixedStepCount >= until; }, 8);
    }
};

TEST(FollowTarget, PlainModeKeepsTheStartOffsetAtItsSmoothness) {
    struct Case {
        bool hasOffset;
        float smoothness;
        glm::vec3 after; // follower position after one step with the target moved to (0, 0, 10)
    };
    // The start offset is (1, 2, 0), so the goal is (1, 2, 10), or the target itself without an
    // offset. Smoothness is the share of the gap closed per step: 0.5 gets from z 0 to 5, and 0
    // does not move.
    for (const Case c : {Case{true, 1.0f, {1, 2, 10}}, Case{false, 1.0f, {0, 0, 10}},
                         Case{true, 0.5f, {1, 2, 5}}, Case{true, 0.0f, {1, 2, 0}}}) {
        FollowWorld w({0, 0, 0}, {1, 2, 0});
        w.follower->hasOffset = c.hasOffset;
        w.follower->followSmoothness = c.smoothness;
        // The follower must start while the target is still at the origin, or the offset would be
        // taken from the moved target.
        w.engine.StepFrames(1);
        w.target->SetPosition({0, 0, 10});
        w.Step();
        EXPECT_NEAR(glm::distance(w.Pos(), c.after), 0.0f, 1e-4f) << c.hasOffset << " " << c.smoothness;
    }
}

TEST(FollowTarget, RadiusModeHasSlackWithHysteresis) {
    FollowWorld w({0, 0, 0}, {0, 0, 0});
    w.follower->radiusFollowMode = true;
    w.follower->followRadius = 5;
    w.follower->stopRadius = 2;
    w.follower->stopRadiusThreshold = 0.5f;
    w.engine.StepFrames(1);
    // The target walks away along z: the follower stays put until it is more than 5 away ...
    for (float z : {1.0f, 3.0f, 4.9f}) {
        w.target->SetPosition({0, 0, z});
        w.Step();
        EXPECT_EQ(w.Pos(), glm::vec3(0.0f)) << z;
    }
    // 5.5 exceeds the follow radius of 5, so the follower leaves its slack and goes to 5.5 - 2 =
    // 3.5.
    w.target->SetPosition({0, 0, 5.5f});
    w.Step();
    // ... then keeps 2 behind it.
    EXPECT_NEAR(w.Pos().z, 3.5f, 1e-4f);
    // The distance is now 8 - 3.5 = 4.5, inside the follow radius, yet it moves to 8 - 2 = 6: once
    // following, the stop radius decides and not the follow radius.
    w.target->SetPosition({0, 0, 8});
    w.Step();
    EXPECT_NEAR(w.Pos().z, 6.0f, 1e-4f);
    EXPECT_FALSE(w.follower->isInRadius);
    // Back in the slack zone once closer than 2 + 0.5.
    w.target->SetPosition({0, 0, 8.6f}); // 2.6 away: still following
    // 8.6 - 6 = 2.6 is above 2.5, so it moves once more, to 8.6 - 2 = 6.6.
    w.Step();
    EXPECT_FALSE(w.follower->isInRadius);
    EXPECT_NEAR(w.Pos().z, 6.6f, 1e-4f);
    w.target->SetPosition({0, 0, 9.0f}); // 2.4 away: slack again, the follower stays
    // 9 - 6.6 = 2.4 is under 2.5. The two different thresholds keep the follower from switching
    // back and forth at one distance.
    w.Step();
    EXPECT_TRUE(w.follower->isInRadius);
    EXPECT_NEAR(w.Pos().z, 6.6f, 1e-4f);
    w.target->SetPosition({0, 0, 11.0f}); // 4.4: within the follow radius
    w.Step();
    EXPECT_NEAR(w.Pos().z, 6.6f, 1e-4f);
}

TEST(FollowTarget, AnAxisWithoutSlackIsTrackedExactly) {
    FollowWorld w({0, 0, 0}, {0, 0, 0});
    w.follower->radiusFollowMode = true;
    // Takes x out of the radius handling: x goes straight to the target's 3, while z, 1 away and
    // within 5, stays at 0.
    w.follower->x_Axis = false;
    w.follower->followRadius = 5;
    w.follower->stopRadius = 2;
    w.engine.StepFrames(1);
    w.target->SetPosition({3, 0, 1});
    w.Step();
    EXPECT_NEAR(w.Pos().x, 3.0f, 1e-5f);
    EXPECT_NEAR(w.Pos().z, 0.0f, 1e-5f) << "slack in z";
}

TEST(FollowTarget, LevelGenerationSwitchesToPlainModeForAWhile) {
    FollowWorld w({0, 0, 0}, {0, 0, 0});
    // A level sequence with no level to build: it only raises its notification when told.
    auto* manager = w.scene.CreateGameObject("Levels")->AddComponent<LevelManager>();
    manager->_useSampleLevel = true;
    w.follower->radiusFollowMode = true;
    w.follower->followRadius = 5;
    w.follower->stopRadius = 2;
    // Lets the manager and the follower start before the notification is raised below.
    w.engine.StepFrames(1);
    LevelManager* seq = LevelManager::Instance();
    ASSERT_NE(seq, nullptr);
    // Raised by hand; the follower must change mode within the call, as the next check runs before
    // any frame.
    seq->onLevelGenerated();
    EXPECT_FALSE(w.follower->radiusFollowMode);
    w.target->SetPosition({0, 0, 3}); // inside the slack, yet plain mode follows
    w.Step();
    EXPECT_NEAR(w.Pos().z, 3.0f, 1e-5f);
    // 40 frames, about 0.67 s, outlast the plain phase, after which radius mode is restored.
    w.engine.StepFrames(40);
    EXPECT_TRUE(w.follower->radiusFollowMode);

    // A follower destroyed in its plain-mode phase is not reached by later generations.
    seq->onLevelGenerated();
    // Destroyed while its return to radius mode is still pending; the two frames after this let
    // the destruction complete.
    engine::Destroy(w.follower->gameObject());
    w.engine.StepFrames(2);
    seq->onLevelGenerated();
    // Long enough for a leftover switch-back to run. Nothing is asserted here: the test passes if
    // no call reaches the destroyed follower.
    w.engine.StepFrames(40);
}

} // namespace
