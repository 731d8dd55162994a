#pragma once
// Vector and quaternion types of the engine, scalar helpers (Mathf) and the vector / rotation helpers
// the game uses. Axes: +X right, +Y up, +Z forward; angles in degrees; a rotation q turns the local
// forward (0, 0, 1) into q * Vector3(0, 0, 1).
#include <glm/glm.hpp>            // vectors
#include <glm/gtc/quaternion.hpp> // glm::quat and its operators
#include <nlohmann/json_fwd.hpp>  // adapters declared at the bottom

#include <cmath>
#include <limits>

namespace stampede::engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;

namespace Mathf {

inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
inline constexpr float Infinity = std::numeric_limits<float>::infinity();
// Smallest positive float, as a floor for relative comparisons.
inline constexpr float Epsilon = std::numeric_limits<float>::denorm_min();

inline float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
// NaN maps to 0 so a bad parameter never leaks into a blend.
inline float Clamp01(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

inline float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
// Where v lies between a and b, clamped to 0..1; 0 when a == b.
inline float InverseLerp(float a, float b, float v) {
    return a != b ? Clamp01((v - a) / (b - a)) : 0.0f;
}

// 1 for zero and positive values, -1 for negative ones.
inline float Sign(float f) {
    return f >= 0.0f ? 1.0f : -1.0f;
}

inline float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}

// Relative comparison with a tiny absolute floor, for values that went through a few float operations.
inline bool Approximately(float a, float b) {
    const float scale = std::fmax(std::fabs(a), std::fabs(b));
    return std::fabs(b - a) < std::fmax(1e-6f * scale, Epsilon * 8.0f);
}

// Wraps t into 0..length.
inline float Repeat(float t, float length) {
    if (length == 0.0f) return 0.0f;
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

// Bounces t back and forth between 0 and length.
inline float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}

// Shortest signed difference from current to target, in -180..180 degrees.
inline float DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

// Blends angles the short way round (t clamped).
inline float LerpAngle(float a, float b, float t) {
    return a + DeltaAngle(a, b) * Clamp01(t);
}

inline float MoveTowardsAngle(float current, float target, float maxDelta) {
    const float delta = DeltaAngle(current, target);
    if (-maxDelta < delta && delta < maxDelta) return target;
    return MoveTowards(current, current + delta, maxDelta);
}

// Critically damped spring towards target (the game-programming standard with a cubic approximation of
// exp(-omega*dt)); velocity is the caller's state. maxSpeed limits how far behind current may lag.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = Infinity);

} // namespace Mathf

// ---- Vectors ----

inline float Distance(const Vector3& a, const Vector3& b) {
    return glm::length(a - b);
}
inline float Distance(const Vector2& a, const Vector2& b) {
    return glm::length(a - b);
}

inline Vector3 Vec3LerpUnclamped(const Vector3& a, const Vector3& b, float t) {
    return a + (b - a) * t;
}
inline Vector3 Vec3Lerp(const Vector3& a, const Vector3& b, float t) {
    return a + (b - a) * Mathf::Clamp01(t);
}
Vector3 Vec3MoveTowards(const Vector3& current, const Vector3& target, float maxDistance);
Vector3 Vec3SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime,
                       float deltaTime, float maxSpeed = Mathf::Infinity);

// Unit vector, or zero for vectors too short to have a direction.
Vector3 Normalized(const Vector3& v);
Vector2 Normalized(const Vector2& v);

Vector3 ClampMagnitude(const Vector3& v, float maxLength);
Vector2 ClampMagnitude(const Vector2& v, float maxLength);

// v without its component along normal (normal need not be unit; a zero normal leaves v unchanged).
Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal);
Vector3 Project(const Vector3& v, const Vector3& onNormal);

// Unsigned angle between two directions in degrees (0 when either is zero).
float Angle(const Vector3& from, const Vector3& to);
// Angle from -> to, positive when turning about axis the way Euler angles turn (forward to right about up).
float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);

// ---- Rotations ----

inline Quaternion QuaternionIdentity() {
    return Quaternion(1.0f, 0.0f, 0.0f, 0.0f);
}

// Rotation by the Euler angles in degrees, applied Z first, then X, then Y (q = Y * X * Z).
Quaternion Euler(const Vector3& degrees);
inline Quaternion Euler(float x, float y, float z) {
    return Euler(Vector3(x, y, z));
}
// Inverse of Euler, each angle in 0..360.
Vector3 EulerAngles(const Quaternion& q);

// Rotation of degrees about axis (normalised here; a zero axis gives the identity).
Quaternion AngleAxis(float degrees, const Vector3& axis);

// Rotation whose +Z is forward and whose +Y is as close to up as possible. A zero forward gives the
// identity; an up parallel to forward (or zero) gives the shortest turn from +Z onto forward.
Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3(0.0f, 1.0f, 0.0f));

// Shortest rotation taking direction from onto direction to (identity for zero vectors).
Quaternion FromToRotation(const Vector3& from, const Vector3& to);

Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
inline Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

// Angle in degrees between two rotations (0..180).
float QuatAngle(const Quaternion& a, const Quaternion& b);

// Turns from towards to by at most maxDegrees.
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees);

} // namespace stampede::engine

// JSON adapters found by argument-dependent lookup on the glm types: vectors are arrays of numbers; a
// quaternion is [x, y, z, w] or, when authored by hand, [x, y, z] Euler degrees.
namespace glm {
void to_json(nlohmann::json& j, const vec2& v);
void to_json(nlohmann::json& j, const vec3& v);
void to_json(nlohmann::json& j, const vec4& v);
void to_json(nlohmann::json& j, const quat& q);
void from_json(const nlohmann::json& j, vec2& v);
void from_json(const nlohmann::json& j, vec3& v);
void from_json(const nlohmann::json& j, vec4& v);
void from_json(const nlohmann::json& j, quat& q);
} // namespace glm
