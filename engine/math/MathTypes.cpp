/*
 * Implements the damped springs, the vector and rotation helpers, and the JSON adapters for the
 * glm types. Nothing is kept between calls except the velocity that a spring's caller owns and
 * passes back each frame. Most rotations are built through AngleAxis or FromToRotation, which turn
 * degenerate input into the identity instead of dividing by a near-zero length. Euler and
 * EulerAngles rely on the same Y * X * Z order, and a three-number JSON rotation goes through
 * Euler too.
 */
#include "engine/math/MathTypes.h"

#include "engine/math/JsonRead.h"

#include <algorithm>

namespace stampede::engine {

namespace {

const Vector3 kRight(1.0f, 0.0f, 0.0f);
const Vector3 kUp(0.0f, 1.0f, 0.0f);
const Vector3 kForward(0.0f, 0.0f, 1.0f);

// Below this length a vector has no usable direction.
constexpr float kMinDirection = 1e-5f;

// Cubic fit of exp(-x) used by the damped spring; accurate enough for any frame time.
float DampDecay(float omega, float deltaTime) {
    // With smoothTime 0.3 and a 0.02 s frame, omega is 6.67 and x 0.133, giving 0.8753 against the
    // exact 0.8752. The divisor is at least 1 for x >= 0, so a long frame cannot make the spring
    // grow.
    const float x = omega * deltaTime;
    return 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
}

float WrapDegrees(float deg) {
    // fmod keeps the sign of its input, hence the shift below: -90 becomes 270, while 450 becomes
    // 90.
    float d = std::fmod(deg, 360.0f);
    if (d < 0.0f) d += 360.0f;
    // -1e-8 + 360 rounds to 360 in float.
    if (d >= 360.0f) d = 0.0f;
    return d;
}

} // namespace

float Mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                        float maxSpeed) {
    // Written as a negation so that NaN also returns here, with velocity untouched.
    if (!(deltaTime > 0.0f)) return current;
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float decay = DampDecay(omega, deltaTime);
    // The largest lag allowed: maxSpeed 10 with smoothTime 0.5 gives 5. The floor on smoothTime
    // keeps an infinite maxSpeed from being multiplied by zero, which would be NaN.
    const float maxChange = maxSpeed * smoothTime;
    const float change = Clamp(current - target, -maxChange, maxChange);
    // When lagging more than maxSpeed allows, chase a goal that is closer than the target.
    const float goal = current - change;
    // The offset from goal follows (change + (velocity + omega * change) * t) * exp(-omega * t).
    // temp must be taken before velocity is overwritten, because it needs the old one.
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float out = goal + (change + temp) * decay;
    // The spring never overshoots the real target.
    if ((target - current > 0.0f) == (out > target)) {
        out = target;
        velocity = 0.0f;
    }
    return out;
}

Vector3 Vec3MoveTowards(const Vector3& current, const Vector3& target, float maxDistance) {
    const Vector3 d = target - current;
    const float len = glm::length(d);
    // The zero test matters for a negative maxDistance, which moves away from target: at zero
    // length the first test fails and the division below would be by zero.
    if (len <= maxDistance || len == 0.0f) return target;
    return current + d * (maxDistance / len);
}

Vector3 Vec3SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime,
                       float deltaTime, float maxSpeed) {
    if (!(deltaTime > 0.0f)) return current;
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float decay = DampDecay(omega, deltaTime);
    // Clamps the length of the whole offset, not each component, so the direction of the chase is
    // kept.
    const Vector3 change = ClampMagnitude(current - target, maxSpeed * smoothTime);
    const Vector3 goal = current - change;
    const Vector3 temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    Vector3 out = goal + (change + temp) * decay;
    // Positive once out has passed the plane through target that faces current; sideways drift
    // alone does not count as overshoot.
    if (glm::dot(target - current, out - target) > 0.0f) {
        out = target;
        velocity = Vector3(0.0f);
    }
    return out;
}

Vector3 Normalized(const Vector3& v) {
    const float len = glm::length(v);
    return len > kMinDirection ? v / len : Vector3(0.0f);
}

