/*
 * Stores a material's properties as short lists of names and values, searched from the front, and
 * fills them from shader defaults or from JSON. Defaults go in only where a name is absent, so
 * values set earlier survive a change of shader. The property setters, SetShader and assignment
 * raise the version, while the id comes from a shared atomic counter and stays with its object. An
 * asset travels from file to JSON to Load, which handles the shader before the colour and number
 * properties.
 */
#include "engine/render/Material.h"

#include <atomic>

#include "engine/core/Log.h"

namespace stampede::engine {
namespace {
std::atomic<uint32_t> g_nextMaterialId{1};

struct Defaults {
    std::vector<std::pair<const char*, Color>> colors;
    std::vector<std::pair<const char*, float>> floats;
};
// The tables are built on the first call and last until the program ends, so the returned
// reference stays valid.
const Defaults& DefaultsOf(ShaderKind s) {
    // _HColor and _SColor are left out on purpose: unset, they follow _BaseColor (lighter, darker).
    static const Defaults toon{{{"_BaseColor", Color::white}},
                               {{"_RampThreshold", 0.5f}, {"_RampSmooth", 0.1f}, {"_HighlightThreshold", 0.85f}}};
    static const Defaults unlit{{{"_BaseColor", Color::white}}, {}};
    static const Defaults sky{{{"_TopColor", Color(0.35f, 0.62f, 0.95f, 1.0f)},
                               {"_BottomColor", Color(0.85f, 0.93f, 1.0f, 1.0f)}},
                              {}};
    switch (s) {
    case ShaderKind::Toon:
    case ShaderKind::ToonTransparent: return toon;
    case ShaderKind::Unlit:
    case ShaderKind::UnlitTransparent: return unlit;
    case ShaderKind::Sky: return sky;
    }
    // Reached only when s holds a value outside the enum, such as one cast from an integer.
    return unlit;
}

const struct {
    ShaderKind kind;
    const char* name;
} kShaderNames[] = {{ShaderKind::Toon, "Toon"},
                    {ShaderKind::ToonTransparent, "ToonTransparent"},
                    {ShaderKind::Unlit, "Unlit"},
                    {ShaderKind::UnlitTransparent, "UnlitTransparent"},
                    {ShaderKind::Sky, "Sky"}};
} // namespace

const char* ShaderKindName(ShaderKind s) {
    for (auto& n : kShaderNames)
        if (n.kind == s) return n.name;
    return "?";
}

bool ShaderKindFromName(const std::string& name, ShaderKind& out) {
    for (auto& n : kShaderNames)
        if (name == n.name) {
            out = n.kind;
            return true;
        }
    return false;
}

// SetShader runs here to fill the empty lists with defaults. It also raises the version, so a new
// material starts at 2.
Material::Material(ShaderKind s) : shader_(s), id_(g_nextMaterialId++) { SetShader(s); }

// The version is not copied: the new material starts at 1 with a fresh id, however far the source
// had got.
Material::Material(const Material& o)
    : name(o.name), doubleSided(o.doubleSided), shader_(o.shader_), renderQueue_(o.renderQueue_), colors_(o.colors_),
      floats_(o.floats_), id_(g_nextMaterialId++) {}

Material& Material::operator=(const Material& o) {
    if (this == &o) return *this;
    name = o.name;
    doubleSided = o.doubleSided;
    shader_ = o.shader_;
    renderQueue_ = o.renderQueue_;
    colors_ = o.colors_;
    floats_ = o.floats_;
    // The id stays and the version moves on, so whoever remembers the pair can tell that the
    // contents changed.
    ++version_;
    return *this;
}

// Properties of the earlier shader are kept. Going from Toon to Sky leaves _BaseColor and the ramp
// numbers in place and adds _TopColor and _BottomColor.
void Material::SetShader(ShaderKind s) {
    shader_ = s;
    const Defaults& d = DefaultsOf(s);
    for (auto& [n, c] : d.colors)
        if (!FindColor(n)) colors_.emplace_back(n, c);
    for (auto& [n, v] : d.floats)
        if (!FindFloat(n)) floats_.emplace_back(n, v);
    ++version_;
}

int Material::renderQueue() const {
    // A negative value means that no queue was chosen. So 0 is a real choice, while -1 gives 3000
    // for a transparent shader and 2000 for the others.
    if (renderQueue_ >= 0) return renderQueue_;
    return transparent() ? kQueueTransparent : kQueueGeometry;
}

// The pointer leads into colors_, and adding a property may move that storage. Use it before the
// next SetColor or SetShader.
const Color* Material::FindColor(const std::string& p) const {
    for (auto& [n, c] : colors_)
        if (n == p) return &c;
    return nullptr;
}

void Material::SetColor(const std::string& p, const Color& c) {
    ++version_;
    for (auto& [n, v] : colors_)
        if (n == p) {
            v = c;
            return;
        }
    colors_.emplace_back(p, c);
}

Color Material::GetColor(const std::string& p) const {
    if (const Color* c = FindColor(p)) return *c;
    // Each miss logs again, so code that runs every frame and can do without the property should
    // use FindColor.
    Log::Warning(Str("Material \"", name, "\" has no colour property \"", p, "\""));
    return Color::black;
}

const float* Material::FindFloat(const std::string& p) const {
    for (auto& [n, v] : floats_)
        if (n == p) return &v;
    return nullptr;
}

void Material::SetFloat(const std::string& p, float f) {
    ++version_;
    for (auto& [n, v] : floats_)
        if (n == p) {
            v = f;
            return;
        }
    floats_.emplace_back(p, f);
}

float Material::GetFloat(const std::string& p) const {
    if (const float* f = FindFloat(p)) return *f;
    Log::Warning(Str("Material \"", name, "\" has no number property \"", p, "\""));
    return 0.0f;
}

void Material::Load(const Json& j, LoadContext& ctx) {
    if (!j.is_object()) return ctx.Error("expected a material object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        PathScope scope(ctx, key);
        if (key == "shader") {
            ShaderKind s;
            // The type is tested first because get<std::string> throws on a JSON value that is not
            // a string.
            if (!it->is_string() || !ShaderKindFromName(it->get<std::string>(), s))
                ctx.Error("expected a shader name: Toon, ToonTransparent, Unlit, UnlitTransparent or Sky");
            else
                SetShader(s);
        } else if (key == "name") {
            ReadValue(*it, name, ctx);
        } else if (key == "renderQueue") {
            ReadValue(*it, renderQueue_, ctx);
        } else if (key == "doubleSided") {
            ReadValue(*it, doubleSided, ctx);
        } else if (key != "colors" && key != "floats") {
            ctx.Warning("unknown field \"" + key + "\"");
        }
    }
    // Properties after the shader, so its defaults never overwrite authored values.
    if (auto c = j.find("colors"); c != j.end()) {
        PathScope scope(ctx, "colors");
        if (!c->is_object()) ctx.Error("expected an object of colour properties");
        else
            for (auto it = c->begin(); it != c->end(); ++it) {
                PathScope s(ctx, it.key());
                Color col = Color::white;
                ReadValue(*it, col, ctx);
                // The property is stored under whatever name the file gives, and stays white if
                // ReadValue leaves col untouched.
                SetColor(it.key(), col);
            }
    }
    if (auto f = j.find("floats"); f != j.end()) {
        PathScope scope(ctx, "floats");
        if (!f->is_object()) ctx.Error("expected an object of number properties");
        else
            for (auto it = f->begin(); it != f->end(); ++it) {
                PathScope s(ctx, it.key());
                float v = 0;
                ReadValue(*it, v, ctx);
                SetFloat(it.key(), v);
            }
    }
}

void from_json(const Json& j, Material& m) {
    LoadContext ctx("material");
    m.Load(j, ctx);
}

std::shared_ptr<Material> AssetLoader<Material>::Load(const std::string& path, LoadContext& ctx) {
    Json j;
    // Details are reported against the material's own file, and the caller's context gets a single
    // summary error.
    LoadContext fileCtx(ContentPaths::File(path, ".json"));
    if (!ReadJsonFile(fileCtx.file(), j, fileCtx)) {
        ctx.Error("cannot load material \"" + path + "\"");
        return nullptr;
    }
    auto m = std::make_shared<Material>();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so "Road" stays whole while
    // "materials/Road" becomes "Road". A "name" field in the file replaces this.
    m->name = path.substr(path.rfind('/') + 1);
    m->Load(j, fileCtx);
    // Errors inside the file do not discard the material. Only a failed ReadJsonFile gives
    // nullptr.
    if (!fileCtx.ok()) ctx.Error("material \"" + path + "\" has errors");
    return m;
}

} // namespace stampede::engine
