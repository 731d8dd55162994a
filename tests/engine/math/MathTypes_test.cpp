/*
 * Checks the scalar helpers, vector helpers, rotations and JSON conversions that the math types
 * provide. Angles are in degrees throughout, and the rotation tests fix the conventions: x right,
 * y up, z forward, with Euler angles applied z, then x, then y. Many cases feed in zero vectors,
 * equal range ends or opposite directions, where a plain formula would divide by zero or have no
 * single answer. Rotations are compared with SameRotation, because different quaternions and Euler
 * triples can describe one rotation.
 */
#include "engine/math/MathTypes.h"

#include "MathTestUtil.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace stampede::engine {
namespace {

const Vector3 kRight(1, 0, 0);
const Vector3 kUp(0, 1, 0);
const Vector3 kForward(0, 0, 1);

// ---- Scalars ----

TEST(Mathf, ClampAndLerpClampTheirParameter) {
    EXPECT_EQ(Mathf::Clamp(5.0f, 0.0f, 3.0f), 3.0f);
    EXPECT_EQ(Mathf::Clamp(-1.0f, 0.0f, 3.0f), 0.0f);
    // NaN compares false with both limits, so it could slip through a simple clamp; here it must
    // become 0.
    EXPECT_EQ(Mathf::Clamp01(std::nanf("")), 0.0f);
    EXPECT_EQ(Mathf::Lerp(2.0f, 4.0f, 1.5f), 4.0f);
    EXPECT_EQ(Mathf::Lerp(2.0f, 4.0f, -1.0f), 2.0f);
    EXPECT_EQ(Mathf::LerpUnclamped(2.0f, 4.0f, 1.5f), 5.0f);
    EXPECT_EQ(Mathf::InverseLerp(2.0f, 4.0f, 3.5f), 0.75f);
    EXPECT_EQ(Mathf::InverseLerp(2.0f, 4.0f, 9.0f), 1.0f);
    // Equal ends would mean 0 / 0, so the result is defined as 0.
    EXPECT_EQ(Mathf::InverseLerp(2.0f, 2.0f, 2.0f), 0.0f);
    // Zero counts as positive; Sign does not return 0.
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.5f), -1.0f);
}

TEST(Mathf, MoveTowardsStopsAtTarget) {
    EXPECT_EQ(Mathf::MoveTowards(0.0f, 10.0f, 3.0f), 3.0f);
    EXPECT_EQ(Mathf::MoveTowards(0.0f, -10.0f, 3.0f), -3.0f);
    // Just 1 is left to go, less than the step of 3, so the value lands on the target and does not
    // reach 12.
    EXPECT_EQ(Mathf::MoveTowards(9.0f, 10.0f, 3.0f), 10.0f);
}

struct WrapCase {
    const char* what;
    float got;
    float expected;
};

// PingPong with length 2 has a period of 4: 3 folds back to 4 - 3 = 1, and 4.5 starts over at 0.5.
// DeltaAngle takes the short way, so 350 to 10 is +20. LerpAngle adds part of that delta to the
// start without wrapping the result, which is why 350 + 10 stays 360 and 0 to 270 gives -45.
TEST(Mathf, WrappingAndAngles) {
    const WrapCase cases[] = {
        {"Repeat(7, 3)", Mathf::Repeat(7.0f, 3.0f), 1.0f},
        {"Repeat(-1, 3)", Mathf::Repeat(-1.0f, 3.0f), 2.0f},
        {"PingPong(1, 2)", Mathf::PingPong(1.0f, 2.0f), 1.0f},
        {"PingPong(3, 2)", Mathf::PingPong(3.0f, 2.0f), 1.0f},
        {"PingPong(4.5, 2)", Mathf::PingPong(4.5f, 2.0f), 0.5f},
        {"DeltaAngle(10, 350)", Mathf::DeltaAngle(10.0f, 350.0f), -20.0f},
        {"DeltaAngle(350, 10)", Mathf::DeltaAngle(350.0f, 10.0f), 20.0f},
        {"DeltaAngle(0, 720 + 90)", Mathf::DeltaAngle(0.0f, 810.0f), 90.0f},
        {"LerpAngle(350, 10, 0.5)", Mathf::LerpAngle(350.0f, 10.0f, 0.5f), 360.0f},
        {"LerpAngle(0, 270, 0.5)", Mathf::LerpAngle(0.0f, 270.0f, 0.5f), -45.0f},
        {"LerpAngle(0, 90, 3)", Mathf::LerpAngle(0.0f, 90.0f, 3.0f), 90.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.got, c.expected, 1e-4f) << c.what;
}

TEST(Mathf, ApproximatelyIsRelative) {
    EXPECT_TRUE(Mathf::Approximately(0.1f + 0.2f, 0.3f));
    // The slack grows with the values: 0.5 in a million is a relative difference of 5e-7. The same
    // idea leaves little room near zero, where 1e-6 is not taken for 0.
    EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-6f));
}