Vector2 Normalized(const Vector2& v) {
    const float len = glm::length(v);
    return len > kMinDirection ? v / len : Vector2(0.0f);
}

Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
    // Comparing squares leaves the root to vectors that need shortening: (3, 4) limited to 2 has
    // 25 > 4 and is scaled by 0.4 to (1.2, 1.6).
    const float sq = glm::dot(v, v);
    if (sq <= maxLength * maxLength) return v;
    return v * (maxLength / std::sqrt(sq));
}

Vector2 ClampMagnitude(const Vector2& v, float maxLength) {
    const float sq = glm::dot(v, v);
    if (sq <= maxLength * maxLength) return v;
    return v * (maxLength / std::sqrt(sq));
}

Vector3 Project(const Vector3& v, const Vector3& onNormal) {
    const float sq = glm::dot(onNormal, onNormal);
    // Returning zero here is what makes ProjectOnPlane leave v unchanged for a zero normal.
    if (sq < std::numeric_limits<float>::min()) return Vector3(0.0f);
    return onNormal * (glm::dot(v, onNormal) / sq);
}

Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
    return v - Project(v, planeNormal);
}

float Angle(const Vector3& from, const Vector3& to) {
    // atan2 keeps precision for small and near-180 angles where acos of the dot does not.
    return std::atan2(glm::length(glm::cross(from, to)), glm::dot(from, to)) * Mathf::Rad2Deg;
}

float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    // Sign(0) is 1, so parallel and opposite directions give 0 and +180. Only the side axis points
    // to matters, not its length.
    return Angle(from, to) * Mathf::Sign(glm::dot(axis, glm::cross(from, to)));
}

Quaternion AngleAxis(float degrees, const Vector3& axis) {
    const float len = glm::length(axis);
    if (!(len > 1e-6f)) return QuaternionIdentity();
    return glm::angleAxis(degrees * Mathf::Deg2Rad, axis / len);
}

Quaternion Euler(const Vector3& degrees) {
    return AngleAxis(degrees.y, kUp) * AngleAxis(degrees.x, kRight) * AngleAxis(degrees.z, kForward);
}

Vector3 EulerAngles(const Quaternion& q) {
    // With M = Ry * Rx * Rz: M[1][2] = -sin x, M[0][2] / M[2][2] give y, M[1][0] / M[1][1] give z
    // (row, column). glm matrices are indexed [column][row].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // Rounding can push the element slightly past 1, where asin would return NaN.
    const float sx = Mathf::Clamp(-m[2][1], -1.0f, 1.0f);
    const float x = std::asin(sx);
    float y;
    float z;
    // The limit is about 89.7 degrees; beyond it cos x, a factor of both arguments in each atan2,
    // is too small to trust.
    if (std::fabs(sx) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Looking straight up or down: y and z turn about the same axis, so put it all in y.
        y = std::atan2(-m[0][2], m[0][0]);
        // The rotation is kept though the angles differ: Euler (90, 50, 20) reads back as (90, 30,
        // 0).
        z = 0.0f;
    }
    // asin only yields -90..90, so x ends in 0..90 or 270..360; Euler (120, 0, 0) reads back as
    // (60, 180, 180), the same rotation.
    return Vector3(WrapDegrees(x * Mathf::Rad2Deg), WrapDegrees(y * Mathf::Rad2Deg),
                   WrapDegrees(z * Mathf::Rad2Deg));
}

Quaternion FromToRotation(const Vector3& from, const Vector3& to) {
    const Vector3 f = Normalized(from);
    const Vector3 t = Normalized(to);
    if (f == Vector3(0.0f) || t == Vector3(0.0f)) return QuaternionIdentity();
    const float d = glm::dot(f, t);
    // Turns below roughly 0.08 degrees count as none.
    if (d >= 1.0f - 1e-6f) return QuaternionIdentity();
    if (d <= -1.0f + 1e-6f) {
        // Opposite directions: turn half round, about up where possible (turning round, not flipping over).
        Vector3 axis = ProjectOnPlane(kUp, f);
        // For a vertical f the projection of up vanishes, so right supplies the axis.
        if (glm::length(axis) < 1e-3f) axis = ProjectOnPlane(kRight, f);
        return AngleAxis(180.0f, axis);
    }
    // The quaternion (1 + cos, sin * axis) normalised is the rotation by the full angle.
    const Vector3 c = glm::cross(f, t);
    // At 90 degrees d is 0 and c has length 1, giving cos 45 and sin 45 after normalising. Near
    // 180 all four parts approach zero, hence the separate branch above.
    return glm::normalize(Quaternion(1.0f + d, c.x, c.y, c.z));
}

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
    const float flen = glm::length(forward);
    if (!(flen > kMinDirection)) return QuaternionIdentity();
    const Vector3 f = forward / flen;
    Vector3 r = glm::cross(up, f);
    const float rlen = glm::length(r);
    // rlen is the length of up times the sine of its angle to f, so the limit scales with up, and
    // a zero up lands here as well.
    if (!(rlen > 1e-6f * glm::length(up))) return FromToRotation(kForward, f);
    r /= rlen;
    const Vector3 u = glm::cross(f, r);
    // The columns are the images of +X, +Y and +Z. u is rebuilt from f and r because up itself may
    // be tilted towards f.
    return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    // glm takes the short way round but leaves its near-equal fallback unnormalised.
    return glm::normalize(glm::slerp(a, b, t));
}

