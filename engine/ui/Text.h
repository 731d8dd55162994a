#pragma once
// A UI label: UTF-8 text in a baked font at a size in canvas units, aligned in its rectangle and wrapped
// at word boundaries. `text` is a plain field; the layout is redone lazily when anything it depends on
// changed, or at once with ForceMeshUpdate() (after which the preferred sizes are current).
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"

namespace stampede::engine {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };
enum class FontStyle { Normal, Bold };

class Text : public Graphic {
public:
    std::string text;
    std::shared_ptr<Font> font;      // "asset:fonts/DejaVuSans-Bold"; empty: DejaVu Sans in fontStyle
    FontStyle fontStyle = FontStyle::Normal;
    float fontSize = 40.0f;          // canvas units (the reference screen is 1080 wide)
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1.0f;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Overflow;

    Text();
    void SetText(std::string value) { text = std::move(value); }
    // Lays the text out now in the current rectangle.
    void ForceMeshUpdate();
    // Size the text wants: the widest line without wrapping, and the height of the wrapped lines.
    float preferredWidth();
    float preferredHeight();
    int lineCount();

    void Populate(UIMesh& mesh, const Rect& r, const glm::mat4& toScreen, const Color& tint) override;

    template <class V> void Reflect(V& v) {
        ReflectGraphic(v);
        v("text", text);
        v("font", font);
        v("fontStyle", fontStyle);
        v("fontSize", fontSize);
        v("alignment", alignment);
        v("lineSpacing", lineSpacing);
        v("horizontalOverflow", horizontalOverflow);
        v("verticalOverflow", verticalOverflow);
    }

private:
    struct GlyphQuad {
        Vector2 p0, p1, uv0, uv1;
    };
    const Font* ResolvedFont();
    void Layout(const Rect& r);
    bool Stale(const Rect& r) const;
    std::vector<GlyphQuad> quads_;
    std::vector<float> lineWidths_;
    float unwrappedWidth_ = 0;
    // What the current layout was made from.
    std::string laidText_;
    const Font* laidFont_ = nullptr;
    float laidSize_ = -1, laidSpacing_ = -1;
    TextAnchor laidAlign_ = TextAnchor::UpperLeft;
    HorizontalWrapMode laidH_ = HorizontalWrapMode::Wrap;
    VerticalWrapMode laidV_ = VerticalWrapMode::Overflow;
    Rect laidRect_{-1, -1, -1, -1};
    std::shared_ptr<Font> resolved_;
};

void to_json(nlohmann::json& j, const TextAnchor& a);
void from_json(const nlohmann::json& j, TextAnchor& a);
void to_json(nlohmann::json& j, const HorizontalWrapMode& a);
void from_json(const nlohmann::json& j, HorizontalWrapMode& a);
void to_json(nlohmann::json& j, const VerticalWrapMode& a);
void from_json(const nlohmann::json& j, VerticalWrapMode& a);
void to_json(nlohmann::json& j, const FontStyle& a);
void from_json(const nlohmann::json& j, FontStyle& a);

} // namespace stampede::engine
