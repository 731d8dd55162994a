#pragma once
// Handle of one running tween, with the chained setters users of tweening libraries expect:
//   Tween t = Tweens::To(get, set, 1.0f, 0.5f).SetDelay(1).SetEase(Ease::OutQuad).OnComplete(done);
// A handle is a small value; it reads as inactive once the tween completed or was killed, and a
// default-constructed handle is simply inactive, so `if (t.IsActive()) t.Kill();` is always safe.
#include <cstdint>
#include <functional>
#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "engine/math/Easing.h"

namespace stampede::engine {

class AnimationCurve;
class Object;
class Tweens;
struct TweenCore;

// Which clock advances a tween.
enum class UpdateType {
    Normal,   // once per frame by the scaled frame time
    Fixed,    // once per physics step by the (scaled) fixed step
    Realtime, // once per frame by the unscaled frame time: ignores the time scale
};

// How a rotation tween reaches its end Euler angles.
enum class RotateMode {
    Fast,          // shortest path to the end orientation (never more than 180 degrees)
    FastBeyond360, // the Euler angles themselves are blended, so 0 -> 360 is a full turn
    WorldAxisAdd,  // the end angles are added to the start rotation about the world axes
    LocalAxisAdd,  // the end angles are added to the start rotation about its own axes
};

enum class LoopType {
    Restart, // every loop starts again from the start value
    Yoyo,    // every other loop plays backwards
};

void to_json(nlohmann::json& j, UpdateType v);
void from_json(const nlohmann::json& j, UpdateType& v);
void to_json(nlohmann::json& j, RotateMode v);
void from_json(const nlohmann::json& j, RotateMode& v);
void to_json(nlohmann::json& j, LoopType v);
void from_json(const nlohmann::json& j, LoopType& v);

class Tween {
public:
    Tween() = default;

    // Seconds (of the tween's own clock) before it starts; the start value is read when it starts.
    Tween SetDelay(float seconds) const;
    Tween SetEase(Ease ease) const;
    // Shapes progress with a curve read over its key range (normally 0..1); values may overshoot.
    Tween SetEase(const AnimationCurve& curve) const;
    Tween SetEase(std::shared_ptr<const AnimationCurve> curve) const;
    Tween SetUpdate(UpdateType type) const;
    // true: real time (ignores the time scale); false: per frame in scaled time.
    Tween SetUpdate(bool isIndependentUpdate) const;
    // loops < 0 repeats forever; OnComplete fires after the last loop only.
    Tween SetLoops(int loops, LoopType type = LoopType::Restart) const;
    // Binds the tween to an object: it is killed (without callbacks) once the object is destroyed,
    // and Tweens::Kill(target) finds it. Pass the component whose members the setter touches.
    Tween SetTarget(const Object* target) const;
    Tween OnComplete(std::function<void()> callback) const;
    Tween OnUpdate(std::function<void()> callback) const;

    // Stops the tween. With complete it first jumps to its end value and calls OnComplete.
    void Kill(bool complete = false) const;
    // Jumps to the end, calls OnComplete and ends the tween.
    void Complete() const { Kill(true); }

    // Running or waiting for its delay.
    bool IsActive() const;
    // Past its delay (the start value has been read).
    bool IsPlaying() const;
    float Duration() const;
    // Seconds since the tween started, delay excluded (0 while it waits; loops included).
    float Elapsed() const;

    bool operator==(const Tween&) const = default;

private:
    friend class Tweens;
    TweenCore* core() const;
    uint32_t system_ = 0;
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

} // namespace stampede::engine
