/*
 * Keeps a tree of volume groups and the named parameters that drive them. SetFloat finds a
 * parameter and sets its group's decibels; EffectiveGain later multiplies the linear gains from a
 * group up to the root. AddGroup and ExposeVolume enforce the structure, and both CreateDefault
 * and FromJson build through them. The asset loaders read a mixer from its JSON file, or load the
 * mixer and hand out one of its groups.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/Log.h"

namespace stampede::engine {

float DecibelsToLinear(float decibels) {
    // Written as a negated comparison because every comparison with NaN is false, so NaN ends up
    // silent too. Otherwise -20 dB gives 0.1 and 20 dB gives 10.
    if (!(decibels > kSilenceDecibels)) return 0.0f; // also NaN
    return std::pow(10.0f, std::min(decibels, kMaxDecibels) / 20.0f);
}

float LinearToDecibels(float linear) {
    // The floor is 0.0001, the linear value of -80 dB. Zero, negative and NaN input stops at the
    // test below and never reaches the logarithm.
    const float floor = std::pow(10.0f, kSilenceDecibels / 20.0f);
    if (!(linear > floor)) return kSilenceDecibels;
    return std::min(20.0f * std::log10(linear), kMaxDecibels);
}

void AudioMixerGroup::SetVolume(float decibels) {
    // std::clamp would let NaN through, hence the finite test first. Positive infinity also
    // becomes silence, not the maximum.
    volumeDb_ =
        std::isfinite(decibels) ? std::clamp(decibels, kSilenceDecibels, kMaxDecibels) : kSilenceDecibels;
}

float AudioMixerGroup::EffectiveGain() const {
    float gain = 1.0f;
    // Decibels add up along the tree, so linear gains multiply: a group at -20 dB under a parent
    // at -20 dB gives 0.1 * 0.1 = 0.01. The walk stops early at a silent group, since nothing
    // above it can bring the sound back.
    for (const AudioMixerGroup* g = this; g && gain > 0.0f; g = g->parent_)
        gain *= DecibelsToLinear(g->volumeDb_);
    return gain;
}

std::shared_ptr<AudioMixer> AudioMixer::CreateDefault(std::string name) {
    auto m = std::make_shared<AudioMixer>();
    m->name = std::move(name);
    AudioMixerGroup* master = m->AddGroup("Master");
    m->ExposeVolume("musicVol", m->AddGroup("Music", master));
    m->ExposeVolume("sfxVol", m->AddGroup("SFX", master));
    return m;
}

AudioMixerGroup* AudioMixer::AddGroup(const std::string& groupName, AudioMixerGroup* parent) {
    if (groupName.empty() || FindGroup(groupName)) {
        Log::Error(Str("AudioMixer ", name, ": group name \"", groupName, "\" is empty or taken"));
        return nullptr;
    }
    // With a parent, that parent must belong to this mixer; without one, the mixer must still be
    // empty. This gives exactly one root, always at the front of groups_, where master() looks.
    // Since a parent has to exist before its child and is not changed afterwards, the tree can't
    // contain a cycle and EffectiveGain always ends.
    if (parent ? parent->mixer_ != this : !groups_.empty()) {
        Log::Error(Str("AudioMixer ", name, ": group \"", groupName, "\" needs a parent of this mixer"));
        return nullptr;
    }
    auto g = std::make_unique<AudioMixerGroup>();
    g->name_ = groupName;
    g->mixer_ = this;
    g->parent_ = parent;
    // Each group has its own allocation, so the raw pointers held by children, exposed parameters
    // and callers stay valid when the vector grows.
    groups_.push_back(std::move(g));
    return groups_.back().get();
}

bool AudioMixer::ExposeVolume(const std::string& parameter, AudioMixerGroup* group) {
    if (!group || group->mixer_ != this || parameter.empty() || FindExposed(parameter)) {
        Log::Error(Str("AudioMixer ", name, ": cannot expose \"", parameter, "\""));
        return false;
    }
    // The group's volume at this moment becomes the value ClearFloat restores, so set the authored
    // volume before exposing it.
    exposed_.push_back({parameter, group, group->volume()});
    return true;
}

const AudioMixer::Exposed* AudioMixer::FindExposed(std::string_view parameter) const {
    for (const auto& e : exposed_)
        if (e.name == parameter) return &e;
    return nullptr;
}

bool AudioMixer::SetFloat(std::string_view parameter, float value) {
    const Exposed* e = FindExposed(parameter);
    if (!e) {
        Log::Warning(Str("AudioMixer ", name, ": no exposed parameter \"", parameter, "\""));
        return false;
    }
    e->group->SetVolume(value);
    return true;
}

// On an unknown name `value` is left as it was.
bool AudioMixer::GetFloat(std::string_view parameter, float& value) const {
    const Exposed* e = FindExposed(parameter);
    if (!e) return false;
    value = e->group->volume();
    return true;
}

bool AudioMixer::ClearFloat(std::string_view parameter) {
    const Exposed* e = FindExposed(parameter);
    if (!e) return false;
    e->group->SetVolume(e->authored);
    return true;
}

AudioMixerGroup* AudioMixer::FindGroup(std::string_view groupName) const {
    for (const auto& g : groups_)
        if (g->name_ == groupName) return g.get();
    return nullptr;
}

std::shared_ptr<AudioMixerGroup> AudioMixer::GetGroup(std::string_view groupName) {
    AudioMixerGroup* g = FindGroup(groupName);
    if (!g) return nullptr;
    // The handle shares ownership of the mixer but points at the group, so a stored group keeps
    // the whole tree alive. shared_from_this needs the mixer itself to be held by a shared_ptr, as
    // CreateDefault and FromJson arrange.
    return std::shared_ptr<AudioMixerGroup>(shared_from_this(), g);
}

// Groups are read in file order, each below a parent already made, and the exposed parameters
// follow once all groups and volumes are in place. The first error drops the half-built mixer and
// returns nullptr, so callers get a complete mixer or none.
std::shared_ptr<AudioMixer> AudioMixer::FromJson(const Json& j, LoadContext& ctx) {
    if (!j.is_object() || !j.contains("groups") || !j["groups"].is_array() || j["groups"].empty()) {
        ctx.Error("expected {\"groups\": [{\"name\": \"Master\"}, ...]}");
        return nullptr;
    }
    auto m = std::make_shared<AudioMixer>();
    m->name = j.value("name", std::string("MainMixer"));
    const Json& groups = j["groups"];
    for (size_t i = 0; i < groups.size(); ++i) {
        // The two scopes add "groups" and the index to the context's path, so an error points at
        // the entry that caused it.
        PathScope scope(ctx, "groups");
        PathScope index(ctx, i);
        const Json& g = groups[i];
        if (!g.is_object() || !g.contains("name") || !g["name"].is_string()) {
            ctx.Error("expected {\"name\": ..., \"parent\": ...}");
            return nullptr;
        }
        AudioMixerGroup* parent = nullptr;
        if (i > 0) {
            // A group that names no parent goes under "Master". If the root has another name, its
            // children must state their parent or the lookup fails.
            const std::string p = g.value("parent", std::string("Master"));
            parent = m->FindGroup(p);
            if (!parent) {
                ctx.Error("unknown parent group \"" + p + "\" (parents come first)");
                return nullptr;
            }
        } else if (g.contains("parent")) {
            ctx.Error("the first group is the root and has no parent");
            return nullptr;
        }
        AudioMixerGroup* made = m->AddGroup(g["name"].get<std::string>(), parent);
        if (!made) {
            ctx.Error("duplicate group name");
            return nullptr;
        }
        if (g.contains("volume")) {
            if (!g["volume"].is_number()) {
                ctx.Error("expected a volume in decibels");
                return nullptr;
            }
            made->SetVolume(g["volume"].get<float>());
        }
    }
    if (j.contains("exposed")) {
        const Json& ex = j["exposed"];
        if (!ex.is_array()) {
            ctx.Error("expected \"exposed\": [{\"name\": ..., \"group\": ...}]");
            return nullptr;
        }
        for (size_t i = 0; i < ex.size(); ++i) {
            PathScope scope(ctx, "exposed");
            PathScope index(ctx, i);
            const Json& e = ex[i];
            if (!e.is_object() || !e.contains("name") || !e["name"].is_string() || !e.contains("group") ||
                !e["group"].is_string()) {
                ctx.Error("expected {\"name\": ..., \"group\": ...}");
                return nullptr;
            }
            AudioMixerGroup* g = m->FindGroup(e["group"].get<std::string>());
            // ExposeVolume runs after the volumes were read, so a group authored at -6 dB returns
            // to -6 dB on ClearFloat, not to 0.
            if (!g || !m->ExposeVolume(e["name"].get<std::string>(), g)) {
                ctx.Error("unknown group or duplicate parameter name");
                return nullptr;
            }
        }
    }
    return m;
}

void from_json(const Json&, AudioMixer&) {
    throw std::invalid_argument("a mixer is written \"asset:sounds/NAME\", not inline");
}
void from_json(const Json&, AudioMixerGroup&) {
    throw std::invalid_argument("a mixer group is written \"asset:sounds/MIXER/GROUP\", not inline");
}

std::shared_ptr<AudioMixer> AssetLoader<AudioMixer>::Load(const std::string& path, LoadContext& ctx) {
    Json j;
    // A separate context is opened for the mixer's own file, so detailed errors name that file
    // while the caller's context gets one summary line.
    LoadContext fileCtx(ContentPaths::File(path, ".json"));
    if (!ReadJsonFile(fileCtx.file(), j, fileCtx)) {
        ctx.Error("cannot load mixer \"" + path + "\"");
        return nullptr;
    }
    auto m = AudioMixer::FromJson(j, fileCtx);
    if (!m) ctx.Error("mixer \"" + path + "\" has errors");
    return m;
}

std::shared_ptr<AudioMixerGroup> AssetLoader<AudioMixerGroup>::Load(const std::string& path,
                                                                    LoadContext& ctx) {
    const auto slash = path.find_last_of('/');
    // Both halves must be non-empty: "SFX", "/SFX" and "sounds/MainMixer/" are all refused.
    if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) {
        ctx.Error("expected a mixer group as \"<mixer asset>/<group>\", got \"" + path + "\"");
        return nullptr;
    }
    // The split is at the last slash: "sounds/MainMixer/SFX" loads the mixer "sounds/MainMixer"
    // and picks "SFX". A group with a slash in its name therefore can't be reached this way.
    auto mixer = LoadAsset<AudioMixer>(path.substr(0, slash), ctx);
    if (!mixer) return nullptr;
    auto group = mixer->GetGroup(path.substr(slash + 1));
    if (!group)
        ctx.Error("mixer \"" + path.substr(0, slash) + "\" has no group \"" + path.substr(slash + 1) + "\"");
    return group;
}

} // namespace stampede::engine
