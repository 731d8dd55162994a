#pragma once
// Resource folders: templates under content/ loaded by name ("Levels/L01") and cached as prototypes.
#include <string>
#include <vector>

#include "engine/core/GameObject.h"

namespace stampede::engine {

class Resources {
public:
    // The prototype of a template (inactive, never updated); nullptr with an error line when missing or bad.
    static GameObject* Load(const std::string& name);
    // Names of the templates in a folder ("Levels"), sorted.
    static std::vector<std::string> List(const std::string& folder);
    static bool Exists(const std::string& name);
    static void Unload(); // forget every cached prototype
};

} // namespace stampede::engine
