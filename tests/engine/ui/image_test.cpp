/*
 * Checks what a canvas makes of an Image: the tests set up elements, write the image's public
 * fields, build the canvas into a triangle mesh and measure it in screen pixels, with y pointing
 * up. Build fills a fresh UIMesh on each call, so a test can change one field and build again
 * without clearing anything. Shapes are compared by area, bounds and centroid, which leaves the
 * cut into triangles free. The last test reads the collected element order instead.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "UiFixture.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIMesh.h"

using namespace stampede::engine;
using stampede::engine::testing::UiFixture;

namespace {
// A 400 x 200 unit image centred on the canvas: 200 x 100 pixels from (170, 430) to (370, 530).
class Images : public UiFixture {
protected:
    Image* MakeImage(const char* name = "Bar", Transform* parent = nullptr) {
        RectTransform* rt = Element(name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200}, parent);
        return rt->gameObject()->AddComponent<Image>();
    }
    UIMesh Build() {
        UIMesh m;
        canvas->Build(m);
        return m;
    }
    // An empty mesh leaves the starting 1e9 standing, which fails a bounds check instead of
    // passing for a corner at zero.
    static Vector2 Min(const UIMesh& m) {
        Vector2 v(1e9f);
        for (auto& x : m.vertices) v = glm::min(v, x.position);
        return v;
    }
    static Vector2 Max(const UIMesh& m) {
        Vector2 v(-1e9f);
        for (auto& x : m.vertices) v = glm::max(v, x.position);
        return v;
    }
    // Averages the triangle centres weighted by area, so neither the cut into triangles nor
    // repeated vertices shift the result; the absolute value makes winding irrelevant. A mesh
    // without area gives (0, 0).
    static Vector2 Centroid(const UIMesh& m) {
        Vector2 sum(0.0f);
        float area = 0;
        for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            Vector2 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
                    c = m.vertices[m.indices[i + 2]].position;
            float t = std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
            sum += (a + b + c) / 3.0f * t;
            area += t;
        }
        return area > 0 ? sum / area : sum;
    }
    static constexpr float kArea = 200.0f * 100.0f;
};

struct LinearFill {
    FillMethod method;
    int origin;
    float amount;
    Vector2 min, max;
};
void PrintTo(const LinearFill& c, std::ostream* os) {
    *os << (c.method == FillMethod::Horizontal ? "horizontal" : "vertical") << " from " << c.origin << " by " << c.amount;
}
class LinearFills : public Images, public ::testing::WithParamInterface<LinearFill> {};
} // namespace

TEST_P(LinearFills, CoverTheFilledPartFromTheOrigin) {
    const LinearFill c = GetParam();
    Image* img = MakeImage();
    img->type = ImageType::Filled;
    img->fillMethod = c.method;
    img->fillOrigin = c.origin;
    img->fillAmount = c.amount;
    UIMesh m = Build();
    EXPECT_NEAR(m.Area(), kArea * std::clamp(c.amount, 0.0f, 1.0f), 1.0f);
    stampede::engine::testing::ExpectNear(Min(m), c.min);
    stampede::engine::testing::ExpectNear(Max(m), c.max);
}

// A quarter of 200 pixels is 50, so x runs 170 to 220 from the left and 320 to 370 from the right;
// 0.6 of 100 pixels is 60, measured up from 430 or down from 530. An amount of 1.7 counts as 1.
INSTANTIATE_TEST_SUITE_P(Fills, LinearFills,
                         ::testing::Values(LinearFill{FillMethod::Horizontal, 0, 0.25f, {170, 430}, {220, 530}},
                                           LinearFill{FillMethod::Horizontal, 1, 0.25f, {320, 430}, {370, 530}},
                                           LinearFill{FillMethod::Vertical, 0, 0.6f, {170, 430}, {370, 490}},
                                           LinearFill{FillMethod::Vertical, 1, 0.6f, {170, 470}, {370, 530}},
                                           LinearFill{FillMethod::Horizontal, 0, 1.7f, {170, 430}, {370, 530}}));

TEST_F(Images, EmptyFillDrawsNothing) {
    Image* img = MakeImage();
    img->type = ImageType::Filled;
    img->fillMethod = FillMethod::Horizontal;
    for (float f : {0.0f, -0.5f}) {
        img->fillAmount = f;
        EXPECT_TRUE(Build().indices.empty()) << f;
    }
}

TEST_F(Images, RadialFillSweepsFromItsOriginInTheChosenDirection) {
    Image* img = MakeImage();
    img->type = ImageType::Filled;
    img->fillMethod = FillMethod::Radial360;
    // At every eighth of a turn the swept area is exactly that share of the rectangle.
    for (float f : {0.125f, 0.25f, 0.5f, 0.625f, 1.0f}) {
        // The sweep is proportioned to the rectangle, not a true angle: an eighth from the bottom
        // has to end in the corner, a triangle of 100 x 50 / 2 = 2500 square pixels, which is
        // 20000 / 8. A real 45 degrees would stop 50 pixels along the bottom edge and cover just
        // 1250.
        img->fillAmount = f;
        EXPECT_NEAR(Build().Area(), kArea * f, 1.0f) << f;
    }
    // A quarter from the bottom: clockwise (as seen on screen) covers the lower-left quarter.
    img->fillAmount = 0.25f;
    img->fillOrigin = 0;
    img->fillClockwise = true;
    Vector2 c = Centroid(Build());
    EXPECT_LT(c.x, 270.0f);
    EXPECT_LT(c.y, 480.0f);
    img->fillClockwise = false;
    c = Centroid(Build());
    EXPECT_GT(c.x, 270.0f);
    EXPECT_LT(c.y, 480.0f);
    // From the top, clockwise: the upper-right quarter.
    img->fillOrigin = 2;
    img->fillClockwise = true;
    c = Centroid(Build());
    EXPECT_GT(c.x, 270.0f);
    EXPECT_GT(c.y, 480.0f);
}

TEST_F(Images, SlicedKeepsTheBorderUnscaled) {
    Image* img = MakeImage();
    img->sprite = Sprite::RoundedRect(64, 64, 16); // border 17 px
    img->type = ImageType::Sliced;
    UIMesh m = Build();
    EXPECT_NEAR(m.Area(), kArea, 1.0f);
    // 17 units of border are 8.5 pixels at scale 0.5, from every edge.
    bool innerX = false, innerY = false;
    for (auto& v : m.vertices) {
        innerX |= std::abs(v.position.x - (170 + 8.5f)) < 1e-3f;
        innerY |= std::abs(v.position.y - (530 - 8.5f)) < 1e-3f;
    }
    EXPECT_TRUE(innerX);
    EXPECT_TRUE(innerY);
    // Three columns by three rows give nine quads of six indices, 54; leaving out the centre makes
    // it 48.
    EXPECT_EQ(m.indices.size(), 9u * 6u);
    img->fillCenter = false;
    EXPECT_EQ(Build().indices.size(), 8u * 6u);
}

TEST_F(Images, CanvasGroupsMultiplyAlphaDownTheTree) {
    RectTransform* outer = Element("Outer", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    RectTransform* inner = Element("Inner", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, outer->transform());
    auto* g1 = outer->gameObject()->AddComponent<CanvasGroup>();
    auto* g2 = inner->gameObject()->AddComponent<CanvasGroup>();
    Image* img = MakeImage("Leaf", inner->transform());
    img->color = Color(1, 1, 1, 0.8f);
    // The -1 lies outside the range of real alphas, so it tells an empty mesh from vertices that
    // are merely transparent.
    auto alpha = [&] {
        UIMesh m = Build();
        return m.vertices.empty() ? -1.0f : float(m.vertices.front().a) / 255.0f;
    };
    g1->alpha = 0.5f;
    g2->alpha = 0.5f;
    // 0.8 x 0.5 x 0.5 = 0.2, or 51 of 255. EffectiveAlpha covers the groups alone, without the
    // image's own colour.
    EXPECT_NEAR(alpha(), 0.8f * 0.25f, 1.0f / 255);
    EXPECT_NEAR(CanvasGroup::EffectiveAlpha(img->gameObject()), 0.25f, 1e-6f);
    g2->ignoreParentGroups = true;
    EXPECT_NEAR(alpha(), 0.8f * 0.5f, 1.0f / 255);
    g2->ignoreParentGroups = false;
    g1->SetEnabled(false); // a disabled group no longer counts
    EXPECT_NEAR(alpha(), 0.8f * 0.5f, 1.0f / 255);
    g2->alpha = 0.0f; // fully faded: nothing is drawn
    EXPECT_EQ(alpha(), -1.0f);
}

TEST_F(Images, DrawOrderFollowsTheHierarchy) {
    Image* a = MakeImage("A");
    Image* a1 = MakeImage("A1", a->transform());
    Image* b = MakeImage("B");
    std::vector<UIElement> order;
    canvas->Collect(order);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].graphic, a);
    EXPECT_EQ(order[1].graphic, a1);
    EXPECT_EQ(order[2].graphic, b);
    // Hiding A takes its child A1 with it. The vector still holds three entries here, so a size of
    // 1 also shows that Collect replaces the contents instead of appending.
    a->gameObject()->SetActive(false);
    canvas->Collect(order);
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0].graphic, b);
}
