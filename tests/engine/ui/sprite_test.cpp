#include <gtest/gtest.h>

#include <filesystem>

#include "engine/reflect/Reflect.h"
#include "engine/render/Texture.h"
#include "engine/ui/Sprite.h"

using namespace stampede::engine;

namespace {
uint8_t AlphaAt(const Sprite& s, int x, int y) {
    const Texture& t = *s.texture;
    return t.pixels()[(size_t(y) * size_t(t.width()) + size_t(x)) * 4 + 3];
}
} // namespace

TEST(Sprites, GeneratedShapesAreOpaqueInsideAndClearOutside) {
    auto circle = Sprite::Circle(64);
    EXPECT_EQ(AlphaAt(*circle, 32, 32), 255);
    EXPECT_EQ(AlphaAt(*circle, 0, 0), 0);
    int soft = 0; // the outline is anti-aliased
    for (int x = 0; x < 64; ++x) soft += AlphaAt(*circle, x, 3) > 0 && AlphaAt(*circle, x, 3) < 255;
    EXPECT_GE(soft, 2);

    auto panel = Sprite::RoundedRect(100, 60, 20);
    EXPECT_EQ(AlphaAt(*panel, 0, 0), 0);     // a cut corner
    EXPECT_EQ(AlphaAt(*panel, 50, 0), 255);  // a straight edge
    EXPECT_EQ(panel->border, Vector4(21.0f)); // corners stay round when sliced

    auto coin = Sprite::Coin(64);
    const uint8_t* mid = &coin->texture->pixels()[(32 * 64 + 40) * 4];
    EXPECT_GT(mid[0], mid[2] + 100) << "gold";
}

TEST(Sprites, PicturesLoadFromPngFilesAsSharedAssets) {
    const auto dir = std::filesystem::temp_directory_path() / "stampede_sprite_test";
    std::filesystem::create_directories(dir / "sprites");
    // Two rows, written top row first: red over blue.
    const uint8_t rgba[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 128, 0, 0, 255, 128};
    ASSERT_TRUE(WritePng((dir / "sprites" / "Flag.png").string(), 2, 2, rgba, false));
    const std::string old = ContentPaths::Root();
    ContentPaths::SetRoot(dir.string());

    LoadContext ctx("test");
    auto s = LoadAsset<Sprite>("sprites/Flag", ctx);
    ASSERT_TRUE(s);
    EXPECT_TRUE(ctx.ok());
    EXPECT_EQ(s->size(), Vector2(2, 2));
    // Rows are kept bottom-up: row 0 is the picture's bottom (blue, half transparent).
    const auto& px = s->texture->pixels();
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[3], 128);
    EXPECT_EQ(px[2 * 4 * 1 + 0], 255);
    EXPECT_EQ(LoadAsset<Sprite>("sprites/Flag", ctx), s);
    EXPECT_EQ(s->UV({1, 1}), Vector2(0.5f, 0.5f));

    LoadContext missing("test");
    EXPECT_FALSE(LoadAsset<Sprite>("sprites/Nothing", missing));
    EXPECT_FALSE(missing.ok());
    LoadContext shape("test");
    EXPECT_TRUE(LoadAsset<Sprite>("shapes/Coin", shape));
    EXPECT_FALSE(LoadAsset<Sprite>("shapes/Star", shape));

    ContentPaths::SetRoot(old);
    AssetCache::Clear();
    std::filesystem::remove_all(dir);
}
