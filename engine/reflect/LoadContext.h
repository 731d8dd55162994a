#pragma once
// Where a loader is (file and JSON path) and the reference fix-ups it still owes.
#include <functional>
#include <string>
#include <vector>

namespace stampede::engine {

class Object;
class GameObject;

struct PendingRef {
    std::string path;                     // "#Hips/Spine", "#.:Rigidbody", "template:Runner"
    std::function<bool(Object*)> assign;  // false when the target has the wrong type
    std::string where;                    // file and JSON path, for the error
    bool wantsComponent = false;          // without ":Type", pick the object's component of the field's type
};

class LoadContext {
public:
    explicit LoadContext(std::string file = "") : file_(std::move(file)) {}

    void Push(std::string key) { path_.push_back(std::move(key)); }
    void Push(size_t index) { path_.push_back("[" + std::to_string(index) + "]"); }
    void Pop() { path_.pop_back(); }
    std::string Where() const;

    // Logs "file: path: what" as an error and remembers it.
    void Error(const std::string& what);
    void Warning(const std::string& what);
    const std::vector<std::string>& errors() const { return errors_; }
    bool ok() const { return errors_.empty(); }
    const std::string& file() const { return file_; }

    std::vector<PendingRef> pendingRefs;

private:
    std::string file_;
    std::vector<std::string> path_;
    std::vector<std::string> errors_;
};

// Keeps a path entry pushed for a scope.
struct PathScope {
    template <class K> PathScope(LoadContext& c, K key) : ctx(c) { ctx.Push(key); }
    ~PathScope() { ctx.Pop(); }
    LoadContext& ctx;
};

} // namespace stampede::engine
