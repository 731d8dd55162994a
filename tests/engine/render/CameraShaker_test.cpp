/*
 * Checks camera shake from the inside out: first the fade envelope and noise of a single instance
 * stepped by hand, then the shaker component driven by whole engine frames. The fixture puts a
 * camera with an uneven rest pose under a rig. Its tests start shakes, step the engine and compare
 * the local pose with the rest pose plus the offsets the shaker reports. Frames have a fixed
 * simulated length, so fade times turn into exact frame counts. The last tests build their own
 * engine and scene to check replay by seed and the static lookup.
 */
#include "engine/render/CameraShaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace stampede::engine {
namespace {

constexpr float kDt = 1.0f / 32.0f; // exact in binary, so envelope levels below are exact too

// Transform writes renormalise the quaternion, which may move a component by an ulp.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b) {
    // Signs count: q and -q are the same rotation but would fail here.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-6f) << "component " << i;
}

// ---- the envelope of one instance, stepped by hand ----

struct EnvelopeCase {
    const char* name;
    // A recipe rather than a ready instance, so the fades and steps a case needs beforehand run
    // inside the test itself.
    std::function<CameraShakeInstance()> make;
    float dt;
    // After each step: state and level.
    std::vector<std::pair<CameraShakeState, float>> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EnvelopeCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const EnvelopeCase& c, std::ostream* os) {
    *os << c.name;
}

// An instance built from two arguments is inactive until a fade-in starts it. With fadeIn 0 it is
// at full level on the first update.
CameraShakeInstance Sustained(float fadeIn) {
    CameraShakeInstance s(1, 10);
    s.StartFadeIn(fadeIn);
    return s;
}

using S = CameraShakeState;

class Envelope : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(Envelope, FollowsTheFades) {
    const EnvelopeCase& c = GetParam();
    CameraShakeInstance s = c.make();
    for (size_t i = 0; i < c.expected.size(); ++i) {
        // The update comes before the checks, so expected[0] is the level after one step, not the
        // starting level.
        s.UpdateShake(c.dt);
        EXPECT_EQ(s.CurrentState(), c.expected[i].first) << "step " << i + 1;
        EXPECT_NEAR(s.NormalizedFadeTime(), c.expected[i].second, 1e-5f) << "step " << i + 1;
    }
}

