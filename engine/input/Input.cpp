/*
 * Turns queued finger events into the finger list and touch list that game code reads for one
 * frame. Simulated, scripted and outside events all enter through Queue and sit in pending_ until
 * Advance applies them in order. Advance first ages the old fingers, then adds due script events,
 * applies what may happen this frame and rebuilds the touches. A mapping from source and source id
 * to finger id lives from a finger's down to its lift, and ties later moves and lifts to the right
 * finger.
 */
#include "engine/input/Input.h"

#include <algorithm>

#include "engine/input/TouchScript.h"

namespace stampede::engine {
namespace {
struct ScriptState {
    std::vector<TouchScript::Event> events;
    size_t next = 0;
    bool playing = false;
    bool startPending = false;
    double start = 0;
};
ScriptState& Script() {
    static ScriptState s;
    return s;
}

// Source and id together name a finger, so mouse id 0 and scripted id 0 never block each other in
// Advance.
struct SourceKey {
    Input::Source source;
    int64_t id;
    bool operator==(const SourceKey&) const = default;
};
} // namespace

// The order of the tests matters: a cancelled finger also has up set, and one that went down and
// moved in the same frame must still report Began.
TouchPhase Finger::phase() const {
    if (canceled) return TouchPhase::Canceled;
    if (up) return TouchPhase::Ended;
    if (down) return TouchPhase::Began;
    return moved() ? TouchPhase::Moved : TouchPhase::Stationary;
}

Touch Input::GetTouch(int index) {
    if (index < 0 || index >= touchCount()) return Touch{};
    return touches_[size_t(index)];
}

// The pointer leads into fingers_, so use it at once: the next Advance or Reset may move or erase
// the finger.
const Finger* Input::GetFinger(int id) {
    for (const Finger& f : fingers_)
        if (f.index == id) return &f;
    return nullptr;
}

void Input::SimulateDown(int id, Vector2 p) { Queue({Source::Scripted, Kind::Down, id, p}); }
void Input::SimulateMove(int id, Vector2 p) { Queue({Source::Scripted, Kind::Move, id, p}); }
void Input::SimulateUp(int id, Vector2 p) { Queue({Source::Scripted, Kind::Up, id, p}); }
void Input::SimulateCancel(int id) { Queue({Source::Scripted, Kind::Cancel, id, Vector2(0.0f)}); }

void Input::Play(const TouchScript& script) {
    auto& s = Script();
    s.events = script.events();
    s.next = 0;
    s.playing = !s.events.empty();
    s.startPending = true;
}

// Stops further script events only. Fingers the script already put down stay held until an up, a
// cancel or Reset.
void Input::StopScript() {
    Script().playing = false;
}

bool Input::scriptPlaying() { return Script().playing; }

void Input::Reset() {
    fingers_.clear();
    touches_.clear();
    pending_.clear();
    deferred_.clear();
    map_.clear();
    StopScript();
}

void Input::Queue(const RawEvent& e) { pending_.push_back(e); }

// Returns the finger mapped to the event's source, or -1. With create set, an unmapped source gets
// a new id and mapping; a finger lifted this frame still occupies its id, so a new touch arriving
// beside lifted finger 0 becomes finger 1.
int Input::FingerIdFor(const RawEvent& e, bool create) {
    for (const Mapping& m : map_)
        if (m.source == e.source && m.sourceId == e.sourceId) return m.finger;
    if (!create) return -1;
    auto taken = [](int id) {
        for (const Finger& f : fingers_)
            if (f.index == id) return true;
        return false;
    };
    int id = 0;
    if (e.source == Source::Scripted) {
        id = int(e.sourceId);
        // A scripted finger keeps the id it asked for or gets none. Without a mapping, its later
        // moves and lifts are ignored too.
        if (taken(id)) return -1;
    } else {
        // The mouse is finger 0 when it is free; touches take the lowest free id.
        while (taken(id)) ++id;
    }
    map_.push_back({e.source, e.sourceId, id});
    return id;
}

void Input::Apply(const RawEvent& e, std::vector<int>& changed) {
    if (e.kind == Kind::Down) {
        if (FingerIdFor(e, false) >= 0) {
            // A second down for a finger already on the screen moves it.
            RawEvent m = e;
            m.kind = Kind::Move;
            Apply(m, changed);
            return;
        }
        int id = FingerIdFor(e, true);
        if (id < 0) return;
        Finger f;
        f.index = id;
        f.screenPosition = f.lastScreenPosition = f.startScreenPosition = e.position;
        f.down = true;
        f.held = true;
        fingers_.push_back(f);
        changed.push_back(id);
        return;
    }
    int id = FingerIdFor(e, false);
    if (id < 0) return; // moves and lifts of fingers we never saw go down
    auto it = std::find_if(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.index == id; });
    if (it == fingers_.end()) return;
    if (e.kind == Kind::Move) {
        it->screenPosition = e.position;
        changed.push_back(id);
        return;
    }
    // A cancel keeps the last known position, since SimulateCancel passes only a zero placeholder.
    if (e.kind == Kind::Up) it->screenPosition = e.position;
    it->held = false;
    it->up = true;
    it->canceled = e.kind == Kind::Cancel;
    changed.push_back(id);
    // Dropping the mapping lets the same source id start a new finger later, while the lifted
    // finger itself stays listed until the next Advance.
    std::erase_if(map_, [&](const Mapping& m) { return m.finger == id; });
}

