#pragma once
// Blends the camera from one target to another over a timed transition shaped by two curves.
#include <memory>

#include "engine/math/AnimationCurve.h"
#include "engine/time/Routine.h"
#include "game/camera/CamTarget.h"
#include "game/core/Singleton.h"

namespace stampede {

class CamFollow;

class CamTargetManager : public Singleton<CamTargetManager> {
public:
    engine::Ref<CamFollow> cam;
    CamTarget currentCamTarget;
    CamTarget targetCamTarget;
    CamTarget previousCamTarget;
    CamTarget transitionCamTarget;
    std::shared_ptr<engine::AnimationCurve> currentWatchTargetCurve;
    std::shared_ptr<engine::AnimationCurve> currentFollowTargetCurve;
    bool inTransition = false;

    template <class V> void Reflect(V& v) { v("cam", cam); }

    void OnEnable() override;
    void OnDestroy() override;

    void SetCamTargets(const CamTarget& newCamTarget);
    bool StartTransition(const CamTarget& newTarget, float transitionDuration,
                         std::shared_ptr<engine::AnimationCurve> watchTargetCurve,
                         std::shared_ptr<engine::AnimationCurve> followTargetCurve);

    // Pair r placed between a and b by the two weights (each clamped to 0..1), from current world positions.
    static void Blend(const CamTarget& a, const CamTarget& b, const CamTarget& r, float watchWeight,
                      float followWeight);

private:
    engine::Routine TransitionRoutine(float duration);
    engine::RoutineHandle transition_;
};

} // namespace stampede
