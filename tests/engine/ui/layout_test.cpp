/*
 * Checks how anchors, pivot, offsets and screen size become rectangles. The tests place elements
 * under the fixture's canvas and compare two views of them: layout values such as anchoredPosition
 * and sizeDelta in canvas units, and world corners or positions in screen pixels, half as large at
 * the usual scale of 0.5. After a parent or the screen changes size, ui.RefreshLayout() runs
 * before the dependent elements are read. The later tests go the other way, from a position
 * written to the Transform back to the anchored position, and end with elements copied from a
 * template.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UiFixture.h"
#include "engine/content/Templates.h"
#include "engine/ui/RectTransformExtensions.h"

using namespace stampede::engine;
using stampede::engine::testing::ExpectNear;
using stampede::engine::testing::UiFixture;

namespace {
// The screen size is in pixels, and scale is the expected number of pixels per canvas unit. The
// cases pass 0 for match where the mode is not MatchWidthOrHeight.
struct ScaleCase {
    int w, h;
    ScreenMatchMode mode;
    float match;
    float scale;
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.w << "x" << c.h << " mode " << int(c.mode) << " match " << c.match; }
class CanvasScale : public UiFixture, public ::testing::WithParamInterface<ScaleCase> {};
} // namespace

TEST_P(CanvasScale, FollowsTheScreenFromTheReference) {
    const ScaleCase c = GetParam();
    Screen::SetSize(c.w, c.h);
    canvas->screenMatchMode = c.mode;
    canvas->matchWidthOrHeight = c.match;
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4f);
    ExpectNear(canvas->rootRect().size(), Vector2(float(c.w), float(c.h)) / c.scale, 1e-2f);
    // World space under the canvas is screen pixels.
    canvas->Layout();
    ExpectNear(Vector2(canvasObject->transform()->position()), Vector2(float(c.w), float(c.h)) * 0.5f);
}

// The ratios are width / 1080 and height / 1920. Expand takes the smaller and Shrink the larger:
// 1920 x 1080 gives 1.7778 and 0.5625. Matching blends them as a geometric mean: for 1080 x 2340
// the ratios are 1 and 1.21875, so halfway is about 1.1040, where a plain average would give
// 1.1094 and miss the tolerance.
INSTANTIATE_TEST_SUITE_P(
    Screens, CanvasScale,
    ::testing::Values(ScaleCase{540, 960, ScreenMatchMode::Expand, 0, 0.5f},
                      ScaleCase{1080, 2340, ScreenMatchMode::Expand, 0, 1.0f},       // tall phone: width decides
                      ScaleCase{1920, 1080, ScreenMatchMode::Expand, 0, 0.5625f},    // landscape: height decides
                      ScaleCase{1080, 2340, ScreenMatchMode::MatchWidthOrHeight, 1, 1.21875f},
                      ScaleCase{1080, 2340, ScreenMatchMode::MatchWidthOrHeight, 0.5f, std::sqrt(1.21875f)},
                      ScaleCase{1920, 1080, ScreenMatchMode::Shrink, 0, 1.7777778f}));

namespace {
// The first row of vectors is the input, the second the expected result: rectSize and
// localPosition in canvas units, the latter being the pivot seen from the canvas centre, then the
// screen corners in pixels.
struct LayoutCase {
    const char* what;
    Vector2 anchorMin, anchorMax, pivot, pos, size;
    Vector2 rectSize, localPosition, screenMin, screenMax;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }
class Layout : public UiFixture, public ::testing::WithParamInterface<LayoutCase> {};
} // namespace

// Canvas 1080 x 1920 units centred on its object; the screen is half that in pixels.
TEST_P(Layout, AnchorsPivotAndOffsetsPlaceTheRectangle) {
    const LayoutCase c = GetParam();
    SCOPED_TRACE(c.what);
    RectTransform* rt = Element("E", c.anchorMin, c.anchorMax, c.pivot, c.pos, c.size);
    ExpectNear(rt->rect().size(), c.rectSize);
    ExpectNear(Vector2(rt->localPosition()), c.localPosition);
    ExpectNear(WorldMin(rt), c.screenMin);
    ExpectNear(WorldMax(rt), c.screenMax);
    EXPECT_TRUE(rt->ContainsScreenPoint((c.screenMin + c.screenMax) * 0.5f));
    EXPECT_FALSE(rt->ContainsScreenPoint(c.screenMax + Vector2(1.0f)));
}

// Traced for the top stretch panel: the width is 1080 - 120 = 960 and the height stays 330, as
// both anchors share one y. The pivot lies 60 below the top edge, at 960 - 60 = 900 from the
// centre. From the bottom left that is x 60 to 1020 and y 1530 to 1860, halved to (30, 765) and
// (510, 930).
INSTANTIATE_TEST_SUITE_P(
    Cases, Layout,
    ::testing::Values(
        LayoutCase{"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {200, 100}, {0, 0}, {220, 455}, {320, 505}},
        LayoutCase{"top stretch panel", {0, 1}, {1, 1}, {0.5f, 1}, {0, -60}, {-120, 330}, {960, 330}, {0, 900}, {30, 765}, {510, 930}},
        LayoutCase{"bottom left corner", {0, 0}, {0, 0}, {0, 0}, {50, 70}, {100, 100}, {100, 100}, {-490, -890}, {25, 35}, {75, 85}},
        LayoutCase{"top right, pivot at its corner", {1, 1}, {1, 1}, {1, 1}, {-20, -40}, {300, 100}, {300, 100}, {520, 920}, {380, 890}, {530, 940}},
        LayoutCase{"full stretch", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {1080, 1920}, {0, 0}, {0, 0}, {540, 960}},
        LayoutCase{"bottom third stretch, moved", {0, 0}, {1, 0.333333f}, {0.5f, 0}, {10, 20}, {-40, 0}, {1040, 640}, {10, -940}, {15, 10}, {535, 330}}));

TEST_F(UiFixture, OffsetsAreTheEdgesRelativeToTheAnchors) {
    RectTransform* rt = Element("Fill", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    // The size delta is offsetMax - offsetMin, here (-40, -60), so the width is 1080 - 40 = 1040.
    // With a centred pivot the anchored position is the midpoint of the two offsets, (-10, -10).
    rt->SetOffsetMin({10, 20});
    rt->SetOffsetMax({-30, -40});
    ExpectNear(rt->rect().size(), {1040, 1860});
    ExpectNear(rt->anchoredPosition(), {-10, -10});
    ExpectNear(rt->sizeDelta(), {-40, -60});
    ExpectNear(rt->offsetMin(), {10, 20});
    ExpectNear(rt->offsetMax(), {-30, -40});
    ExpectNear(WorldMin(rt), {5, 10});
    ExpectNear(WorldMax(rt), {525, 940});

    // With an off-centre pivot the same edges give the same rectangle.
    rt->SetPivot({0, 1});
    rt->SetOffsetMin({10, 20});
    rt->SetOffsetMax({-30, -40});
    ExpectNear(WorldMin(rt), {5, 10});
    ExpectNear(WorldMax(rt), {525, 940});
}

namespace {
struct EdgeCase {
    const char* what;
    void (*apply)(RectTransform*);
    Vector2 offsetMin, offsetMax;
};
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.what; }
class Edges : public UiFixture, public ::testing::WithParamInterface<EdgeCase> {};
} // namespace

TEST_P(Edges, SettersChangeOneEdgeAndKeepTheOthers) {
    const EdgeCase c = GetParam();
    SCOPED_TRACE(c.what);
    RectTransform* rt = Element("Panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    // Four different starting values, so a setter that writes the wrong edge or disturbs another
    // one shows up.
    rt->SetOffsetMin({1, 2});
    rt->SetOffsetMax({-3, -4});
    c.apply(rt);
    ExpectNear(rt->offsetMin(), c.offsetMin);
    ExpectNear(rt->offsetMax(), c.offsetMax);
}

// SetRight and SetTop take an inset from their edge and store it negated, so 10 becomes -10 and -5
// becomes 5, past the anchor. SetLeft and SetBottom store the value as given.
INSTANTIATE_TEST_SUITE_P(
    RectTransformExtensions, Edges,
    ::testing::Values(EdgeCase{"SetLeft", [](RectTransform* r) { RectTransformExtensions::SetLeft(r, 15); }, {15, 2}, {-3, -4}},
                      EdgeCase{"SetRight 10 stores -10", [](RectTransform* r) { RectTransformExtensions::SetRight(r, 10); }, {1, 2}, {-10, -4}},
                      EdgeCase{"SetTop", [](RectTransform* r) { RectTransformExtensions::SetTop(r, 25); }, {1, 2}, {-3, -25}},
                      EdgeCase{"SetBottom", [](RectTransform* r) { RectTransformExtensions::SetBottom(r, 35); }, {1, 35}, {-3, -4}},
                      EdgeCase{"SetRight negative", [](RectTransform* r) { RectTransformExtensions::SetRight(r, -5); }, {1, 2}, {5, -4}}));

TEST_F(UiFixture, LocalSettersMoveOneAxisAndKeepTheRest) {
    RectTransform* rt = Element("Up", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -100}, {400, 200});
    // A depth other than zero shows whether the setters below carry z along.
    rt->transform()->SetLocalPosition(Vector3(rt->localPosition().x, rt->localPosition().y, 7.0f));
    const Vector3 before = rt->localPosition();
    RectTransformExtensions::SetLocalY(rt, before.y + 700);
    EXPECT_EQ(rt->localPosition(), Vector3(before.x, before.y + 700, 7.0f));
    RectTransformExtensions::SetLocalX(rt, -500);
    EXPECT_EQ(rt->localPosition(), Vector3(-500, before.y + 700, 7.0f));
    // The layout follows: the anchored position is the new place relative to the anchor.
    ExpectNear(rt->anchoredPosition(), {-500, 600});
    EXPECT_EQ(rt->sizeDelta(), Vector2(400, 200));

    RectTransformExtensions::SetLocalX(nullptr, 1); // logged, no crash
}

TEST_F(UiFixture, ChildrenKeepTheirAnchorsWhenTheParentOrScreenChanges) {
    RectTransform* panel = Element("Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
    RectTransform* badge = Element("Badge", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {50, 50}, panel->transform());
    ExpectNear(WorldMax(badge), WorldMax(panel) - Vector2(5, 5));

    panel->SetSizeDelta({600, 300});
    ui.RefreshLayout();
    ExpectNear(WorldMax(badge), WorldMax(panel) - Vector2(5, 5));
    ExpectNear(badge->anchoredPosition(), {-10, -10});

    // A taller screen: a top-anchored element stays at the top.
    RectTransform* top = Element("Top", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -40}, {200, 100});
    // Width still decides the scale, which stays 0.5 while the canvas grows to 2340 units high.
    // The top element's 40 units are therefore 20 pixels, and the badge's right edge is the centre
    // 270 plus half the panel, 150, less 5.
    Screen::SetSize(540, 1170);
    ui.RefreshLayout();
    EXPECT_NEAR(WorldMax(top).y, 1170 - 20, 1e-3f);
    EXPECT_NEAR(WorldMax(badge).x, 270 + 150 - 5, 1e-3f);
}

TEST_F(UiFixture, MovingTheTransformDirectlyBecomesTheAnchoredPosition) {
    RectTransform* rt = Element("Gem", {1, 1}, {1, 1}, {0.5f, 0.5f}, {-100, -100}, {80, 80});
    // World position under the canvas is in screen pixels, as effects spawned at a screen point expect.
    rt->transform()->SetPosition(Vector3(100, 200, 0));
    ExpectNear(Vector2(rt->position()), {100, 200});
    // (100, 200) px is (-340, -560) canvas units from the centre; the anchor is the top-right corner.
    ExpectNear(rt->anchoredPosition(), {-340 - 540, -560 - 960});
    // Kept on a later parent change like any anchored position: a taller screen moves the top anchor.
    Screen::SetSize(540, 1170);
    // The canvas is now 2340 units high, so its top anchor is 1170 above the centre. 1170 - 1520 =
    // -350 units, or -175 pixels, puts the element at 585 - 175 = 410.
    ui.RefreshLayout();
    ExpectNear(rt->anchoredPosition(), {-880, -1520});
    ExpectNear(Vector2(rt->position()), {100, 585 + (1170 - 1520) * 0.5f});
}

TEST_F(UiFixture, AnObjectPlacedBeforeItGetsItsRectangleStaysPut) {
    GameObject* go = scene.CreateGameObject("Hint", canvasObject->transform());
    go->transform()->SetPosition(Vector3(400, 100, 0));
    // The component is added after the position is set and has to adopt that place rather than
    // reset it. From the screen centre (270, 480) the point is (130, -380) pixels away, which is
    // (260, -760) units.
    auto* rt = go->AddComponent<RectTransform>();
    ui.RefreshLayout();
    ExpectNear(Vector2(rt->position()), {400, 100});
    ExpectNear(rt->anchoredPosition(), {260, -760});
}

TEST_F(UiFixture, TemplatesAuthorTheLayoutAndCopiesLandWhereTheyAreSpawned) {
    const Json j = Json::parse(R"({"name": "Toast", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
         "offsetMin": [20, 30], "offsetMax": [-20, 130]}]})");
    LoadContext ctx("toast");
    GameObject* proto = Templates::BuildPrototype(j, ctx);
    ASSERT_NE(proto, nullptr);
    ASSERT_TRUE(ctx.ok());

    GameObject* copy = Instantiate(proto, canvasObject->transform());
    auto* rt = copy->GetComponent<RectTransform>();
    ASSERT_NE(rt, nullptr);
    ExpectNear(rt->offsetMin(), {20, 30});
    ExpectNear(rt->offsetMax(), {-20, 130});
    ExpectNear(WorldMin(rt), {10, 15});
    ExpectNear(WorldMax(rt), {530, 65});

    // The given position replaces the authored place but not the authored size, 1080 - 40 by 130 -
    // 30 units. The position is read before and after a layout pass, since a stale anchored
    // position would pull the copy back in the second reading.
    GameObject* spawned = Instantiate(proto, Vector3(300, 400, 0), Quaternion(1, 0, 0, 0), canvasObject->transform());
    auto* srt = spawned->GetComponent<RectTransform>();
    ExpectNear(Vector2(srt->position()), {300, 400});
    ui.RefreshLayout();
    ExpectNear(Vector2(srt->position()), {300, 400});
    ExpectNear(srt->rect().size(), {1040, 100});
    Templates::ClearPrototypes();
}
