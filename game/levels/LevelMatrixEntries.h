#pragma once
// The level generator's data assets: units of interchangeable road pieces, modules allowed in level
// ranges, and patterns that choose between modules with a weighting against repetition. They are JSON
// assets under content/matrix/ ({"kind": "LevelUnit" | "LevelModule" | "PatternType", ...fields}) and
// are loaded once per path whatever type asks for them, so a unit's first-pass index and a module's
// weight are shared by every holder that names them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/math/Color.h"
#include "engine/reflect/Reflect.h"

namespace stampede {

// An inclusive integer range (x, y), authored as [x, y].
struct IntPair {
    int x = 0;
    int y = 0;
    bool operator==(const IntPair&) const = default;
};
void to_json(nlohmann::json& j, const IntPair& p);
void from_json(const nlohmann::json& j, IntPair& p);

struct TemplatesAndRandomizable {
    bool isRandomizable = true; // may be drawn again after the first pass
    engine::Ref<engine::GameObject> template_;

    template <class V> void Reflect(V& v) {
        v("isRandomizable", isRandomizable);
        v("template", template_);
    }
};

struct LevelTemplateContainer {
    engine::Ref<engine::GameObject> templateObj;
    engine::Color moduleColor = engine::Color::grey;
};

class ILevelGeneratorEntry {
public:
    virtual ~ILevelGeneratorEntry() = default;
    // Empty when the entry yields no piece.
    virtual std::optional<LevelTemplateContainer> GetTemplate(int levelIndex);
    virtual engine::Color GetColor();
    virtual void ClearIndex();

    // The asset path it was loaded from ("matrix/units/Run"), for the authoring tool.
    std::string assetPath;

    template <class V> void Reflect(V&) {}
};

class LevelModule;

// A link from a unit back to its module that does not keep the module alive (they point at each other).
class LevelModuleLink {
public:
    LevelModule* get() const { return target_.lock().get(); }
    LevelModule* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    void Reset(const std::shared_ptr<LevelModule>& m);
    const std::string& path() const { return path_; }

private:
    friend void from_json(const nlohmann::json& j, LevelModuleLink& link);
    std::weak_ptr<LevelModule> target_;
    std::string path_;
};
void from_json(const nlohmann::json& j, LevelModuleLink& link);

class LevelUnit : public ILevelGeneratorEntry {
public:
    std::vector<TemplatesAndRandomizable> unitTemplates;
    LevelModuleLink levelModule;

    // First pass in list order, then random draws among the randomizable pieces, never the same twice in
    // a row when there are two or more. levelIndex is not used.
    std::optional<LevelTemplateContainer> GetTemplate(int levelIndex) override;
    void ClearIndex() override { index = 0; }

    int Index() const { return index; }
    engine::GameObject* BeforeEntity() const { return beforeEntity.get(); }

    template <class V> void Reflect(V& v) {
        v("unitTemplates", unitTemplates);
        v("levelModule", levelModule);
    }

private:
    int index = 0;
    engine::Ref<engine::GameObject> beforeEntity;
};

class LevelModule : public ILevelGeneratorEntry {
public:
    int multiplier = 1;
    std::shared_ptr<LevelUnit> levelUnit;
    std::vector<IntPair> moduleSpawnableIntervals;
    engine::Color moduleColorOnMatrix = engine::Color::grey;

    std::optional<LevelTemplateContainer> GetTemplate(int levelIndex) override;
    void ClearIndex() override;
    // True when some (x, y) of the intervals holds x <= levelIndex <= y; never without intervals.
    bool CanGetModule(int levelIndex) const;

    template <class V> void Reflect(V& v) {
        v("multiplier", multiplier);
        v("levelUnit", levelUnit);
        v("moduleSpawnableIntervals", moduleSpawnableIntervals);
        v("moduleColorOnMatrix", moduleColorOnMatrix);
    }
};

class PatternType : public ILevelGeneratorEntry {
public:
    std::vector<std::shared_ptr<LevelModule>> levelModules;

    // Weighted draw among the usable modules; the ones passed over gain weight, the chosen one drops to 1.
    std::optional<LevelTemplateContainer> GetTemplate(int levelIndex) override;
    void ClearIndex() override;

    template <class V> void Reflect(V& v) { v("levelModules", levelModules); }
};

// Loading of the generator assets, and the names of the road piece templates they refer to.
class LevelMatrixAssets {
public:
    // Loads (once) the asset at content/<path>.json; nullptr with an error line when unusable.
    static std::shared_ptr<ILevelGeneratorEntry> Load(const std::string& path, engine::LoadContext& ctx);
    // The resource name ("pieces/Run") a template was loaded under; empty when unknown.
    static std::string TemplateName(const engine::GameObject* prototype);
    static void RememberTemplateName(const engine::GameObject* prototype, const std::string& name);
    // The reference text a content file uses for a template ("template:pieces/Run"), or null.
    static nlohmann::json TemplateRef(const engine::GameObject* prototype);
};

} // namespace stampede

namespace stampede::engine {
template <> struct AssetLoader<::stampede::ILevelGeneratorEntry> {
    static std::shared_ptr<::stampede::ILevelGeneratorEntry> Load(const std::string& path, LoadContext& ctx);
};
template <> struct AssetLoader<::stampede::LevelUnit> {
    static std::shared_ptr<::stampede::LevelUnit> Load(const std::string& path, LoadContext& ctx);
};
template <> struct AssetLoader<::stampede::LevelModule> {
    static std::shared_ptr<::stampede::LevelModule> Load(const std::string& path, LoadContext& ctx);
};
template <> struct AssetLoader<::stampede::PatternType> {
    static std::shared_ptr<::stampede::PatternType> Load(const std::string& path, LoadContext& ctx);
};
} // namespace stampede::engine
