/*
 * Turns a camera situation into its text name, as used for sender labels.
 */
#include "game/camera/CamTypes.h"

namespace stampede {

const char* CamTypeName(CamTypes t) {
    switch (t) {
    case CamTypes::Normal:
        return "Normal";
    case CamTypes::MergeStart:
        return "MergeStart";
    case CamTypes::MergeEnd:
        return "MergeEnd";
    case CamTypes::StartMovingToFightPos:
        return "StartMovingToFightPos";
    case CamTypes::AtFightPos:
        return "AtFightPos";
    case CamTypes::FightLose:
        return "FightLose";
    case CamTypes::FightWin:
        return "FightWin";
    }
    // Reached only by a number outside the enum, such as one cast from 9, which is then named
    // Normal.
    return "Normal";
}

} // namespace stampede