TEST(Mathf, SmoothDampSettlesOnTargetWithoutOvershoot) {
    float x = 0.0f;
    // SmoothDamp updates this velocity through the argument, so it must live across the steps and
    // start at 0 for each new motion.
    float v = 0.0f;
    float highest = 0.0f;
    // 250 steps of 0.02 make 5 seconds, many times the smooth time of 0.3.
    for (int i = 0; i < 250; ++i) {
        x = Mathf::SmoothDamp(x, 10.0f, v, 0.3f, 0.02f);
        highest = std::max(highest, x);
    }
    EXPECT_NEAR(x, 10.0f, 1e-3f);
    EXPECT_LE(highest, 10.0f);

    // Half-way after roughly smoothTime (the critically damped response at t = smoothTime is 1 - 3e^-2).
    x = 0.0f;
    v = 0.0f;
    // 15 steps of 0.02 are 0.3 seconds, exactly one smooth time. The expected position is 10 * (1
    // - 3 * 0.1353), about 5.94.
    for (int i = 0; i < 15; ++i)
        x = Mathf::SmoothDamp(x, 10.0f, v, 0.3f, 0.02f);
    EXPECT_NEAR(x, 10.0f * (1.0f - 3.0f * std::exp(-2.0f)), 0.2f);
}

TEST(Mathf, SmoothDampRespectsMaxSpeedAndZeroDelta) {
    float x = 0.0f;
    float v = 0.0f;
    for (int i = 0; i < 50; ++i)
        x = Mathf::SmoothDamp(x, 100.0f, v, 0.3f, 0.02f, 2.0f);
    // One second at no more than 2 units per second.
    EXPECT_LE(x, 2.0f + 1e-3f);
    // The lower bound catches a speed limit that stops the motion altogether.
    EXPECT_GT(x, 1.0f);

    v = 5.0f;
    // A zero time step returns the position as it is and leaves the velocity at 5, so a paused
    // frame does not disturb the motion.
    EXPECT_EQ(Mathf::SmoothDamp(3.0f, 10.0f, v, 0.3f, 0.0f), 3.0f);
    EXPECT_EQ(v, 5.0f);
}

// ---- Vectors ----

TEST(Vectors, AnglesInDegrees) {
    EXPECT_NEAR(Angle(kForward, kRight), 90.0f, 1e-4f);
    EXPECT_NEAR(Angle(kForward, -kForward), 180.0f, 1e-4f);
    // The second vector has length 1.414, so Angle must allow for inputs that are not unit length.
    EXPECT_NEAR(Angle(kForward, Vector3(1, 0, 1)), 45.0f, 1e-4f);
    // The cosine here is about 0.9999995, where one float step is worth roughly 0.003 degrees. An
    // arccosine of a float could not meet this tolerance.
    EXPECT_NEAR(Angle(kForward, Vector3(0.001f, 0, 1)), 0.0572958f, 1e-4f);
    // A zero vector has no direction, and its angle is defined as 0.
    EXPECT_EQ(Angle(Vector3(0.0f), kRight), 0.0f);
    // Positive is the way Euler y turns: forward towards right about up.
    EXPECT_NEAR(SignedAngle(kForward, kRight, kUp), 90.0f, 1e-4f);
    EXPECT_NEAR(SignedAngle(kForward, -kRight, kUp), -90.0f, 1e-4f);
    EXPECT_NEAR(SignedAngle(kForward, kRight, -kUp), -90.0f, 1e-4f);
}

