/*
 * Plays scripted touches against a real button and counts the clicks that come out. A touch goes
 * through the input and UI systems as frames are stepped, and reaches the button only if nothing
 * above it takes the hit and neither the button nor a group over it is disabled. A click then runs
 * the authored calls, which the receiver component records, and the listener that counts clicks.
 * The counters run on through a test, so later expectations include earlier taps.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/input/TouchScript.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using namespace stampede::engine;
using stampede::engine::testing::UiFixture;

namespace {
// Counts named calls delivered through SendMessage, as scene bindings are.
struct Receiver : Component {
    int calls = 0;
    MessageArgument lastArgument;
    // Returning false says that the name is not handled here.
    bool OnMessage(std::string_view m) override {
        if (m != "StartPressed") return false;
        ++calls;
        return true;
    }
    bool OnMessageWithArgument(std::string_view m, const MessageArgument& a) override {
        if (m != "Set") return false;
        lastArgument = a;
        return true;
    }
};

// A 400 x 200 unit button at the screen centre: pixels (170, 430) to (370, 530).
class Buttons : public UiFixture {
protected:
    Buttons() {
        RectTransform* rt = Element("Start", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
        image = rt->gameObject()->AddComponent<Image>();
        button = rt->gameObject()->AddComponent<Button>();
        button->onClick.AddListener([this] { ++clicks; });
    }
    // Frames are counted at 60 per second, with three spare so that the release is handled too: a
    // 0.5 s script steps 33 frames.
    void Play(const TouchScript& s) {
        Input::Play(s);
        engine.StepFrames(int(s.duration() * 60) + 3);
    }
    // Created after the button under the same canvas, so it lies on top of it. Full anchors with
    // zero size cover the whole screen.
    Image* Overlay() {
        RectTransform* rt = Element("Overlay", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        return rt->gameObject()->AddComponent<Image>();
    }
    Image* image = nullptr;
    Button* button = nullptr;
    int clicks = 0;
    const Vector2 centre{270, 480};
};
} // namespace

TEST_F(Buttons, ATapOnTheButtonClicksOnceOnRelease) {
    // Started directly, without the helper that plays to the end, so the test can look at the
    // button while the finger is still down.
    Input::Play(TouchScript().Tap(0.0, 0, centre, 0.1));
    engine.Step();
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(clicks, 0);
    engine.StepFrames(10);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->isPressed());
}

namespace {
struct TapCase {
    const char* what;
    Vector2 down, up;
    int clicks;
};
// GoogleTest prints a failing case through this, as its label instead of raw bytes.
void PrintTo(const TapCase& c, std::ostream* os) { *os << c.what; }
class Taps : public Buttons, public ::testing::WithParamInterface<TapCase> {};
} // namespace

// The finger slides between press and release, so both ends are tested separately. Pressing at
// (200, 450) and lifting at (360, 520) still clicks, as both points are on the button; the corner
// case misses by half a pixel.
TEST_P(Taps, OnlyDownAndUpOnTheButtonClick) {
    const TapCase c = GetParam();
    SCOPED_TRACE(c.what);
    Play(TouchScript().Down(0.0, 0, c.down).Move(0.05, 0, c.up).Up(0.1, 0, c.up));
    EXPECT_EQ(clicks, c.clicks);
}

INSTANTIATE_TEST_SUITE_P(Fingers, Taps,
                         ::testing::Values(TapCase{"inside", {200, 450}, {360, 520}, 1},
                                           TapCase{"outside", {100, 450}, {100, 450}, 0},
                                           TapCase{"slid off before lifting", {270, 480}, {270, 700}, 0},
                                           TapCase{"slid on from outside", {270, 700}, {270, 480}, 0},
                                           TapCase{"just past the corner", {370.5f, 530.5f}, {370.5f, 530.5f}, 0}));

TEST_F(Buttons, WhatLiesOnTopDecidesWhetherTheTapArrives) {
    Image* overlay = Overlay();
    Play(TouchScript().Tap(0.0, 0, centre));
    EXPECT_EQ(clicks, 0) << "a full-screen image above swallows the tap";

    overlay->raycastTarget = false;
    Play(TouchScript().Tap(0.0, 0, centre));
    EXPECT_EQ(clicks, 1);

    overlay->raycastTarget = true;
    auto* group = overlay->gameObject()->AddComponent<CanvasGroup>();
    // The image itself is a raycast target again, so it is the group that must let the tap
    // through.
    group->blocksRaycasts = false;
    group->alpha = 0.0f;
    Play(TouchScript().Tap(0.0, 0, centre));
    EXPECT_EQ(clicks, 2);
}

TEST_F(Buttons, ALabelOnTheButtonPassesTheHitToIt) {
    // The label covers the whole button and is its child, so it is hit first and the click has to
    // find its way up to the button.
    RectTransform* label = Element("Label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, button->transform());
    label->gameObject()->AddComponent<Text>()->text = "START";
    Play(TouchScript().Tap(0.0, 0, centre));
    EXPECT_EQ(clicks, 1);
}

TEST_F(Buttons, DisabledButtonsAndGroupsIgnoreTaps) {
    button->interactable = false;
    Play(TouchScript().Tap(0.0, 0, centre));
    EXPECT_EQ(clicks, 0);
    // Clicking from code obeys the same rule and reports that nothing was clicked.
    EXPECT_FALSE(button->Click());

    button->interactable = true;
    // The group sits on the canvas, so the button is disabled from above while its own flag stays
    // true.
    auto* group = canvasObject->AddComponent<CanvasGroup>();
    group->interactable = false;
    Play(TouchScript().Tap(0.0, 0, centre));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(image->stateTint, button->disabledColor);

    group->interactable = true;
    Play(TouchScript().Tap(0.0, 0, centre));
    EXPECT_EQ(clicks, 1);
    // The tint must recover from the disabled colour once the tap is over.
    EXPECT_EQ(image->stateTint, button->normalColor);
}

TEST_F(Buttons, AuthoredCallsReachTheirTargetThenRunTimeListenersRun) {
    GameObject* manager = scene.CreateGameObject("GameManager");
    auto* receiver = manager->AddComponent<Receiver>();
    // The target is found by object and method name, not by a C++ pointer to the receiver.
    button->onClick.calls.push_back({manager, "StartPressed", {}});
    Play(TouchScript().Tap(0.0, 0, centre));
    EXPECT_EQ(receiver->calls, 1);
    EXPECT_EQ(clicks, 1);

    button->onClick.RemoveAllListeners(); // leaves the authored call
    Play(TouchScript().Tap(0.0, 0, centre));
    EXPECT_EQ(receiver->calls, 2);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Buttons, AnAuthoredArgumentReachesItsReceiverAsWritten) {
    GameObject* manager = scene.CreateGameObject("GameManager");
    auto* receiver = manager->AddComponent<Receiver>();
    struct Case {
        const char* json;
        MessageArgument::Kind kind;
        float number;
    };
    const Case cases[] = {{"false", MessageArgument::Kind::Bool, 0.0f},
                          {"true", MessageArgument::Kind::Bool, 1.0f},
                          {"3", MessageArgument::Kind::Int, 3.0f},
                          {"0.5", MessageArgument::Kind::Float, 0.5f},
                          {"\"fast\"", MessageArgument::Kind::String, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // The argument's kind comes from the JSON type: 3 stays an integer and 0.5 becomes a
        // float.
        PersistentCall call{manager, "Set", Json::parse(c.json).get<MessageArgument>()};
        button->onClick.calls = {call};
        EXPECT_TRUE(button->Click());
        EXPECT_EQ(receiver->lastArgument.kind, c.kind);
        // As a float, true reads as 1, false as 0, and text that is not a number as 0.
        EXPECT_FLOAT_EQ(receiver->lastArgument.AsFloat(), c.number);
        // Writing the argument back must give the same JSON, so the kind survives a round trip.
        Json back = receiver->lastArgument;
        EXPECT_EQ(back, Json::parse(c.json));
    }
    // Without an argument the plain call goes out, as before; "SetActive" with a bool is the object's own.
    receiver->lastArgument = {};
    // The plain call comes first, while the object is still active; the second call then switches
    // it off.
    button->onClick.calls = {{manager, "StartPressed", {}}, {manager, "SetActive", MessageArgument::Bool(false)}};
    button->Click();
    EXPECT_EQ(receiver->calls, 1);
    EXPECT_TRUE(receiver->lastArgument.empty());
    EXPECT_FALSE(manager->activeSelf());
}

TEST_F(Buttons, EachFingerPressesOnItsOwn) {
    // Finger 1 holds elsewhere while finger 0 taps the button; then finger 1 taps it too.
    Play(TouchScript().Down(0.0, 1, {50, 50}).Tap(0.05, 0, centre).Up(0.2, 1, {50, 50}).Tap(0.3, 1, centre));
    // One click from each finger's tap. The long hold at (50, 50) neither blocks finger 0 nor
    // clicks when it lifts.
    EXPECT_EQ(clicks, 2);
}
