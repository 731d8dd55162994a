/*
 * Holds the numbers other game code reads by field, turns a drag into a signed steering value, and
 * keeps one growth level that reshapes the giant. Update writes the swerve state and the two
 * getters hand out the result of its latest pass. For growth, SetAbsorbGain sets the step per
 * character, CharacterAbsorbed and CharacterDissolved move currentScaleLerp by it, and a single
 * routine eases the body after that level through ApplyGrowth. That routine lives only while play
 * is on, so a start call belongs after CanPlay is set.
 */
#pragma once
// The scene's single store of tuning values, the reader of the player's finger (swerve) and the giant growth.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/input/Input.h"
#include "engine/math/AnimationCurve.h"
#include "engine/physics/LayerMask.h"
#include "engine/time/Routine.h"
#include "game/core/Singleton.h"
#include "game/crowd/LimbGroupHolder.h"

namespace stampede {

class ParkourAgent;

class GameControl : public Singleton<GameControl> {
public:
    // Session flow timings.
    float fadeOutStartDelay = 1.0f;
    float fadeOutStartDuration = 2.0f;
    float fadeInGroupWinFadeInDelay = 1.0f;
    float fadeInGroupWinFadeOutDelay = 1.0f;
    float fadeInGroupFadeInDuration = 1.5f;
    float fadeInGroupFadeOutDuration = 1.5f;
    float winDelay = 0.2f;
    float winBackgroundFadeInDuration = 1.5f;
    float winBackgroundFadeInDelay = 1.0f;
    int levelEndBlockGemGain = 7;
    // Giant growth.
    std::vector<LimbGroupHolder> limbGroupHolders;
    // For both capsule ranges x is the size at growth 0 and y the size at growth 1. A result of
    // zero leaves that dimension of the collider untouched, which is what the defaults do.
    glm::vec2 charCapsuleRadiusRange{0.0f};
    glm::vec2 charCapsuleHeightRange{0.0f};
    // Percent of the full growth added or removed per character: at 5, twenty absorbed characters
    // go from 0 to 1. SetAbsorbGain overwrites it.
    float eachAbsorbedCharScaleGainPercentage = 5.0f;
    // Share of the crowd, not counting one agent, that must be absorbed for full growth. With 13
    // agents and 80, floor(0.8 * 12) = 9 characters fill the bar, about 11.1 percent each.
    float charPercentageThatFillsBar = 80.0f;
    // The growth level aimed for, kept in 0..1 by the absorb and dissolve calls. The body lags
    // behind it, because the routine eases its own copy.
    float currentScaleLerp = 0.0f;
    std::vector<int> blendShapeIndices;
    float maxBlendPercentage = 80.0f;
    std::shared_ptr<engine::AnimationCurve> blendCurve;
    int jumpAnimCount = 3;
    std::vector<std::string> idleStateStrings;
    engine::LayerMask enemyRagdollLayer;
    engine::LayerMask characterLayerMask;
    engine::LayerMask hexLayerMask;
    float wallDistanceAfterRagdoll = 15.0f;
    float maxDissolveAgentsRadius = 5.0f;
    float slowTimeScale = 0.2f;
    float toSlowDurRealtime = 0.5f;
    std::shared_ptr<engine::AnimationCurve> toSlowAnimCurve;
    float toNormalDurRealtime = 0.5f;
    float toNormalDelayAfterEvent = 0.0f;
    std::shared_ptr<engine::AnimationCurve> toNormalAnimCurve;
    int minigameFightTapTapLevelTreshold = -1;
    float minigameScaleFactorPercentage = 50.0f;
    float startingFever = 0.4f;
    float feverPerTap = 0.08f;
    float feverLosePerSecond = 0.4f;
    float speedResetDelay = 0.8f;

    // Swerve input.
    std::vector<engine::Finger> fingers;
    // Evaluated on the size of the swerve without its sign, which is put back afterwards. With no
    // curve the weighted value equals the plain one.
    std::shared_ptr<engine::AnimationCurve> inputWeightCurve;
    // At 2, a drag across half the screen width gives a full swerve: 540 pixels on a 1080 wide
    // screen is 540 * 2 / 1080 = 1.
    float swerveDistanceMultiplier = 2.0f;