TEST(Vectors, LengthHelpers) {
    EXPECT_TRUE(Near(Vector3(0.0f), Normalized(Vector3(0.0f))));
    // A length as small as 1e-7 is treated as zero instead of being scaled up to a direction made
    // of noise.
    EXPECT_TRUE(Near(Vector3(0.0f), Normalized(Vector3(1e-7f, 0, 0))));
    EXPECT_TRUE(Near(Vector3(0.6f, 0.8f, 0), Normalized(Vector3(3, 4, 0))));
    // Length 5 is cut to 1 with the direction kept; the next vector has length 0.5 and passes
    // unchanged.
    EXPECT_TRUE(Near(Vector3(0.6f, 0.8f, 0), ClampMagnitude(Vector3(3, 4, 0), 1.0f)));
    EXPECT_TRUE(Near(Vector3(0.3f, 0.4f, 0), ClampMagnitude(Vector3(0.3f, 0.4f, 0), 1.0f)));
    EXPECT_TRUE(Near(Vector3(3, 0, 0), Vec3MoveTowards(Vector3(0.0f), Vector3(10, 0, 0), 3.0f)));
    EXPECT_TRUE(Near(Vector3(10, 0, 0), Vec3MoveTowards(Vector3(9, 0, 0), Vector3(10, 0, 0), 3.0f)));
    EXPECT_TRUE(Near(Vector3(1, 0, 2), Vec3Lerp(Vector3(0.0f), Vector3(1, 0, 2), 7.0f)));
    EXPECT_NEAR(Distance(Vector3(1, 2, 3), Vector3(1, 5, 7)), 5.0f, 1e-5f);
}

TEST(Vectors, ProjectOnPlaneRemovesTheNormalPart) {
    // The normal has length 5, so the projection must not assume a unit normal. A zero normal,
    // checked next, removes nothing.
    EXPECT_TRUE(Near(Vector3(1, 0, 3), ProjectOnPlane(Vector3(1, 2, 3), Vector3(0, 5, 0))));
    EXPECT_TRUE(Near(Vector3(1, 2, 3), ProjectOnPlane(Vector3(1, 2, 3), Vector3(0.0f))));
}

TEST(Vectors, Vec3SmoothDampReachesTarget) {
    Vector3 p(0.0f);
    Vector3 v(0.0f);
    for (int i = 0; i < 250; ++i)
        p = Vec3SmoothDamp(p, Vector3(3, 0, 4), v, 0.2f, 0.02f);
    EXPECT_TRUE(Near(Vector3(3, 0, 4), p, 1e-3f));
}

// ---- Rotations ----

struct TurnCase {
    // Degrees as pitch, yaw and roll about x, y and z. Rotating the in vector by them must give
    // the out vector.
    Vector3 euler;
    Vector3 in;
    Vector3 out;
};

TEST(Rotations, EulerFollowsTheAxisConventions) {
    const TurnCase cases[] = {
        {{0, 90, 0}, kForward, kRight},                                   // yaw right
        {{0, -90, 0}, kForward, -kRight},                                 // yaw left
        {{0, 180, 0}, kForward, -kForward}, {{-90, 0, 0}, kForward, kUp}, // pitch up
        {{90, 0, 0}, kForward, -kUp},                                     // pitch down
        {{0, 0, 90}, kRight, kUp},                                        // roll
        {{0, 0, 0}, kForward, kForward},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Near(c.out, Euler(c.euler) * c.in)) << testing::PrintToString(c.euler);
}

// Order matters in the first case: yawing first would turn forward to right, and a pitch about x
// would then leave it there.
TEST(Rotations, EulerAppliesZThenXThenY) {
    // Pitch first, then yaw: forward goes down and stays down.
    EXPECT_TRUE(Near(-kUp, Euler(90, 90, 0) * kForward));
    // Roll first, then yaw: up rolls to -right, then yaws to forward.
    EXPECT_TRUE(Near(kForward, Euler(0, 90, 90) * kUp));
    // In a quaternion product the rightmost factor acts first, so y * x * z applies z, then x,
    // then y.
    EXPECT_TRUE(SameRotation(Euler(0, 30, 0) * Euler(20, 0, 0) * Euler(0, 0, 10), Euler(20, 30, 10)));
}

