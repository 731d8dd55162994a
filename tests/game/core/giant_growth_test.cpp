// The giant's body eases toward the growth level each physics step, and snaps to it when play stops.
#include <gtest/gtest.h>

#include "engine/content/Resources.h"
#include "engine/content/Templates.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "game/core/GameControl.h"
#include "game/core/GameManager.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"

using namespace stampede;

namespace {

// Engine, physics world and scene are declared in the order they are needed and are torn down in
// reverse.
class Growth : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
        // A static flag shared by the whole process, so TearDown clears it for later tests.
        GameManager::CanPlay = true;
        auto* managers = scene.CreateGameObject("Managers");
        control = managers->AddComponent<GameControl>();
        // Growth level 0 maps to the first value of each range and level 1 to the second.
        control->charCapsuleRadiusRange = {0.4f, 1.2f};
        control->charCapsuleHeightRange = {2.0f, 6.0f};
        crowd = managers->AddComponent<AgentHandler>();
        giant =
            engine::Instantiate(engine::Resources::Load("templates/Runner"))->GetComponent<ParkourAgent>();
        LimbGroupHolder arms;
        // Indices into the agent's limbTransforms; limbs 3 and 4 scale from 1 to 3, the others
        // keep their size.
        arms.groupTransformIndices = {3, 4};
        arms.localScaleRange = {1.0f, 3.0f};
        control->limbGroupHolders = {arms};
        crowd->overridenCenterAgent = giant;
    }
    void TearDown() override { GameManager::CanPlay = false; }
    void PhysicsSteps(int n) {
        const uint64_t until = engine::Time::fixedStepCount + uint64_t(n);
        engine.StepUntil([&] { return engine::Time::fixedStepCount >= until; }, n * 4 + 4);
    }
    float Radius() const { return giant->agentCollider->radius(); }

    engine::Engine engine{{.headless = true}};
    engine::PhysicsWorld physics;
    engine::Scene scene{"Growth"};
    GameControl* control = nullptr;
    AgentHandler* crowd = nullptr;
    ParkourAgent* giant = nullptr;
};

TEST_F(Growth, BodyEasesTowardTheGrowthLevelAndSnapsOnReset) {
    ASSERT_NE(giant, nullptr);
    control->SetAbsorbGain(11); // 12.5 % per runner
    control->AbsorbStart();
    // 8 * 12.5 % = 100 %, so the level is full at once while the body still has to catch up.
    for (int i = 0; i < 8; ++i)
        control->CharacterAbsorbed();
    EXPECT_FLOAT_EQ(control->currentScaleLerp, 1.0f);
    PhysicsSteps(1);
    // One step closes 0.02 x 9 = 18 % of the gap.
    EXPECT_NEAR(Radius(), 0.4f + 0.8f * 0.18f, 1e-3f);
    // The height is 2.72, so the centre rises by half the added 0.72, to 0.36, which keeps the
    // capsule's bottom in place.
    EXPECT_NEAR(giant->agentCollider->center().y, (2.0f + 4.0f * 0.18f - 2.0f) / 2.0f, 1e-3f);
    // After four steps 0.82^4, about 45 %, of the gap remains, so the radius is near 0.84.
    PhysicsSteps(3);
    EXPECT_LT(Radius(), 1.2f);
    control->ResetAbsorbRoutine();
    PhysicsSteps(1);
    EXPECT_FLOAT_EQ(Radius(), 1.2f);
    EXPECT_FLOAT_EQ(giant->limbTransforms[3]->localScale().x, 3.0f);
    EXPECT_FLOAT_EQ(giant->limbTransforms[0]->localScale().x, 1.0f); // not in a group
}

TEST_F(Growth, StoppingPlaySnapsButADeadGiantIsLeftAlone) {
    control->SetAbsorbGain(11);
    control->AbsorbStart();
    // Set directly to get a half-way level without absorbing runners.
    control->currentScaleLerp = 0.5f;
    PhysicsSteps(2);
    GameManager::CanPlay = false;
    PhysicsSteps(1);
    // Two eased steps reach only about 0.53; 0.4 + 0.8 * 0.5 = 0.8 shows the snap.
    EXPECT_FLOAT_EQ(Radius(), 0.8f);

    GameManager::CanPlay = true;
    control->DissolveStart(); // starts again from the base proportions
    PhysicsSteps(1);
    const float r = Radius();
    EXPECT_LT(r, 0.8f);
    giant->isDead = true;
    // Raised to full so that a wrong snap would be plain to see: the radius would jump to 1.2.
    control->currentScaleLerp = 1.0f;
    PhysicsSteps(1); // this step still eases, then the routine sees the death and ends without a snap
    const float last = Radius();
    EXPECT_GT(last, r);
    EXPECT_LT(last, 1.2f);
    // More steps without any change show that the routine has ended, not merely slowed.
    PhysicsSteps(3);
    EXPECT_FLOAT_EQ(Radius(), last);
}

TEST_F(Growth, WithoutAHeightRangeTheCapsuleKeepsItsHeightAndCentre) {
    control->charCapsuleHeightRange = {0.0f, 0.0f};
    // Read before the growth is applied, as the values to compare with.
    const float height = giant->agentCollider->height();
    const glm::vec3 centre = giant->agentCollider->center();
    // Called directly at full level, so no easing is involved and the radius must be exactly 1.2.
    control->ApplyGrowth(giant, 1.0f);
    EXPECT_FLOAT_EQ(Radius(), 1.2f);
    EXPECT_FLOAT_EQ(giant->agentCollider->height(), height);
    // (0 - 2) / 2 would have put the centre on the feet.
    EXPECT_EQ(giant->agentCollider->center(), centre);
}

} // namespace
