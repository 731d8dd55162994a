#pragma once
// A picture for UI images: a texture region with a slicing border. Shared assets:
// "asset:shapes/RoundedRect", "asset:shapes/Circle", "asset:shapes/Coin", "asset:shapes/Square" are drawn
// in code; "asset:sprites/Name" reads content/sprites/Name.png, or content/sprites/Name.json:
// {"file": "sprites/Name.png", "border": [l, b, r, t]} or {"shape": "roundedRect", "size": [256, 128],
// "radius": 48}. The same objects may be written inline where a sprite is expected.
#include <memory>
#include <string>

#include "engine/reflect/Reflect.h"
#include "engine/ui/Rect.h"

namespace stampede::engine {

class Texture;

class Sprite {
public:
    std::shared_ptr<Texture> texture;
    Rect rect;            // region of the texture in pixels
    Vector4 border{0.0f}; // left, bottom, right, top in pixels: kept unscaled when sliced
    std::string name;

    Vector2 size() const { return rect.size(); }
    // Texture coordinates of a point given in the sprite's pixels.
    Vector2 UV(Vector2 spritePixel) const;

    static std::shared_ptr<Sprite> FromTexture(std::shared_ptr<Texture> t, Vector4 border = Vector4(0.0f));
    // White shapes with soft edges, to be tinted.
    static std::shared_ptr<Sprite> RoundedRect(int width, int height, float radius);
    static std::shared_ptr<Sprite> Circle(int diameter);
    static std::shared_ptr<Sprite> Square(int size = 8);
    // A gold coin in its own colours (tint white to keep them).
    static std::shared_ptr<Sprite> Coin(int diameter);
    // A named shape ("RoundedRect", "Circle", "Coin", "Square"); nullptr for an unknown name.
    static std::shared_ptr<Sprite> Shape(const std::string& shape, const Json& params);
};

void from_json(const Json& j, Sprite& s);

template <> struct AssetLoader<Sprite> {
    static std::shared_ptr<Sprite> Load(const std::string& path, LoadContext& ctx);
};

} // namespace stampede::engine
