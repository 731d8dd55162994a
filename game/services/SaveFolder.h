#pragma once
// The folder the player's store lives in, for the services that keep files next to it.
#include <string>

namespace stampede {

class SaveFolder {
public:
    // Empty when the store is held in memory (tests, tools).
    static std::string Current();
};

} // namespace stampede
