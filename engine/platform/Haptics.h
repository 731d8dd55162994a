#pragma once
// Short vibration pulses for touch feedback. A phone would play them on its vibration motor; on the
// desktop each pulse is logged and counted, and also played as a rumble when SDL finds a haptic device
// (a game pad, say). No device is never an error.
#include <cstdint>
#include <string_view>

namespace stampede::engine {

enum class HapticPattern { Selection, LightImpact, MediumImpact, HeavyImpact };

class Haptics {
public:
    static void Play(HapticPattern pattern);
    static void Selection() { Play(HapticPattern::Selection); }
    static void LightImpact() { Play(HapticPattern::LightImpact); }
    static void MediumImpact() { Play(HapticPattern::MediumImpact); }
    static void HeavyImpact() { Play(HapticPattern::HeavyImpact); }

    // Process-wide switch (a player setting): while off, pulses are dropped without a trace.
    static void SetEnabled(bool on);
    static bool IsEnabled();

    // Pulses played since start (or since ResetCounts), in total and per pattern.
    static uint64_t PulseCount();
    static uint64_t PulseCount(HapticPattern pattern);
    static void ResetCounts();

    // Whether a rumble device was found (the search happens on the first pulse).
    static bool HasDevice();
    // Closes the device and SDL's haptic subsystem (call before SDL_Quit); the next pulse searches again.
    static void Shutdown();

    static std::string_view PatternName(HapticPattern pattern);
};

} // namespace stampede::engine