    template <class V> void Reflect(V& v) {
        v("fadeOutStartDelay", fadeOutStartDelay);
        v("fadeOutStartDuration", fadeOutStartDuration);
        v("fadeInGroupWinFadeInDelay", fadeInGroupWinFadeInDelay);
        v("fadeInGroupWinFadeOutDelay", fadeInGroupWinFadeOutDelay);
        v("fadeInGroupFadeInDuration", fadeInGroupFadeInDuration);
        v("fadeInGroupFadeOutDuration", fadeInGroupFadeOutDuration);
        v("winDelay", winDelay);
        v("winBackgroundFadeInDuration", winBackgroundFadeInDuration);
        v("winBackgroundFadeInDelay", winBackgroundFadeInDelay);
        v("levelEndBlockGemGain", levelEndBlockGemGain);
        v("limbGroupHolders", limbGroupHolders);
        v("charCapsuleRadiusRange", charCapsuleRadiusRange);
        v("charCapsuleHeightRange", charCapsuleHeightRange);
        v("eachAbsorbedCharScaleGainPercentage", eachAbsorbedCharScaleGainPercentage);
        v("charPercentageThatFillsBar", charPercentageThatFillsBar);
        v("currentScaleLerp", currentScaleLerp);
        v("blendShapeIndices", blendShapeIndices);
        v("maxBlendPercentage", maxBlendPercentage);
        v("blendCurve", blendCurve);
        v("jumpAnimCount", jumpAnimCount);
        v("idleStateStrings", idleStateStrings);
        v("enemyRagdollLayer", enemyRagdollLayer);
        v("characterLayerMask", characterLayerMask);
        v("hexLayerMask", hexLayerMask);
        v("wallDistanceAfterRagdoll", wallDistanceAfterRagdoll);
        v("maxDissolveAgentsRadius", maxDissolveAgentsRadius);
        v("slowTimeScale", slowTimeScale);
        v("toSlowDurRealtime", toSlowDurRealtime);
        v("toSlowAnimCurve", toSlowAnimCurve);
        v("toNormalDurRealtime", toNormalDurRealtime);
        v("toNormalDelayAfterEvent", toNormalDelayAfterEvent);
        v("toNormalAnimCurve", toNormalAnimCurve);
        v("minigameFightTapTapLevelTreshold", minigameFightTapTapLevelTreshold);
        v("minigameScaleFactorPercentage", minigameScaleFactorPercentage);
        v("startingFever", startingFever);
        v("feverPerTap", feverPerTap);
        v("feverLosePerSecond", feverLosePerSecond);
        v("speedResetDelay", speedResetDelay);
        v("inputWeightCurve", inputWeightCurve);
        v("swerveDistanceMultiplier", swerveDistanceMultiplier);
    }

    // Follows the first finger only. Without play or without fingers it returns early, and the
    // swerve values keep what they last held.
    void Update() override;

    float GetSwerveInput() const { return swerveOut; }
    float GetWeightedSwerveInput() const { return weightedSwerveOut; }
    // Returns an empty string when no idle states are set, so callers have to check for it.
    std::string GetRandomIdleString(int getExceptIndex);

    // Giant growth.
    void SetAbsorbGain(int agentCount);
    void AbsorbStart();
    void DissolveStart();
    // Also starts the growth routine when none is running, so a change in level is picked up
    // without a prior AbsorbStart.
    void CharacterAbsorbed();
    void CharacterDissolved();
    // Raises the flag only while the routine runs. The routine then applies currentScaleLerp
    // without easing, lowers the flag and ends.
    void ResetAbsorbRoutine();
    void ResetScale() { currentScaleLerp = 0.0f; }
    engine::Routine AbsorbScaleRoutine(ParkourAgent* agent);
    // Reshapes the agent for growth level t: limb scales, body morphs, capsule size (bottom kept in place).
    void ApplyGrowth(ParkourAgent* agent, float t) const;

    // Read-only views of the swerve state, for tests and debugging.
    glm::vec2 TouchStartPos() const { return touchStartPos; }
    glm::vec2 TouchVector() const { return touchVector; }

private:
    // Stops the earlier routine first, so two of them never reshape the giant at once.
    void StartAbsorbRoutine();

    glm::vec2 touchStartPos{0.0f};
    glm::vec2 touchVector{0.0f};
    float swerveOut = 0.0f;
    float weightedSwerveOut = 0.0f;

    bool isAbsorbReset = false;
    engine::RoutineHandle absorbScaleRoutine;
};

} // namespace stampede
