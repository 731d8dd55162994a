/*
 * Lets a failed check show readable numbers instead of raw bytes, and lets tests compare results
 * that carry rounding error. The comparison helpers return an AssertionResult, so they belong
 * inside EXPECT_TRUE or ASSERT_TRUE, which print the attached message on failure. Vectors are
 * compared by distance, colours through Color::Approximately and rotations by the angle between
 * them.
 */
#pragma once
// Printers and near-equality checks for the math types, shared by the math tests.
#include "engine/math/Color.h"
#include "engine/math/MathTypes.h"

#include <gtest/gtest.h>

#include <ostream>

namespace stampede::engine {

inline void PrintTo(const Vector2& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ")";
}
inline void PrintTo(const Vector3& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(const Color& c, std::ostream* os) {
    *os << "Color(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

inline testing::AssertionResult Near(const Vector3& expected, const Vector3& actual, float tol = 1e-4f) {
    // The tolerance bounds the length of the difference, not each component. A NaN makes the
    // comparison false, so it ends up as a failure.
    if (glm::length(expected - actual) <= tol) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "expected " << testing::PrintToString(expected) << ", got " << testing::PrintToString(actual);
}

inline testing::AssertionResult Near(const Color& expected, const Color& actual, float tol = 1e-4f) {
    if (Color::Approximately(expected, actual, tol)) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "expected " << testing::PrintToString(expected) << ", got " << testing::PrintToString(actual);
}

// Same rotation (q and -q are the same rotation).
inline testing::AssertionResult SameRotation(const Quaternion& expected, const Quaternion& actual,
                                             float tolDegrees = 0.01f) {
    // QuatAngle returns degrees, the unit of the tolerance. Comparing components instead would
    // reject q against -q.
    const float angle = QuatAngle(expected, actual);
    if (angle <= tolDegrees) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "rotations differ by " << angle << " degrees";
}

} // namespace stampede::engine
