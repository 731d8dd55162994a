/*
 * Builds animator controllers from JSON and derives their clip and bone tables. FromJson runs a
 * Parser over parameters, then state names, then state bodies and any-state transitions, because
 * each stage resolves names to indices against what came before. Bad parts are reported to the
 * LoadContext and mostly dropped, so one mistake does not lose the whole asset. Compile then
 * numbers clips and bones, and has to run again after the motion lists change. Behaviour
 * prototypes are built separately, on first request, and cached until the next Compile.
 */
#include "engine/anim/AnimatorController.h"

#include <algorithm>
#include <array>

#include "engine/anim/AnimJson.h"
#include "engine/anim/StateMachineBehaviourRegistry.h"
#include "engine/core/Log.h"

namespace stampede::engine {

namespace {

// Reflected CRC-32 table, built at compile time. Entry i is byte i after eight shifts, with the
// polynomial xored in whenever the bit shifted out is 1. Entry 128 needs seven plain shifts to
// reach 1, so its eighth step yields 0xEDB88320 itself.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr auto kCrcTable = MakeCrcTable();

struct NamedMode {
    const char* name;
    AnimatorConditionMode mode;
};
constexpr NamedMode kModes[] = {
    {"If", AnimatorConditionMode::If},           {"IfNot", AnimatorConditionMode::IfNot},
    {"Greater", AnimatorConditionMode::Greater}, {"Less", AnimatorConditionMode::Less},
    {"Equals", AnimatorConditionMode::Equals},   {"NotEqual", AnimatorConditionMode::NotEqual}};

// Takes an asset path or a clip written in place; other JSON is reported and gives null. Callers
// test for null, so a clip that fails to load leaves no motion child.
std::shared_ptr<AnimationClip> ReadClipRef(const Json& j, LoadContext& ctx) {
    if (j.is_string()) return LoadAsset<AnimationClip>(animjson::AssetPath(j.get<std::string>()), ctx);
    if (j.is_object()) return AnimationClip::FromJson(j, ctx);
    ctx.Error("expected a clip asset path or an inline clip");
    return nullptr;
}

using Type = AnimatorControllerParameterType;

// Bool and Trigger can only be tested as on or off, Float only by order, Int by order or equality.
// Greater on a Bool is refused, and so is Equals on a Float.
bool ModeFitsType(AnimatorConditionMode m, Type t) {
    switch (m) {
    case AnimatorConditionMode::If:
    case AnimatorConditionMode::IfNot:
        return t == Type::Bool || t == Type::Trigger;
    case AnimatorConditionMode::Greater:
    case AnimatorConditionMode::Less:
        return t == Type::Float || t == Type::Int;
    case AnimatorConditionMode::Equals:
    case AnimatorConditionMode::NotEqual:
        return t == Type::Int;
    }
    return false;
}

// Fills one controller in place for FromJson. It holds references only, so the controller and the
// context must outlive it.
class Parser {
public:
    Parser(AnimatorController& c, LoadContext& ctx) : c_(c), ctx_(ctx) {}

    void Parameters(const Json& j) {
        if (!j.is_array()) return ctx_.Error("expected an array of parameters");
        for (size_t i = 0; i < j.size(); ++i) {
            PathScope s(ctx_, i);
            const Json& p = j[i];
            if (!p.is_object()) {
                ctx_.Error("expected {\"name\", \"type\"}");
                continue;
            }
            animjson::WarnUnknown(p, {"name", "type", "default"}, ctx_);
            AnimatorControllerParameter param;
            param.name = animjson::String(p, "name", "", ctx_);
            const std::string type = animjson::String(p, "type", "", ctx_);
            if (param.name.empty()) {
                ctx_.Error("a parameter needs a name");
                continue;
            }
            if (type == "Float")
                param.type = Type::Float;
            else if (type == "Int")
                param.type = Type::Int;
            else if (type == "Bool")
                param.type = Type::Bool;
            else if (type == "Trigger")
                param.type = Type::Trigger;
            else {
                PathScope t(ctx_, "type");
                ctx_.Error("expected \"Float\", \"Int\", \"Bool\" or \"Trigger\", got \"" + type + "\"");
                continue;
            }
            // Hashed before the lookup because FindParameter compares hashes only. The first entry
            // with a name wins.
            param.nameHash = AnimatorController::Hash(param.name);
            if (c_.FindParameter(param.nameHash) >= 0) {
                ctx_.Error("parameter \"" + param.name + "\" is listed twice");
                continue;
            }
            switch (param.type) {
            case Type::Float:
                param.defaultFloat = animjson::Float(p, "default", 0, ctx_);
                break;
            case Type::Int:
                param.defaultInt = animjson::Int(p, "default", 0, ctx_);
                break;
            case Type::Bool:
            case Type::Trigger:
                param.defaultBool = animjson::Bool(p, "default", false, ctx_);
                break;
            }
            c_.parameters.push_back(std::move(param));
        }
    }