TEST(Rotations, EulerAnglesInvertsEulerIn0To360) {
    EXPECT_TRUE(Near(Vector3(10, 20, 30), EulerAngles(Euler(10, 20, 30)), 1e-3f));
    EXPECT_TRUE(Near(Vector3(350, 0, 0), EulerAngles(Euler(-10, 0, 0)), 1e-3f));
    EXPECT_TRUE(Near(Vector3(0, 270, 0), EulerAngles(Euler(0, -90, 0)), 1e-3f));

    // At a pitch of 90 or -90, yaw and roll turn about the same line, so many triples give one
    // rotation. The loop therefore compares rotations, not the angles themselves.
    const Vector3 samples[] = {{0, 0, 0},   {45, 45, 45},   {-80, 170, -30}, {89.9f, 10, 20},
                               {90, 30, 0}, {-90, 120, 40}, {135, 0, 0},     {5, 359, 181}};
    for (const Vector3& e : samples) {
        const Vector3 back = EulerAngles(Euler(e));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            // The range is half open: a full turn must come back as 0, not 360.
            EXPECT_LT(back[i], 360.0f);
        }
        EXPECT_TRUE(SameRotation(Euler(e), Euler(back), 0.05f)) << testing::PrintToString(e);
    }
}

TEST(Rotations, AngleAxisMatchesEuler) {
    // The axis has length 3, so AngleAxis must normalise it. A zero axis, two lines on, gives the
    // identity.
    EXPECT_TRUE(SameRotation(Euler(0, 90, 0), AngleAxis(90, Vector3(0, 3, 0))));
    EXPECT_TRUE(SameRotation(Euler(-30, 0, 0), AngleAxis(30, -kRight)));
    EXPECT_TRUE(SameRotation(QuaternionIdentity(), AngleAxis(40, Vector3(0.0f))));
}

// In the last case up must end at right. A positive roll takes right to up, so the turn needed is
// -90 about z.
TEST(Rotations, LookRotationFacesForwardWithUpAsCloseAsPossible) {
    EXPECT_TRUE(SameRotation(QuaternionIdentity(), LookRotation(kForward)));
    EXPECT_TRUE(SameRotation(Euler(0, 90, 0), LookRotation(kRight)));
    // This direction is 45 degrees above the horizon, and a negative x angle pitches up.
    EXPECT_TRUE(SameRotation(Euler(-45, 0, 0), LookRotation(Vector3(0, 1, 1))));

    const Vector3 dir(2, 1, -3);
    const Quaternion q = LookRotation(dir, kUp);
    EXPECT_TRUE(Near(glm::normalize(dir), q * kForward));
    // Right stays level and up stays on the upper side.
    EXPECT_NEAR((q * kRight).y, 0.0f, 1e-5f);
    EXPECT_GT((q * kUp).y, 0.0f);

    // A custom up: looking forward with up tilted to the right rolls the object.
    EXPECT_TRUE(SameRotation(Euler(0, 0, -90), LookRotation(kForward, kRight)));
}

TEST(Rotations, LookRotationDegenerateInputs) {
    EXPECT_TRUE(SameRotation(QuaternionIdentity(), LookRotation(Vector3(0.0f), kUp)));
    // Forward along up still looks along forward.
    EXPECT_TRUE(Near(kUp, LookRotation(kUp, kUp) * kForward));
    EXPECT_TRUE(Near(-kUp, LookRotation(-kUp, kUp) * kForward));
    // A zero up gives no hint about roll, but the direction must still be met.
    EXPECT_TRUE(Near(kRight, LookRotation(kRight, Vector3(0.0f)) * kForward));
}

TEST(Rotations, FromToRotation) {
    const Vector3 a = glm::normalize(Vector3(1, 2, 3));
    const Vector3 b = glm::normalize(Vector3(-2, 0.5f, 1));
    EXPECT_TRUE(Near(b, FromToRotation(a, b) * a));
    // Many rotations take a to b; an angle equal to the one between them shows this is the
    // shortest.
    EXPECT_NEAR(QuatAngle(QuaternionIdentity(), FromToRotation(a, b)), Angle(a, b), 1e-3f);
    // Opposite directions turn round about up rather than flip over.
    const Quaternion back = FromToRotation(kForward, -kForward);
    EXPECT_TRUE(Near(-kForward, back * kForward));
    EXPECT_TRUE(Near(kUp, back * kUp));
    // Up cannot be turned round about itself, so this case needs another axis than the one above.
    EXPECT_TRUE(Near(-kUp, FromToRotation(kUp, -kUp) * kUp));
    EXPECT_TRUE(SameRotation(QuaternionIdentity(), FromToRotation(Vector3(0.0f), kUp)));
}

