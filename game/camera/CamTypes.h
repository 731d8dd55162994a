/*
 * Defines the camera situations and their JSON names. The names are written out both here and in
 * CamTypeName, so a new situation needs an entry in each.
 */
#pragma once
// The camera situations of a level.
#include <cstdint>

#include <nlohmann/json.hpp>

namespace stampede {

enum class CamTypes : int32_t {
    Normal = 0,
    MergeStart = 1,
    MergeEnd = 2,
    StartMovingToFightPos = 3,
    AtFightPos = 4,
    FightLose = 5,
    FightWin = 6,
};

// Order matters: text that matches no entry is read as the first pair, so Normal must stay on top.
NLOHMANN_JSON_SERIALIZE_ENUM(CamTypes, {{CamTypes::Normal, "Normal"},
                                        {CamTypes::MergeStart, "MergeStart"},
                                        {CamTypes::MergeEnd, "MergeEnd"},
                                        {CamTypes::StartMovingToFightPos, "StartMovingToFightPos"},
                                        {CamTypes::AtFightPos, "AtFightPos"},
                                        {CamTypes::FightLose, "FightLose"},
                                        {CamTypes::FightWin, "FightWin"}})

const char* CamTypeName(CamTypes t);

} // namespace stampede
