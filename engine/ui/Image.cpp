/*
 * Turns an image's settings into textured triangles for its canvas mesh. Populate picks the
 * texture, fits the rectangle to the sprite's aspect when asked, then emits nine slices, one plain
 * quad or a partly filled shape. Points are worked out in the element's own space and mapped to
 * the screen as each vertex is added. A sliced image whose sprite has no texture or no border
 * falls through to the plain quad.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/EnumJson.h"
#include "engine/render/Texture.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIMesh.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(Image);

namespace {
const std::pair<ImageType, const char*> kTypeNames[] = {
    {ImageType::Simple, "Simple"}, {ImageType::Sliced, "Sliced"}, {ImageType::Filled, "Filled"}};
const std::pair<FillMethod, const char*> kFillNames[] = {
    {FillMethod::Horizontal, "Horizontal"}, {FillMethod::Vertical, "Vertical"}, {FillMethod::Radial360, "Radial360"}};

struct Emitter {
    UIMesh& mesh;
    const glm::mat4& m;
    const Color& c;
    uint32_t V(Vector2 local, Vector2 uv) {
        const glm::vec4 w = m * glm::vec4(local, 0.0f, 1.0f);
        return mesh.AddVertex(Vector2(w), uv, c);
    }
    // An axis-aligned quad in local space with matching texture coordinates.
    void Quad(Vector2 p0, Vector2 p1, Vector2 uv0, Vector2 uv1) {
        // Skips empty or inverted quads, so a zero border or a fully squeezed middle slice adds no
        // vertices.
        if (p1.x <= p0.x || p1.y <= p0.y) return;
        uint32_t a = V(p0, uv0), b = V({p1.x, p0.y}, {uv1.x, uv0.y}), d = V(p1, uv1), e = V({p0.x, p1.y}, {uv0.x, uv1.y});
        mesh.AddQuad(a, b, d, e);
    }
};

// The point where a ray from the centre of the square [-1, 1]^2 at angle a (radians) leaves it.
Vector2 SquareEdge(float a) {
    const Vector2 d(std::cos(a), std::sin(a));
    // Scaling by the larger component puts the point on the border: at 45 degrees d is about
    // (0.707, 0.707), k about 1.414 and the result (1, 1). That component is never below about
    // 0.707, so k stays finite.
    const float k = 1.0f / std::max(std::abs(d.x), std::abs(d.y));
    return d * k;
}
} // namespace

void to_json(nlohmann::json& j, const ImageType& t) { EnumToJson(j, t, kTypeNames); }
void from_json(const nlohmann::json& j, ImageType& t) { EnumFromJson(j, t, kTypeNames); }
void to_json(nlohmann::json& j, const FillMethod& t) { EnumToJson(j, t, kFillNames); }
void from_json(const nlohmann::json& j, FillMethod& t) { EnumFromJson(j, t, kFillNames); }

void Image::WarnFillWithoutFilledType() const {
    Log::Warning(Str("Image on \"", gameObject() ? gameObject()->name : std::string("?"),
                     "\": fillAmount and fillMethod only show with \"imageType\": \"Filled\""));
}

void Image::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!rt || !sprite) return;
    // With both anchors equal, the size is sizeDelta alone, so the next call gives the sprite's
    // size whatever the parent measures.
    rt->SetAnchorMax(rt->anchorMin());
    rt->SetSizeDelta(sprite->size());
}

void Image::Populate(UIMesh& mesh, const Rect& rIn, const glm::mat4& toScreen, const Color& tint) {
    const Texture* tex = sprite && sprite->texture ? sprite->texture.get() : Texture::White().get();
    mesh.UseTexture(tex);
    Emitter e{mesh, toScreen, tint};
    Rect r = rIn;
    Vector2 uv0(0.0f), uv1(1.0f);
    if (sprite && sprite->texture) {
        uv0 = sprite->UV({0, 0});
        uv1 = sprite->UV(sprite->size());
        if (preserveAspect && sprite->rect.height > 0 && r.height > 0) {
            const float want = sprite->rect.width / sprite->rect.height;
            // The side that is too long shrinks and the rest is centred: a 2:1 sprite in 300 by
            // 100 becomes 200 wide and moves right by 50.
            if (r.width / r.height > want) {
                const float w = r.height * want;
                r.x += (r.width - w) * 0.5f;
                r.width = w;
            } else {
                const float h = r.width / want;
                r.y += (r.height - h) * 0.5f;
                r.height = h;
            }
        }
    }
    auto uvAt = [&](Vector2 local) {
        const Vector2 k((local.x - r.x) / std::max(r.width, 1e-6f), (local.y - r.y) / std::max(r.height, 1e-6f));
        return uv0 + (uv1 - uv0) * k;
    };

    if (type == ImageType::Sliced && sprite && sprite->texture && sprite->border != Vector4(0.0f)) {
        const float ppu = pixelsPerUnitMultiplier > 0 ? pixelsPerUnitMultiplier : 1.0f;
        Vector4 b = sprite->border / ppu; // l, b, r, t in canvas units
        // Borders wider than the rectangle shrink together so the corners still meet.
        if (b.x + b.z > r.width && b.x + b.z > 0) {
            // Borders of 30 and 30 in a width of 40 scale by 2/3 to 20 each, leaving no middle
            // column.
            const float k = r.width / (b.x + b.z);
            b.x *= k;
            b.z *= k;
        }
        if (b.y + b.w > r.height && b.y + b.w > 0) {
            const float k = r.height / (b.y + b.w);
            b.y *= k;
            b.w *= k;
        }
        const float xs[4] = {r.xMin(), r.xMin() + b.x, r.xMax() - b.z, r.xMax()};
        const float ys[4] = {r.yMin(), r.yMin() + b.y, r.yMax() - b.w, r.yMax()};
        const Vector2 s = sprite->size();
        // Texture cuts use the border in sprite pixels, while the positions above use the divided
        // and shrunken one, so the border changes size without being cropped.
        const float us[4] = {uv0.x, sprite->UV({sprite->border.x, 0}).x, sprite->UV({s.x - sprite->border.z, 0}).x, uv1.x};
        const float vs[4] = {uv0.y, sprite->UV({0, sprite->border.y}).y, sprite->UV({0, s.y - sprite->border.w}).y, uv1.y};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                if (x == 1 && y == 1 && !fillCenter) continue;
                e.Quad({xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, {us[x], vs[y]}, {us[x + 1], vs[y + 1]});
            }
        return;
    }

    if (type != ImageType::Filled) {
        e.Quad(r.min(), r.max(), uv0, uv1);
        return;
    }

    const float f = Mathf::Clamp01(fillAmount);
    if (f <= 0.0f) return;
    if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
        const int axis = fillMethod == FillMethod::Horizontal ? 0 : 1;
        Vector2 p0 = r.min(), p1 = r.max();
        // At 0.25 of a width of 200, len is 50. uvAt then crops the sprite at the cut edge instead
        // of squeezing it into the shorter quad.
        const float len = r.size()[axis] * f;
        if (fillOrigin == 1) p0[axis] = p1[axis] - len;
        else p1[axis] = p0[axis] + len;
        e.Quad(p0, p1, uvAt(p0), uvAt(p1));
        return;
    }

    // Radial: a fan from the centre through the rectangle's edge, with the corners as extra points so
    // every triangle lies along one edge and the covered area is exact.
    const float kQuarter = Mathf::PI * 0.5f;
    // Angles run counter-clockwise from the right with y up: origin 0 starts at -90 degrees
    // (bottom), 1 at 0, 2 at 90, and anything else at 180 (left).
    const float start = (fillOrigin == 0 ? -1.0f : fillOrigin == 1 ? 0.0f : fillOrigin == 2 ? 1.0f : 2.0f) * kQuarter;
    const float dir = fillClockwise ? -1.0f : 1.0f;
    const float sweep = f * 4.0f * kQuarter;
    const Vector2 centre = r.center(), half = r.size() * 0.5f;
    // Angles are taken in the square and stretched afterwards, so 45 degrees meets a corner even
    // when the rectangle is not square.
    auto local = [&](Vector2 n) { return centre + n * half; };
    const uint32_t c = e.V(centre, uvAt(centre));
    float prev = 0.0f;
    uint32_t last = e.V(local(SquareEdge(start)), uvAt(local(SquareEdge(start))));
    // Every origin is an edge midpoint, so the corners lie 45, 135, 225 and 315 degrees along the sweep.
    for (int k = 0; k < 5; ++k) {
        const float cornerOffset = Mathf::PI * 0.25f + float(k) * kQuarter;
        if (cornerOffset <= prev) continue;
        // At fillAmount 0.25 the sweep is 90 degrees: the steps end at 45 and 90, giving two
        // triangles. A full circle ends at 45, 135, 225, 315 and 360, hence five passes.
        const float t = std::min(cornerOffset, sweep);
        const Vector2 p = local(SquareEdge(start + dir * t));
        const uint32_t v = e.V(p, uvAt(p));
        mesh.AddTriangle(c, last, v);
        last = v;
        prev = t;
        if (t >= sweep) break;
    }
}

} // namespace stampede::engine
