/*
 * Builds sprites by painting pixels in code or by reading picture files. The asset loader chooses
 * by path: the shapes prefix leads to Shape, otherwise a .png is tried and then a .json, which
 * from_json resolves to a shape or a picture. Each route creates its sprite through FromTexture,
 * which makes the region cover the full texture. Circle, Coin and RoundedRect get their soft
 * outline from a signed distance turned into alpha, while Square is solid.
 */
#include "engine/ui/Sprite.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "engine/render/Texture.h"

namespace stampede::engine {
namespace {
// Coverage of a pixel by a shape given by its signed distance (negative inside), one-pixel soft edge.
float Coverage(float d) { return Mathf::Clamp01(0.5f - d); }

// Taking absolute values folds the four corners into one, and (qx, qy) is then the offset from
// that corner circle's centre. The first term measures outside that centre, the second inside it.
// For a 10 by 10 box with r = 2, the point (0.5, 5) gives qx = 1.5 and qy = -3, so the result is
// 1.5 - 2 = -0.5, half a pixel inside.
float RoundedRectDistance(float px, float py, float w, float h, float r) {
    const float qx = std::abs(px - w * 0.5f) - (w * 0.5f - r);
    const float qy = std::abs(py - h * 0.5f) - (h * 0.5f - r);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Does no bounds check, so the caller must keep x and y within the texture. Channels are clamped
// before the cast because a value above 1 would wrap in a byte.
void Put(Texture& t, int x, int y, Color c) {
    uint8_t* p = &t.pixels()[(size_t(y) * size_t(t.width()) + size_t(x)) * 4];
    p[0] = uint8_t(std::lround(Mathf::Clamp01(c.r) * 255));
    p[1] = uint8_t(std::lround(Mathf::Clamp01(c.g) * 255));
    p[2] = uint8_t(std::lround(Mathf::Clamp01(c.b) * 255));
    p[3] = uint8_t(std::lround(Mathf::Clamp01(c.a) * 255));
}

// A missing key and a value that is not a number both give the default without an error.
int IntParam(const Json& j, const char* k, int def) {
    auto it = j.find(k);
    return it != j.end() && it->is_number() ? it->get<int>() : def;
}
float FloatParam(const Json& j, const char* k, float def) {
    auto it = j.find(k);
    return it != j.end() && it->is_number() ? it->get<float>() : def;
}
} // namespace

Vector2 Sprite::UV(Vector2 p) const {
    if (!texture) return Vector2(0.0f);
    return Vector2((rect.x + p.x) / float(texture->width()), (rect.y + p.y) / float(texture->height()));
}

std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture> t, Vector4 border) {
    if (!t) return nullptr;
    auto s = std::make_shared<Sprite>();
    // The size must be read before the move below, which leaves t empty.
    s->rect = Rect(0, 0, float(t->width()), float(t->height()));
    s->texture = std::move(t);
    s->border = border;
    return s;
}

std::shared_ptr<Sprite> Sprite::RoundedRect(int w, int h, float radius) {
    w = std::max(w, 2);
    h = std::max(h, 2);
    // Half the shorter side is the largest radius at which the corner circles still fit; at that
    // limit the short ends are semicircles.
    radius = Mathf::Clamp(radius, 0.0f, float(std::min(w, h)) * 0.5f);
    auto t = std::make_shared<Texture>(w, h);
    // White with the coverage in alpha. The shape is mirror-symmetric (the distances are exact halves),
    // so a quarter is computed and written four times: the panel is made in the level's first frame.
    uint8_t* px = t->pixels().data();
    std::fill(px, px + t->pixels().size(), uint8_t(255));
    // Rounding up includes the middle row and column of odd sizes: h = 5 visits rows 0 to 2, and
    // row 2 mirrors onto itself.
    for (int y = 0; y < (h + 1) / 2; ++y)
        for (int x = 0; x < (w + 1) / 2; ++x) {
            const float d = RoundedRectDistance(float(x) + 0.5f, float(y) + 0.5f, float(w), float(h), radius);
            const auto a = uint8_t(std::lround(Coverage(d) * 255));
            for (const int yy : {y, h - 1 - y})
                for (const int xx : {x, w - 1 - x}) px[(size_t(yy) * size_t(w) + size_t(xx)) * 4 + 3] = a;
        }
    // The border keeps the corners round at any size; one pixel more so the stretched middle is solid.
    const float b = std::min(std::ceil(radius) + 1.0f, float(std::min(w, h)) * 0.5f);
    // With radius 32 on a 128 by 128 texture the border is 33. With radius 64 it is capped at 64,
    // so opposite borders meet but do not overlap.
    auto s = FromTexture(t, Vector4(b));
    s->name = "RoundedRect";
    return s;
}

std::shared_ptr<Sprite> Sprite::Circle(int d) {
    d = std::max(d, 2);
    auto t = std::make_shared<Texture>(d, d);
    const float r = float(d) * 0.5f;
    for (int y = 0; y < d; ++y)
        for (int x = 0; x < d; ++x) {
            // Measured from the pixel's centre to the circle's edge. For d = 2 each centre is
            // about 0.71 from the middle, so the distance is -0.29 and the alpha about 0.79.
            float dist = std::hypot(float(x) + 0.5f - r, float(y) + 0.5f - r) - r;
            Put(*t, x, y, Color(1, 1, 1, Coverage(dist)));
        }
    auto s = FromTexture(t);
    s->name = "Circle";
    return s;
}

std::shared_ptr<Sprite> Sprite::Square(int size) {
    size = std::max(size, 1);
    auto t = std::make_shared<Texture>(size, size);
    // Fills all four channels at once, giving opaque white with hard edges.
    t->pixels().assign(t->pixels().size(), 255);
    auto s = FromTexture(t);
    s->name = "Square";
    return s;
}

std::shared_ptr<Sprite> Sprite::Coin(int d) {
    d = std::max(d, 8);
    auto t = std::make_shared<Texture>(d, d);
    const float r = float(d) * 0.5f;
    const Color rim(0.80f, 0.50f, 0.05f, 1), face(1.0f, 0.80f, 0.16f, 1), ring(0.90f, 0.62f, 0.08f, 1),
        shine(1.0f, 0.95f, 0.65f, 1);
    // Later tests override earlier ones, so their order matters. For d = 100 the face lies within
    // 42 of the centre, the ring between 28.5 and 33.5, and the highlight is a disc of radius 8
    // around (-15, 15) that covers the ring where they meet.
    for (int y = 0; y < d; ++y)
        for (int x = 0; x < d; ++x) {
            const float px = float(x) + 0.5f - r, py = float(y) + 0.5f - r;
            const float dist = std::hypot(px, py);
            Color c = rim;
            if (dist < r * 0.84f) c = face;
            // An engraved ring and a highlight towards the upper left give it a minted look.
            if (std::abs(dist - r * 0.62f) < r * 0.05f) c = ring;
            if (dist < r * 0.84f && std::hypot(px + r * 0.3f, py - r * 0.3f) < r * 0.16f) c = shine;
            // Only the outer edge is softened; the colour bands inside change abruptly from pixel
            // to pixel.
            c.a = Coverage(dist - r);
            Put(*t, x, y, c);
        }
    auto s = FromTexture(t);
    s->name = "Coin";
    return s;
}

std::shared_ptr<Sprite> Sprite::Shape(const std::string& shape, const Json& p) {
    std::string n;
    // Lowercasing lets "roundedRect" and "RoundedRect" name the same shape. The cast is needed
    // because tolower is undefined for negative char values.
    for (char ch : shape) n += char(std::tolower(static_cast<unsigned char>(ch)));
    int w = 128, h = 128;
    // Accepts a pair or a single number for both sides. Any other form of "size" is ignored and
    // leaves 128 by 128.
    if (auto it = p.find("size"); it != p.end() && it->is_array() && it->size() == 2) {
        w = (*it)[0].get<int>();
        h = (*it)[1].get<int>();
    } else if (auto it2 = p.find("size"); it2 != p.end() && it2->is_number()) {
        w = h = it2->get<int>();
    }
    if (n == "roundedrect") return RoundedRect(w, h, FloatParam(p, "radius", float(std::min(w, h)) * 0.25f));
    if (n == "circle") return Circle(std::min(w, h));
    if (n == "coin") return Coin(std::min(w, h));
    // Square ignores "size" and reads "pixels" instead.
    if (n == "square") return Square(IntParam(p, "pixels", 8));
    return nullptr;
}

void from_json(const Json& j, Sprite& s) {
    if (!j.is_object()) throw std::invalid_argument("expected a sprite object with \"file\" or \"shape\"");
    std::shared_ptr<Sprite> made;
    // When both keys are present, "shape" wins and "file" is not looked at.
    if (auto sh = j.find("shape"); sh != j.end()) {
        made = Sprite::Shape(sh->get<std::string>(), j);
        if (!made) throw std::invalid_argument("unknown sprite shape \"" + sh->get<std::string>() + "\"");
    } else if (auto f = j.find("file"); f != j.end()) {
        const std::string name = f->get<std::string>();
        if (!ContentPaths::IsSafeName(name)) throw std::invalid_argument("unsafe picture name \"" + name + "\"");
        made = Sprite::FromTexture(Texture::LoadPng(ContentPaths::Root() + "/" + name));
        if (!made) throw std::invalid_argument("cannot read the picture \"" + name + "\"");
    } else {
        throw std::invalid_argument("expected \"file\" or \"shape\"");
    }
    // This replaces every field, so an explicit border has to be applied afterwards. Without one,
    // the border computed for a rounded rectangle stays.
    s = *made;
    if (auto b = j.find("border"); b != j.end()) b->get_to(s.border);
}

std::shared_ptr<Sprite> AssetLoader<Sprite>::Load(const std::string& path, LoadContext& ctx) {
    static const std::string kShapes = "shapes/";
    if (path.rfind(kShapes, 0) == 0) {
        auto s = Sprite::Shape(path.substr(kShapes.size()), Json::object());
        if (!s) ctx.Error("unknown sprite shape \"" + path + "\"");
        return s;
    }
    const std::string png = ContentPaths::File(path, ".png");
    // A .png takes precedence over a .json of the same name, and one that fails to load is an
    // error with no fallback to the .json.
    if (std::filesystem::exists(png)) {
        auto s = Sprite::FromTexture(Texture::LoadPng(png));
        if (!s) ctx.Error("cannot read the picture \"" + path + "\"");
        else s->name = path;
        return s;
    }
    Json j;
    LoadContext fileCtx(ContentPaths::File(path, ".json"));
    if (!ReadJsonFile(fileCtx.file(), j, fileCtx)) {
        ctx.Error("no picture \"" + path + "\" (.png or .json)");
        return nullptr;
    }
    auto s = std::make_shared<Sprite>();
    try {
        from_json(j, *s);
    } catch (const std::exception& e) {
        // The detail is reported against the .json file, and the requester's context gets a short
        // summary.
        fileCtx.Error(e.what());
        ctx.Error("sprite \"" + path + "\" has errors");
        return nullptr;
    }
    // Set after from_json, which would otherwise leave the shape's own name here.
    s->name = path;
    return s;
}

} // namespace stampede::engine