TEST(Rotations, SlerpQuatAngleAndRotateTowards) {
    const Quaternion id = QuaternionIdentity();
    const Quaternion yaw90 = Euler(0, 90, 0);
    EXPECT_NEAR(QuatAngle(id, yaw90), 90.0f, 1e-3f);
    EXPECT_NEAR(QuatAngle(yaw90, -yaw90), 0.0f, 1e-3f);
    EXPECT_NEAR(QuatAngle(id, Euler(0, 0.1f, 0)), 0.1f, 1e-4f);
    // A yaw of 270 is 90 the other way, and QuatAngle reports the smaller turn.
    EXPECT_NEAR(QuatAngle(id, Euler(0, 270, 0)), 90.0f, 1e-3f);

    EXPECT_TRUE(SameRotation(Euler(0, 45, 0), Slerp(id, yaw90, 0.5f)));
    EXPECT_TRUE(SameRotation(yaw90, Slerp(id, yaw90, 2.0f)));
    // Unclamped, 1.5 times the 90 degree turn gives 135.
    EXPECT_TRUE(SameRotation(Euler(0, 135, 0), SlerpUnclamped(id, yaw90, 1.5f)));
    // The short way round whatever the sign of the quaternion.
    EXPECT_TRUE(SameRotation(Euler(0, 45, 0), Slerp(id, -yaw90, 0.5f)));

    EXPECT_TRUE(SameRotation(Euler(0, 30, 0), RotateTowards(id, yaw90, 30.0f)));
    // The limit of 200 degrees exceeds the 90 that remain, so the result stops at the target.
    EXPECT_TRUE(SameRotation(yaw90, RotateTowards(id, yaw90, 200.0f)));
}

// ---- JSON ----

TEST(MathJson, VectorsAreArrays) {
    const Vector3 v = nlohmann::json::parse("[1, 2.5, -3]").get<Vector3>();
    EXPECT_TRUE(Near(Vector3(1, 2.5f, -3), v));
    EXPECT_EQ(nlohmann::json(Vector2(1, 2)), nlohmann::json::parse("[1.0, 2.0]"));
    const Vector4 w(1, 2, 3, 4);
    EXPECT_EQ(w, nlohmann::json(w).get<Vector4>());
}

TEST(MathJson, QuaternionsAreEulerDegreesOrXyzw) {
    EXPECT_TRUE(SameRotation(Euler(0, 90, 0), nlohmann::json::parse("[0, 90, 0]").get<Quaternion>()));
    // Normalised on load.
    const Quaternion q = nlohmann::json::parse("[0, 2, 0, 2]").get<Quaternion>();
    // Scaling (0, 2, 0, 2) to unit length gives y = w = 0.7071, the sine and cosine of 45, which
    // is a 90 degree yaw.
    EXPECT_TRUE(SameRotation(Euler(0, 90, 0), q));
    const Quaternion r = Euler(10, 20, 30);
    EXPECT_TRUE(SameRotation(r, nlohmann::json(r).get<Quaternion>(), 1e-3f));
}

TEST(MathJson, BadShapesThrowWithTheExpectedForm) {
    const char* shapes[] = {"[1, 2]",     "[1, 2, 3, 4]",  "\"up\"",
                            "{\"x\": 1}", "[1, \"a\", 3]", "[1, null, 3]"};
    for (const char* text : shapes) {
        // A try block is used because the message is checked as well as the type: it has to tell
        // the author what form was expected.
        try {
            (void)nlohmann::json::parse(text).get<Vector3>();
            ADD_FAILURE() << text << " was accepted";
        } catch (const nlohmann::json::type_error& e) {
            EXPECT_NE(std::string(e.what()).find("expected"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW((void)nlohmann::json::parse("[1, 2]").get<Quaternion>(), nlohmann::json::type_error);
    // Four numbers are a valid shape, but a zero quaternion cannot be normalised, so this is a
    // value error.
    EXPECT_THROW((void)nlohmann::json::parse("[0, 0, 0, 0]").get<Quaternion>(), std::invalid_argument);
    // Fits a double, not a float.
    EXPECT_THROW((void)nlohmann::json::array({1e300, 0, 0}).get<Vector3>(), std::invalid_argument);
}

} // namespace
} // namespace stampede::engine