// Levels move linearly with time. In the first case the fade-in gains 0.1 / 0.25 = 0.4 per step,
// giving 0.4 and 0.8. The third step needs 0.05 s to reach 1, and its other 0.05 s falls at 1 /
// 0.5 per second, so it ends at 0.9. From there each step takes off 0.2 until the level reaches 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Envelope,
    ::testing::Values(
        // The step that passes the peak spends its remaining time fading out.
        EnvelopeCase{"OnceCarriesPastThePeak",
                     [] { return CameraShakeInstance(1, 10, 0.25f, 0.5f); },
                     0.1f,
                     {{S::FadingIn, 0.4f},
                      {S::FadingIn, 0.8f},
                      {S::FadingOut, 0.9f},
                      {S::FadingOut, 0.7f},
                      {S::FadingOut, 0.5f},
                      {S::FadingOut, 0.3f},
                      {S::FadingOut, 0.1f},
                      {S::Inactive, 0.0f},
                      {S::Inactive, 0.0f}}},
        EnvelopeCase{"OnceWithoutFadeInStartsAtFull",
                     [] { return CameraShakeInstance(1, 10, 0, 0.5f); },
                     0.25f,
                     {{S::FadingOut, 0.5f}, {S::Inactive, 0.0f}}},
        EnvelopeCase{"OnceWithoutFadeOutStopsAtThePeak",
                     [] { return CameraShakeInstance(1, 10, 0.5f, 0); },
                     0.25f,
                     {{S::FadingIn, 0.5f}, {S::Inactive, 0.0f}}},
        EnvelopeCase{"SustainedHolds",
                     [] { return Sustained(0.5f); },
                     0.25f,
                     {{S::FadingIn, 0.5f}, {S::Sustained, 1.0f}, {S::Sustained, 1.0f}, {S::Sustained, 1.0f}}},
        EnvelopeCase{
            "SustainedWithoutFadeInIsFullAtOnce", [] { return Sustained(0); }, 0.25f, {{S::Sustained, 1.0f}}},
        EnvelopeCase{"FadeOutDuringFadeInFallsFromTheCurrentLevel",
                     [] {
                         // Half of a one-second fade-in leaves the level at 0.5. The fade-out
                         // drops at 1 per second from there, so it ends after two steps of 0.25 s
                         // instead of lasting the full second.
                         CameraShakeInstance s = Sustained(1.0f);
                         s.UpdateShake(0.5f);
                         s.StartFadeOut(1.0f);
                         return s;
                     },
                     0.25f,
                     {{S::FadingOut, 0.25f}, {S::Inactive, 0.0f}}},
        EnvelopeCase{"FadeInDuringFadeOutRisesAndHolds",
                     [] {
                         // This one-shot starts full and is at 0.5 after half its fade-out. The
                         // new fade-in adds 0.25 per step from that level, and it also turns the
                         // shake into a sustained one: it holds at 1 instead of fading out again.
                         CameraShakeInstance s(1, 10, 0, 1.0f);
                         s.UpdateShake(0.5f);
                         s.StartFadeIn(1.0f);
                         return s;
                     },
                     0.25f,
                     {{S::FadingIn, 0.75f}, {S::Sustained, 1.0f}, {S::Sustained, 1.0f}}},
        EnvelopeCase{"FadeOutOfZeroStopsAtOnce",
                     [] {
                         // The state is read after one more update, so this case does not say
                         // whether StartFadeOut(0) itself already makes the shake inactive.
                         CameraShakeInstance s = Sustained(0);
                         s.StartFadeOut(0);
                         return s;
                     },
                     0.25f,
                     {{S::Inactive, 0.0f}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraShakeInstanceTest, InactiveUntilFadedInAndSilentWhenInactive) {
    CameraShakeInstance s(4, 10);
    EXPECT_EQ(s.CurrentState(), S::Inactive);
    EXPECT_EQ(s.UpdateShake(0.1f), Vector3(0.0f));
    s.StartFadeOut(0.5f); // nothing to fade
    EXPECT_EQ(s.CurrentState(), S::Inactive);
    s.StartFadeIn(0);
    // A fade-in of zero gives full level on this very update, so the offset can be told from the
    // exact zero of an inactive shake.
    EXPECT_NE(s.UpdateShake(0.1f), Vector3(0.0f));
}

// ---- the noise ----

TEST(CameraShakeNoise, BoundedSmoothPeriodicAndNotFlat) {
    // The extremes start at the wrong ends of the range, so the first sample replaces both.
    float lo = 1, hi = -1, steepest = 0;
    // Step of the forward difference that estimates the slope along x. A power of two divides
    // without adding rounding error of its own.
    const float h = 1.0f / 1024.0f;
    for (int i = 0; i < 20000; ++i) {
        // x runs from -40 to about 306, which takes in negative coordinates and more than one
        // period of 256. y cycles through 97 values between -12 and about 46.6.
        const float x = float(i) * 0.0173f - 40.0f, y = float(i % 97) * 0.61f - 12.0f;
        const float n = CameraShakeInstance::Noise(x, y);
        ASSERT_GE(n, -1.0f);
        ASSERT_LE(n, 1.0f);
        lo = std::min(lo, n);
        hi = std::max(hi, n);
        steepest = std::max(steepest, std::abs(CameraShakeInstance::Noise(x + h, y) - n) / h);
        // Shifting x up and y down by a whole period must give the same value. The tolerance is
        // there because floats are coarser at larger coordinates. ASSERT stops at the first bad
        // sample instead of reporting thousands.
        ASSERT_NEAR(CameraShakeInstance::Noise(x + 256.0f, y - 256.0f), n, 1e-3f) << x << ", " << y;
    }
    EXPECT_LT(lo, -0.6f);
    EXPECT_GT(hi, 0.6f);
    EXPECT_LT(steepest, 4.0f); // no jumps: shakes must not pop between frames
    // NaN has no place in the noise, so it has to come back as a plain 0 instead of spreading into
    // an offset.
    EXPECT_EQ(CameraShakeInstance::Noise(NAN, 1), 0.0f);
}

// ---- the shaker on a camera ----

class CameraShakerTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig = scene.CreateGameObject("Rig");
        cam = scene.CreateGameObject("Camera", rig->transform());
        t = cam->transform();
        t->SetLocalPosition(restPos);
        t->SetLocalRotation(Euler(10, 20, 30));
        // Read back instead of kept from Euler(), because the transform renormalises what is
        // written to it.
        restRot = t->localRotation();
        shaker = cam->AddComponent<CameraShaker>();
    }
    void ExpectAtRest() {
        // The position has to match exactly, which taking the offset off again could miss through
        // rounding.
        EXPECT_EQ(t->localPosition(), restPos);
        ExpectSameRotation(t->localRotation(), restRot);
    }

    // Declared before the scene, so it is built first and destroyed after it.
    Engine engine{EngineConfig{.headless = true, .simulatedFrameTime = kDt}};
    Scene scene{"Shake"};
    GameObject* rig = nullptr;
    GameObject* cam = nullptr;
    Transform* t = nullptr;
    CameraShaker* shaker = nullptr;
    const Vector3 restPos{1, 2, 3};
    Quaternion restRot;
};

