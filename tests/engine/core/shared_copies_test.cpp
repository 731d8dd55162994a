// The keys of curves and gradients are shared between a template and its copies: an edit of one copy
// must reach no other.
#include <gtest/gtest.h>

#include "engine/content/Templates.h"
#include "engine/core/Engine.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Gradient.h"
#include "engine/reflect/Reflect.h"

using namespace stampede::engine;

namespace {

// Holds one value of each type with shared keys, both listed in Reflect.
struct Shaped : Component {
    AnimationCurve curve = AnimationCurve::Linear(0, 0, 1, 1);
    Gradient gradient;
    template <class V> void Reflect(V& v) {
        v("curve", curve);
        v("gradient", gradient);
    }
};
STAMPEDE_REGISTER_COMPONENT(Shaped);

TEST(SharedCopies, AnEditedCurveOrGradientOfACopyReachesNoOtherCopy) {
    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"T"};
    GameObject* proto = scene.CreateGameObject("Proto");
    Shaped* original = proto->AddComponent<Shaped>();
    // Values of 2 at time 0 and 4 at time 1 give 3 halfway, which is what the untouched copies
    // must still return after the edit.
    original->curve = AnimationCurve({Keyframe{0, 2, 0, 0}, Keyframe{1, 4, 0, 0}});
    original->gradient.SetKeys({{Color::red, 0.0f}}, {{0.5f, 0.0f}});
    Shaped* a = Instantiate(original);
    Shaped* b = Instantiate(original);
    ASSERT_TRUE(a && b);
    // Without this the test would prove little: copies that never shared their keys could not
    // disturb each other.
    EXPECT_TRUE(a->curve.SharesKeysWith(original->curve));
    EXPECT_TRUE(b->gradient.SharesKeysWith(original->gradient));

    a->curve.AddKey(0.5f, 100.0f);
    // With no alpha keys the result is plain blue, while the original keeps its alpha of 0.5.
    a->gradient.SetKeys({{Color::blue, 0.0f}}, {});
    EXPECT_EQ(100.0f, a->curve.Evaluate(0.5f));
    EXPECT_EQ(Color::blue, a->gradient.Evaluate(0.5f));
    // An edit could leak back to the original or across to the sibling copy, so both are checked.
    for (const Shaped* s : {original, b}) {
        EXPECT_EQ(3.0f, s->curve.Evaluate(0.5f));
        EXPECT_EQ(2, s->curve.length());
        EXPECT_EQ(Color(1, 0, 0, 0.5f), s->gradient.Evaluate(0.5f));
    }
    // A copy of the edited copy takes the edit.
    Shaped* c = Instantiate(a);
    EXPECT_EQ(100.0f, c->curve.Evaluate(0.5f));
    EXPECT_EQ(Color::blue, c->gradient.Evaluate(0.5f));
}

} // namespace
