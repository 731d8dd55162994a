/*
 * Lists and checks the level and bonus names held by the LevelManager in the game scene file. Each
 * operation parses the scene, copies the names into a LevelManager in a temporary scene and runs
 * that manager's own methods there. The list operations can write the resulting names back into
 * the parsed JSON and save it. Results are returned as 0 for success and 1 for failure.
 */
#include "game/levels/LevelNameAuthoring.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "game/levels/LevelManager.h"

namespace stampede {

using engine::Log;
using Json = nlohmann::json;

namespace {

std::string ScenePath(const std::string& root) {
    return root + "/" + LevelNameAuthoring::kGameScene + ".json";
}

// The LevelManager component object of the scene file, or nullptr.
Json* FindLevelManager(Json& j) {
    // Walks the object tree with an explicit stack, so the last object added is visited first. The
    // returned pointer refers into j and is valid only while j lives and that part of it is not
    // restructured.
    std::vector<Json*> stack;
    if (auto it = j.find("objects"); it != j.end() && it->is_array())
        for (auto& o : *it)
            stack.push_back(&o);
    while (!stack.empty()) {
        Json* n = stack.back();
        stack.pop_back();
        if (auto c = n->find("components"); c != n->end() && c->is_array())
            for (auto& comp : *c)
                if (comp.value("type", "") == "LevelManager") return &comp;
        if (auto ch = n->find("children"); ch != n->end() && ch->is_array())
            for (auto& o : *ch)
                stack.push_back(&o);
    }
    return nullptr;
}

bool ReadScene(const std::string& root, Json& j) {
    std::ifstream in(ScenePath(root));
    if (!in) {
        Log::Error("Cannot read " + ScenePath(root));
        return false;
    }
    // Parsing with exceptions turned off yields a discarded value for malformed text, which is
    // then handled like a scene without a manager.
    j = Json::parse(in, nullptr, false);
    if (j.is_discarded() || !FindLevelManager(j)) {
        Log::Error(ScenePath(root) + ": no LevelManager");
        return false;
    }
    // Success guarantees that FindLevelManager finds an object in j, which is why the callers
    // dereference its result unchecked.
    return true;
}

bool WriteScene(const std::string& root, const Json& j) {
    std::ofstream out(ScenePath(root));
    if (!out) {
        Log::Error("Cannot write " + ScenePath(root));
        return false;
    }
    // The whole scene is written again with an indent of one; this Json type keeps object keys
    // sorted, so they come out in alphabetical order.
    out << j.dump(1) << "\n";
    return bool(out);
}

// A missing key or a value that is not an array gives an empty list, and elements that are not
// strings are dropped.
std::vector<std::string> Names(const Json& manager, const char* key) {
    std::vector<std::string> out;
    if (auto it = manager.find(key); it != manager.end() && it->is_array())
        for (auto& n : *it)
            if (n.is_string()) out.push_back(n.get<std::string>());
    return out;
}

// A manager off-scene, loaded with the scene file's names, for the operations themselves.
struct Staging {
    engine::Scene scene{"Authoring names", false};
    LevelManager* manager = nullptr;
    // The scene is a member, so the manager pointer is usable only as long as the Staging object
    // exists.
    Staging(const Json& comp) {
        manager = scene.CreateGameObject("LevelManager")->AddComponent<LevelManager>();
        manager->_levelNames = Names(comp, "_levelNames");
        manager->_bonusLevelNames = Names(comp, "_bonusLevelNames");
    }
};

void Print(const std::vector<std::string>& names) {
    for (const auto& n : names)
        std::printf("%s\n", n.c_str());
}

} // namespace

int LevelNameAuthoring::ListLevels(const std::string& root, bool write) {
    Json j;
    if (!ReadScene(root, j)) return 1;
    Staging s(*FindLevelManager(j));
    s.manager->GetLevelNames(root);
    Print(s.manager->_tempLevelNames);
    // The printed names are still only in _tempLevelNames; without write, the function ends before
    // SetLevelNames and the scene file stays untouched.
    if (!write) return 0;
    s.manager->SetLevelNames();
    (*FindLevelManager(j))["_levelNames"] = s.manager->_levelNames;
    return WriteScene(root, j) ? 0 : 1;
}

// Unlike ListLevels there is no separate set step: the list that is printed is the one stored.
int LevelNameAuthoring::ListBonus(const std::string& root, bool write) {
    Json j;
    if (!ReadScene(root, j)) return 1;
    Staging s(*FindLevelManager(j));
    s.manager->GetBonuseNames(root);
    Print(s.manager->_bonusLevelNames);
    if (!write) return 0;
    (*FindLevelManager(j))["_bonusLevelNames"] = s.manager->_bonusLevelNames;
    return WriteScene(root, j) ? 0 : 1;
}

namespace {
int Check(const std::string& root, bool bonus) {
    Json j;
    if (!ReadScene(root, j)) return 1;
    Staging s(*FindLevelManager(j));
    // The capture must exist before the check runs, because the outcome is read from the log
    // lines.
    engine::LogCapture capture;
    if (bonus)
        s.manager->CheckBonusNames(root);
    else
        s.manager->CheckLevelNames(root);
    // Lines must begin with exactly this text, spaces included. If the wording logged by
    // LevelManager changes, this has to change with it, or bad names would be reported as success.
    const std::string prefix = bonus ? "Error name bonus :  " : "Error name level :  ";
    for (const auto& l : capture.lines())
        if (l.text.rfind(prefix, 0) == 0) return 1;
    return 0;
}
} // namespace

int LevelNameAuthoring::CheckLevels(const std::string& root) {
    return Check(root, false);
}
int LevelNameAuthoring::CheckBonus(const std::string& root) {
    return Check(root, true);
}

} // namespace stampede
