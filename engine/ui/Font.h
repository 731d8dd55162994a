#pragma once
// A TrueType font baked once into a glyph atlas (stb_truetype): Latin-1 and common punctuation at a
// fixed pixel size, scaled to any text size. "asset:fonts/DejaVuSans-Bold" looks for
// content/fonts/DejaVuSans-Bold.ttf first and then the system's DejaVu folder (fonts-dejavu-core).
// Only our own font files are loaded: stb_truetype is not hardened against hostile ones.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/reflect/Reflect.h"

namespace stampede::engine {

class Texture;

struct Glyph {
    // Quad corners relative to the pen on the baseline, in baked pixels, y up.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    float advance = 0;
};

class Font {
public:
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // nullptr (error logged) when no such font file can be read.
    static std::shared_ptr<Font> Load(const std::string& name);
    static std::shared_ptr<Font> Default();     // DejaVuSans
    static std::shared_ptr<Font> DefaultBold(); // DejaVuSans-Bold

    const std::string& name() const { return name_; }
    float bakeSize() const { return bakeSize_; }
    float ascent() const { return ascent_; }   // baked pixels above the baseline
    float descent() const { return descent_; } // negative: below the baseline
    float lineGap() const { return lineGap_; }
    // The glyph of a code point, or '?' for one the atlas lacks.
    const Glyph& GetGlyph(uint32_t codepoint) const;
    float Kerning(uint32_t a, uint32_t b) const;
    const std::shared_ptr<Texture>& atlas() const { return atlas_; }

    // Inline form {"name": "DejaVuSans-Bold"} where a font is expected (named assets are shared instead).
    template <class V> void Reflect(V& v) {
        std::string n = name_;
        v("name", n);
        if constexpr (std::is_same_v<V, JsonReader>)
            if (!n.empty() && n != name_) LoadInto(n);
    }

private:
    void LoadInto(const std::string& name);
    bool Bake(std::vector<uint8_t> ttf, std::string name);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string name_;
    float bakeSize_ = 64.0f;
    float ascent_ = 0, descent_ = 0, lineGap_ = 0;
    std::shared_ptr<Texture> atlas_;
};

template <> struct AssetLoader<Font> {
    static std::shared_ptr<Font> Load(const std::string& path, LoadContext& ctx);
};

// Decodes one UTF-8 code point at i and advances i (bad bytes read as U+FFFD).
uint32_t NextCodepoint(const std::string& s, size_t& i);

} // namespace stampede::engine
