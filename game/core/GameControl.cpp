#include "game/core/GameControl.h"

#include <cmath>

#include "engine/input/Screen.h"
#include "engine/math/MathTypes.h"
#include "engine/math/Random.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/Renderer.h"
#include "engine/time/Time.h"
#include "game/core/GameManager.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"

namespace stampede {

using engine::Time;

STAMPEDE_REGISTER_COMPONENT(GameControl);

void GameControl::Update() {
    if (!GameManager::CanPlay) return;
    fingers = engine::Input::fingers();
    if (fingers.empty()) return;
    const engine::Finger& f = fingers.front();
    if (f.down) {
        touchStartPos = f.screenPosition;
    } else if (f.held) {
        const float overshoot = std::fabs(swerveOut);
        // Past the edge of the range the start point is dragged along, so the value stays near [-1, 1].
        if (overshoot >= 1.0f) touchStartPos += (f.screenPosition - touchStartPos) * (overshoot - 1.0f);
        touchVector = f.screenPosition - touchStartPos;
    } else if (f.up) {
        touchVector = glm::vec2(0.0f);
    }
    const float width = float(engine::Screen::width());
    swerveOut = width > 0.0f ? touchVector.x * swerveDistanceMultiplier / width : 0.0f;
    const float magnitude = std::fabs(swerveOut);
    const float shaped = inputWeightCurve ? inputWeightCurve->Evaluate(magnitude) : magnitude;
    weightedSwerveOut = (swerveOut > 0.0f ? 1.0f : -1.0f) * shaped;
}

std::string GameControl::GetRandomIdleString(int /*getExceptIndex*/) {
    if (idleStateStrings.empty()) return {};
    return idleStateStrings[size_t(engine::Random::Range(0, int(idleStateStrings.size())))];
}

// ---- giant growth ----

void GameControl::SetAbsorbGain(int agentCount) {
    // A float divided by a whole number: with too few agents the floor is 0 and the step is infinite.
    const float filling = std::floor(charPercentageThatFillsBar / 100.0f * float(agentCount - 1));
    eachAbsorbedCharScaleGainPercentage = 100.0f / filling;
}

void GameControl::StartAbsorbRoutine() {
    if (absorbScaleRoutine) engine::RoutineScheduler::Stop(absorbScaleRoutine);
    AgentHandler* crowd = AgentHandler::I();
    ParkourAgent* giant = crowd ? crowd->overridenCenterAgent : nullptr;
    // The routine runs on the giant, so it dies with it.
    engine::Component* owner = giant ? static_cast<engine::Component*>(giant) : this;
    absorbScaleRoutine = owner->StartRoutine(AbsorbScaleRoutine(giant));
}

void GameControl::AbsorbStart() {
    currentScaleLerp = 0.0f;
    isAbsorbReset = false;
    StartAbsorbRoutine();
}

void GameControl::DissolveStart() {
    isAbsorbReset = false;
    StartAbsorbRoutine();
}

void GameControl::CharacterAbsorbed() {
    currentScaleLerp =
        engine::Mathf::Clamp01(currentScaleLerp + eachAbsorbedCharScaleGainPercentage / 100.0f);
    if (!absorbScaleRoutine) StartAbsorbRoutine();
}

void GameControl::CharacterDissolved() {
    currentScaleLerp =
        engine::Mathf::Clamp01(currentScaleLerp - eachAbsorbedCharScaleGainPercentage / 100.0f);
    if (!absorbScaleRoutine) StartAbsorbRoutine();
}

void GameControl::ResetAbsorbRoutine() {
    isAbsorbReset = bool(absorbScaleRoutine);
}

void GameControl::ApplyGrowth(ParkourAgent* agent, float t) const {
    if (!agent) return;
    using engine::Mathf::Lerp;
    for (const LimbGroupHolder& holder : limbGroupHolders) {
        const float b = holder.useAnimCurve && holder.limbCurve ? holder.limbCurve->Evaluate(t) : t;
        const float scale = Lerp(holder.localScaleRange.x, holder.localScaleRange.y, b);
        for (int index : holder.groupTransformIndices) {
            if (index < 0 || index >= int(agent->limbTransforms.size())) continue;
            if (auto* bone = agent->limbTransforms[size_t(index)].get())
                bone->SetLocalScale(glm::vec3(scale));
        }
    }
    // Climbing a left-hand wall mirrors the body; keep it mirrored whatever the limbs were set to.
    if (agent->climbDirection == -1)
        if (auto* body = agent->playerBody.get()) {
            glm::vec3 s = body->localScale();
            s.x = -std::fabs(s.x);
            body->SetLocalScale(s);
        }
    if (auto* renderer = dynamic_cast<engine::Renderer*>(agent->agentRenderer.get())) {
        const float weight = (blendCurve ? blendCurve->Evaluate(t) : t) * maxBlendPercentage;
        for (int index : blendShapeIndices)
            renderer->SetBlendShapeWeight(index, weight);
    }
    if (auto* capsule = agent->agentCollider.get()) {
        const float radius = Lerp(charCapsuleRadiusRange.x, charCapsuleRadiusRange.y, t);
        const float height = Lerp(charCapsuleHeightRange.x, charCapsuleHeightRange.y, t);
        if (radius > 0.0f) capsule->SetRadius(radius);
        // The bottom stays at -1 in the agent's own units. Without an authored height range the
        // height is left alone, and so is the centre: (0 - 2) / 2 would sink it to the feet.
        if (height > 0.0f) {
            capsule->SetHeight(height);
            glm::vec3 c = capsule->center();
            c.y = (height - 2.0f) / 2.0f;
            capsule->SetCenter(c);
        }
    }
}

// Eases the giant's body toward the growth level every physics step until play stops, a reset is asked
// for or the giant dies.
engine::Routine GameControl::AbsorbScaleRoutine(ParkourAgent* agent) {
    engine::Ref<ParkourAgent> giant(agent);
    float targetLerp = 0.0f;
    for (;;) {
        const bool dead = !giant || giant->isDead;
        if (!GameManager::CanPlay || isAbsorbReset || dead) {
            if (!dead) ApplyGrowth(giant.get(), currentScaleLerp);
            isAbsorbReset = false;
            co_return;
        }
        co_await engine::WaitForFixedUpdate{};
        targetLerp = engine::Mathf::Lerp(targetLerp, currentScaleLerp, Time::fixedDeltaTime * 9.0f);
        ApplyGrowth(giant.get(), targetLerp);
    }
}

} // namespace stampede
