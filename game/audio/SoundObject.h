#pragma once
// A named sound with its clip variations (a data asset, "asset:sounds/Jump").
#include <cstdint>
#include <string>
#include <vector>

namespace stampede {

struct SoundPreset {
    std::string name;
    std::string clip; // clip asset path; bound to real clips when sound playback arrives
    float volume = 1.0f;
    float pitch = 1.0f;

    template <class V> void Reflect(V& v) {
        v("name", name);
        v("clip", clip);
        v("volume", volume);
        v("pitch", pitch);
    }
};

class SoundObject {
public:
    enum class soundObjectType : int32_t { single = 0, multiple = 1, empty = 2 };

    std::string Name;
    std::vector<SoundPreset> clip;

    // Computed from the number of variations and remembered.
    soundObjectType ObjectType();
    int variationAmount() const { return int(clip.size()); }

    template <class V> void Reflect(V& v) {
        v("Name", Name);
        v("clip", clip);
    }

private:
    soundObjectType objectType = soundObjectType::empty;
};

} // namespace stampede
