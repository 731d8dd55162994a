#include "engine/render/CameraShakeInstance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace stampede::engine {

namespace {

uint32_t Mix(uint32_t x) {
    // Integer hash with full avalanche: neighbouring seeds land far apart in noise space.
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Permutation of 0..255, doubled so lookups of index + 1 need no wrap. Built from a fixed seed so the
// noise never depends on the game's random state.
struct Permutation {
    std::array<uint8_t, 512> p{};
    Permutation() {
        std::array<int, 256> v{};
        std::iota(v.begin(), v.end(), 0);
        uint32_t state = 0x5eed5eedu;
        for (int i = 255; i > 0; --i) {
            state = Mix(state + 0x9e3779b9u);
            std::swap(v[size_t(i)], v[state % uint32_t(i + 1)]);
        }
        for (size_t i = 0; i < 512; ++i)
            p[i] = uint8_t(v[i & 255]);
    }
};

const Permutation& Perm() {
    static const Permutation perm;
    return perm;
}

// Eight unit gradients, off the axes so no lattice line is flat.
constexpr float kG1 = 0.92387953f, kG2 = 0.38268343f;
constexpr float kGrad[8][2] = {{kG1, kG2},   {kG2, kG1},   {-kG2, kG1}, {-kG1, kG2},
                               {-kG1, -kG2}, {-kG2, -kG1}, {kG2, -kG1}, {kG1, -kG2}};

float Corner(int ix, int iy, float dx, float dy) {
    const auto& p = Perm().p;
    const int h = p[size_t(p[size_t(ix)] + iy)] & 7;
    return kGrad[h][0] * dx + kGrad[h][1] * dy;
}

float Smooth(float t) {
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

float Wrap256(float v) {
    v = std::fmod(v, 256.0f);
    return v < 0 ? v + 256.0f : v;
}

float UnitFraction(uint32_t h) {
    return float(h >> 8) * (1.0f / 16777216.0f);
}

} // namespace

float CameraShakeInstance::Noise(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return 0.0f;
    const float fx = std::floor(x), fy = std::floor(y);
    // Lattice coordinates modulo 256 (two's complement masking also wraps negatives).
    const int xi = int(int64_t(fx) & 255), yi = int(int64_t(fy) & 255);
    const float dx = x - fx, dy = y - fy;
    const float u = Smooth(dx), v = Smooth(dy);
    const float n00 = Corner(xi, yi, dx, dy);
    const float n10 = Corner(xi + 1, yi, dx - 1.0f, dy);
    const float n01 = Corner(xi, yi + 1, dx, dy - 1.0f);
    const float n11 = Corner(xi + 1, yi + 1, dx - 1.0f, dy - 1.0f);
    const float a = n00 + u * (n10 - n00);
    const float b = n01 + u * (n11 - n01);
    // With unit gradients 2-D noise stays within ±sqrt(2)/2; scale that to ±1.
    return std::clamp((a + v * (b - a)) * 1.41421356f, -1.0f, 1.0f);
}

CameraShakeInstance::CameraShakeInstance(float magnitude_, float roughness_, float fadeInTime,
                                         float fadeOutTime)
    : magnitude(magnitude_), roughness(roughness_) {
    fadeInTime_ = std::isfinite(fadeInTime) ? std::max(0.0f, fadeInTime) : 0.0f;
    fadeOutTime_ = std::isfinite(fadeOutTime) ? std::max(0.0f, fadeOutTime) : 0.0f;
    if (fadeInTime_ > 0) {
        state_ = CameraShakeState::FadingIn;
        fade_ = 0;
    } else {
        state_ = CameraShakeState::FadingOut;
        fade_ = 1;
    }
    SetSeed(0);
}

CameraShakeInstance::CameraShakeInstance(float magnitude_, float roughness_)
    : magnitude(magnitude_), roughness(roughness_) {
    sustain_ = true;
    SetSeed(0);
}

void CameraShakeInstance::SetSeed(uint32_t seed) {
    const uint32_t h0 = Mix(seed ^ 0xa511e9b3u);
    const uint32_t h1 = Mix(h0), h2 = Mix(h1), h3 = Mix(h2);
    tick_ = UnitFraction(h0) * 256.0f;
    lanes_ = Vector3(UnitFraction(h1), UnitFraction(h2), UnitFraction(h3)) * 256.0f;
}

void CameraShakeInstance::StartFadeOut(float seconds) {
    if (state_ == CameraShakeState::Inactive) return;
    sustain_ = false;
    if (!(seconds > 0)) { // also NaN
        fade_ = 0;
        state_ = CameraShakeState::Inactive;
        return;
    }
    fadeOutTime_ = seconds;
    state_ = CameraShakeState::FadingOut;
}

void CameraShakeInstance::StartFadeIn(float seconds) {
    sustain_ = true;
    if (!(seconds > 0) || fade_ >= 1) {
        fade_ = 1;
        state_ = CameraShakeState::Sustained;
        return;
    }
    fadeInTime_ = seconds;
    state_ = CameraShakeState::FadingIn;
}

void CameraShakeInstance::AdvanceEnvelope(float dt) {
    if (state_ == CameraShakeState::FadingIn) {
        fade_ += dt / fadeInTime_;
        if (fade_ < 1) return;
        dt = (fade_ - 1) * fadeInTime_; // time left after the peak goes into the fade-out
        fade_ = 1;
        state_ = sustain_ ? CameraShakeState::Sustained : CameraShakeState::FadingOut;
    }
    if (state_ != CameraShakeState::FadingOut) return;
    if (fadeOutTime_ > 0) fade_ -= dt / fadeOutTime_;
    if (fadeOutTime_ <= 0 || fade_ <= 0) {
        fade_ = 0;
        state_ = CameraShakeState::Inactive;
    }
}

Vector3 CameraShakeInstance::UpdateShake(float dt) {
    if (!(dt > 0)) dt = 0; // paused, or bad input
    AdvanceEnvelope(dt);
    if (state_ == CameraShakeState::Inactive) return Vector3(0.0f);

    // The noise slows as the shake dies away, so the tail settles instead of buzzing.
    const float speed =
        roughness * roughnessModifier * (state_ == CameraShakeState::FadingOut ? fade_ : 1.0f);
    if (std::isfinite(speed)) tick_ = Wrap256(tick_ + dt * speed);

    const Vector3 n(Noise(tick_, lanes_.x), Noise(lanes_.y, tick_), Noise(Wrap256(tick_ + lanes_.z), tick_));
    return n * (0.5f * magnitude * magnitudeModifier * fade_);
}

} // namespace stampede::engine
