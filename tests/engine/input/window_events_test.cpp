/*
 * Feeds window events straight into InputSystem and checks that pausing reaches both AppLifecycle
 * listeners and the components of a scene. Each side records what it hears in order, so a repeated
 * or missing notice shows as a different list. The listener list is static and outlives a test,
 * which is why the fixture clears it before and after.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSystem.h"
#include "engine/platform/AppLifecycle.h"

using namespace stampede::engine;

namespace {
struct PauseRecorder : Component {
    std::vector<bool> heard;
    void OnApplicationPause(bool paused) override { heard.push_back(paused); }
};

class WindowEvents : public ::testing::Test {
protected:
    // The body runs once all members below are built, so the scene and the recording vector are
    // ready for use.
    WindowEvents() {
        AppLifecycle::ClearListeners();
        AppLifecycle::AddPauseListener([this](bool p) { listener.push_back(p); });
        recorder = scene.CreateGameObject("Services")->AddComponent<PauseRecorder>();
    }
    // The listener captures this, so it must be gone before the fixture's members are destroyed.
    ~WindowEvents() override { AppLifecycle::ClearListeners(); }
    Engine engine{EngineConfig{.headless = true}};
    InputSystem input;
    Scene scene{"W"};
    PauseRecorder* recorder = nullptr;
    std::vector<bool> listener;
};
} // namespace

TEST_F(WindowEvents, MinimisingOrLosingFocusPausesUntilBothAreUndone) {
    input.HandleWindowEvent(WindowEvent::FocusLost);
    input.HandleWindowEvent(WindowEvent::Minimised);
    EXPECT_TRUE(input.paused());
    input.HandleWindowEvent(WindowEvent::Restored);
    EXPECT_TRUE(input.paused()) << "still without focus";
    input.HandleWindowEvent(WindowEvent::FocusGained);
    EXPECT_FALSE(input.paused());
    // Four events give only two notices: the second reason to pause is not announced again, and
    // Restored alone announces nothing.
    EXPECT_EQ(listener, (std::vector<bool>{true, false}));
    EXPECT_EQ(recorder->heard, (std::vector<bool>{true, false}));
    EXPECT_FALSE(engine.quitRequested());
}

TEST_F(WindowEvents, ClosingTheWindowPausesAndQuits) {
    input.HandleWindowEvent(WindowEvent::Close);
    EXPECT_TRUE(engine.quitRequested());
    EXPECT_EQ(listener, (std::vector<bool>{true}));
    // Nothing resumes on the way out.
    input.HandleWindowEvent(WindowEvent::FocusGained);
    EXPECT_EQ(listener, (std::vector<bool>{true}));
}

TEST_F(WindowEvents, ADisabledComponentDoesNotHearThePause) {
    recorder->SetEnabled(false);
    input.HandleWindowEvent(WindowEvent::EnterBackground);
    EXPECT_TRUE(recorder->heard.empty());
    // The listener still hears the pause, so an empty recorder means the component was skipped,
    // not that no pause took place.
    EXPECT_EQ(listener, (std::vector<bool>{true}));
}
