#pragma once
// Mixer groups in a tree under "Master", each with a volume in decibels, and named exposed
// parameters that drive those volumes ("musicVol" -> the "Music" group). A mixer is a shared asset:
// "asset:sounds/MainMixer" loads content/sounds/MainMixer.json, and "asset:sounds/MainMixer/SFX" is
// its group "SFX".
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reflect/Reflect.h"

namespace stampede::engine {

// Volumes at or below this are silence.
inline constexpr float kSilenceDecibels = -80.0f;
inline constexpr float kMaxDecibels = 20.0f;

// 10^(dB/20); exactly 0 at or below -80 dB.
float DecibelsToLinear(float decibels);
// 20·log10(linear), never below -80 dB.
float LinearToDecibels(float linear);

class AudioMixer;

class AudioMixerGroup {
public:
    const std::string& name() const { return name_; }
    AudioMixer* audioMixer() const { return mixer_; }
    AudioMixerGroup* parent() const { return parent_; }

    // This group's own attenuation in decibels, clamped to -80..20.
    float volume() const { return volumeDb_; }
    void SetVolume(float decibels);

    // Linear gain of this group and every group above it.
    float EffectiveGain() const;

private:
    friend class AudioMixer;
    std::string name_;
    AudioMixer* mixer_ = nullptr;
    AudioMixerGroup* parent_ = nullptr;
    float volumeDb_ = 0.0f;
};

class AudioMixer : public std::enable_shared_from_this<AudioMixer> {
public:
    std::string name;

    // "Master" with "Music" and "SFX" below it; "musicVol" and "sfxVol" drive the two, both at 0 dB.
    static std::shared_ptr<AudioMixer> CreateDefault(std::string name = "MainMixer");
    // {"groups": [{"name": "Master"}, {"name": "Music", "parent": "Master", "volume": 0}, ...],
    //  "exposed": [{"name": "musicVol", "group": "Music"}, ...]}; the first group is the root.
    // Errors go to ctx; the result is empty when the data is unusable.
    static std::shared_ptr<AudioMixer> FromJson(const Json& j, LoadContext& ctx);

    // The root group is the one added without a parent; names are unique. nullptr (logged) otherwise.
    AudioMixerGroup* AddGroup(const std::string& groupName, AudioMixerGroup* parent = nullptr);
    // Makes `parameter` drive the volume of `group`; false (logged) if the name is taken.
    bool ExposeVolume(const std::string& parameter, AudioMixerGroup* group);

    // Exposed parameters, in decibels. SetFloat clamps to -80..20; unknown names return false
    // (SetFloat also logs a warning).
    bool SetFloat(std::string_view parameter, float value);
    bool GetFloat(std::string_view parameter, float& value) const;
    // Back to the value the mixer was authored with.
    bool ClearFloat(std::string_view parameter);

    AudioMixerGroup* FindGroup(std::string_view groupName) const;
    // The group as a shared handle that keeps the mixer alive (what components store).
    std::shared_ptr<AudioMixerGroup> GetGroup(std::string_view groupName);
    AudioMixerGroup* master() const { return groups_.empty() ? nullptr : groups_.front().get(); }
    const std::vector<std::unique_ptr<AudioMixerGroup>>& groups() const { return groups_; }

private:
    struct Exposed {
        std::string name;
        AudioMixerGroup* group = nullptr;
        float authored = 0.0f;
    };
    const Exposed* FindExposed(std::string_view parameter) const;
    std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
    std::vector<Exposed> exposed_;
};

template <> struct AssetLoader<AudioMixer> {
    static std::shared_ptr<AudioMixer> Load(const std::string& path, LoadContext& ctx);
};
// "sounds/MainMixer/Music": the group "Music" of the mixer asset "sounds/MainMixer".
template <> struct AssetLoader<AudioMixerGroup> {
    static std::shared_ptr<AudioMixerGroup> Load(const std::string& path, LoadContext& ctx);
};
// Mixers and groups are shared assets only: inline JSON values are reported as errors.
void from_json(const Json& j, AudioMixer& mixer);
void from_json(const Json& j, AudioMixerGroup& group);

} // namespace stampede::engine
