/*
 * Builds a timeline of touches from code or from JSON. Down, Move, Up and Cancel each pass one
 * event to Add, which keeps the list sorted by time; Tap and Drag are made of those calls, and
 * from_json maps each array element to one of them. Because Add sorts, callers may add events in
 * any time order.
 */
#include "engine/input/TouchScript.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace stampede::engine {

TouchScript& TouchScript::Add(const Event& e) {
    // upper_bound keeps same-time events in insertion order.
    auto it = std::upper_bound(events_.begin(), events_.end(), e.time,
                               [](double t, const Event& x) { return t < x.time; });
    events_.insert(it, e);
    return *this;
}

TouchScript& TouchScript::Down(double t, int id, Vector2 p) { return Add({t, id, Input::Kind::Down, p}); }
TouchScript& TouchScript::Move(double t, int id, Vector2 p) { return Add({t, id, Input::Kind::Move, p}); }
TouchScript& TouchScript::Up(double t, int id, Vector2 p) { return Add({t, id, Input::Kind::Up, p}); }
TouchScript& TouchScript::Cancel(double t, int id) { return Add({t, id, Input::Kind::Cancel, Vector2(0.0f)}); }

TouchScript& TouchScript::Tap(double t, int id, Vector2 p, double hold) {
    Down(t, id, p);
    // A negative hold counts as 0; the up then shares the down's time and still follows it, having
    // been added later.
    return Up(t + std::max(hold, 0.0), id, p);
}

TouchScript& TouchScript::Drag(double t0, double t1, int id, Vector2 from, Vector2 to, int steps) {
    steps = std::max(steps, 1);
    if (t1 < t0) t1 = t0;
    Down(t0, id, from);
    for (int i = 1; i <= steps; ++i) {
        float k = float(i) / float(steps);
        // The factor 0.999 puts the last move just before the up: a drag from 0 to 1 has it at
        // 0.999. When t0 == t1 all events share one time and stay in the order added: down, moves,
        // up.
        Move(t0 + (t1 - t0) * k * 0.999, id, from + (to - from) * k);
    }
    return Up(t1, id, to);
}

void from_json(const nlohmann::json& j, TouchScript& script) {
    if (!j.is_array()) throw std::invalid_argument("expected an array of finger events");
    // Loading replaces earlier events instead of adding to them.
    script = TouchScript();
    for (const auto& e : j) {
        if (!e.is_object()) throw std::invalid_argument("expected a finger event object");
        double t = e.value("t", 0.0);
        int id = e.value("finger", 0);
        std::string kind = e.value("event", std::string("down"));
        Vector2 p(0.0f);
        // Without a position the event sits at (0, 0).
        if (auto it = e.find("position"); it != e.end()) it->get_to(p);
        if (kind == "down") script.Down(t, id, p);
        else if (kind == "move") script.Move(t, id, p);
        else if (kind == "up") script.Up(t, id, p);
        else if (kind == "cancel") script.Cancel(t, id);
        else throw std::invalid_argument("unknown finger event \"" + kind + "\"");
    }
}

} // namespace stampede::engine
