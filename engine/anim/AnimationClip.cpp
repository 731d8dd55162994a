/*
 * Turns clip JSON into sampled motion. Loading reads the file into an error context of its own,
 * parses tracks and events while skipping bad entries, and settles the length before Finish sorts
 * the events and prepares each channel. Preparation closes loops with an extra key and computes
 * tangents, and KeyChannel::Sample then relies on both, so a clip built or changed in code must go
 * through Finish before smooth sampling.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>

#include "engine/anim/AnimJson.h"

namespace stampede::engine {

namespace {

// Keys outside 0..length are kept but the clip is sampled only inside it.
bool ReadKeys(const Json& j, KeyChannel& ch, LoadContext& ctx) {
    if (!j.is_array()) {
        ctx.Error("expected an array of keys [time, x, y, z]");
        return false;
    }
    std::vector<std::pair<float, Vector3>> keys;
    for (size_t i = 0; i < j.size(); ++i) {
        PathScope scope(ctx, i);
        const Json& k = j[i];
        bool ok = k.is_array() && k.size() == 4;
        for (size_t c = 0; ok && c < 4; ++c)
            ok = k[c].is_number() && std::isfinite(k[c].get<double>());
        // A bad key costs only itself: it is reported under its index and the rest of the channel
        // still loads. The finite check also keeps NaN out of the sort below, which needs a
        // consistent order.
        if (!ok) {
            ctx.Error("expected a key [time, x, y, z] of four finite numbers");
            continue;
        }
        keys.emplace_back(k[0].get<float>(),
                          Vector3(k[1].get<float>(), k[2].get<float>(), k[3].get<float>()));
    }
    // Files may list keys in any order, but Sample's binary search needs ascending times. Keys
    // sharing a time stay in file order, which makes a deliberate jump: the later one holds from
    // that time on.
    std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [t, v] : keys) {
        ch.times.push_back(t);
        ch.values.push_back(v);
    }
    return !keys.empty();
}

// Looping channels get a copy of their first key one length later, so playback wraps smoothly.
void FinishChannel(KeyChannel& ch, bool loop, float length) {
    const size_t n0 = ch.times.size();
    if (n0 == 0) return;
    // With length 0.6, keys at 0 and 0.3 gain a copy of the first at 0.6. A channel that already
    // ends at 0.6 keeps its own last key, and for the same reason a second Finish adds nothing.
    if (loop && length > 0 && ch.times.back() < ch.times.front() + length - 1e-5f) {
        ch.times.push_back(ch.times.front() + length);
        ch.values.push_back(ch.values.front());
    }
    const size_t n = ch.times.size();
    ch.tangents.assign(n, Vector3(0.0f));
    // Tested on the times rather than on whether a copy was added, so a closing key from the file
    // wraps too. Keys spanning more than one length don't wrap, and their ends are treated as in a
    // one-shot clip.
    const bool wrap = loop && length > 0 && std::fabs(ch.times.back() - ch.times.front() - length) < 1e-4f;
    ch.loopLength = wrap ? length : 0.0f;
    // Tangents stay zero here, so two smooth keys ease out of the first and into the second.
    if (!ch.smooth || n < 3) return;
    for (size_t i = 0; i < n; ++i) {
        float t0, t1;
        Vector3 v0, v1;
        // For keys at 0, 0.3 and 0.6 in a 0.6 loop, the first key uses neighbours at -0.3 and 0.3
        // and the last uses 0.3 and 0.9. Both get the same slope, so speed doesn't jump at the
        // seam.
        if (i == 0 || i == n - 1) {
            if (!wrap) continue; // the ends of a one-shot clip ease in and out
            // Neighbours across the seam: the key before the last one and the key after the first.
            t0 = ch.times[n - 2] - (i == 0 ? length : 0.0f);
            v0 = ch.values[n - 2];
            t1 = ch.times[1] + (i == 0 ? 0.0f : length);
            v1 = ch.values[1];
        } else {
            t0 = ch.times[i - 1];
            v0 = ch.values[i - 1];
            t1 = ch.times[i + 1];
            v1 = ch.values[i + 1];
        }
        // Neighbours at practically the same time leave the tangent zero instead of dividing by
        // almost nothing.
        if (t1 - t0 > 1e-6f) ch.tangents[i] = (v1 - v0) / (t1 - t0);
    }
}

} // namespace

Vector3 KeyChannel::Sample(float time) const {
    const size_t n = times.size();
    if (n == 0) return Vector3(0.0f);
    // If a 0.6 loop has its first key at 0.1, the closing key sits at 0.7, so time 0.05 is read at
    // 0.65, between the last real key and the seam.
    if (loopLength > 0 && time < times.front()) time += loopLength;
    if (n == 1 || time <= times.front()) return values.front();
    if (time >= times.back()) return values.back();
    // The first key strictly later than time. The returns above leave time strictly between the
    // end keys, so both i and i - 1 are valid.
    const size_t i = size_t(std::upper_bound(times.begin(), times.end(), time) - times.begin());
    const size_t k = i - 1;
    const float h = times[i] - times[k];
    if (h <= 0) return values[i];
    const float u = (time - times[k]) / h;
    // Components blend separately, so Euler angles take no shortest way: 350 to 10 degrees turns
    // back through 340.
    if (!smooth) return values[k] + (values[i] - values[k]) * u;
    const float u2 = u * u, u3 = u2 * u;
    const float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
    // Cubic Hermite: u = 0 gives exactly values[k] and u = 1 exactly values[i]. Tangents are per
    // second, so h scales them to this segment.
    return values[k] * h00 + tangents[k] * (h10 * h) + values[i] * h01 + tangents[i] * (h11 * h);
}

void AnimationClip::Finish() {
    std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.time < b.time; });
    // Must precede the channels, which would otherwise be given a loop with no length to wrap by.
    if (length <= 0) loop = false;
    for (auto& t : tracks) {
        FinishChannel(t.position, loop, length);
        FinishChannel(t.rotation, loop, length);
    }
}

// Exact match by linear search. The pointer goes into tracks, so changing that vector can
// invalidate it.
const BoneTrack* AnimationClip::FindTrack(std::string_view path) const {
    for (auto& t : tracks)
        if (t.path == path) return &t;
    return nullptr;
}

// Null only if the root is not an object; otherwise bad parts are reported and left out, and an
// empty object gives a clip of length 0.
std::shared_ptr<AnimationClip> AnimationClip::FromJson(const Json& j, LoadContext& ctx) {
    if (!j.is_object()) {
        ctx.Error("expected a clip object");
        return nullptr;
    }
    animjson::WarnUnknown(j, {"name", "length", "loop", "interpolation", "tracks", "events"}, ctx);
    auto clip = std::make_shared<AnimationClip>();
    clip->name = animjson::String(j, "name", "", ctx);
    clip->loop = animjson::Bool(j, "loop", false, ctx);
    const std::string interp = animjson::String(j, "interpolation", "smooth", ctx);
    if (interp != "smooth" && interp != "linear") {
        PathScope scope(ctx, "interpolation");
        ctx.Error("expected \"smooth\" or \"linear\"");
    }
    // An unknown word has been reported by now and counts as smooth.
    const bool smooth = interp != "linear";
    float lastKey = 0;
    if (auto it = j.find("tracks"); it != j.end()) {
        PathScope scope(ctx, "tracks");
        if (!it->is_object()) {
            ctx.Error("expected an object of bone paths");
        } else {
            for (auto t = it->begin(); t != it->end(); ++t) {
                PathScope bone(ctx, t.key());
                if (!t->is_object()) {
                    ctx.Error("expected {\"position\": [...], \"rotation\": [...]}");
                    continue;
                }
                animjson::WarnUnknown(*t, {"position", "rotation"}, ctx);
                BoneTrack track;
                track.path = t.key();
                track.position.smooth = track.rotation.smooth = smooth;
                if (auto p = t->find("position"); p != t->end()) {
                    PathScope s(ctx, "position");
                    ReadKeys(*p, track.position, ctx);
                }
                if (auto r = t->find("rotation"); r != t->end()) {
                    PathScope s(ctx, "rotation");
                    ReadKeys(*r, track.rotation, ctx);
                }
                // ReadKeys' result is not needed: a track is dropped only when neither channel
                // kept a key.
                if (track.position.empty() && track.rotation.empty()) continue;
                for (auto* ch : {&track.position, &track.rotation})
                    if (!ch->empty()) lastKey = std::max(lastKey, ch->times.back());
                clip->tracks.push_back(std::move(track));
            }
        }
    }
    if (auto it = j.find("events"); it != j.end()) {
        PathScope scope(ctx, "events");
        if (!it->is_array()) {
            ctx.Error("expected an array of events");
        } else {
            for (size_t i = 0; i < it->size(); ++i) {
                PathScope s(ctx, i);
                const Json& e = (*it)[i];
                if (!e.is_object()) {
                    ctx.Error("expected {\"time\": t, \"function\": \"Name\"}");
                    continue;
                }
                animjson::WarnUnknown(e, {"time", "function", "float", "int", "string"}, ctx);
                AnimationEvent ev;
                ev.time = animjson::Float(e, "time", 0, ctx);
                ev.functionName = animjson::String(e, "function", "", ctx);
                ev.floatParameter = animjson::Float(e, "float", 0, ctx);
                ev.intParameter = animjson::Int(e, "int", 0, ctx);
                ev.stringParameter = animjson::String(e, "string", "", ctx);
                // Checked after the other fields are read, so their errors are reported as well
                // before the event is dropped.
                if (ev.functionName.empty()) {
                    ctx.Error("an event needs a \"function\" name");
                    continue;
                }
                clip->events.push_back(std::move(ev));
            }
        }
    }
    // Without a usable length the latest key of any track sets it. A looping clip with keys at 0
    // and 0.3 then lasts 0.3 and its last key becomes the seam, so it should repeat the first.
    clip->length = animjson::Float(j, "length", lastKey, ctx);
    if (clip->length < 0) {
        PathScope scope(ctx, "length");
        ctx.Error("a clip length cannot be negative");
        clip->length = lastKey;
    }
    // Last, because closing the loops needs the final length and loop flag.
    clip->Finish();
    return clip;
}

// Details go to a context named after the clip's file, and the caller's gets one summary line. A
// clip with errors is still returned with whatever loaded.
std::shared_ptr<AnimationClip> AssetLoader<AnimationClip>::Load(const std::string& path, LoadContext& ctx) {
    LoadContext fileCtx(ContentPaths::File(path, ".json"));
    Json j;
    if (!ReadJsonFile(fileCtx.file(), j, fileCtx)) {
        ctx.Error("cannot load clip \"" + path + "\"");
        return nullptr;
    }
    auto clip = AnimationClip::FromJson(j, fileCtx);
    // "anim/clips/Run" gives "Run". Without a slash, npos + 1 wraps to 0 and the whole path is the
    // name.
    if (clip && clip->name.empty()) clip->name = path.substr(path.find_last_of('/') + 1);
    if (!fileCtx.ok()) ctx.Error("clip \"" + path + "\" has errors");
    return clip;
}

} // namespace stampede::engine