// The Ref turns false once the shaker has deleted the instance, so the test can ask about it after
// the last frame. A raw pointer would dangle there.
TEST_F(CameraShakerTest, OnceRisesFallsAndIsDeletedWhenInactive) {
    // 0.25 s in and 0.5 s out at 1/32 s per frame: 8 frames up, 16 frames down.
    Ref<CameraShakeInstance> shake = shaker->ShakeOnce(6, 15, 0.25f, 0.5f, Vector3(0.2f), Vector3(1.0f));
    ASSERT_TRUE(shake);
    EXPECT_EQ(shake->CurrentState(), S::FadingIn);
    for (int frame = 1; frame <= 24; ++frame) {
        engine.Step();
        // Frame 4 gives 4/8 = 0.5 on the way up, and frame 16 gives 1 - 8/16 = 0.5 on the way
        // down. At frame 8 the level is 1 and the state is already FadingOut. Frame 24 gives 0,
        // and by then the instance is gone, so its fields are read just before that frame.
        const float level = frame <= 8 ? frame / 8.0f : 1.0f - (frame - 8) / 16.0f;
        if (frame < 24) {
            ASSERT_TRUE(shake) << frame;
            EXPECT_EQ(shake->NormalizedFadeTime(), level) << frame;
            EXPECT_EQ(shake->CurrentState(), frame < 8 ? S::FadingIn : S::FadingOut) << frame;
        }
        // The offset never exceeds half the magnitude, scaled by level and influence.
        const float bound = 0.5f * 6 * level * 0.2f + 1e-6f;
        // At the peak the bound is 0.5 * 6 * 1 * 0.2 = 0.6. At frame 24 it shrinks to the rounding
        // margin, so the offset must have vanished together with the shake.
        for (int a = 0; a < 3; ++a)
            EXPECT_LE(std::abs(shaker->shakePositionOffset()[a]), bound) << frame;
    }
    EXPECT_FALSE(shake); // deleted with deleteOnInactive (the default)
    EXPECT_TRUE(shaker->ShakeInstances().empty());
    ExpectAtRest();
}

