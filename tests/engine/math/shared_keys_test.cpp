// Curves and gradients share their keys between copies; a change to one must reach no other.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/AnimationCurve.h"
#include "engine/math/Gradient.h"
#include "engine/math/SharedArray.h"

namespace stampede::engine {
namespace {

TEST(SharedKeys, CurveCopiesShareUntilOneChanges) {
    const AnimationCurve original({Keyframe{0, 0, 1, 1}, Keyframe{1, 1, 1, 1}});
    AnimationCurve copy = original;
    AnimationCurve other = original;
    EXPECT_TRUE(copy.SharesKeysWith(original));

    // Every way of changing a curve leaves the original and the other copy as they were.
    struct Case {
        const char* what;
        void (*change)(AnimationCurve&);
    };
    const Case cases[] = {
        {"AddKey", [](AnimationCurve& c) { c.AddKey(0.5f, 7.0f); }},
        {"SetKeys", [](AnimationCurve& c) { c.SetKeys({Keyframe{0, 3, 0, 0}}); }},
        {"assign", [](AnimationCurve& c) { c = AnimationCurve::Constant(0, 1, 9); }},
    };
    for (const Case& k : cases) {
        AnimationCurve changed = original;
        k.change(changed);
        EXPECT_FALSE(changed.SharesKeysWith(original)) << k.what;
        EXPECT_NE(original.Evaluate(0.5f), changed.Evaluate(0.5f)) << k.what;
        ASSERT_EQ(2, original.length()) << k.what;
        EXPECT_EQ(0.5f, original.Evaluate(0.5f)) << k.what;
        EXPECT_EQ(0.5f, other.Evaluate(0.5f)) << k.what;
        EXPECT_TRUE(other.SharesKeysWith(original)) << k.what;
    }
    // A key refused (one already sits at that time) changes nothing and keeps the sharing.
    EXPECT_EQ(-1, copy.AddKey(1.0f, 5.0f));
    EXPECT_TRUE(copy.SharesKeysWith(original));
    EXPECT_EQ(original, copy);
}

TEST(SharedKeys, ShorthandsShareRepeatedCurvesOnly) {
    AnimationCurve a = AnimationCurve::Linear(0, 1, 1, 0);
    AnimationCurve b = AnimationCurve::Linear(0, 1, 1, 0);
    EXPECT_TRUE(a.SharesKeysWith(b));
    // Another curve in between, other arguments, or the same numbers through another shorthand: not shared.
    AnimationCurve ease = AnimationCurve::EaseInOut(0, 1, 1, 0);
    AnimationCurve c = AnimationCurve::Linear(0, 1, 1, 0);
    AnimationCurve d = AnimationCurve::Linear(0, 1, 2, 0);
    EXPECT_FALSE(ease.SharesKeysWith(a));
    EXPECT_NE(ease, a);
    EXPECT_EQ(c, a);
    EXPECT_NE(d, a);
    EXPECT_FLOAT_EQ(0.5f, d.Evaluate(1.0f));
    // -0 and 0 are told apart, so a step's sign never leaks from one call into the next.
    AnimationCurve pos = AnimationCurve::Constant(0, 1, 0.0f);
    AnimationCurve neg = AnimationCurve::Constant(0, 1, -0.0f);
    EXPECT_FALSE(std::signbit(pos.Evaluate(0.0f)));
    EXPECT_TRUE(std::signbit(neg.Evaluate(0.0f)));
    // Changing one handed-out curve leaves the next one handed out as built.
    a.AddKey(0.5f, 10.0f);
    EXPECT_EQ(0.5f, AnimationCurve::Linear(0, 1, 1, 0).Evaluate(0.5f));
    EXPECT_EQ(0.5f, b.Evaluate(0.5f));
}

TEST(SharedKeys, GradientCopiesShareUntilOneChanges) {
    Gradient original;
    original.SetKeys({{Color::red, 0.0f}, {Color::blue, 1.0f}}, {{1.0f, 0.0f}, {0.0f, 1.0f}});
    Gradient copy = original;
    EXPECT_TRUE(copy.SharesKeysWith(original));
    copy.SetKeys({{Color::green, 0.0f}}, {});
    EXPECT_FALSE(copy.SharesKeysWith(original));
    EXPECT_EQ(Color::red, original.Evaluate(0.0f));
    EXPECT_EQ(0.0f, original.Evaluate(1.0f).a);
    EXPECT_EQ(Color::green, copy.Evaluate(1.0f));
    // Defaults share one set of keys, and changing one default leaves the next default white.
    Gradient d1, d2;
    EXPECT_TRUE(d1.SharesKeysWith(d2));
    d1.SetKeys({{Color::black, 0.0f}}, {{0.5f, 0.0f}});
    EXPECT_EQ(Color::white, Gradient().Evaluate(0.5f));
    EXPECT_EQ(Color::white, d2.Evaluate(0.5f));
}

TEST(SharedKeys, ArrayCountsItsHolders) {
    const int items[] = {1, 2, 3};
    SharedArray<int> a(items);
    {
        SharedArray<int> b = a;
        SharedArray<int> c;
        c = b;
        SharedArray<int>& alias = c;
        c = alias; // self-assignment keeps the array and the count
        EXPECT_EQ(3u, a.holders());
        EXPECT_TRUE(c.SharesWith(a));
        SharedArray<int> moved = std::move(b);
        EXPECT_EQ(3u, a.holders());
        EXPECT_TRUE(b.empty());
    }
    EXPECT_EQ(1u, a.holders());
    EXPECT_EQ(3u, a.size());
    EXPECT_EQ(2, a.span()[1]);
    EXPECT_TRUE(SharedArray<int>(std::span<const int>()).empty());
    const SharedArray<int> same(items);
    EXPECT_EQ(a, same); // equal keys, separate arrays
    EXPECT_FALSE(a.SharesWith(same));
}

} // namespace
} // namespace stampede::engine
