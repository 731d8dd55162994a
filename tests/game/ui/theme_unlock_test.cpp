// The win screen's unlock picture in the real game scene, stepped headless: a fifth per won level, the
// percentage counting up over a second, the celebration on every fifth win, then the next picture.
#include <gtest/gtest.h>

#include <string>

#include "engine/content/Resources.h"
#include "engine/content/SceneManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "game/levels/LevelManager.h"
#include "game/ui/OpenThemeManager.h"
#include "game/ui/UIFlash.h"
#include "game/ui/UIManager.h"

using namespace stampede;

namespace {

class ThemeUnlock : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
        engine::Physics::LoadLayerCollisionMatrix(engine::ContentPaths::Root() + "/layers.json");
    }
    void SetUp() override {
        engine::PlayerPrefs::Close();
        LevelManager::LevelCount = 0;
        ASSERT_TRUE(scenes.LoadSceneList(engine::ContentPaths::Root() + "/scenes/list.json"));
        ASSERT_NE(scenes.LoadSceneNow("Game"), nullptr);
        engine.StepFrames(5); // past the start screen's own switch
        // On the win screen, as the session flow shows it.
        ASSERT_NE(UIManager::Instance(), nullptr);
        UIManager::Instance()->_winUI->SetActive(true);
        theme = OpenThemeManager::Instance();
        ASSERT_NE(theme, nullptr);
        ASSERT_TRUE(theme->_frontImg && theme->_backImg && theme->_text && theme->_particle);
        ASSERT_EQ(theme->_imgs.size(), 3u);
    }
    void TearDown() override {
        scenes.UnloadAll();
        engine::Resources::Unload();
        engine::PlayerPrefs::Close();
        LevelManager::LevelCount = 0;
    }
    // The win screen starts the picture after the count has been advanced.
    void Win(int c) {
        LevelManager::LevelCount = c;
        theme->StartEndUI();
    }

    engine::Engine engine{{.headless = true}};
    engine::InputSystem input;
    engine::UISystem ui;
    engine::PhysicsWorld physics;
    engine::SceneManager scenes;
    OpenThemeManager* theme = nullptr;
};

TEST_F(ThemeUnlock, StartsHiddenAndTheFrontImageFillsFromTheBottom) {
    EXPECT_FALSE(theme->_particle->activeSelf());
    EXPECT_EQ(theme->_frontImg->type, engine::ImageType::Filled);
    EXPECT_EQ(theme->_frontImg->fillMethod, engine::FillMethod::Vertical);
    EXPECT_EQ(theme->_frontImg->fillOrigin, 0);
}

TEST_F(ThemeUnlock, FillAndPercentageAfterWinsOneToSix) {
    struct Case {
        int wins, picture;
        float from, to;
        const char* text;
        bool celebrates;
    };
    const Case cases[] = {
        {1, 0, 0.0f, 0.2f, "%20", false}, {2, 0, 0.2f, 0.4f, "%40", false}, {3, 0, 0.4f, 0.6f, "%60", false},
        {4, 0, 0.6f, 0.8f, "%80", false}, {5, 0, 0.8f, 1.0f, "%100", true}, {6, 1, 0.0f, 0.2f, "%20", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("wins " + std::to_string(c.wins));
        const auto* flash = theme->_particle->GetComponent<UIFlash>();
        const float flashBefore = theme->_particle->activeSelf() ? flash->elapsed() : -1.0f;
        Win(c.wins);
        EXPECT_EQ(theme->_frontImg->sprite, theme->_imgs[size_t(c.picture)]);
        EXPECT_EQ(theme->_backImg->sprite, theme->_imgs[size_t(c.picture)]);
        // The first step runs at once, one frame in.
        EXPECT_NEAR(theme->_frontImg->fillAmount, c.from, 0.01f);
        // Half a second in, half way there.
        engine.StepFrames(30);
        EXPECT_NEAR(theme->_frontImg->fillAmount, c.from + (c.to - c.from) * 0.5f, 0.01f);
        engine.StepFrames(35);
        EXPECT_FLOAT_EQ(theme->_frontImg->fillAmount, c.to);
        EXPECT_EQ(theme->_text->text, c.text);
        if (c.celebrates) {
            EXPECT_TRUE(theme->_particle->activeSelf());
            EXPECT_LT(flash->elapsed(), 0.1f); // just restarted
        } else if (flashBefore < 0) {
            EXPECT_FALSE(theme->_particle->activeSelf());
        } else {
            EXPECT_GT(flash->elapsed(), flashBefore); // left running, not restarted
        }
    }
}

TEST_F(ThemeUnlock, PicturesRepeatAfterTheLastOne) {
    Win(11); // picture 2 of 3, from 0 to 20 %
    EXPECT_EQ(theme->_frontImg->sprite, theme->_imgs[2]);
    Win(16); // 3 mod 3
    EXPECT_EQ(theme->_frontImg->sprite, theme->_imgs[0]);
    theme->_imgs.pop_back();
    Win(11); // with two pictures, 2 mod 2
    EXPECT_EQ(theme->_frontImg->sprite, theme->_imgs[0]);
}

TEST_F(ThemeUnlock, QuarterSecondFramesMakeFourStepsAndWriteTheEndAtTheFifth) {
    engine.SetSimulatedFrameTime(0.25f);
    engine.Step();
    Win(3);
    // The first step runs at once: 0.25 of the way from 40 to 60 %.
    const char* expected[] = {"%45", "%50", "%55", "%60", "%60"};
    EXPECT_EQ(theme->_text->text, expected[0]);
    for (int i = 1; i < 5; ++i) {
        engine.Step();
        EXPECT_EQ(theme->_text->text, expected[i]) << "step " << i;
    }
    EXPECT_FLOAT_EQ(theme->_frontImg->fillAmount, 0.6f);
}

} // namespace
