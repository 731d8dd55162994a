/*
 * Finds a TrueType file by name and bakes its glyphs into one atlas texture. Load tries the
 * candidate files, and Bake packs the glyphs at the largest size that fits, then fills the glyph
 * table and line metrics that GetGlyph and callers read. The default fonts are fetched once
 * through LoadAsset and held in function statics.
 */
#include "engine/ui/Font.h"

#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/render/Texture.h"

namespace stampede::engine {

struct Font::Impl {
    stbtt_fontinfo info{};
    // info points into these bytes, so they must stay alive and unmoved as long as kerning is
    // looked up.
    std::vector<uint8_t> ttf;
    std::unordered_map<uint32_t, Glyph> glyphs;
    Glyph fallback;
    float scale = 1.0f; // font units to baked pixels
};

namespace {
constexpr int kAtlasSize = 1024;

bool ReadFile(const std::string& file, std::vector<uint8_t>& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file counts as unreadable, so the caller goes on to the next candidate.
    return !out.empty();
}

// Where fonts are looked for, in order: our content, then the Debian font package's folder.
std::vector<std::string> Candidates(const std::string& name) {
    std::vector<std::string> c{ContentPaths::Root() + "/fonts/" + name + ".ttf"};
    // This folder, when set, is searched between the two.
    if (const char* dir = std::getenv("STAMPEDE_FONT_DIR")) c.push_back(std::string(dir) + "/" + name + ".ttf");
    c.push_back("/usr/share/fonts/truetype/dejavu/" + name + ".ttf");
    return c;
}
} // namespace

// Decodes the UTF-8 sequence at i and moves i past it; i must be below s.size(). Malformed input
// yields U+FFFD and still advances at least one byte, so a loop over the string ends. The euro
// sign E2 82 AC goes 0x02, 0x82, 0x20AC.
uint32_t NextCodepoint(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return uint32_t(static_cast<unsigned char>(s[k])); };
    uint32_t c = byte(i++);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    // Strips the length bits from the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three following bytes.
    c &= (0x3Fu >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so the next call decodes it as the start of a new
        // character.
        if (i >= s.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (byte(i++) & 0x3F);
    }
    return c;
}

Font::Font() : impl_(std::make_unique<Impl>()) {}
Font::~Font() = default;

bool Font::Bake(std::vector<uint8_t> ttf, std::string name) {
    impl_->ttf = std::move(ttf);
    name_ = std::move(name);
    // Taken after the move, so that info and the packer refer to the bytes this font keeps.
    const unsigned char* data = impl_->ttf.data();
    if (!stbtt_InitFont(&impl_->info, data, stbtt_GetFontOffsetForIndex(data, 0))) return false;

    // Latin-1 and the punctuation a game writes (dashes, quotes, ellipsis, euro, multiplication sign).
    struct Range {
        int first, count;
    };
    // Each pair is a first code point and a count: {32, 95} covers 32 to 126.
    const Range ranges[] = {{32, 95}, {160, 96}, {0x2013, 2}, {0x2018, 8}, {0x2026, 1}, {0x20AC, 1}, {0x2022, 1}, {0x2212, 1}};
    auto atlas = std::make_shared<Texture>(kAtlasSize, kAtlasSize, TextureFormat::R8);
    atlas->mipmaps = true; // small text samples the atlas well below its baked size
    // Largest first: a size whose glyphs do not all fit in the atlas is dropped for the next
    // smaller one.
    for (float size : {64.0f, 48.0f, 32.0f}) {
        stbtt_pack_context pc;
        // A failed larger size may have left glyphs behind, so each attempt starts from a blank
        // atlas.
        std::fill(atlas->pixels().begin(), atlas->pixels().end(), uint8_t(0));
        // The 4 pixels of padding keep neighbouring glyphs from bleeding into each other when the
        // atlas is filtered or minified.
        if (!stbtt_PackBegin(&pc, atlas->pixels().data(), kAtlasSize, kAtlasSize, 0, 4, nullptr)) return false;
        std::vector<std::vector<stbtt_packedchar>> packed;
        std::vector<stbtt_pack_range> pr;
        packed.reserve(std::size(ranges));
        for (const Range& r : ranges) {
            packed.emplace_back(size_t(r.count));
            stbtt_pack_range x{};
            x.font_size = size;
            x.first_unicode_codepoint_in_range = r.first;
            x.num_chars = r.count;
            // The packer writes through this pointer, and the quads are read from the same arrays
            // further down, so packed must outlive both.
            x.chardata_for_range = packed.back().data();
            pr.push_back(x);
        }
        const int ok = stbtt_PackFontRanges(&pc, data, 0, pr.data(), int(pr.size()));
        stbtt_PackEnd(&pc);
        if (!ok) continue;
        bakeSize_ = size;
        impl_->scale = stbtt_ScaleForPixelHeight(&impl_->info, size);
        int a, d, g;
        stbtt_GetFontVMetrics(&impl_->info, &a, &d, &g);
        ascent_ = float(a) * impl_->scale;
        descent_ = float(d) * impl_->scale;
        lineGap_ = float(g) * impl_->scale;
        for (size_t ri = 0; ri < std::size(ranges); ++ri)
            for (int k = 0; k < ranges[ri].count; ++k) {
                // The pen restarts at zero for each glyph, which makes the quad relative to its
                // own origin on the baseline.
                float px = 0, py = 0;
                stbtt_aligned_quad q;
                stbtt_GetPackedQuad(packed[ri].data(), kAtlasSize, kAtlasSize, k, &px, &py, &q, 0);
                Glyph gl;
                // stb works y down; ours is y up. Atlas row 0 is texture row 0, so t carries over.
                gl.x0 = q.x0;
                gl.x1 = q.x1;
                // Negating swaps top and bottom: stb's y0 = -40 and y1 = 10 become y0 = -10 and y1
                // = 40. The v coordinates swap with them, so the bottom edge still samples the
                // glyph's bottom row.
                gl.y0 = -q.y1;
                gl.y1 = -q.y0;
                gl.u0 = q.s0;
                gl.u1 = q.s1;
                gl.v0 = q.t1;
                gl.v1 = q.t0;
                gl.advance = packed[ri][size_t(k)].xadvance;
                impl_->glyphs[uint32_t(ranges[ri].first + k)] = gl;
            }
        // '?' is 63 and lies in the first range, so the entry exists by now.
        impl_->fallback = impl_->glyphs['?'];
        atlas->MarkModified();
        atlas_ = atlas;
        return true;
    }
    return false;
}

const Glyph& Font::GetGlyph(uint32_t cp) const {
    auto it = impl_->glyphs.find(cp);
    return it == impl_->glyphs.end() ? impl_->fallback : it->second;
}

float Font::Kerning(uint32_t a, uint32_t b) const {
    // info starts zeroed, so a font that was never baked answers no kerning instead of reading
    // missing tables.
    if (!impl_->info.data) return 0.0f;
    return float(stbtt_GetCodepointKernAdvance(&impl_->info, int(a), int(b))) * impl_->scale;
}

// Fills this existing object, and unlike Load it moves on to the next candidate when a file reads
// but does not bake.
void Font::LoadInto(const std::string& name) {
    for (const std::string& file : Candidates(name)) {
        std::vector<uint8_t> bytes;
        if (ReadFile(file, bytes) && Bake(std::move(bytes), name)) return;
    }
    Log::Error(Str("Font \"", name, "\" not found or not readable"));
}

std::shared_ptr<Font> Font::Load(const std::string& name) {
    for (const std::string& file : Candidates(name)) {
        std::vector<uint8_t> bytes;
        if (!ReadFile(file, bytes)) continue;
        auto f = std::make_shared<Font>();
        if (f->Bake(std::move(bytes), name)) return f;
        Log::Error(Str("Font \"", name, "\" in \"", file, "\" could not be baked"));
        return nullptr;
    }
    Log::Error(Str("Font \"", name, "\" not found (install fonts-dejavu-core or add content/fonts/", name, ".ttf)"));
    return nullptr;
}

namespace {
// Kept here as well as in the asset cache, and tried once: a missing font is reported once, not per frame.
std::shared_ptr<Font> Cached(const char* path, std::shared_ptr<Font>& slot, bool& tried) {
    // Set before loading, so a failure leaves the slot null and later calls return that null
    // without another attempt.
    if (!tried) {
        tried = true;
        LoadContext ctx("font");
        slot = LoadAsset<Font>(path, ctx);
    }
    return slot;
}
} // namespace

std::shared_ptr<Font> Font::Default() {
    static std::shared_ptr<Font> f;
    static bool tried = false;
    return Cached("fonts/DejaVuSans", f, tried);
}

std::shared_ptr<Font> Font::DefaultBold() {
    static std::shared_ptr<Font> f;
    static bool tried = false;
    return Cached("fonts/DejaVuSans-Bold", f, tried);
}

std::shared_ptr<Font> AssetLoader<Font>::Load(const std::string& path, LoadContext& ctx) {
    // Candidates adds the folder itself, so "fonts/DejaVuSans" is cut to "DejaVuSans"; a path
    // without the prefix is used as it is.
    std::string name = path.rfind("fonts/", 0) == 0 ? path.substr(6) : path;
    auto f = Font::Load(name);
    if (!f) ctx.Error("cannot load font \"" + path + "\"");
    return f;
}

} // namespace stampede::engine
