#pragma once
// One running camera shake: a fade envelope (in, hold, out) over smooth noise. The shaker owns its
// instances; callers that keep one beyond the current frame hold a Ref<CameraShakeInstance>, which reads
// empty once the shaker deletes the finished instance.
#include <cstdint>

#include "engine/core/Object.h"
#include "engine/math/MathTypes.h"

namespace stampede::engine {

enum class CameraShakeState { FadingIn, FadingOut, Sustained, Inactive };

class CameraShakeInstance : public Object {
public:
    // A one-off shake: rises over fadeInTime, then falls over fadeOutTime (seconds, 0 for instant).
    CameraShakeInstance(float magnitude, float roughness, float fadeInTime, float fadeOutTime);
    // A sustained shake: inactive until StartFadeIn, then holds until StartFadeOut.
    CameraShakeInstance(float magnitude, float roughness);

    float magnitude = 0;         // peak swing of the noise; each axis stays within ±magnitude/2
    float roughness = 0;         // noise cycles per second: low rolls, high rattles
    float magnitudeModifier = 1; // live scale on magnitude, for callers that tune a running shake
    float roughnessModifier = 1;
    Vector3 positionInfluence{0.15f}; // per axis, scene units per unit of noise
    Vector3 rotationInfluence{1.0f};  // per axis, degrees per unit of noise
    bool deleteOnInactive = true;     // the shaker drops the instance once it has faded out

    // Fades change the level at full scale per `seconds`, starting from the current level.
    void StartFadeOut(float seconds);
    // Rises and then holds (the shake becomes sustained) until the next StartFadeOut.
    void StartFadeIn(float seconds);

    CameraShakeState CurrentState() const { return state_; }
    bool IsShaking() const { return state_ != CameraShakeState::Inactive; }
    bool IsFadingIn() const { return state_ == CameraShakeState::FadingIn; }
    bool IsFadingOut() const { return state_ == CameraShakeState::FadingOut; }
    // Envelope level 0..1 (1 while sustained).
    float NormalizedFadeTime() const { return fade_; }

    // Where this shake starts in noise space; the shaker hands out seeds so runs repeat exactly.
    void SetSeed(uint32_t seed);
    // Advances the envelope and the noise by dt seconds; returns the noise amount per axis, already
    // scaled by magnitude and envelope (the caller multiplies by the influences).
    Vector3 UpdateShake(float dt);

    // Smooth 2-D gradient noise in -1..1, periodic over 256 in both coordinates, the same on every run.
    static float Noise(float x, float y);

private:
    void AdvanceEnvelope(float dt);
    CameraShakeState state_ = CameraShakeState::Inactive;
    bool sustain_ = false; // hold at the peak instead of fading out
    float fade_ = 0;
    float fadeInTime_ = 0;
    float fadeOutTime_ = 0;
    float tick_ = 0;
    Vector3 lanes_{0.0f}; // fixed second coordinates, one per axis, so the axes move independently
};

// What callers keep between frames: reads empty once the shake is over and deleted.
using CameraShakeHandle = Ref<CameraShakeInstance>;

} // namespace stampede::engine
