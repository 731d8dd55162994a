/*
 * Loads the level generator's JSON assets and draws road pieces from them. A pattern picks a
 * module by weight, the module hands the request to its unit, and the unit returns a piece with
 * the module's color. Draws change state kept in the assets themselves: the unit's position and
 * last random piece, and the modules' weights. One loader builds all three kinds and caches them
 * under the base type, so the typed loaders only cast its result. Template names are remembered as
 * references are resolved, which lets a prototype be turned back into reference text.
 */
#include "game/levels/LevelMatrixEntries.h"

#include <stdexcept>
#include <unordered_map>

#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/math/Random.h"

namespace stampede {
using engine::Color;
using engine::GameObject;
using engine::Json;
using engine::LoadContext;

void to_json(Json& j, const IntPair& p) {
    j = Json::array({p.x, p.y});
}

void from_json(const Json& j, IntPair& p) {
    // The value must survive the trip through an integer unchanged, so 3.0 passes as 3 while 3.5
    // throws.
    auto whole = [](const Json& v) {
        if (!v.is_number() || v.get<double>() != double(v.get<long long>()))
            throw std::invalid_argument("expected a whole number");
        return v.get<int>();
    };
    if (j.is_array() && j.size() == 2) {
        p.x = whole(j[0]);
        p.y = whole(j[1]);
    } else if (j.is_object() && j.contains("x") && j.contains("y")) {
        p.x = whole(j["x"]);
        p.y = whole(j["y"]);
    } else {
        throw std::invalid_argument("expected an integer pair [x, y]");
    }
}

// ---- entries ----

std::optional<LevelTemplateContainer> ILevelGeneratorEntry::GetTemplate(int) {
    return std::nullopt;
}
// LevelUnit, LevelModule and PatternType do not override this, so LevelElementHolder reports green
// for an element holding one of them and grey for an empty one.
Color ILevelGeneratorEntry::GetColor() {
    return Color::green;
}
void ILevelGeneratorEntry::ClearIndex() {}

void LevelModuleLink::Reset(const std::shared_ptr<LevelModule>& m) {
    target_ = m;
    path_ = m ? m->assetPath : std::string();
}

// The link is emptied first, so null simply leaves it without a target. For
// "asset:matrix/modules/A" the six-character prefix is cut off and "matrix/modules/A" is loaded.
void from_json(const Json& j, LevelModuleLink& link) {
    link = LevelModuleLink();
    if (j.is_null()) return;
    if (!j.is_string() || j.get<std::string>().rfind("asset:", 0) != 0)
        throw std::invalid_argument("expected \"asset:<path>\" of a LevelModule");
    std::string path = j.get<std::string>().substr(6);
    LoadContext ctx(path);
    auto entry = engine::LoadAsset<ILevelGeneratorEntry>(path, ctx);
    auto module = std::dynamic_pointer_cast<LevelModule>(entry);
    // A failed load and an asset of another kind both end here, since the cast gives null for
    // either.
    if (!module) throw std::invalid_argument("\"" + path + "\" is not a LevelModule");
    link.target_ = module;
    link.path_ = path;
}

std::optional<LevelTemplateContainer> LevelUnit::GetTemplate(int) {
    LevelTemplateContainer container;
    if (LevelModule* m = levelModule.get()) container.moduleColor = m->moduleColorOnMatrix;
    // With three pieces, the first three calls return entries 0, 1 and 2, randomizable or not;
    // index then stays at 3 until ClearIndex sets it back to 0.
    if (index < int(unitTemplates.size())) {
        container.templateObj = unitTemplates[size_t(index)].template_;
        ++index;
        return container;
    }
    const bool avoidRepeat = unitTemplates.size() >= 2;
    std::vector<const TemplatesAndRandomizable*> candidates;
    for (const auto& t : unitTemplates) {
        if (!t.isRandomizable) continue;
        // Pieces are compared by prototype, so one listed twice is skipped in both places.
        // beforeEntity is set by random draws, not by the first pass, and ClearIndex leaves it
        // alone.
        if (avoidRepeat && t.template_.get() == beforeEntity.get()) continue;
        candidates.push_back(&t);
    }
    // Neither index nor beforeEntity has changed on this path, so an empty result leaves the unit
    // as it was.
    if (candidates.empty()) return std::nullopt;
    const TemplatesAndRandomizable* drawn =
        candidates[size_t(engine::Random::Range(0, int(candidates.size())))];
    container.templateObj = drawn->template_;
    beforeEntity = drawn->template_;
    return container;
}

// The intervals are not checked here. PatternType filters with CanGetModule before it draws, but a
// module placed directly in a level slot yields pieces at whatever level it is asked for.
std::optional<LevelTemplateContainer> LevelModule::GetTemplate(int levelIndex) {
    if (!levelUnit) {
        engine::Log::Warning("LevelModule \"" + assetPath + "\" has no levelUnit");
        return std::nullopt;
    }
    return levelUnit->GetTemplate(levelIndex);
}

void LevelModule::ClearIndex() {
    if (levelUnit) levelUnit->ClearIndex();
}

bool LevelModule::CanGetModule(int levelIndex) const {
    // Intervals may overlap and come in any order; a pair with x above y matches no level.
    for (const IntPair& p : moduleSpawnableIntervals)
        if (p.x <= levelIndex && levelIndex <= p.y) return true;
    return false;
}

std::optional<LevelTemplateContainer> PatternType::GetTemplate(int levelIndex) {
    // Each usable module is listed once per point of its multiplier: weights 1, 2 and 3 make six
    // entries, one, two and three of them per module. A weight of zero or less makes no entry.
    std::vector<LevelModule*> weighted;
    for (auto& m : levelModules)
        if (m && m->CanGetModule(levelIndex))
            for (int i = 0; i < m->multiplier; ++i)
                weighted.push_back(m.get());
    if (weighted.empty()) {
        engine::Log::Warning(
            engine::Str("PatternType \"", assetPath, "\" has no module usable at level ", levelIndex));
        return std::nullopt;
    }
    LevelModule* chosen = weighted[size_t(engine::Random::Range(0, int(weighted.size())))];
    // The chosen module is raised with the others and then set to 1, so the reset must come last.
    // If the second of weights 1, 2, 3 is chosen, they become 2, 1, 4. Modules not usable at this
    // level keep their weight.
    for (auto& m : levelModules)
        if (m && m->CanGetModule(levelIndex)) m->multiplier += 1;
    chosen->multiplier = 1;
    return chosen->GetTemplate(levelIndex);
}

// Restarts the first pass of the modules' units but keeps the weights, which carry over from one
// generation to the next.
void PatternType::ClearIndex() {
    for (auto& m : levelModules)
        if (m) m->ClearIndex();
}

// ---- assets ----

namespace {
std::unordered_map<uint64_t, std::string>& TemplateNames() {
    static std::unordered_map<uint64_t, std::string> names;
    return names;
}

// Generator assets hold template references; templates are resolved here since assets have no tree.
void ResolveTemplateRefs(LoadContext& ctx) {
    // Takes the queue out of the context before walking it; the clear gives the moved-from
    // container a definite empty state.
    auto pending = std::move(ctx.pendingRefs);
    ctx.pendingRefs.clear();
    for (auto& p : pending) {
        if (p.path.rfind("template:", 0) != 0) {
            ctx.Error(p.where + ": expected \"template:<name>\", got \"" + p.path + "\"");
            // Goes on to the next reference, so one run reports every bad reference in the file.
            continue;
        }
        std::string name = p.path.substr(9);
        GameObject* proto = engine::Resources::Load(name);
        if (!proto) {
            ctx.Error(p.where + ": no template \"" + name + "\"");
            continue;
        }
        LevelMatrixAssets::RememberTemplateName(proto, name);
        if (!p.assign(proto)) ctx.Error(p.where + ": \"" + name + "\" cannot go into this field");
    }
}
} // namespace

std::shared_ptr<ILevelGeneratorEntry> LevelMatrixAssets::Load(const std::string& path, LoadContext& ctx) {
    return engine::LoadAsset<ILevelGeneratorEntry>(path, ctx);
}

void LevelMatrixAssets::RememberTemplateName(const GameObject* prototype, const std::string& name) {
    if (prototype) TemplateNames()[prototype->GetInstanceID()] = name;
}

// Tries the remembered names first, then loads the templates of each folder until one is the same
// object as the prototype. A hit is remembered; a miss is not, so asking again for an unknown
// prototype repeats the whole scan.
std::string LevelMatrixAssets::TemplateName(const GameObject* prototype) {
    if (!prototype) return {};
    if (auto it = TemplateNames().find(prototype->GetInstanceID()); it != TemplateNames().end())
        return it->second;
    // Templates named by the matrix itself were resolved by the template loader; find them by identity.
    for (const char* folder : {"pieces", "Levels", "Bonus", "templates"})
        for (const std::string& n : engine::Resources::List(folder)) {
            std::string name = std::string(folder) + "/" + n;
            if (engine::Resources::Load(name) == prototype) {
                RememberTemplateName(prototype, name);
                return name;
            }
        }
    return {};
}

Json LevelMatrixAssets::TemplateRef(const GameObject* prototype) {
    std::string name = TemplateName(prototype);
    return name.empty() ? Json(nullptr) : Json("template:" + name);
}

} // namespace stampede

