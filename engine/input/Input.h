#pragma once
// The fingers on the screen this frame: positions in pixels (origin bottom-left, y up), with touched-down,
// held and lifted flags. Fed once per frame by the InputSystem from SDL, the mouse (finger 0), a scripted
// timeline or direct simulation calls.
#include <cstdint>
#include <vector>

#include "engine/math/MathTypes.h"

namespace stampede::engine {

class TouchScript;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// One finger as the well-known touch list reports it.
struct Touch {
    int fingerId = 0;
    Vector2 position{0.0f};
    Vector2 rawPosition{0.0f};    // where it touched down
    Vector2 deltaPosition{0.0f};  // movement since last frame
    float deltaTime = 0.0f;       // seconds since its last change
    int tapCount = 1;
    TouchPhase phase = TouchPhase::Began;
};

// One finger with frame flags. A lifted finger stays in the list for the frame it was lifted in.
struct Finger {
    int index = 0;                       // finger id: the mouse is 0, touches take the lowest free id
    Vector2 screenPosition{0.0f};        // pixels, origin bottom-left
    Vector2 lastScreenPosition{0.0f};    // position in the previous frame
    Vector2 startScreenPosition{0.0f};   // where it touched down
    bool down = false;                   // touched down this frame
    bool held = false;                   // on the screen this frame (the down frame included)
    bool up = false;                     // lifted this frame (held is false then)
    bool canceled = false;               // lifted by the system rather than by the player
    float age = 0.0f;                    // unscaled seconds since it touched down
    bool moved() const { return screenPosition != lastScreenPosition; }
    TouchPhase phase() const;
};

class Input {
public:
    // The well-known touch list.
    static int touchCount() { return int(touches_.size()); }
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches() { return touches_; }

    // The finger list, in touch-down order (the first finger is the oldest one still listed).
    static const std::vector<Finger>& fingers() { return fingers_; }
    static const Finger* GetFinger(int id);

    // Simulated fingers (bots, tests): applied at the next poll, in call order.
    static void SimulateDown(int fingerId, Vector2 position);
    static void SimulateMove(int fingerId, Vector2 position);
    static void SimulateUp(int fingerId, Vector2 position);
    static void SimulateCancel(int fingerId);

    // Plays a timeline of finger events; times count in unscaled seconds from the next poll.
    static void Play(const TouchScript& script);
    static void StopScript();
    static bool scriptPlaying();

    // Forgets every finger, pending event and script.
    static void Reset();

    // ---- used by the InputSystem ----
    enum class Source : uint8_t { Mouse, Touch, Scripted };
    enum class Kind : uint8_t { Down, Move, Up, Cancel };
    struct RawEvent {
        Source source = Source::Scripted;
        Kind kind = Kind::Down;
        int64_t sourceId = 0;  // SDL finger id, or the finger id for scripted events
        Vector2 position{0.0f};
    };
    static void Queue(const RawEvent& e);
    // One frame: drop fingers lifted last frame, take due script events, apply what is queued.
    static void Advance(double unscaledTime, float unscaledDelta);

private:
    static void Apply(const RawEvent& e, std::vector<int>& changedThisFrame);
    static int FingerIdFor(const RawEvent& e, bool create);
    static void RebuildTouches();

    static inline std::vector<Finger> fingers_;
    static inline std::vector<Touch> touches_;
    static inline std::vector<RawEvent> pending_;
    static inline std::vector<RawEvent> deferred_;
    struct Mapping {
        Source source;
        int64_t sourceId;
        int finger;
    };
    static inline std::vector<Mapping> map_;
    static inline std::vector<int> changed_;
};

} // namespace stampede::engine
