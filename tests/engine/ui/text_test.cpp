/*
 * Builds a single label under the fixture's canvas and checks measured sizes, line counts and the
 * glyph vertices the canvas emits. Each test makes its label through MakeText at font size 80 and
 * then changes its fields in place, so a later expectation depends on the changes before it. Sizes
 * are in canvas units, while mesh positions are in pixels at half that scale.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIMesh.h"

using namespace stampede::engine;
using stampede::engine::testing::UiFixture;

namespace {
class Texts : public UiFixture {
protected:
    void SetUp() override {
        if (!Font::Default()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    }
    Text* MakeText(const char* s, Vector2 size, TextAnchor align) {
        RectTransform* rt = Element("Label", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size);
        Text* t = rt->gameObject()->AddComponent<Text>();
        t->text = s;
        t->fontSize = 80;
        t->alignment = align;
        return t;
    }
    static void Bounds(const UIMesh& m, Vector2& mn, Vector2& mx) {
        // The box starts inside out, so the first vertex sets both corners; a mesh without
        // vertices leaves it inverted.
        mn = Vector2(1e9f);
        mx = Vector2(-1e9f);
        for (auto& v : m.vertices) {
            mn = glm::min(mn, v.position);
            mx = glm::max(mx, v.position);
        }
    }
};
} // namespace

TEST_F(Texts, ChangesAreLaidOutAtOnceOnRequest) {
    Text* t = MakeText("LEVEL 1", {1000, 200}, TextAnchor::MiddleCenter);
    t->ForceMeshUpdate();
    const float one = t->preferredWidth();
    EXPECT_GT(one, 80.0f * 2);
    t->SetText("LEVEL 10");
    t->ForceMeshUpdate();
    EXPECT_GT(t->preferredWidth(), one + 20.0f);
    t->text = "LEVEL 1";
    // No ForceMeshUpdate comes before this read: a direct write to the text field must show in the
    // next measurement.
    EXPECT_FLOAT_EQ(t->preferredWidth(), one);
    t->fontSize = 40;
    EXPECT_NEAR(t->preferredWidth(), one * 0.5f, 1.0f);
}

TEST_F(Texts, WordsWrapInsideTheRectangle) {
    Text* t = MakeText("tap to start the run", {400, 600}, TextAnchor::UpperLeft);
    EXPECT_GE(t->lineCount(), 2);
    t->horizontalOverflow = HorizontalWrapMode::Overflow;
    EXPECT_EQ(t->lineCount(), 1);
    t->text = "one\ntwo\nthree";
    EXPECT_EQ(t->lineCount(), 3);
    EXPECT_NEAR(t->preferredHeight(), 3 * 80.0f, 1.0f); // the size is the line height
}

TEST_F(Texts, AlignmentPlacesTheGlyphsInTheRectangle) {
    // The rectangle is 800 x 300 units: pixels (70, 405) to (470, 555).
    Text* t = MakeText("125", {800, 300}, TextAnchor::MiddleCenter);
    UIMesh m;
    canvas->Build(m);
    ASSERT_FALSE(m.vertices.empty());
    Vector2 mn, mx;
    Bounds(m, mn, mx);
    EXPECT_NEAR((mn.x + mx.x) * 0.5f, 270.0f, 4.0f);
    EXPECT_NEAR((mn.y + mx.y) * 0.5f, 480.0f, 12.0f);

    t->alignment = TextAnchor::UpperLeft;
    m.Clear();
    canvas->Build(m);
    Bounds(m, mn, mx);
    EXPECT_NEAR(mn.x, 70.0f, 6.0f);
    EXPECT_LT(mx.y, 555.0f);
    // One line is 80 units high, 40 pixels here, so the top of the glyphs must lie within one line
    // of the upper edge.
    EXPECT_GT(mx.y, 555.0f - 40.0f);

    t->alignment = TextAnchor::LowerRight;
    m.Clear();
    canvas->Build(m);
    Bounds(m, mn, mx);
    EXPECT_NEAR(mx.x, 470.0f, 6.0f);
    EXPECT_GT(mn.y, 405.0f);
}
