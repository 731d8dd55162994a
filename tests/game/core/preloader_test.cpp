// The logo scene from content, stepped headless: the game scene loads behind the logo and takes over
// only once both the minimum logo time and the load are done, after a covering fade.
#include <gtest/gtest.h>

#include <string>

#include "engine/content/Resources.h"
#include "engine/content/SceneManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UISystem.h"
#include "game/core/Preloader.h"
#include "game/levels/LevelManager.h"

using namespace stampede;
using engine::Time;

namespace {

struct HandOverCase {
    float minimumLogoTime;
    float loadSeconds;
    double fadeStartsAt; // the covering fade begins: the later of the two
};

class PreloaderHandOver : public ::testing::TestWithParam<HandOverCase> {
protected:
    static void SetUpTestSuite() {
        engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
        engine::Physics::LoadLayerCollisionMatrix(engine::ContentPaths::Root() + "/layers.json");
    }
    void SetUp() override {
        engine::PlayerPrefs::Close();
        LevelManager::LevelCount = 0;
    }
    void TearDown() override {
        engine::Resources::Unload();
        engine::PlayerPrefs::Close();
    }
};

TEST_P(PreloaderHandOver, WaitsForTheLaterOfMinimumTimeAndLoadThenFadesForOneSecond) {
    const HandOverCase c = GetParam();
    engine::LogCapture log;
    engine::Engine engine({.headless = true});
    engine::InputSystem input;
    engine::UISystem ui;
    engine::PhysicsWorld physics;
    engine::SceneManager scenes;
    ASSERT_TRUE(scenes.LoadSceneList(engine::ContentPaths::Root() + "/scenes/list.json"));
    ASSERT_EQ(scenes.sceneNames().front(), "Logo");
    ASSERT_NE(scenes.LoadSceneNow(0), nullptr);
    scenes.minimumAsyncLoadSeconds = c.loadSeconds;
    auto* pre = engine::FindObjectOfType<Preloader>();
    ASSERT_NE(pre, nullptr);
    ASSERT_TRUE(pre->fadeGroup);
    pre->minimumLogoTime = c.minimumLogoTime;

    engine.Step();
    ASSERT_TRUE(pre->loadOperation());
    EXPECT_FALSE(pre->loadOperation()->allowSceneActivation);

    // Uncovered after a second; the load is held at 0.9 while the logo shows.
    double fadeStart = -1;
    ASSERT_TRUE(engine.StepUntil(
        [&] {
            if (fadeStart < 0 && pre->shouldFadeOut && pre->fadeGroup->alpha > 0.0f && Time::time > 1.5)
                fadeStart = Time::time;
            return fadeStart >= 0;
        },
        60 * 20));
    EXPECT_NEAR(fadeStart, c.fadeStartsAt, 4.5 / 60.0);
    EXPECT_FLOAT_EQ(pre->loadOperation()->progress, 0.9f);
    EXPECT_EQ(scenes.activeScene()->name(), "Logo");
    EXPECT_GT(log.Count("not yet false"), 0);

    // The game scene activates just after the overlay fully covers, one fade-out time later.
    const std::shared_ptr<engine::AsyncOperation> load = pre->loadOperation();
    ASSERT_TRUE(engine.StepUntil([&] { return scenes.activeScene()->name() == "Game"; }, 60 * 5));
    EXPECT_NEAR(Time::time, fadeStart + 1.0, 3.5 / 60.0);
    EXPECT_TRUE(load->isDone);
    EXPECT_NE(LevelManager::Instance(), nullptr);
    EXPECT_EQ(engine::FindObjectOfType<Preloader>(), nullptr);
    scenes.UnloadAll();
}

INSTANTIATE_TEST_SUITE_P(MinimumTimeVersusLoadTime, PreloaderHandOver,
                         ::testing::Values(HandOverCase{3.0f, 1.0f, 3.0}, // quick load waits for the logo
                                           HandOverCase{3.0f, 5.0f, 5.0}, // slow load: the fade waits for it
                                           HandOverCase{1.5f, 0.0f, 1.5})); // instant load, short logo

TEST(Preloader, LogsTheProgressEveryFrameUntilReadyThenNotYetUntilCovered) {
    engine::PlayerPrefs::Close();
    engine::LogCapture log;
    engine::Engine engine({.headless = true});
    engine::SceneManager scenes;
    ASSERT_TRUE(scenes.LoadSceneList(engine::ContentPaths::Root() + "/scenes/list.json"));
    // A small scene to hand over to keeps this test about the logo's own rules.
    scenes.minimumAsyncLoadSeconds = 0.5f;
    engine::Scene* logo = scenes.LoadSceneNow("Logo");
    ASSERT_NE(logo, nullptr);
    auto* pre = engine::FindObjectOfType<Preloader>();
    pre->mainSceneIndex = scenes.BuildIndexOf("Empty");
    pre->minimumLogoTime = 1.0f;
    pre->fadeOutTime = 0.5f;

    engine.Step();
    EXPECT_NEAR(pre->fadeGroup->alpha, 1.0f, 1.5 / 60.0); // covered on start, uncovering from the first frame
    // Progress lines, one a frame, rising below 0.9.
    ASSERT_TRUE(engine.StepUntil([&] { return pre->shouldFadeOut; }, 120));
    int progressLines = 0;
    for (const auto& l : log.lines())
        if (l.level == engine::LogLevel::Info && !l.text.empty() && (l.text[0] == '0')) ++progressLines;
    EXPECT_NEAR(progressLines, 30, 2); // half a second of frames
    EXPECT_EQ(pre->fadeOutTimer, pre->minimumLogoTime);
    // Still uncovering when the load is ready: alpha = fadeInTime - t.
    EXPECT_NEAR(pre->fadeGroup->alpha, 0.5f, 2.5 / 60.0);
    const int before = log.Count("not yet false");
    ASSERT_TRUE(engine.StepUntil([&] { return scenes.activeScene()->name() == "Empty"; }, 120));
    EXPECT_NEAR(Time::time, 1.5, 3.5 / 60.0);
    const int notYet = log.Count("not yet false") - before;
    EXPECT_NEAR(notYet, 60, 3); // from ready (0.5 s) through the covering fade to 1.5 s
    EXPECT_FALSE(log.Contains("not yet true"));
    engine::PlayerPrefs::Close();
}

} // namespace
