// Theme variants derived from their sky gradient, as the authoring tool runs it, and the variants in
// content: each must be what its own gradient derives.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "engine/reflect/Reflect.h"
#include "game/levels/ThemeAuthoring.h"
#include "game/levels/ThemeScriptable.h"

using namespace stampede;
using engine::Color;

namespace {

// Compares channel by channel with a small tolerance, because blending and the round trip through
// a file can leave rounding differences that an exact comparison would reject.
void ExpectColor(const Color& a, const Color& b) {
    EXPECT_NEAR(a.r, b.r, 1e-4f);
    EXPECT_NEAR(a.g, b.g, 1e-4f);
    EXPECT_NEAR(a.b, b.b, 1e-4f);
    EXPECT_NEAR(a.a, b.a, 1e-4f);
}

// Uses a red to blue gradient, so that a colour's red and blue shares show directly where on the
// gradient it was taken.
TEST(ThemeDerivation, GradientGivesSkyEndsFogAndHeightFog) {
    ThemeScriptable t;
    t.newGroupColors[GroupType::SkyBoxLow] = Color(0, 1, 0, 1); // stale, replaced
    t.gradientZeroColor = Color(1, 0, 0, 1);
    t.gradientOneColor = Color(0, 0, 1, 1);
    t.fogColorPercentageOnGradient = 50;
    t.groundHeightFogColorPercentageOnGradient = 0;
    t.OnGradientColorsChanged();

    ASSERT_EQ(t.skyBoxGradient.colorKeys().size(), 2u);
    ExpectColor(t.zeroKey.color, Color(1, 0, 0, 1));
    ExpectColor(t.oneKey.color, Color(0, 0, 1, 1));
    // Halfway between red and blue, each of the two channels is at 0.5.
    ExpectColor(t.fogColor, Color(0.5f, 0, 0.5f, 1));
    ExpectColor(t.groundHeightFogColor, Color(1, 0, 0, 1)); // 0 % is the gradient's start
    ExpectColor(t.newGroupColors.at(GroupType::GroundHeightFog), Color(1, 0, 0, 1));
    ExpectColor(t.newGroupColors.at(GroupType::SkyBoxLow), Color(1, 0, 0, 1));
    ExpectColor(t.newGroupColors.at(GroupType::SkyBoxHigh), Color(0, 0, 1, 1));
    // The fog colour is the designer's reference only.
    EXPECT_EQ(t.newGroupColors.count(GroupType::S_RendererFog), 0u);
    // The two sky ends and the height fog are the only groups derived; the stale SkyBoxLow entry
    // was overwritten, not added to.
    EXPECT_EQ(t.newGroupColors.size(), 3u);

    t.fogColorPercentageOnGradient = 25;
    // Each percentage has its own handler, which derives its colour again from the gradient
    // already set. At 25 % the fog is three quarters red and one quarter blue.
    t.OnFogPercentageChanged();
    ExpectColor(t.fogColor, Color(0.75f, 0, 0.25f, 1));
    t.groundHeightFogColorPercentageOnGradient = 100;
    t.OnHeightFogPercentageChanged();
    // Unlike the fog colour, the height fog is also a group colour, so its handler has to update
    // the map as well; 100 % is the gradient's end.
    ExpectColor(t.newGroupColors.at(GroupType::GroundHeightFog), Color(0, 0, 1, 1));
}

TEST(ThemeDerivation, AddFromListKeepsTheLaterColourOfAGroupAndEmptiesTheList) {
    ThemeScriptable t;
    t.newGroupColors[GroupType::Decor] = Color(1, 1, 1, 1);
    // Ground appears twice, so the later green has to win over red, and Decor already has a colour
    // in the map, which the list replaces.
    t.colorsToAddGroupColors = {{GroupType::Ground, Color(1, 0, 0, 1)},
                                {GroupType::Ground, Color(0, 1, 0, 1)},
                                {GroupType::Decor, Color(0, 0, 1, 1)}};
    t.AddFromList();
    ExpectColor(t.newGroupColors.at(GroupType::Ground), Color(0, 1, 0, 1));
    ExpectColor(t.newGroupColors.at(GroupType::Decor), Color(0, 0, 1, 1));
    EXPECT_TRUE(t.colorsToAddGroupColors.empty());
    // Setting the fog colour must leave the group colours as they are, so the whole map is
    // compared with a copy.
    const auto before = t.newGroupColors;
    t.SetFogColor();
    EXPECT_EQ(t.newGroupColors, before);
}

// Gives each test an empty content root in the temporary folder and puts the old root back
// afterwards, which tests reading the real content in the same process rely on.
class ThemeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        oldRoot = engine::ContentPaths::Root();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = std::filesystem::temp_directory_path() / ("stampede_themes_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "themes");
        engine::ContentPaths::SetRoot(dir.string());
    }
    void TearDown() override {
        engine::ContentPaths::SetRoot(oldRoot);
        std::filesystem::remove_all(dir);
    }
    std::string oldRoot;
    std::filesystem::path dir;
};

