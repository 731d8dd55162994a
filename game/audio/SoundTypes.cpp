/*
 * Turns sound keys and variation modes into their enumerator names as text. The returned views
 * point at string literals, so they stay valid for the whole run and nobody has to free them.
 */
#include "game/audio/SoundTypes.h"

namespace stampede {

std::string_view SoundTypes::SoundName(Sounds key) {
    // There is no default case, so a compiler with switch warnings on can point out an enumerator
    // added without a name here.
    switch (key) {
    case Sounds::_Custom: return "_Custom";
    case Sounds::_NoChange: return "_NoChange";
    case Sounds::foot: return "foot";
    case Sounds::jump: return "jump";
    case Sounds::impact: return "impact";
    case Sounds::land: return "land";
    case Sounds::pickup: return "pickup";
    case Sounds::dieTrap: return "dieTrap";
    case Sounds::dieLava: return "dieLava";
    case Sounds::dieFall: return "dieFall";
    case Sounds::dieExplode: return "dieExplode";
    case Sounds::mergePull: return "mergePull";
    case Sounds::mergeAbsorb: return "mergeAbsorb";
    case Sounds::wallBreak: return "wallBreak";
    case Sounds::punch: return "punch";
    case Sounds::punchHit: return "punchHit";
    case Sounds::bossFall: return "bossFall";
    case Sounds::gemCollect: return "gemCollect";
    case Sounds::winSting: return "winSting";
    case Sounds::failSting: return "failSting";
    case Sounds::buttonClick: return "buttonClick";
    case Sounds::music: return "music";
    }
    // Reached only by a value that is no enumerator, such as 22 cast from an integer.
    return "?";
}

std::string_view SoundTypes::ModeName(variationMode mode) {
    switch (mode) {
    case variationMode::none: return "none";
    case variationMode::ordered: return "ordered";
    case variationMode::random: return "random";
    case variationMode::randomNoRepeat: return "randomNoRepeat";
    }
    return "?";
}

} // namespace stampede
