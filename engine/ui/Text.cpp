/*
 * Turns a string into positioned glyph quads and adds them to the canvas mesh. Layout first splits
 * the text into measured lines, then places the glyphs line by line, and records the inputs it
 * used. Populate lays out again just when those inputs differ from the current fields, whereas the
 * preferred sizes and lineCount lay out on each call. Quads stay in the rectangle's own units and
 * the matrix is applied in Populate, so a changed matrix alone needs no new layout.
 */
#include "engine/ui/Text.h"

#include <algorithm>

#include "engine/render/EnumJson.h"
#include "engine/render/Texture.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIMesh.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(Text);

namespace {
// One table per enum serves both to_json and from_json below, so reading and writing share the
// same names.
const std::pair<TextAnchor, const char*> kAnchorNames[] = {
    {TextAnchor::UpperLeft, "UpperLeft"},   {TextAnchor::UpperCenter, "UpperCenter"},   {TextAnchor::UpperRight, "UpperRight"},
    {TextAnchor::MiddleLeft, "MiddleLeft"}, {TextAnchor::MiddleCenter, "MiddleCenter"}, {TextAnchor::MiddleRight, "MiddleRight"},
    {TextAnchor::LowerLeft, "LowerLeft"},   {TextAnchor::LowerCenter, "LowerCenter"},   {TextAnchor::LowerRight, "LowerRight"}};
const std::pair<HorizontalWrapMode, const char*> kHNames[] = {{HorizontalWrapMode::Wrap, "Wrap"},
                                                              {HorizontalWrapMode::Overflow, "Overflow"}};
const std::pair<VerticalWrapMode, const char*> kVNames[] = {{VerticalWrapMode::Truncate, "Truncate"},
                                                            {VerticalWrapMode::Overflow, "Overflow"}};
const std::pair<FontStyle, const char*> kStyleNames[] = {{FontStyle::Normal, "Normal"}, {FontStyle::Bold, "Bold"}};

struct Line {
    // The end is exclusive and leaves out the newline or space at which the line was broken.
    size_t begin, end; // byte range
    float width;
};
} // namespace

void to_json(nlohmann::json& j, const TextAnchor& a) { EnumToJson(j, a, kAnchorNames); }
void from_json(const nlohmann::json& j, TextAnchor& a) { EnumFromJson(j, a, kAnchorNames); }
void to_json(nlohmann::json& j, const HorizontalWrapMode& a) { EnumToJson(j, a, kHNames); }
void from_json(const nlohmann::json& j, HorizontalWrapMode& a) { EnumFromJson(j, a, kHNames); }
void to_json(nlohmann::json& j, const VerticalWrapMode& a) { EnumToJson(j, a, kVNames); }
void from_json(const nlohmann::json& j, VerticalWrapMode& a) { EnumFromJson(j, a, kVNames); }
void to_json(nlohmann::json& j, const FontStyle& a) { EnumToJson(j, a, kStyleNames); }
void from_json(const nlohmann::json& j, FontStyle& a) { EnumFromJson(j, a, kStyleNames); }

Text::Text() = default;

// An assigned font wins over fontStyle. Otherwise the default is cached in resolved_ and fetched
// again when its weight no longer matches the style.
const Font* Text::ResolvedFont() {
    if (font) return font.get();
    if (!resolved_ || (fontStyle == FontStyle::Bold) != (resolved_ == Font::DefaultBold()))
        resolved_ = fontStyle == FontStyle::Bold ? Font::DefaultBold() : Font::Default();
    return resolved_.get();
}

// Reads resolved_ as it stands, so ResolvedFont must run first or a change of fontStyle goes
// unnoticed.
bool Text::Stale(const Rect& r) const {
    return laidText_ != text || laidSize_ != fontSize || laidSpacing_ != lineSpacing || laidAlign_ != alignment ||
           laidH_ != horizontalOverflow || laidV_ != verticalOverflow || !(laidRect_ == r) ||
           laidFont_ != (font ? font.get() : resolved_.get());
}

