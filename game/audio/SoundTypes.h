#pragma once
// The sound names and the variation modes, in a header of their own so the manager and the players can
// name each other's types (used as SoundManager::Sounds and SoundPlayer::variationMode).
#include <cstdint>
#include <string_view>

namespace stampede {

struct SoundTypes {
    // Values 0 and 1 are utility keys; names from 2 up are real sounds. New names go after the last.
    enum class Sounds : int32_t {
        _Custom = 0,
        _NoChange = 1,
        foot = 2,
        jump = 3,
        impact = 4,
        land = 5,
        pickup = 6,
        dieTrap = 7,
        dieLava = 8,
        dieFall = 9,
        dieExplode = 10,
        mergePull = 11,
        mergeAbsorb = 12,
        wallBreak = 13,
        punch = 14,
        punchHit = 15,
        bossFall = 16,
        gemCollect = 17,
        winSting = 18,
        failSting = 19,
        buttonClick = 20,
        music = 21,
    };
    static constexpr int kSoundCount = 22;
    enum class variationMode : int32_t { none = 0, ordered = 1, random = 2, randomNoRepeat = 3 };

    static std::string_view SoundName(Sounds key);
    static std::string_view ModeName(variationMode mode);
    static bool IsUtilityKey(Sounds key) { return int32_t(key) < 2; }
};

} // namespace stampede
