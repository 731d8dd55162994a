// The runner template: loads cleanly, every anchor resolves inside the copy, bones in limb-group order.
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/render/SegmentedCharacterRenderer.h"
#include "game/crowd/LimbGroup.h"
#include "tests/game/crowd/CrowdTestWorld.h"

namespace stampede {
namespace {

TEST(RunnerTemplate, LoadsWithEveryReferenceInsideTheCopy) {
    // ctest runs each test in its own process, so the template is loaded here, with the log listening.
    engine::LogCapture log;
    testing::CrowdTestWorld w;
    ParkourAgent* a = w.Runner({0, 1, 0}, false, false);
    ASSERT_NE(a, nullptr);
    for (const auto& line : log.lines())
        EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;

    engine::Transform* root = a->transform();
    const std::pair<const char*, engine::Transform*> anchors[] = {
        {"collectAgentTarget", a->collectAgentTarget.get()},
        {"agentDieTarget", a->agentDieTarget.get()},
        {"giantMergeTarget", a->giantMergeTarget.get()},
        {"giantDissolveTarget", a->giantDissolveTarget.get()},
        {"speedBoostEnterTarget", a->speedBoostEnterTarget.get()},
        {"agentJumpTarget", a->agentJumpTarget.get()},
        {"agentLandTarget", a->agentLandTarget.get()},
        {"headTarget", a->headTarget.get()},
        {"rHandTarget", a->rHandTarget.get()},
        {"lHandTarget", a->lHandTarget.get()},
        {"rFootTarget", a->rFootTarget.get()},
        {"lFootTarget", a->lFootTarget.get()},
        {"spineTarget", a->spineTarget.get()},
        {"hipsTarget", a->hipsTarget.get()},
        {"chestTarget", a->chestTarget.get()},
    };
    for (const auto& [name, t] : anchors) {
        ASSERT_NE(t, nullptr) << name;
        EXPECT_TRUE(t->IsChildOf(root)) << name << " must point into this copy, not the prototype";
    }
    ASSERT_NE(a->rb.get(), nullptr);
    ASSERT_NE(a->agentCollider.get(), nullptr);
    EXPECT_EQ(a->rb->gameObject(), a->gameObject());
    ASSERT_NE(a->currentAgentAnimationController.get(), nullptr);
    EXPECT_EQ(a->currentAgentAnimationController->currentParkourAgent.get(), a);
    EXPECT_EQ(a->gameObject()->layer, testing::kAgentLayer);
    EXPECT_TRUE(a->agentMask.Contains(testing::kAgentLayer));
    EXPECT_FALSE(a->groundMask.Contains(testing::kAgentLayer)) << "rays must stay off other runners";

    // Bones in limb-group order: MainParent (hips), Spine, Head, Arm x2, UpLeg x2; then the whole body,
    // which the giant's growth scales.
    const char* bones[] = {"Hips", "Spine", "Head", "ArmL", "ArmR", "LegL", "LegR", "Body"};
    ASSERT_EQ(a->limbTransforms.size(), std::size(bones));
    for (size_t k = 0; k < std::size(bones); ++k) {
        ASSERT_NE(a->limbTransforms[k].get(), nullptr) << bones[k];
        EXPECT_EQ(a->limbTransforms[k]->gameObject()->name, bones[k]);
        EXPECT_TRUE(a->limbTransforms[k]->IsChildOf(root));
    }

    auto* renderer = dynamic_cast<engine::SegmentedCharacterRenderer*>(a->agentRenderer.get());
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->segments.size(), std::size(bones) - 1) << "one mesh per bone";
    for (const auto& seg : renderer->segments)
        EXPECT_TRUE(seg.bone && seg.bone->IsChildOf(root));
    ASSERT_FALSE(renderer->sharedMaterials.empty());
    EXPECT_NE(renderer->sharedMaterials[0], nullptr);

    // The pivot sits one unit above the feet: the capsule's bottom.
    EXPECT_NEAR(a->agentCollider->height() * 0.5f - a->agentCollider->center().y, w.handler->agentPivotHeight,
                1e-4f);
}

} // namespace
} // namespace stampede
