#pragma once
// Commands that play the levels with the game itself, one headless game process per level and seed,
// several at a time: `validate` (the bot plays and the results are judged) and `shots` (review
// screenshots of each level through the offscreen driver).
#include <string>
#include <vector>

namespace stampede::author {

using Args = std::vector<std::string>;

int Validate(const Args& args);
int Shots(const Args& args);

} // namespace stampede::author
