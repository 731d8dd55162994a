/*
 * Gives the scaling code a fixed set of body-part keys and the text names under which JSON stores
 * them.
 */
#pragma once
// Body parts whose bones scale together as the giant grows.
#include <cstdint>

#include <nlohmann/json.hpp>

namespace stampede {

enum class LimbGroup : int32_t {
    MainParent = 0,
    Spine = 1,
    Spine1 = 2,
    Spine2 = 3,
    Neck = 4,
    Head = 5,
    Shoulder = 6,
    Arm = 7,
    Forearm = 8,
    Hand = 9,
    UpLeg = 10,
    Leg = 11,
    Foot = 12,
};

// JSON written through this table holds the names, so renumbering leaves old data readable while
// renaming a string does not. nlohmann reads a string missing from the table as the first pair, so
// an unknown name silently becomes MainParent.
NLOHMANN_JSON_SERIALIZE_ENUM(LimbGroup, {{LimbGroup::MainParent, "MainParent"},
                                         {LimbGroup::Spine, "Spine"},
                                         {LimbGroup::Spine1, "Spine1"},
                                         {LimbGroup::Spine2, "Spine2"},
                                         {LimbGroup::Neck, "Neck"},
                                         {LimbGroup::Head, "Head"},
                                         {LimbGroup::Shoulder, "Shoulder"},
                                         {LimbGroup::Arm, "Arm"},
                                         {LimbGroup::Forearm, "Forearm"},
                                         {LimbGroup::Hand, "Hand"},
                                         {LimbGroup::UpLeg, "UpLeg"},
                                         {LimbGroup::Leg, "Leg"},
                                         {LimbGroup::Foot, "Foot"}})

} // namespace stampede
