/*
 * Builds the location text, file plus JSON path, that starts each logged problem; errors are also
 * kept, which turns ok() false, while warnings are only logged.
 */
#include "engine/reflect/LoadContext.h"

#include "engine/core/Log.h"

namespace stampede::engine {

std::string LoadContext::Where() const {
    std::string s = file_.empty() ? std::string("<json>") : file_;
    s += ": ";
    if (path_.empty()) return s + "/";
    for (auto& p : path_) {
        // Indexes get no slash: "units" then [2] gives /units[2].
        if (p.empty() || p[0] != '[') s += "/";
        s += p;
    }
    return s;
}

void LoadContext::Error(const std::string& what) {
    std::string line = Where() + ": " + what;
    Log::Error(line);
    errors_.push_back(std::move(line));
}

void LoadContext::Warning(const std::string& what) { Log::Warning(Where() + ": " + what); }

} // namespace stampede::engine
