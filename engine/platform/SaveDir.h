#pragma once
// Where the player's data lives: the app's --save-dir, else $XDG_DATA_HOME/stampede, else
// ~/.local/share/stampede.
#include <string>
#include <string_view>
#include <vector>

namespace stampede::engine {

class SaveDir {
public:
    // The folder from the environment alone.
    static std::string Default();
    // overrideDir wins when not empty.
    static std::string Resolve(std::string_view overrideDir);
    // Looks for "--save-dir DIR" or "--save-dir=DIR" among the program arguments (argv[0] excluded).
    static std::string FromArgs(const std::vector<std::string>& args);
};

} // namespace stampede::engine
