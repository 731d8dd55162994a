#pragma once
// A named sound with its clip variations (a data asset, "asset:sounds/objects/Jump").
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"

namespace stampede {

struct SoundPreset {
    std::string name;
    std::shared_ptr<engine::AudioClip> clip; // "asset:sounds/jump"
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
    // Our addition: the mixer group a player routes this sound to (music goes to "Music"); empty keeps
    // the player template's group.
    std::shared_ptr<engine::AudioMixerGroup> outputAudioMixerGroup;

    // Computed from the number of variations and remembered.
    soundObjectType ObjectType();
    int variationAmount() const { return int(clip.size()); }

    template <class V> void Reflect(V& v) {
        v("Name", Name);
        v("clip", clip);
        v("outputAudioMixerGroup", outputAudioMixerGroup);
    }

private:
    soundObjectType objectType = soundObjectType::empty;
};

} // namespace stampede
