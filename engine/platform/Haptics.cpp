/*
 * Turns a haptic pattern into a counted, logged pulse and, where SDL offers a rumble device, a
 * real vibration. Play checks the switch, updates the counters, then takes the device lock,
 * searching for hardware on first use. The switch and counters are atomics that need no lock,
 * while the device state is touched only under its mutex. Shutdown returns that state to
 * unsearched.
 */
#include "engine/platform/Haptics.h"

#include <array>
#include <atomic>
#include <mutex>

#include <SDL.h>

#include "engine/core/Log.h"

namespace stampede::engine {

namespace {

// The table below is indexed by the value of HapticPattern, so its rows must stay in the order of
// the enum.
struct Pulse {
    const char* name;
    float strength; // 0..1 rumble strength
    uint32_t ms;
};
// Roughly what phone vibration presets feel like: selection ticks are the faintest, heavy thuds the longest.
constexpr std::array<Pulse, 4> kPulses = {{
    {"Selection", 0.25f, 12},
    {"LightImpact", 0.4f, 20},
    {"MediumImpact", 0.65f, 30},
    {"HeavyImpact", 1.0f, 45},
}};

// Relaxed ordering is enough for these because no other data is published through them. A reader
// may briefly see the total ahead of the per-pattern counts.
std::atomic<bool> gEnabled{true};
std::atomic<uint64_t> gTotal{0};
std::array<std::atomic<uint64_t>, kPulses.size()> gCounts{};

struct Device {
    std::mutex mutex;
    bool searched = false;
    bool subsystem = false;
    SDL_Haptic* haptic = nullptr;

    // The first pulse looks for a device, once; a game without one never pays for the search again.
    void Search() {
        // Set before anything can fail, so an unsuccessful search is not repeated either.
        searched = true;
        if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) {
            Log::Info(Str("Haptics: no haptic subsystem (", SDL_GetError(), ")"));
            return;
        }
        subsystem = true;
        const int count = SDL_NumHaptics();
        for (int i = 0; i < count; ++i) {
            SDL_Haptic* h = SDL_HapticOpen(i);
            if (!h) continue;
            if (SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0) {
                haptic = h;
                const char* name = SDL_HapticName(i);
                Log::Info(Str("Haptics: rumble on ", name ? name : "haptic device"));
                return;
            }
            // Opened but unable to rumble: it must be closed before the next index is tried, or
            // the handle would be lost.
            SDL_HapticClose(h);
        }
        Close(); // nothing to rumble: release the subsystem
    }
    // Closes the handle before the subsystem that owns it. Both fields are reset, so a second call
    // does nothing.
    void Close() {
        if (haptic) SDL_HapticClose(haptic);
        haptic = nullptr;
        if (subsystem) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        subsystem = false;
    }
};

Device& TheDevice() {
    static Device d;
    return d;
}

size_t IndexOf(HapticPattern p) {
    const auto i = size_t(p);
    // A value outside the enum is treated as LightImpact, which keeps every table and counter
    // access in range.
    return i < kPulses.size() ? i : size_t(HapticPattern::LightImpact);
}

} // namespace

std::string_view Haptics::PatternName(HapticPattern pattern) {
    return kPulses[IndexOf(pattern)].name;
}

void Haptics::Play(HapticPattern pattern) {
    if (!gEnabled.load(std::memory_order_relaxed)) return;
    const size_t i = IndexOf(pattern);
    const Pulse& pulse = kPulses[i];
    // Counted before the device is consulted, so the counts are the same on machines with and
    // without rumble hardware.
    gTotal.fetch_add(1, std::memory_order_relaxed);
    gCounts[i].fetch_add(1, std::memory_order_relaxed);
    Log::Info(Str("Haptics: ", pulse.name));

    Device& d = TheDevice();
    std::lock_guard lock(d.mutex);
    if (!d.searched) d.Search();
    if (d.haptic && SDL_HapticRumblePlay(d.haptic, pulse.strength, pulse.ms) != 0)
        Log::Warning(Str("Haptics: rumble failed (", SDL_GetError(), ")"));
}

void Haptics::SetEnabled(bool on) {
    gEnabled.store(on, std::memory_order_relaxed);
}
bool Haptics::IsEnabled() {
    return gEnabled.load(std::memory_order_relaxed);
}

uint64_t Haptics::PulseCount() {
    return gTotal.load(std::memory_order_relaxed);
}
uint64_t Haptics::PulseCount(HapticPattern pattern) {
    return gCounts[IndexOf(pattern)].load(std::memory_order_relaxed);
}
void Haptics::ResetCounts() {
    gTotal.store(0, std::memory_order_relaxed);
    for (auto& c : gCounts)
        c.store(0, std::memory_order_relaxed);
}

bool Haptics::HasDevice() {
    Device& d = TheDevice();
    std::lock_guard lock(d.mutex);
    return d.haptic != nullptr;
}

void Haptics::Shutdown() {
    Device& d = TheDevice();
    std::lock_guard lock(d.mutex);
    d.Close();
    // Lets the next pulse search again, for instance after a game pad was plugged in.
    d.searched = false;
}

} // namespace stampede::engine
