#pragma once
// The tween system: creates tweens of numbers, colours, alphas, vectors, scales and rotations and
// advances them per frame (FrameTweens), per physics step (FixedStepTweens) or in real time.
// Made on first use and owned by the engine; every call below is static and answers an inactive
// Tween (error logged) when there is no engine.
//
//   Tweens::To([this] { return alpha; }, [this](float a) { alpha = a; }, 1.0f, 1.5f)
//       .SetDelay(1).SetTarget(this);
//   Tweens::To([rb] { return rb->position(); }, [rb](Vector3 p) { rb->MovePosition(p); }, end, 5)
//       .SetEase(Ease::Linear).SetUpdate(UpdateType::Fixed).SetTarget(rb).OnComplete(next);
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/MathTypes.h"
#include "engine/tween/Tween.h"

namespace stampede::engine {

class Transform;
class TweenValue;
struct TweenCore;

class Tweens final : public EngineSystem {
public:
    Tweens();
    ~Tweens() override;
    Tweens(const Tweens&) = delete;
    Tweens& operator=(const Tweens&) = delete;

    // The current engine's tween system (made now if needed); nullptr without an engine.
    static Tweens* Instance();

    // ---- generic tweens: the getter is read once when the tween starts (after its delay) ----
    static Tween To(std::function<float()> getter, std::function<void(float)> setter, float endValue,
                    float duration);
    static Tween To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 endValue,
                    float duration);
    static Tween To(std::function<Color()> getter, std::function<void(Color)> setter, Color endValue,
                    float duration);
    // Only the alpha of the colour moves.
    static Tween ToAlpha(std::function<Color()> getter, std::function<void(Color)> setter, float endAlpha,
                         float duration);
    // Rotation to Euler angles (degrees) in the given mode; for rigid bodies pass MoveRotation.
    static Tween ToRotation(std::function<Quaternion()> getter, std::function<void(Quaternion)> setter,
                            Vector3 endEuler, float duration, RotateMode mode = RotateMode::Fast);
    // Rotation to an orientation, the short way round.
    static Tween ToQuaternion(std::function<Quaternion()> getter, std::function<void(Quaternion)> setter,
                              Quaternion endValue, float duration);

    // ---- transforms (bound to the transform: killed when it is destroyed) ----
    static Tween DOMove(Transform* t, Vector3 endValue, float duration);
    static Tween DOLocalMove(Transform* t, Vector3 endValue, float duration);
    static Tween DOScale(Transform* t, Vector3 endValue, float duration);
    // Uniform local scale, starting from the current x scale.
    static Tween DOScale(Transform* t, float endValue, float duration);
    static Tween DORotate(Transform* t, Vector3 endEuler, float duration, RotateMode mode = RotateMode::Fast);
    static Tween DOLocalRotate(Transform* t, Vector3 endEuler, float duration,
                               RotateMode mode = RotateMode::Fast);
    static Tween DORotateQuaternion(Transform* t, Quaternion endValue, float duration);

    // ---- bodies with position()/MovePosition and rotation()/MoveRotation (rigid bodies) ----
    // Physics moves; advance them with SetUpdate(UpdateType::Fixed).
    template <class Body>
    requires requires(Body* b, Vector3 p) {
        { b->position() } -> std::convertible_to<Vector3>;
        b->MovePosition(p);
    }
    static Tween DOMove(Body* body, Vector3 endValue, float duration) {
        Tween tw = To([body] { return Vector3(body->position()); },
                      [body](Vector3 p) { body->MovePosition(p); }, endValue, duration);
        if constexpr (std::is_base_of_v<Object, Body>) tw.SetTarget(body);
        return tw;
    }
    template <class Body>
    requires requires(Body* b, Quaternion q) {
        { b->rotation() } -> std::convertible_to<Quaternion>;
        b->MoveRotation(q);
    }
    static Tween DORotate(Body* body, Vector3 endEuler, float duration, RotateMode mode = RotateMode::Fast) {
        Tween tw = ToRotation([body] { return Quaternion(body->rotation()); },
                              [body](Quaternion q) { body->MoveRotation(q); }, endEuler, duration, mode);
        if constexpr (std::is_base_of_v<Object, Body>) tw.SetTarget(body);
        return tw;
    }

    // ---- management ----
    // Kills the tweens bound to target; returns how many.
    static int Kill(const Object* target, bool complete = false);
    static int KillAll(bool complete = false);
    static bool IsTweening(const Object* target);
    // Frees the records of finished and killed tweens kept for reuse.
    static void ClearCachedTweens();
    static int TotalActiveTweens();
    static int TotalCachedTweens();

    // Ease of new tweens (the usual default of tweening libraries).
    static inline Ease defaultEase = Ease::OutQuad;

    void FixedStepTweens() override;
    void FrameTweens() override;

private:
    friend class Tween;
    static Tween Create(std::unique_ptr<TweenValue> value, float duration);
    TweenCore* Find(uint32_t index, uint32_t generation);
    void Pass(bool fixedStep);
    void Step(uint32_t index, float dt);
    // Ends a tween; with complete it first applies its end value and calls OnComplete.
    void End(uint32_t index, bool complete);
    void ApplyAt(TweenCore& c, float position, bool& finished);
    void Compact();

    std::vector<std::unique_ptr<TweenCore>> slots_; // nullptr once a cached record was cleared
    std::vector<uint32_t> generations_;
    std::vector<uint32_t> active_; // creation order; dead entries leave at the next compaction
    std::vector<uint32_t> free_;   // cached records ready for reuse
    int callbackDepth_ = 0;        // inside a pass or a callback: compaction waits
    bool needsCompact_ = false;
    int activeCount_ = 0;
    uint32_t serial_ = 0;
    static inline Tweens* current_ = nullptr;
};

} // namespace stampede::engine