TEST_F(ThemeFiles, AnOperationReadsDerivesAndWritesTheVariantBack) {
    ThemeAuthoring::Edit edit;
    edit.zeroColor = Color(1, 1, 1, 1);
    edit.oneColor = Color(0, 0, 0, 1);
    ThemeScriptable t;
    ASSERT_TRUE(ThemeAuthoring::Apply("OnGradientColorsChanged", edit, t, nullptr));
    ASSERT_TRUE(ThemeAuthoring::Save("Test", t));

    ThemeScriptable back;
    ASSERT_TRUE(ThemeAuthoring::Load("Test", back, nullptr));
    // Neither the edit nor the theme sets a fog percentage, so this grey also rests on the default
    // of 50.
    ExpectColor(back.fogColor, Color(0.5f, 0.5f, 0.5f, 1));
    ExpectColor(back.newGroupColors.at(GroupType::SkyBoxHigh), Color(0, 0, 0, 1));
    // The gradient itself has to survive the file, not just the colours derived from it.
    ExpectColor(back.skyBoxGradient.Evaluate(0.5f), Color(0.5f, 0.5f, 0.5f, 1));

    ThemeAuthoring::Edit stage;
    // Staging only puts the colour on the list of colours to add. It is saved and loaded in that
    // state, to show that the list persists, and becomes a group colour only when AddFromList
    // runs.
    stage.stage = ColorWithPalette{GroupType::Obstacles, Color(1, 0, 0, 1)};
    ASSERT_TRUE(ThemeAuthoring::Apply("ColorWithPalette", stage, back, nullptr));
    ASSERT_TRUE(ThemeAuthoring::Save("Test", back));
    ThemeScriptable staged;
    ASSERT_TRUE(ThemeAuthoring::Load("Test", staged, nullptr));
    ASSERT_EQ(staged.colorsToAddGroupColors.size(), 1u);
    EXPECT_EQ(staged.colorsToAddGroupColors[0].groupType, GroupType::Obstacles);
    ASSERT_TRUE(ThemeAuthoring::Apply("AddFromList", {}, staged, nullptr));
    ExpectColor(staged.newGroupColors.at(GroupType::Obstacles), Color(1, 0, 0, 1));

    std::string error;
    // An unknown operation fails and names itself in the error text.
    EXPECT_FALSE(ThemeAuthoring::Apply("OnSomethingElse", {}, staged, &error));
    EXPECT_NE(error.find("OnSomethingElse"), std::string::npos);
    EXPECT_FALSE(ThemeAuthoring::Load("Missing", staged, &error));
    // A name that leads out of the themes folder fails to load, just as a missing one does.
    EXPECT_FALSE(ThemeAuthoring::Load("../Test", staged, &error));
}

TEST_F(ThemeFiles, PaletteEditorMakesADerivedVariantAndNeverOverwrites) {
    ColorPaletteEditor editor{"Mint", Color(0.4f, 1.0f, 0.8f, 1)};
    ASSERT_TRUE(ThemeAuthoring::CreatePalette(editor, nullptr));
    ThemeScriptable t;
    ASSERT_TRUE(ThemeAuthoring::Load("Mint", t, nullptr));
    // The editor's colour becomes the start of the gradient, so it comes back as the low sky
    // colour.
    ExpectColor(t.newGroupColors.at(GroupType::SkyBoxLow), Color(0.4f, 1.0f, 0.8f, 1));
    std::string error;
    // The same name a second time has to fail, so that an existing variant is not replaced.
    EXPECT_FALSE(ThemeAuthoring::CreatePalette(editor, &error));
    EXPECT_NE(error.find("exists"), std::string::npos);
}

// Uses no fixture and so reads the variants under the regular content root. A new variant is
// checked only once its name is added to the list.
TEST(ThemeContent, EveryPooledVariantIsWhatItsGradientDerives) {
    const char* names[] = {"CoastDay",     "CoastEvening",  "DesertNoon",
                           "DesertSunset", "AlpineMorning", "AlpineNight"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ThemeScriptable t;
        ASSERT_TRUE(ThemeAuthoring::Load(name, t, nullptr));
        // The copy keeps the variant's gradient colours and percentages and derives its groups
        // afresh, so a file whose gradient was edited without deriving again shows up as a
        // difference.
        ThemeScriptable derived = t;
        derived.OnGradientColorsChanged();
        for (GroupType g : {GroupType::SkyBoxLow, GroupType::SkyBoxHigh, GroupType::GroundHeightFog})
            ExpectColor(t.newGroupColors.at(g), derived.newGroupColors.at(g));
        // Derivation does not produce these groups, so there is no colour to compare with; they
        // only have to be present.
        for (GroupType g :
             {GroupType::S_RendererFog, GroupType::Ground, GroupType::Decor, GroupType::Obstacles})
            EXPECT_EQ(t.newGroupColors.count(g), 1u);
        // A colour still on the list would be one that was staged but never applied.
        EXPECT_TRUE(t.colorsToAddGroupColors.empty());
    }
}

} // namespace
