#pragma once
// The kinds of boss a level can end with.
#include <cstdint>

#include <nlohmann/json.hpp>

namespace stampede {

enum class BossType : int32_t { None = 0, Godzilla = 1, Robot = 2, Yeti = 3 };

NLOHMANN_JSON_SERIALIZE_ENUM(BossType, {{BossType::None, "None"},
                                        {BossType::Godzilla, "Godzilla"},
                                        {BossType::Robot, "Robot"},
                                        {BossType::Yeti, "Yeti"}})

} // namespace stampede