float QuatAngle(const Quaternion& a, const Quaternion& b) {
    const Quaternion d = glm::conjugate(a) * b;
    const float s = glm::length(Vector3(d.x, d.y, d.z));
    // q and -q are the same rotation, so dropping the sign of w measures the short way round: 350
    // degrees apart reads as 10.
    return 2.0f * std::atan2(s, std::fabs(d.w)) * Mathf::Rad2Deg;
}

Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
    const float angle = QuatAngle(from, to);
    if (angle == 0.0f) return to;
    // For rotations 90 degrees apart, a limit of 30 gives t = 1/3; the cap at 1 stops the turn at
    // to.
    return SlerpUnclamped(from, to, std::min(1.0f, maxDegrees / angle));
}

} // namespace stampede::engine

namespace glm {

namespace {

using stampede::engine::jsonread::ReadFloat;
using stampede::engine::jsonread::ThrowShape;
using stampede::engine::jsonread::ThrowValue;

template <length_t N, qualifier Q>
void ReadVector(const nlohmann::json& j, vec<N, float, Q>& v, const char* expected) {
    // The length is checked before v is touched, but a bad later component throws with the earlier
    // ones already written.
    if (!j.is_array() || j.size() != N) ThrowShape(j, expected);
    for (length_t i = 0; i < N; ++i)
        v[i] = ReadFloat(j[static_cast<size_t>(i)], "vector component");
}

} // namespace

void to_json(nlohmann::json& j, const vec2& v) {
    j = nlohmann::json::array({v.x, v.y});
}
void to_json(nlohmann::json& j, const vec3& v) {
    j = nlohmann::json::array({v.x, v.y, v.z});
}
void to_json(nlohmann::json& j, const vec4& v) {
    j = nlohmann::json::array({v.x, v.y, v.z, v.w});
}
void to_json(nlohmann::json& j, const quat& q) {
    j = nlohmann::json::array({q.x, q.y, q.z, q.w});
}

void from_json(const nlohmann::json& j, vec2& v) {
    ReadVector<2>(j, v, "[x, y]");
}
void from_json(const nlohmann::json& j, vec3& v) {
    ReadVector<3>(j, v, "[x, y, z]");
}
void from_json(const nlohmann::json& j, vec4& v) {
    ReadVector<4>(j, v, "[x, y, z, w]");
}

void from_json(const nlohmann::json& j, quat& q) {
    // The length decides the meaning: [0, 90, 0] is a quarter turn about up. to_json writes four
    // numbers, so the Euler form is not kept on saving.
    if (j.is_array() && j.size() == 3) {
        vec3 e;
        ReadVector<3>(j, e, "[x, y, z]");
        q = stampede::engine::Euler(e);
        return;
    }
    if (!j.is_array() || j.size() != 4) ThrowShape(j, "[x, y, z] Euler degrees or [x, y, z, w] quaternion");
    vec4 v;
    ReadVector<4>(j, v, "[x, y, z, w]");
    const float len = glm::length(v);
    if (!(len > 1e-6f)) ThrowValue("a quaternion [x, y, z, w] must not be all zeros");
    // The constructor takes w first while the JSON has it last. Dividing by len makes rounded
    // input such as [0, 0.707, 0, 0.707] unit length.
    q = quat(v.w / len, v.x / len, v.y / len, v.z / len);
}

} // namespace glm
