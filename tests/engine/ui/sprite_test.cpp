#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The panel is written a quarter at a time; every pixel of odd and even sizes must still be the coverage
// of its centre by the rounded rectangle, measured here from the nearest corner circle.
TEST(Sprites, RoundedRectCoversEachPixelByItsCentre) {
    struct Case {
        int w, h;
        float r;
    };
    for (const Case c : {Case{100, 60, 20}, Case{7, 5, 2}, Case{33, 64, 10.5f}, Case{2, 3, 1}}) {
        auto s = Sprite::RoundedRect(c.w, c.h, c.r);
        const Texture& t = *s->texture;
        ASSERT_EQ(t.width(), c.w);
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                // Centre of the corner circle this pixel's quarter rounds around, clamped inside it.
                const float cx = std::clamp(px, c.r, float(c.w) - c.r), cy = std::clamp(py, c.r, float(c.h) - c.r);
                const float outside = std::hypot(px - cx, py - cy) - c.r;
                const float inside = std::min({px, py, float(c.w) - px, float(c.h) - py});
                const float d = (px == cx && py == cy) ? -inside : outside;
                const int want = int(std::lround(std::clamp(0.5f - d, 0.0f, 1.0f) * 255));
                const uint8_t* p = &t.pixels()[(size_t(y) * size_t(c.w) + size_t(x)) * 4];
                wrong += p[0] != 255 || p[1] != 255 || p[2] != 255 || std::abs(int(p[3]) - want) > 1;
            }
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " radius " << c.r;
    }
}