TEST_F(CameraShakerTest, KeptWhenNotDeleteOnInactiveAndCanBeRestarted) {
    CameraShakeInstance* shake = shaker->ShakeOnce(2, 10, 0, 0.25f);
    // Set before any frame runs. The shake ends after 8 frames, and without this the raw pointer
    // would dangle when it is used below.
    shake->deleteOnInactive = false;
    engine.StepFrames(10);
    ASSERT_EQ(shaker->ShakeInstances().size(), 1u);
    EXPECT_EQ(shake->CurrentState(), S::Inactive);
    ExpectAtRest();

    shake->StartFadeIn(0.25f);
    // 8 frames of 1/32 s are exactly the 0.25 s fade-in, so the restarted shake has just reached
    // its hold.
    engine.StepFrames(8);
    EXPECT_EQ(shake->CurrentState(), S::Sustained);
    EXPECT_NE(t->localPosition(), restPos);
}

TEST_F(CameraShakerTest, SustainedShakeLastsUntilFadedOut) {
    Ref<CameraShakeInstance> shake = shaker->StartShake(3, 10, 0.25f);
    engine.StepFrames(8);
    EXPECT_EQ(shake->CurrentState(), S::Sustained);
    int movedFrames = 0;
    for (int i = 0; i < 320; ++i) { // ten seconds
        engine.Step();
        // Adds 1 for each frame in which the camera is off its rest position. The noise can pass
        // through zero, so the check below leaves room for a few still frames.
        movedFrames += t->localPosition() != restPos;
    }
    ASSERT_TRUE(shake);
    EXPECT_EQ(shake->CurrentState(), S::Sustained);
    EXPECT_GT(movedFrames, 300);

    shake->StartFadeOut(0.5f);
    // The fade-out takes 0.5 s, or 16 frames. After 15 the level is 1/16 and the instance still
    // exists; the next step brings it to 0 and deletes it.
    engine.StepFrames(15);
    ASSERT_TRUE(shake);
    EXPECT_EQ(shake->CurrentState(), S::FadingOut);
    engine.Step();
    EXPECT_FALSE(shake);
    ExpectAtRest();
}

TEST_F(CameraShakerTest, OffsetsStayWithinMagnitudeTimesInfluencePerAxis) {
    const float mag = 4;
    const Vector3 posInfl(0.5f, 0.0f, 2.0f), rotInfl(0.0f, 3.0f, 1.0f);
    // No fade-in, so the bounds hold at full level from the first frame. With magnitude 4 they are
    // 1, 0 and 4 for position and 0, 6 and 2 for rotation.
    shaker->StartShake(mag, 12, 0, posInfl, rotInfl);
    Vector3 posPeak(0.0f), rotPeak(0.0f);
    for (int i = 0; i < 640; ++i) {
        engine.Step();
        const Vector3 p = shaker->shakePositionOffset(), r = shaker->shakeRotationOffset();
        for (int a = 0; a < 3; ++a) {
            ASSERT_LE(std::abs(p[a]), 0.5f * mag * posInfl[a] + 1e-6f) << "frame " << i << " axis " << a;
            ASSERT_LE(std::abs(r[a]), 0.5f * mag * rotInfl[a] + 1e-6f) << "frame " << i << " axis " << a;
            posPeak[a] = std::max(posPeak[a], std::abs(p[a]));
            rotPeak[a] = std::max(rotPeak[a], std::abs(r[a]));
        }
        // The offset is what is on the transform, relative to the rest pose.
        ASSERT_EQ(t->localPosition(), restPos + p);
        // The offset is multiplied on the right, so it turns the camera about its own axes after
        // the rest rotation, not about those of the parent.
        ExpectSameRotation(t->localRotation(), glm::normalize(restRot * Euler(r)));
    }
    // It really shakes on every influenced axis, and not at all on the others.
    EXPECT_GT(posPeak.x, 0.3f * 0.5f * mag * posInfl.x);
    EXPECT_EQ(posPeak.y, 0.0f);
    EXPECT_GT(posPeak.z, 0.3f * 0.5f * mag * posInfl.z);
    EXPECT_EQ(rotPeak.x, 0.0f);
    EXPECT_GT(rotPeak.y, 0.3f * 0.5f * mag * rotInfl.y);
    EXPECT_GT(rotPeak.z, 0.3f * 0.5f * mag * rotInfl.z);
}