    // First pass: names, so transitions may point forwards.
    void StateNames(const Json& j) {
        // Pushes one state per array element, even for a non-object or unnamed one, so that
        // states[i] matches the JSON element i that FromJson later hands to State.
        for (size_t i = 0; i < j.size(); ++i) {
            AnimatorState st;
            if (j[i].is_object()) st.name = animjson::String(j[i], "name", "", ctx_);
            st.nameHash = AnimatorController::Hash(st.name);
            c_.states.push_back(std::move(st));
        }
        for (size_t i = 0; i < c_.states.size(); ++i) {
            PathScope s(ctx_, i);
            if (c_.states[i].name.empty()) ctx_.Error("a state needs a name");
            // Looks at earlier states only, so each clashing pair is reported once, at the later
            // state. Both stay in the list and FindState returns the first.
            for (size_t k = 0; k < i; ++k)
                if (!c_.states[i].name.empty() && c_.states[k].name == c_.states[i].name)
                    ctx_.Error("state \"" + c_.states[i].name + "\" is listed twice");
        }
    }

    void State(const Json& j, AnimatorState& st) {
        if (!j.is_object()) return ctx_.Error("expected a state object");
        animjson::WarnUnknown(j, {"name", "clip", "blendTree", "speed", "transitions", "behaviours"}, ctx_);
        st.speed = animjson::Float(j, "speed", 1, ctx_);
        if (st.speed < 0) {
            PathScope s(ctx_, "speed");
            ctx_.Error("a state speed cannot be negative");
            st.speed = 0;
        }
        const bool hasClip = j.contains("clip"), hasTree = j.contains("blendTree");
        // With both present the error is reported and the clip is used.
        if (hasClip && hasTree) ctx_.Error("a state holds a clip or a blend tree, not both");
        if (hasClip) {
            PathScope s(ctx_, "clip");
            if (auto clip = ReadClipRef(j["clip"], ctx_)) st.motion.push_back({clip, -1, 0});
        } else if (hasTree) {
            PathScope s(ctx_, "blendTree");
            BlendTree(j["blendTree"], st);
        }
        if (auto it = j.find("transitions"); it != j.end()) {
            PathScope s(ctx_, "transitions");
            Transitions(*it, st.transitions, false);
        }
        if (auto it = j.find("behaviours"); it != j.end()) {
            PathScope s(ctx_, "behaviours");
            Behaviours(*it, st);
        }
    }

    void BlendTree(const Json& j, AnimatorState& st) {
        if (!j.is_object()) return ctx_.Error("expected {\"parameter\", \"children\"}");
        animjson::WarnUnknown(j, {"parameter", "children"}, ctx_);
        const std::string param = animjson::String(j, "parameter", "", ctx_);
        const int p = c_.FindParameter(AnimatorController::Hash(param));
        if (p < 0 ||
            (c_.parameters[size_t(p)].type != Type::Float && c_.parameters[size_t(p)].type != Type::Int)) {
            PathScope s(ctx_, "parameter");
            ctx_.Error("a blend tree needs a Float or Int parameter, \"" + param + "\" is none");
        }
        st.blendParameter = p >= 0 ? p : -1;
        auto it = j.find("children");
        if (it == j.end() || !it->is_array() || it->empty()) return ctx_.Error("a blend tree needs children");
        PathScope s(ctx_, "children");
        for (size_t i = 0; i < it->size(); ++i) {
            PathScope c(ctx_, i);
            const Json& ch = (*it)[i];
            if (!ch.is_object() || !ch.contains("clip")) {
                ctx_.Error("expected {\"clip\", \"threshold\"}");
                continue;
            }
            animjson::WarnUnknown(ch, {"clip", "threshold"}, ctx_);
            // A child without a threshold takes its array position: three bare children sit at 0,
            // 1 and 2. Skipped children still count.
            const float threshold = animjson::Float(ch, "threshold", float(i), ctx_);
            PathScope cs(ctx_, "clip");
            if (auto clip = ReadClipRef(ch["clip"], ctx_)) st.motion.push_back({clip, -1, threshold});
        }
        // The file may list children in any order: thresholds 1, 0.33, 0.66 become 0.33, 0.66, 1.
        // The stable sort keeps equal thresholds in file order.
        std::stable_sort(st.motion.begin(), st.motion.end(),
                         [](auto& a, auto& b) { return a.threshold < b.threshold; });
    }