void Input::Advance(double now, float dt) {
    // Fingers lifted last frame leave the list; the rest start a new frame.
    std::erase_if(fingers_, [](const Finger& f) { return f.up; });
    for (Finger& f : fingers_) {
        f.down = false;
        // Taken before new events apply, so several moves in one frame add up: from x 10, moves to
        // 14 and 20 give a delta of 10.
        f.lastScreenPosition = f.screenPosition;
        f.age += dt;
    }

    auto& s = Script();
    if (s.playing) {
        if (s.startPending) {
            s.start = now;
            s.startPending = false;
        }
        // The small margin absorbs rounding: with start 10.0 and now 10.1, the difference falls
        // just below 0.1, and an event timed at 0.1 would otherwise slip a frame.
        const double t = now - s.start + 1e-9;
        // Stops at the first event not yet due, so events must be sorted by time.
        while (s.next < s.events.size() && s.events[s.next].time <= t) {
            const auto& ev = s.events[s.next++];
            Queue({Source::Scripted, ev.kind, ev.fingerId, ev.position});
        }
        if (s.next >= s.events.size()) s.playing = false;
    }

    // A finger shows each change for at least one frame: a lift queued in the frame its finger went down
    // (or a down in the frame it lifted) waits for the next poll, and so does everything after it.
    // Kept between frames (main thread only), so a frame with finger events allocates nothing.
    static std::vector<RawEvent> work;
    work.clear();
    // Events held back last frame go ahead of newer ones, which keeps each finger's order; the
    // swap also leaves deferred_ empty for this frame's delays.
    work.swap(deferred_);
    work.insert(work.end(), pending_.begin(), pending_.end());
    pending_.clear();
    static std::vector<SourceKey> wentDown, wentUp, blocked;
    wentDown.clear();
    wentUp.clear();
    blocked.clear();
    auto has = [](const std::vector<SourceKey>& v, SourceKey k) { return std::find(v.begin(), v.end(), k) != v.end(); };
    changed_.clear();
    for (const RawEvent& e : work) {
        SourceKey key{e.source, e.sourceId};
        // Down, move, up in one frame applies the down and move and delays the up. Up, down, move
        // applies only the up; the move waits because its key is blocked by then.
        bool wait = has(blocked, key) || (e.kind == Kind::Down && has(wentUp, key)) ||
                    ((e.kind == Kind::Up || e.kind == Kind::Cancel) && has(wentDown, key));
        if (wait) {
            deferred_.push_back(e);
            if (!has(blocked, key)) blocked.push_back(key);
            continue;
        }
        // Must be asked before Apply creates the mapping. A repeated down acts as a move, so it
        // does not delay a lift that follows.
        if (e.kind == Kind::Down && FingerIdFor(e, false) < 0) wentDown.push_back(key);
        if (e.kind == Kind::Up || e.kind == Kind::Cancel) wentUp.push_back(key);
        Apply(e, changed_);
    }
    RebuildTouches();
}

void Input::RebuildTouches() {
    touches_.clear();
    for (const Finger& f : fingers_) {
        Touch t;
        t.fingerId = f.index;
        t.position = f.screenPosition;
        t.rawPosition = f.startScreenPosition;
        t.deltaPosition = f.screenPosition - f.lastScreenPosition;
        t.phase = f.phase();
        touches_.push_back(t);
    }
}

} // namespace stampede::engine
