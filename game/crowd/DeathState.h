#pragma once
// How a character died; picks the death animation and effect.
#include <cstdint>

#include <nlohmann/json.hpp>

namespace stampede {

enum class DeathState : int32_t { Default = 0, Lava = 1, Fall = 2, Explode = 3, Die1 = 4 };

NLOHMANN_JSON_SERIALIZE_ENUM(DeathState, {{DeathState::Default, "Default"},
                                          {DeathState::Lava, "Lava"},
                                          {DeathState::Fall, "Fall"},
                                          {DeathState::Explode, "Explode"},
                                          {DeathState::Die1, "Die1"}})

} // namespace stampede
