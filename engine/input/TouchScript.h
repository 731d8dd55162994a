#pragma once
// A timeline of finger events for tests and bots: times in unscaled seconds from the start of playback,
// positions in pixels (origin bottom-left). JSON form: [{"t": 0.5, "finger": 0, "event": "down",
// "position": [270, 480]}, ...] with event "down", "move", "up" or "cancel".
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/input/Input.h"

namespace stampede::engine {

class TouchScript {
public:
    struct Event {
        double time = 0;
        int fingerId = 0;
        Input::Kind kind = Input::Kind::Down;
        Vector2 position{0.0f};
    };

    TouchScript& Down(double t, int fingerId, Vector2 position);
    TouchScript& Move(double t, int fingerId, Vector2 position);
    TouchScript& Up(double t, int fingerId, Vector2 position);
    TouchScript& Cancel(double t, int fingerId);
    // Down at t and up `hold` seconds later at the same place.
    TouchScript& Tap(double t, int fingerId, Vector2 position, double hold = 0.05);
    // Down at t0 at `from`, `steps` moves evenly to `to`, up at t1.
    TouchScript& Drag(double t0, double t1, int fingerId, Vector2 from, Vector2 to, int steps = 10);

    // Events ordered by time; events at the same time keep the order they were added in.
    const std::vector<Event>& events() const { return events_; }
    double duration() const { return events_.empty() ? 0.0 : events_.back().time; }
    bool empty() const { return events_.empty(); }

private:
    TouchScript& Add(const Event& e);
    std::vector<Event> events_;
};

void from_json(const nlohmann::json& j, TouchScript& script);

} // namespace stampede::engine