namespace stampede::engine {

std::shared_ptr<ILevelGeneratorEntry> AssetLoader<ILevelGeneratorEntry>::Load(const std::string& path,
                                                                              LoadContext& ctx) {
    // The file gets its own context, so its errors can be told apart from the caller's; the
    // caller's context receives a summary line naming the asset.
    LoadContext fileCtx(ContentPaths::File(path, ".json"));
    Json j;
    if (!ReadJsonFile(fileCtx.file(), j, fileCtx) || !j.is_object()) {
        ctx.Error("cannot load level generator asset \"" + path + "\"");
        return nullptr;
    }
    std::string kind = j.value("kind", std::string());
    Json fields = j;
    // The kind selects the class and is not among the reflected fields, so it is removed before
    // ReadValue sees the object.
    fields.erase("kind");
    std::shared_ptr<ILevelGeneratorEntry> a;
    // Known before its fields are read, so a unit and its module may name each other.
    auto store = [&](std::shared_ptr<ILevelGeneratorEntry> made) {
        made->assetPath = path;
        AssetCache::Store(typeid(ILevelGeneratorEntry), path, made);
        return made;
    };
    if (kind == "LevelUnit") {
        auto u = std::static_pointer_cast<LevelUnit>(store(std::make_shared<LevelUnit>()));
        ReadValue(fields, *u, fileCtx);
        a = u;
    } else if (kind == "LevelModule") {
        auto m = std::static_pointer_cast<LevelModule>(store(std::make_shared<LevelModule>()));
        ReadValue(fields, *m, fileCtx);
        a = m;
    } else if (kind == "PatternType") {
        auto p = std::static_pointer_cast<PatternType>(store(std::make_shared<PatternType>()));
        ReadValue(fields, *p, fileCtx);
        a = p;
    } else {
        fileCtx.Error("expected \"kind\": \"LevelUnit\", \"LevelModule\" or \"PatternType\"");
        ctx.Error("level generator asset \"" + path + "\" has no usable kind");
        return nullptr;
    }
    // Must follow ReadValue, which fills in the fields, and precede the ok() check, so that a bad
    // template reference also counts as an error of this asset.
    ResolveTemplateRefs(fileCtx);
    // The asset is still returned when its file has errors; the caller learns of them through ctx,
    // not through a null pointer.
    if (!fileCtx.ok()) ctx.Error("level generator asset \"" + path + "\" has errors");
    return a;
}

namespace {
// A null base means the load itself failed and has already been reported, so the kind error is
// added only when an asset of the wrong kind came back.
template <class T> std::shared_ptr<T> LoadAs(const std::string& path, LoadContext& ctx, const char* what) {
    auto base = LoadAsset<ILevelGeneratorEntry>(path, ctx);
    auto typed = std::dynamic_pointer_cast<T>(base);
    if (base && !typed) ctx.Error("\"" + path + "\" is not a " + what);
    return typed;
}
} // namespace

std::shared_ptr<LevelUnit> AssetLoader<LevelUnit>::Load(const std::string& path, LoadContext& ctx) {
    return LoadAs<LevelUnit>(path, ctx, "LevelUnit");
}
std::shared_ptr<LevelModule> AssetLoader<LevelModule>::Load(const std::string& path, LoadContext& ctx) {
    return LoadAs<LevelModule>(path, ctx, "LevelModule");
}
std::shared_ptr<PatternType> AssetLoader<PatternType>::Load(const std::string& path, LoadContext& ctx) {
    return LoadAs<PatternType>(path, ctx, "PatternType");
}

} // namespace stampede::engine