    // Serves both the per-state and the any-state lists. Each transition appended to out has a
    // destination that exists and at least one condition or an exit time.
    void Transitions(const Json& j, std::vector<AnimatorStateTransition>& out, bool anyState) {
        if (!j.is_array()) return ctx_.Error("expected an array of transitions");
        for (size_t i = 0; i < j.size(); ++i) {
            PathScope s(ctx_, i);
            const Json& t = j[i];
            if (!t.is_object()) {
                ctx_.Error("expected a transition object");
                continue;
            }
            animjson::WarnUnknown(
                t,
                {"to", "conditions", "hasExitTime", "exitTime", "duration", "offset", "canTransitionToSelf"},
                ctx_);
            AnimatorStateTransition tr;
            const std::string to = animjson::String(t, "to", "", ctx_);
            tr.destination = c_.FindState(AnimatorController::Hash(to));
            if (to.empty() || tr.destination < 0) {
                PathScope ts(ctx_, "to");
                ctx_.Error("no state \"" + to + "\" to go to");
                continue;
            }
            // Giving an exitTime is enough to turn the wait on, and an explicit hasExitTime of
            // false still turns it off. With hasExitTime alone the wait is for time 1.
            tr.hasExitTime = animjson::Bool(t, "hasExitTime", t.contains("exitTime"), ctx_);
            tr.exitTime = animjson::Float(t, "exitTime", 1, ctx_);
            tr.duration = std::max(0.0f, animjson::Float(t, "duration", 0.1f, ctx_));
            tr.offset = std::max(0.0f, animjson::Float(t, "offset", 0, ctx_));
            tr.canTransitionToSelf = animjson::Bool(t, "canTransitionToSelf", false, ctx_);
            // Cleared before the check further down, so an any-state transition with nothing but
            // an exit time is rejected there.
            if (anyState && tr.hasExitTime) {
                ctx_.Warning("an any-state transition has no exit time; it is ignored");
                tr.hasExitTime = false;
            }
            bool ok = true;
            if (auto cs = t.find("conditions"); cs != t.end()) {
                PathScope cps(ctx_, "conditions");
                ok = Conditions(*cs, tr.conditions);
            }
            // One bad condition drops the whole transition, since leaving out just that test would
            // change when it fires.
            if (!ok) continue;
            if (!tr.hasExitTime && tr.conditions.empty()) {
                ctx_.Error("a transition needs conditions or an exit time");
                continue;
            }
            out.push_back(std::move(tr));
        }
    }

    // Returns false if an entry is bad, but carries on so that one load reports all the bad
    // entries. An empty array passes here; Transitions decides whether that is enough.
    bool Conditions(const Json& j, std::vector<AnimatorCondition>& out) {
        if (!j.is_array()) {
            ctx_.Error("expected an array of conditions");
            return false;
        }
        bool ok = true;
        for (size_t i = 0; i < j.size(); ++i) {
            PathScope s(ctx_, i);
            const Json& c = j[i];
            if (!c.is_object()) {
                ctx_.Error("expected {\"parameter\", \"mode\", \"threshold\"}");
                ok = false;
                continue;
            }
            animjson::WarnUnknown(c, {"parameter", "mode", "threshold"}, ctx_);
            AnimatorCondition cond;
            const std::string param = animjson::String(c, "parameter", "", ctx_);
            cond.parameter = c_.FindParameter(AnimatorController::Hash(param));
            if (cond.parameter < 0) {
                ctx_.Error("no parameter \"" + param + "\"");
                ok = false;
                continue;
            }
            const std::string mode = animjson::String(c, "mode", "If", ctx_);
            bool known = false;
            for (auto& m : kModes)
                if (mode == m.name) {
                    cond.mode = m.mode;
                    known = true;
                }
            if (!known) {
                ctx_.Error("unknown condition mode \"" + mode + "\"");
                ok = false;
                continue;
            }
            if (!ModeFitsType(cond.mode, c_.parameters[size_t(cond.parameter)].type)) {
                ctx_.Error("mode \"" + mode + "\" does not fit the type of \"" + param + "\"");
                ok = false;
                continue;
            }
            cond.threshold = animjson::Float(c, "threshold", 0, ctx_);
            out.push_back(cond);
        }
        return ok;
    }

