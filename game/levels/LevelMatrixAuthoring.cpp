/*
 * Runs the level generator on a temporary copy of the matrix template and saves the result to the
 * content files. Generate reads the template's JSON, instantiates the loaded template, lets the
 * holder build its list and puts that list into the JSON as "levels", then updates the module
 * weights. The temporary copy is destroyed on every path that leaves after it was made. Describe
 * works from the loaded template alone and prints one line per level.
 */
#include "game/levels/LevelMatrixAuthoring.h"

#include <set>
#include <sstream>

#include "engine/content/Resources.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/platform/AtomicFile.h"
#include "engine/reflect/Reflect.h"
#include "game/levels/LevelMatrixHolder.h"
#include "game/levels/LevelMatrixManager.h"

namespace stampede {
using engine::GameObject;
using engine::Json;
// Rewritten files keep their authored key order.
using OrderedJson = nlohmann::ordered_json;

namespace {
bool ReadOrdered(const std::string& file, OrderedJson& out) {
    std::string text;
    if (!engine::AtomicFile::Read(file, text)) return false;
    // Parsing without exceptions marks malformed text as discarded, so bad JSON and an unreadable
    // file both come back as false.
    out = OrderedJson::parse(text, nullptr, false);
    return !out.is_discarded();
}
} // namespace

namespace {
// Searches depth first, a node's own components before its children, and returns the first match.
// The pointer leads into the given document, so edits through it change what is saved.
OrderedJson* FindComponent(OrderedJson& node, const std::string& type) {
    if (!node.is_object()) return nullptr;
    if (auto comps = node.find("components"); comps != node.end() && comps->is_array())
        for (OrderedJson& c : *comps)
            if (c.is_object() && c.value("type", std::string()) == type) return &c;
    if (auto kids = node.find("children"); kids != node.end() && kids->is_array())
        for (OrderedJson& k : *kids)
            if (OrderedJson* found = FindComponent(k, type)) return found;
    return nullptr;
}

OrderedJson LevelToJson(LevelInFinalList& level) {
    OrderedJson j = OrderedJson::object();
    // Slots 0 to 6 are the road pieces and slot 7 is the boss: slot 2 writes "color2" and
    // "templateObj2", slot 7 "colorBoss" and "boss". An empty slot writes no keys at all.
    for (int i = 0; i < 8; ++i) {
        GameObject* piece = level.TemplateAt(i).get();
        if (!piece) continue;
        const std::string suffix = i < 7 ? std::to_string(i) : "Boss";
        j[i < 7 ? "color" + suffix : "colorBoss"] = level.ColorAt(i).ToHex();
        Json ref = LevelMatrixAssets::TemplateRef(piece);
        // A piece whose reference is not a string is written as null.
        j[i < 7 ? "templateObj" + suffix : "boss"] =
            ref.is_string() ? OrderedJson(ref.get<std::string>()) : OrderedJson();
    }
    return j;
}

// An entry can be a module itself, a pattern holding several or a unit pointing to one. The set
// keeps a module shared by several entries from being handled twice.
void CollectModules(const std::shared_ptr<ILevelGeneratorEntry>& e, std::set<LevelModule*>& out) {
    if (!e) return;
    if (auto* m = dynamic_cast<LevelModule*>(e.get())) out.insert(m);
    if (auto* p = dynamic_cast<PatternType*>(e.get()))
        for (auto& m : p->levelModules)
            if (m) out.insert(m.get());
    if (auto* u = dynamic_cast<LevelUnit*>(e.get()))
        if (LevelModule* m = u->levelModule.get()) out.insert(m);
}

// The weights a generation leaves behind are the starting weights of the next one.
int WriteModuleWeights(LevelMatrixManager& manager) {
    std::set<LevelModule*> modules;
    for (auto& h : manager.holders)
        for (int i = 0; i < 8; ++i)
            CollectModules(h.ElementAt(i), modules);
    int written = 0;
    for (LevelModule* m : modules) {
        if (m->assetPath.empty()) continue;
        std::string file = engine::ContentPaths::File(m->assetPath, ".json");
        OrderedJson doc;
        if (!ReadOrdered(file, doc) || !doc.is_object()) continue;
        // The default of 1 would make a file without the key look up to date for weight 1, so the
        // key must also be present before the file is skipped.
        if (doc.value("multiplier", 1) == m->multiplier && doc.contains("multiplier")) continue;
        doc["multiplier"] = m->multiplier;
        // A module whose file cannot be read or written is passed over and just not counted.
        if (engine::AtomicFile::Write(file, doc.dump(2) + "\n")) ++written;
    }
    return written;
}
} // namespace

LevelMatrixAuthoring::Result LevelMatrixAuthoring::Generate(const std::string& matrixTemplate, bool write) {
    Result r;
    const std::string file = engine::ContentPaths::File(matrixTemplate, ".json");
    OrderedJson doc;
    if (!ReadOrdered(file, doc)) {
        r.error = "cannot read " + file;
        return r;
    }
    GameObject* proto = engine::Resources::Load(matrixTemplate);
    if (!proto) {
        r.error = "cannot load the template \"" + matrixTemplate + "\"";
        return r;
    }
    if (!engine::ActiveScene()) {
        r.error = "no running scene to generate in";
        return r;
    }
    GameObject* live = engine::Instantiate(proto);
    LevelMatrixHolder* holder = live ? live->GetComponentInChildren<LevelMatrixHolder>() : nullptr;
    LevelMatrixManager* manager = live ? live->GetComponentInChildren<LevelMatrixManager>() : nullptr;
    if (!holder || !manager) {
        r.error = "\"" + matrixTemplate + "\" needs a LevelMatrixHolder and a LevelMatrixManager";
        if (live) engine::DestroyImmediate(live);
        return r;
    }
    holder->GenerateList();
    r.levels = int(holder->levels.size());
    // Without write, the caller still gets the level count, but no file is touched.
    if (write) {
        OrderedJson* holderJson = FindComponent(doc, "LevelMatrixHolder");
        if (!holderJson) {
            r.error = file + ": no \"LevelMatrixHolder\" component written in the file itself";
            engine::DestroyImmediate(live);
            return r;
        }
        // Replaces the whole list, while the document's other keys stay as they were read.
        OrderedJson levels = OrderedJson::array();
        for (auto& level : holder->levels)
            levels.push_back(LevelToJson(level));
        (*holderJson)["levels"] = std::move(levels);
        if (!engine::AtomicFile::Write(file, doc.dump(2) + "\n")) {
            r.error = "cannot write " + file;
            engine::DestroyImmediate(live);
            return r;
        }
        // Comes after the matrix file is saved, so a failed save leaves the module files
        // unchanged.
        r.modulesWritten = WriteModuleWeights(*manager);
    }
    engine::DestroyImmediate(live);
    r.ok = true;
    return r;
}

// Returns an empty string when the template or its holder is missing. Empty slots leave no gap, so
// a name's place in the line does not tell its slot.
std::string LevelMatrixAuthoring::Describe(const std::string& matrixTemplate) {
    GameObject* proto = engine::Resources::Load(matrixTemplate);
    LevelMatrixHolder* holder = proto ? proto->GetComponentInChildren<LevelMatrixHolder>(true) : nullptr;
    if (!holder) return "";
    std::ostringstream out;
    for (size_t i = 0; i < holder->levels.size(); ++i) {
        LevelInFinalList& level = holder->levels[i];
        out << i << ":";
        for (int t = 0; t < 7; ++t)
            if (GameObject* piece = level.TemplateAt(t).get())
                out << " " << LevelMatrixAssets::TemplateName(piece);
        GameObject* boss = level.boss.get();
        out << " | " << (boss ? LevelMatrixAssets::TemplateName(boss) : std::string("(no boss)")) << "\n";
    }
    return out.str();
}

} // namespace stampede