void Text::Layout(const Rect& r) {
    const Font* f = ResolvedFont();
    // The inputs are recorded before the exit for a missing font, so a label without one does not
    // count as stale on every Populate.
    laidText_ = text;
    laidFont_ = f;
    laidSize_ = fontSize;
    laidSpacing_ = lineSpacing;
    laidAlign_ = alignment;
    laidH_ = horizontalOverflow;
    laidV_ = verticalOverflow;
    laidRect_ = r;
    quads_.clear();
    lineWidths_.clear();
    unwrappedWidth_ = 0;
    if (!f) return;

    const float scale = fontSize / f->bakeSize();
    // Zero for prev means no preceding character, which leaves out kerning at the start of a line.
    auto advance = [&](uint32_t cp, uint32_t prev) {
        return (f->GetGlyph(cp).advance + (prev ? f->Kerning(prev, cp) : 0.0f)) * scale;
    };
    // Break into lines: hard breaks always, soft breaks at spaces when wrapping.
    const bool wrap = horizontalOverflow == HorizontalWrapMode::Wrap && r.width > 0;
    // Scratch kept between layouts: a changing counter re-lays its text every frame.
    static thread_local std::vector<Line> lines;
    lines.clear();
    size_t lineStart = 0, i = 0, lastSpace = std::string::npos;
    float width = 0, widthAtSpace = 0, hardWidth = 0;
    uint32_t prev = 0;
    // The loop also runs once at i == size to close the last line. Empty text therefore yields one
    // empty line, and a trailing newline adds one.
    while (i <= text.size()) {
        if (i == text.size() || text[i] == '\n') {
            lines.push_back({lineStart, i, width});
            unwrappedWidth_ = std::max(unwrappedWidth_, hardWidth);
            lineStart = ++i;
            width = hardWidth = 0;
            lastSpace = std::string::npos;
            prev = 0;
            continue;
        }
        const size_t at = i;
        const uint32_t cp = NextCodepoint(text, i);
        const float a = advance(cp, prev);
        // The width is saved without the space, so a line broken here is aligned by its visible
        // text.
        if (cp == ' ') {
            lastSpace = at;
            widthAtSpace = width;
        }
        // Breaks at the last space and measures the unfinished word again from its start. With
        // advances of 10 and a width of 45, "ab cde" overflows at d (40 + 10), so the line "ab" of
        // width 20 is stored and measuring resumes at c. A word with no earlier space overflows
        // instead, and a space at the line's start is no break point, which prevents empty lines.
        if (wrap && cp != ' ' && width + a > r.width && lastSpace != std::string::npos && lastSpace > lineStart) {
            lines.push_back({lineStart, lastSpace, widthAtSpace});
            lineStart = lastSpace + 1;
            i = lineStart;
            width = 0;
            lastSpace = std::string::npos;
            prev = 0;
            continue;
        }
        width += a;
        hardWidth += a;
        prev = cp;
    }

    const float lineHeight = (f->ascent() - f->descent() + f->lineGap()) * scale * lineSpacing;
    // The gap after the last line is not counted. With ascent 30, descent -10, gap 5 and both
    // factors 1, a line takes 45 and two lines take 85.
    const float total = lineHeight * float(lines.size()) - (f->lineGap() * scale * lineSpacing);
    // Relies on TextAnchor listing its values row by row, three to a row: MiddleRight is 5, giving
    // column 2 and row 1. Reordering the enum would break alignment.
    const int col = int(alignment) % 3, row = int(alignment) / 3;
    // The y axis points up, so top is the block's upper edge and lines are placed downward from
    // it.
    float top = row == 0 ? r.yMax() : row == 1 ? r.center().y + total * 0.5f : r.yMin() + total;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& L = lines[li];
        const float baseline = top - f->ascent() * scale - float(li) * lineHeight;
        // Drops this line and all after it once its descent falls more than half a unit below the
        // rectangle. Dropped lines are missing from lineCount and preferredHeight too.
        if (verticalOverflow == VerticalWrapMode::Truncate && baseline + f->descent() * scale < r.yMin() - 0.5f) break;
        lineWidths_.push_back(L.width);
        float x = col == 0 ? r.xMin() : col == 1 ? r.center().x - L.width * 0.5f : r.xMax() - L.width;
        uint32_t p = 0;
        for (size_t k = L.begin; k < L.end;) {
            const uint32_t cp = NextCodepoint(text, k);
            // Kerning must be applied as in the measuring pass, or centred and right-aligned lines
            // would be off by the difference.
            if (p) x += f->Kerning(p, cp) * scale;
            const Glyph& g = f->GetGlyph(cp);
            // Glyphs without width, as a space usually is, move the pen but produce no quad.
            if (g.x1 > g.x0)
                quads_.push_back({{x + g.x0 * scale, baseline + g.y0 * scale},
                                  {x + g.x1 * scale, baseline + g.y1 * scale},
                                  {g.u0, g.v0},
                                  {g.u1, g.v1}});
            x += g.advance * scale;
            p = cp;
        }
    }
}

void Text::ForceMeshUpdate() {
    RectTransform* rt = rectTransform();
    Layout(rt ? rt->rect() : Rect());
}

float Text::preferredWidth() {
    ForceMeshUpdate();
    return unwrappedWidth_;
}

float Text::preferredHeight() {
    ForceMeshUpdate();
    const Font* f = ResolvedFont();
    if (!f) return 0.0f;
    const float scale = fontSize / f->bakeSize();
    const float lh = (f->ascent() - f->descent() + f->lineGap()) * scale * lineSpacing;
    // Must match the height formula in Layout. With no lines kept, it would give minus one gap,
    // hence the separate zero.
    return lineWidths_.empty() ? 0.0f : lh * float(lineWidths_.size()) - f->lineGap() * scale * lineSpacing;
}

int Text::lineCount() {
    ForceMeshUpdate();
    return int(lineWidths_.size());
}

void Text::Populate(UIMesh& mesh, const Rect& r, const glm::mat4& m, const Color& tint) {
    // Called for its effect on resolved_, which Stale compares next.
    ResolvedFont();
    if (Stale(r)) Layout(r);
    const Font* f = laidFont_;
    if (!f || quads_.empty()) return;
    // Selects the atlas before any quad is added, since triangles join whichever run is current.
    mesh.UseTexture(f->atlas().get());
    for (const GlyphQuad& q : quads_) {
        auto V = [&](Vector2 p, Vector2 uv) { return mesh.AddVertex(Vector2(m * glm::vec4(p, 0.0f, 1.0f)), uv, tint); };
        // The corners go around the quad from p0 by way of (p1.x, p0.y), the order AddQuad
        // expects.
        const uint32_t a = V(q.p0, q.uv0), b = V({q.p1.x, q.p0.y}, {q.uv1.x, q.uv0.y}), c = V(q.p1, q.uv1),
                       d = V({q.p0.x, q.p1.y}, {q.uv0.x, q.uv1.y});
        mesh.AddQuad(a, b, c, d);
    }
}

} // namespace stampede::engine