    void Behaviours(const Json& j, AnimatorState& st) {
        if (!j.is_array()) return ctx_.Error("expected an array of behaviours");
        for (size_t i = 0; i < j.size(); ++i) {
            PathScope s(ctx_, i);
            const Json& b = j[i];
            const std::string type = b.is_object() ? animjson::String(b, "type", "", ctx_) : std::string();
            if (type.empty()) {
                ctx_.Error("expected {\"type\": \"BehaviourName\", ...fields}");
                continue;
            }
            // Keeps the whole object, type key included. The registry is first asked in
            // BehaviourPrototypes, so an unregistered type is not reported here.
            st.behaviours.push_back({type, b});
        }
    }

private:
    AnimatorController& c_;
    LoadContext& ctx_;
};

} // namespace

// One looping clip makes a whole blend count as looping; a state without clips does not loop.
bool AnimatorState::loops() const {
    for (auto& m : motion)
        if (m.clip && m.clip->loop) return true;
    return false;
}

// Bytewise CRC-32, inverted at start and end as the standard asks. "123456789" gives 0xCBF43926,
// which is -873187034 as an int, so negative hashes are normal and do not mean "not found".
int AnimatorController::Hash(std::string_view name) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : name)
        c = kCrcTable[(c ^ ch) & 0xFF] ^ (c >> 8);
    return static_cast<int>(c ^ 0xFFFFFFFFu);
}

// Unnamed states stay in the list to keep indices aligned, so they are passed over here; otherwise
// an empty name would resolve to one.
int AnimatorController::FindState(int nameHash) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].nameHash == nameHash && !states[i].name.empty()) return int(i);
    return -1;
}

int AnimatorController::FindParameter(int nameHash) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].nameHash == nameHash) return int(i);
    return -1;
}

// Rebuilds the derived data from scratch, so it can be repeated after edits. Transition
// destinations and parameter indices are left alone: reordering states or parameters does not
// update them.
void AnimatorController::Compile() {
    for (auto& p : parameters)
        p.nameHash = Hash(p.name);
    for (auto& s : states)
        s.nameHash = Hash(s.name);
    clips.clear();
    clipTrackBones.clear();
    bonePaths.clear();
    boneChannels.clear();
    for (auto& s : states) {
        for (auto& m : s.motion) {
            if (!m.clip) continue;
            // Compared by address: children sharing one clip object share an index, while two
            // identical inline clips get two. The raw pointers in clips rely on the motion
            // children to keep the clips alive.
            auto it = std::find(clips.begin(), clips.end(), m.clip.get());
            if (it != clips.end()) {
                m.clipIndex = int(it - clips.begin());
                continue;
            }
            m.clipIndex = int(clips.size());
            clips.push_back(m.clip.get());
            std::vector<int> bones;
            for (auto& track : m.clip->tracks) {
                // Bones are merged by path across clips. If one clip animates "Hips" and "Spine"
                // and the next "Spine" and "Tail", bonePaths gets three entries and clipTrackBones
                // holds {0, 1} and {1, 2}.
                auto b = std::find(bonePaths.begin(), bonePaths.end(), track.path);
                if (b == bonePaths.end()) {
                    bonePaths.push_back(track.path);
                    boneChannels.push_back(0);
                    // push_back may move the storage, so the iterator is taken afresh.
                    b = bonePaths.end() - 1;
                }
                const size_t index = size_t(b - bonePaths.begin());
                // Bits add up across clips: one clip that moves the bone and another that turns it
                // give 3.
                boneChannels[index] |= (track.hasPosition() ? 1 : 0) | (track.hasRotation() ? 2 : 0);
                bones.push_back(int(index));
            }
            clipTrackBones.push_back(std::move(bones));
        }
    }
    // Prototypes are stored by state index, so they are destroyed here and rebuilt on the next
    // request. Pointers to them must not be kept across this call.
    behavioursLoaded_ = false;
    behaviourPrototypes_.clear();
}

