/*
 * Numbers the colour groups and pairs each with a string, so that JSON holds a group's name
 * instead of its number.
 */
#pragma once
// The colour groups of the world that a theme variant colours.
#include <cstdint>

#include <nlohmann/json.hpp>

namespace stampede {

enum class GroupType : int32_t {
    S_RendererFog = 0,
    SkyBoxLow = 1,
    SkyBoxHigh = 2,
    Ground = 3,
    Decor = 4,
    Obstacles = 5,
    VehicleBody = 6,
    GroundHeightFog = 7,
};

// The first pair is also the fallback: a name in JSON that matches no pair reads as S_RendererFog
// without an error, so keep the table complete.
NLOHMANN_JSON_SERIALIZE_ENUM(GroupType, {{GroupType::S_RendererFog, "S_RendererFog"},
                                         {GroupType::SkyBoxLow, "SkyBoxLow"},
                                         {GroupType::SkyBoxHigh, "SkyBoxHigh"},
                                         {GroupType::Ground, "Ground"},
                                         {GroupType::Decor, "Decor"},
                                         {GroupType::Obstacles, "Obstacles"},
                                         {GroupType::VehicleBody, "VehicleBody"},
                                         {GroupType::GroundHeightFog, "GroundHeightFog"}})

} // namespace stampede
