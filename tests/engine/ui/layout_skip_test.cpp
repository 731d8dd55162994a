// The UI system skips its layout walk in quiet frames. Each case lets a few quiet frames pass, changes one
// layout input, steps one frame and reads the raw Transform (no RectTransform getter, which would lay the
// element out by itself): a change the quiet check missed leaves the element where it was.
#include <gtest/gtest.h>

#include <functional>

#include "UiFixture.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"

using namespace stampede::engine;
using stampede::engine::testing::ExpectNear;
using stampede::engine::testing::UiFixture;

namespace {

// Canvas 1080 x 1920 units at scale 0.5; a 400 x 200 panel in its centre, a 50 x 50 badge in the panel's
// top right corner (anchor and pivot there, 10 units in).
class LayoutSkip : public UiFixture {
public:
    LayoutSkip() {
        panel = Element("Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
        badge = Element("Badge", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {50, 50}, panel->transform());
        other = Element("Other", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {300, 100});
        engine.StepFrames(3);
    }
    Vector2 BadgeLocal() const { return Vector2(badge->transform()->localPosition()); }
    // Quiet frames: nothing changed, so no walk.
    void ExpectQuiet(int frames) {
        const uint64_t walks = ui.layoutWalks();
        engine.StepFrames(frames);
        EXPECT_EQ(ui.layoutWalks(), walks);
    }

    void TestBody() override {}
    using UiFixture::canvas;
    using UiFixture::engine;
    using UiFixture::ui;

    RectTransform* panel = nullptr;
    RectTransform* badge = nullptr;
    RectTransform* other = nullptr;
};

TEST(LayoutSkipHits, AFingerIsHitAgainstThisFramesElements) {
    LayoutSkip f;
    auto* image = f.badge->gameObject()->AddComponent<Image>();
    auto* group = f.panel->gameObject()->AddComponent<CanvasGroup>();
    group->blocksRaycasts = false;
    f.engine.StepFrames(2);
    f.ExpectQuiet(5);
    // A field no layout input covers: only a walk in the finger's own frame sees it.
    group->blocksRaycasts = true;
    const Vector2 badgeCentre = Vector2(f.badge->transform()->position()) - Vector2(6, 6); // pivot top right
    Input::SimulateDown(0, badgeCentre);
    f.engine.Step();
    EXPECT_EQ(f.ui.Raycast(badgeCentre), image);
    Input::SimulateUp(0, badgeCentre);
    f.engine.Step();
}

struct SkipCase {
    const char* what;
    std::function<void(LayoutSkip&)> change;
    Vector2 badgeLocal; // where the walk puts the badge in its panel
};
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.what; }
class LayoutSkipCases : public ::testing::TestWithParam<SkipCase> {};

TEST_P(LayoutSkipCases, AChangeAfterQuietFramesIsStillLaidOut) {
    const SkipCase& c = GetParam();
    LayoutSkip f;
    ExpectNear(f.BadgeLocal(), {200 - 10, 100 - 10});
    f.ExpectQuiet(4);
    c.change(f);
    f.engine.Step();
    ExpectNear(f.BadgeLocal(), c.badgeLocal);
    // And what a full walk now would do agrees.
    f.ui.RefreshLayout();
    ExpectNear(f.BadgeLocal(), c.badgeLocal);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, LayoutSkipCases,
    ::testing::Values(
        SkipCase{"the parent's size", [](LayoutSkip& f) { f.panel->SetSizeDelta({600, 300}); }, {300 - 10, 150 - 10}},
        SkipCase{"a direct move, then quiet frames, then the parent's size",
                 [](LayoutSkip& f) {
                     f.badge->transform()->SetLocalPosition(Vector3(160, 90, 0)); // 30 units further in
                     f.engine.StepFrames(3);
                     f.panel->SetSizeDelta({600, 300});
                 },
                 {300 - 40, 150 - 10}},
        SkipCase{"the parent's size while the element was hidden, shown after quiet frames",
                 [](LayoutSkip& f) {
                     f.badge->gameObject()->SetActive(false);
                     f.engine.Step();
                     f.panel->SetSizeDelta({600, 300});
                     f.engine.StepFrames(3);
                     f.badge->gameObject()->SetActive(true);
                 },
                 {300 - 10, 150 - 10}},
        SkipCase{"a new parent of another size",
                 [](LayoutSkip& f) { f.badge->transform()->SetParent(f.other->transform(), false); },
                 {300 - 10, 100 - 10}},
        SkipCase{"the screen, through a panel stretched over the canvas",
                 [](LayoutSkip& f) {
                     // A stretched panel follows the canvas, and the badge follows the panel.
                     f.panel->SetAnchorMin({0, 0});
                     f.panel->SetAnchorMax({1, 1});
                     f.panel->SetSizeDelta({0, 0});
                     f.engine.StepFrames(3);
                     Screen::SetSize(540, 1170);
                 },
                 {540 - 10, 1170 - 10}},
        SkipCase{"the canvas's reference resolution",
                 [](LayoutSkip& f) {
                     f.panel->SetAnchorMin({0, 0});
                     f.panel->SetAnchorMax({1, 1});
                     f.panel->SetSizeDelta({0, 0});
                     f.engine.StepFrames(3);
                     f.canvas->referenceResolution = {540, 960}; // scale 1: the canvas is 540 x 960 units
                 },
                 {270 - 10, 480 - 10}}));

} // namespace