TEST_F(CameraShakerTest, OverloadsWithoutInfluencesUseTheDefaults) {
    shaker->defaultPosInfluence = Vector3(0, 1, 0);
    shaker->defaultRotInfluence = Vector3(0, 0, 2);
    CameraShakeInstance* once = shaker->ShakeOnce(1, 1, 0.1f, 0.1f);
    CameraShakeInstance* held = shaker->StartShake(1, 1, 0.1f);
    // No frame has run since the shakes started, so both raw pointers are still valid.
    for (auto* s : {once, held}) {
        EXPECT_EQ(s->positionInfluence, Vector3(0, 1, 0));
        EXPECT_EQ(s->rotationInfluence, Vector3(0, 0, 2));
    }
}

// A script that moves the camera by relative steps every frame, as a follow script might.
struct Drifter : Component {
    void Update() override {
        // Each step reads the pose back and adds to it. If the shake offset were still on the
        // transform at this point, it would be kept for good and pile up frame after frame.
        transform()->SetLocalPosition(transform()->localPosition() + Vector3(0.1f, 0.0f, 0.05f));
        transform()->Rotate(Vector3(0, 1, 0));
    }
};

TEST_F(CameraShakerTest, OtherScriptsSeeTheRestPoseSoNoOffsetLeaks) {
    // The same camera without a shaker, stepped alongside.
    Scene plain("Plain");
    Transform* ref = plain.CreateGameObject("Rig")->transform();
    // The variable is reused: it first held the rig and now holds the camera under it, giving the
    // same hierarchy as the fixture.
    ref = plain.CreateGameObject("Camera", ref)->transform();
    ref->SetLocalPosition(restPos);
    ref->SetLocalRotation(restRot);
    ref->gameObject()->AddComponent<Drifter>();
    cam->AddComponent<Drifter>();

    shaker->ShakeOnce(8, 20, 0.1f, 1.0f, Vector3(1.0f), Vector3(5.0f));
    bool shook = false;
    // 60 frames are 1.875 s, well past the 1.1 s shake, so the last part of the loop compares two
    // unshaken cameras.
    for (int i = 0; i < 60; ++i) {
        engine.Step();
        EXPECT_EQ(t->localPosition(), ref->localPosition() + shaker->shakePositionOffset()) << i;
        shook |= shaker->shakePositionOffset() != Vector3(0.0f);
    }
    // Without this the comparison would also pass if the shaker never moved anything.
    EXPECT_TRUE(shook);
    EXPECT_TRUE(shaker->ShakeInstances().empty());
    EXPECT_EQ(t->localPosition(), ref->localPosition());
    ExpectSameRotation(t->localRotation(), ref->localRotation());
}

TEST_F(CameraShakerTest, PoseWrittenFromOutsideWhileShakingBecomesTheRest) {
    shaker->ShakeOnce(4, 10, 0.1f, 0.3f);
    engine.StepFrames(3);
    ASSERT_NE(t->localPosition(), restPos);
    const Vector3 placed(5, -1, 7);
    t->SetLocalPosition(placed); // rotation left shaken on purpose
    // The shake lasts 0.4 s, under 13 frames, so it is over long before these 30 end. Position and
    // rotation are judged separately: the written position becomes the new rest, while the
    // untouched rotation goes back to its old one.
    engine.StepFrames(30);
    EXPECT_TRUE(shaker->ShakeInstances().empty());
    EXPECT_EQ(t->localPosition(), placed);
    ExpectSameRotation(t->localRotation(), restRot);
}

