#include "engine/reflect/Reflect.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "engine/core/Log.h"

namespace stampede::engine {
namespace {
std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>>& Cache() {
    static std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> c;
    return c;
}
std::deque<ComponentType>& Types() {
    static std::deque<ComponentType> t; // deque: addresses stay put as types register
    return t;
}
// Lookups answered so far (type misses as nullptr); emptied when a type registers. Never destroyed, so a
// lookup from another static's destructor at exit still works.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
std::unordered_map<std::string, const ComponentType*, NameHash, std::equal_to<>>& ByName() {
    static auto* m = new std::unordered_map<std::string, const ComponentType*, NameHash, std::equal_to<>>();
    return *m;
}
std::unordered_map<const std::type_info*, const ComponentType*>& ByType() {
    static auto* m = new std::unordered_map<const std::type_info*, const ComponentType*>();
    return *m;
}
std::string& RootDir() {
    static std::string root = [] {
        if (const char* env = std::getenv("STAMPEDE_CONTENT")) return std::string(env);
        return std::string(STAMPEDE_CONTENT_DIR);
    }();
    return root;
}
} // namespace

std::shared_ptr<void> AssetCache::Find(std::type_index t, const std::string& path) {
    auto it = Cache().find({t, path});
    return it == Cache().end() ? nullptr : it->second;
}
void AssetCache::Store(std::type_index t, const std::string& path, std::shared_ptr<void> asset) {
    Cache()[{t, path}] = std::move(asset);
}
void AssetCache::Clear() { Cache().clear(); }

const std::string& ContentPaths::Root() { return RootDir(); }
void ContentPaths::SetRoot(std::string root) { RootDir() = std::move(root); }

bool ContentPaths::IsSafeName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name[0] == '/' || name[0] == '.') return false;
    if (name.find("..") != std::string::npos || name.find("//") != std::string::npos) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '/' || c == '.' || c == ' ';
        if (!ok) return false;
    }
    return name.back() != '/';
}

bool ReadJsonFile(const std::string& file, Json& out, LoadContext& ctx) {
    // A folder opens as a stream on Linux and then reads as nothing: name it for what it is.
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        ctx.Error("is a folder, not a JSON file");
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ctx.Error("cannot open the file");
        return false;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    out = Json::parse(buf.str(), nullptr, false);
    if (out.is_discarded()) {
        // Parse again with exceptions to get the position of the fault.
        try {
            auto unused = Json::parse(buf.str());
            (void)unused;
        } catch (const std::exception& e) {
            ctx.Error(std::string("malformed JSON: ") + e.what());
            return false;
        }
        ctx.Error("malformed JSON");
        return false;
    }
    return true;
}

const ComponentType* ComponentTypes::Find(std::string_view name) {
    auto& index = ByName();
    if (auto it = index.find(name); it != index.end()) return it->second;
    for (auto& t : Types())
        if (t.name == name) {
            index.emplace(std::string(name), &t);
            return &t;
        }
    return nullptr; // not remembered: names come from content and may be anything
}
const ComponentType* ComponentTypes::Find(const std::type_info& ti) {
    // Every copied component asks this; a scan of the registry compares type names as strings.
    auto& index = ByType();
    if (auto it = index.find(&ti); it != index.end()) return it->second;
    const ComponentType* found = nullptr;
    for (auto& t : Types())
        if (*t.type == ti) {
            found = &t;
            break;
        }
    index.emplace(&ti, found);
    return found;
}
void ComponentTypes::Add(ComponentType t) {
    Types().push_back(std::move(t));
    // Misses are remembered too: a new type may answer one of them.
    ByType().clear();
    ByName().clear();
}
std::vector<std::string> ComponentTypes::Names() {
    std::vector<std::string> n;
    for (auto& t : Types()) n.push_back(t.name);
    return n;
}
std::string_view ComponentTypes::NameOf(const Component& c) {
    auto* t = Find(typeid(c));
    return t ? std::string_view(t->name) : std::string_view();
}

} // namespace stampede::engine
