/*
 * Loads template files by name and caches the prototypes built from them for the life of the
 * process or until Unload. Names are checked before they become paths, and a list of names being
 * built catches templates that contain themselves.
 */
#include "engine/content/Resources.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "engine/content/Templates.h"
#include "engine/core/Log.h"

namespace stampede::engine {
namespace {
std::unordered_map<std::string, Ref<GameObject>>& Cache() {
    static std::unordered_map<std::string, Ref<GameObject>> c;
    return c;
}
std::vector<std::string>& Loading() {
    static std::vector<std::string> v;
    return v;
}
} // namespace

GameObject* Resources::Load(const std::string& name) {
    if (!ContentPaths::IsSafeName(name)) {
        Log::Error("Resources: refused unsafe name \"" + name + "\"");
        return nullptr;
    }
    // An entry whose reference is empty does not count as cached; the template is built again and
    // replaces it.
    if (auto it = Cache().find(name); it != Cache().end() && it->second) return it->second.get();
    if (std::find(Loading().begin(), Loading().end(), name) != Loading().end()) {
        Log::Error("Resources: template \"" + name + "\" contains itself");
        return nullptr;
    }
    std::string file = ContentPaths::File(name, ".json");
    if (!std::filesystem::exists(file)) {
        Log::Error("Resources: no template \"" + name + "\"");
        return nullptr;
    }
    LoadContext ctx(file);
    Json j;
    if (!ReadJsonFile(file, j, ctx)) return nullptr;
    // The name is listed while its prototype is built, so a nested Load of it ends in an error
    // instead of endless recursion. It is removed even when the build fails.
    Loading().push_back(name);
    GameObject* proto = Templates::BuildPrototype(j, ctx);
    Loading().pop_back();
    if (!proto) return nullptr;
    Cache()[name] = Ref<GameObject>(proto);
    return proto;
}

bool Resources::Exists(const std::string& name) {
    return ContentPaths::IsSafeName(name) && std::filesystem::exists(ContentPaths::File(name, ".json"));
}

std::vector<std::string> Resources::List(const std::string& folder) {
    std::vector<std::string> names;
    if (!ContentPaths::IsSafeName(folder)) return names;
    // With an error code, a missing folder gives an empty list instead of an exception.
    std::error_code ec;
    std::filesystem::path dir = ContentPaths::Root() + "/" + folder;
    for (auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".json") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

void Resources::Unload() {
    Cache().clear();
    Templates::ClearPrototypes();
}

} // namespace stampede::engine