TEST_F(CameraShakerTest, NonFiniteShakeIsStoppedBeforeItReachesThePose) {
    LogCapture log;
    shaker->StartShake(2, 10, 0);
    CameraShakeInstance* bad = shaker->StartShake(2, 10, 0, Vector3(NAN), Vector3(1.0f));
    // The stepping below deletes the bad shake, so it is followed through a Ref taken beforehand.
    Ref<CameraShakeInstance> badRef = bad;
    engine.StepFrames(3);
    EXPECT_FALSE(badRef);
    EXPECT_EQ(shaker->ShakeInstances().size(), 1u);
    EXPECT_TRUE(
        log.Contains(LogLevel::Warning,
                     "CameraShaker on \"Camera\": shake with a non-finite magnitude or influence stopped"));
    const Vector3 p = t->localPosition();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_NE(p, restPos); // the good shake still runs
}

TEST_F(CameraShakerTest, DisablingMidShakePutsTheRestPoseBack) {
    shaker->StartShake(4, 10, 0);
    engine.StepFrames(5);
    ASSERT_NE(t->localPosition(), restPos);
    shaker->SetEnabled(false);
    // Checked before any frame runs: disabling has to restore the pose itself. The frames after it
    // show that the sustained shake, never faded out, does not move the camera again.
    ExpectAtRest();
    engine.StepFrames(5);
    ExpectAtRest();
}

TEST_F(CameraShakerTest, ShakerOnTheParentMovesTheCameraWithIt) {
    Transform* rigT = rig->transform();
    auto* parentShaker = rig->AddComponent<CameraShaker>();
    // With the camera's own shaker off, a change of its world position can come from the rig
    // alone, and its local position must not change.
    shaker->SetEnabled(false);
    const Vector3 worldRest = t->position();
    parentShaker->StartShake(4, 10, 0);
    engine.StepFrames(5);
    EXPECT_NE(t->position(), worldRest);
    EXPECT_EQ(t->localPosition(), restPos);
    EXPECT_NE(rigT->localPosition(), Vector3(0.0f));
}

std::vector<Vector3> Record(int seed, int shakes) {
    // A fresh engine and scene for each recording, so that nothing but the seed and the calls can
    // make two recordings differ.
    Engine engine(EngineConfig{.headless = true, .simulatedFrameTime = kDt});
    Scene scene("Replay");
    auto* s = scene.CreateGameObject("Camera")->AddComponent<CameraShaker>();
    s->noiseSeed = seed;
    for (int i = 0; i < shakes; ++i)
        s->ShakeOnce(3, 12, 0.1f, 0.5f);
    std::vector<Vector3> out;
    for (int i = 0; i < 20; ++i) {
        engine.Step();
        out.push_back(s->shakePositionOffset());
        out.push_back(s->shakeRotationOffset());
    }
    return out;
}

TEST(CameraShakerReplay, SameSeedAndCallsShakeIdentically) {
    EXPECT_EQ(Record(7, 1), Record(7, 1));
    EXPECT_NE(Record(7, 1), Record(8, 1));
    // Two shakes at once are not one shake of double size: each gets its own place in the noise.
    std::vector<Vector3> one = Record(7, 1), two = Record(7, 2);
    // Doubling a float is exact, so two shakes reading the same place in the noise would add up to
    // precisely this.
    for (auto& v : one)
        v *= 2.0f;
    EXPECT_NE(one, two);
}

TEST(CameraShakerLookup, InstanceIsTheFirstEnabledOnAnActiveObject) {
    Engine engine(EngineConfig{.headless = true});
    Scene scene("Lookup");
    EXPECT_EQ(CameraShaker::Instance(), nullptr);
    auto* a = scene.CreateGameObject("A")->AddComponent<CameraShaker>();
    auto* b = scene.CreateGameObject("B")->AddComponent<CameraShaker>();
    // The object created first wins. No frame is stepped between the changes below, so the lookup
    // must follow the enabled and active flags at once.
    EXPECT_EQ(CameraShaker::Instance(), a);
    a->SetEnabled(false);
    EXPECT_EQ(CameraShaker::Instance(), b);
    b->gameObject()->SetActive(false);
    EXPECT_EQ(CameraShaker::Instance(), nullptr);
    a->SetEnabled(true);
    EXPECT_EQ(CameraShaker::Instance(), a);
}

} // namespace
} // namespace stampede::engine