// The outer index is the state index. An inner list can be shorter than the state's behaviours,
// because a hook that cannot be made is reported and skipped; go by the stored type, not the
// position.
const std::vector<std::vector<AnimatorController::LoadedBehaviour>>&
AnimatorController::BehaviourPrototypes() const {
    if (behavioursLoaded_) return behaviourPrototypes_;
    // Set before building, so a failing hook is reported once and not on every call.
    behavioursLoaded_ = true;
    behaviourPrototypes_.resize(states.size());
    LoadContext ctx(name.empty() ? std::string("animator controller")
                                 : "animator controller \"" + name + "\"");
    for (size_t s = 0; s < states.size(); ++s) {
        PathScope ps(ctx, states[s].name);
        for (auto& hook : states[s].behaviours) {
            PathScope bs(ctx, hook.type);
            if (auto b = StateMachineBehaviourRegistry::Make(hook.type, hook.fields, ctx))
                behaviourPrototypes_[s].push_back({hook.type, std::move(b)});
        }
    }
    return behaviourPrototypes_;
}

// Returns null for a non-object or a missing or empty states array. Other errors still yield a
// controller, so a caller that cares has to check ctx.
std::shared_ptr<AnimatorController> AnimatorController::FromJson(const Json& j, LoadContext& ctx) {
    if (!j.is_object()) {
        ctx.Error("expected a controller object");
        return nullptr;
    }
    animjson::WarnUnknown(j, {"name", "parameters", "states", "defaultState", "anyStateTransitions"}, ctx);
    auto c = std::make_shared<AnimatorController>();
    c->name = animjson::String(j, "name", "", ctx);
    Parser parser(*c, ctx);
    if (auto it = j.find("parameters"); it != j.end()) {
        PathScope s(ctx, "parameters");
        parser.Parameters(*it);
    }
    auto states = j.find("states");
    if (states == j.end() || !states->is_array() || states->empty()) {
        ctx.Error("a controller needs a \"states\" array with at least one state");
        return nullptr;
    }
    {
        PathScope s(ctx, "states");
        parser.StateNames(*states);
        for (size_t i = 0; i < states->size(); ++i) {
            PathScope si(ctx, i);
            parser.State((*states)[i], c->states[i]);
        }
    }
    if (auto it = j.find("anyStateTransitions"); it != j.end()) {
        PathScope s(ctx, "anyStateTransitions");
        parser.Transitions(*it, c->anyStateTransitions, true);
    }
    // Without this key defaultState stays 0, the first state; an unknown name is reported and
    // falls back to the same.
    if (auto it = j.find("defaultState"); it != j.end()) {
        const std::string def = animjson::String(j, "defaultState", "", ctx);
        c->defaultState = c->FindState(Hash(def));
        if (c->defaultState < 0) {
            PathScope s(ctx, "defaultState");
            ctx.Error("no state \"" + def + "\"; the first state is the default");
            c->defaultState = 0;
        }
    }
    c->Compile();
    return c;
}

std::shared_ptr<AnimatorController> AssetLoader<AnimatorController>::Load(const std::string& path,
                                                                          LoadContext& ctx) {
    // The file gets a context of its own for detailed messages; the caller's context receives a
    // single summary line.
    LoadContext fileCtx(ContentPaths::File(path, ".json"));
    Json j;
    if (!ReadJsonFile(fileCtx.file(), j, fileCtx)) {
        ctx.Error("cannot load animator controller \"" + path + "\"");
        return nullptr;
    }
    auto c = AnimatorController::FromJson(j, fileCtx);
    if (c && c->name.empty()) c->name = path;
    if (!fileCtx.ok()) ctx.Error("animator controller \"" + path + "\" has errors");
    return c;
}

void from_json(const Json& j, AnimatorController& c) {
    LoadContext ctx("inline animator controller");
    // On failure c keeps its old contents. The raw pointers in clips survive the move, because the
    // clips are owned by the shared_ptrs that move along.
    if (auto loaded = AnimatorController::FromJson(j, ctx)) c = std::move(*loaded);
}

} // namespace stampede::engine
