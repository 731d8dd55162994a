#pragma once
// Polls input once per frame, first thing: SDL window, touch and mouse events when a window exists,
// then the scripted timeline and simulated fingers. Window events are handled here too: closing the
// window quits the engine, minimising or losing focus pauses the application, restoring resumes it.
#include "engine/core/Engine.h"

namespace stampede::engine {

// What the window tells us, apart from fingers.
enum class WindowEvent { Close, Minimised, Restored, FocusLost, FocusGained, Resized, EnterBackground, EnterForeground };

class InputSystem : public EngineSystem {
public:
    InputSystem();   // registers with the current engine and forgets earlier fingers
    ~InputSystem() override;
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    static InputSystem* Get() { return current_; }

    void PollInput() override;

    // True between a minimise or focus loss and the matching restore.
    bool paused() const { return paused_; }
    // Tells the pause listeners and every live component, once per change.
    void SetPaused(bool paused);
    // Closing quits the engine (pausing first, as a phone does before the process ends); minimising,
    // going to the background or losing focus pauses until all of them are undone.
    void HandleWindowEvent(WindowEvent e);

private:
    void PumpWindowEvents();
    bool paused_ = false;
    bool minimised_ = false;
    bool unfocused_ = false;
    bool mouseHeld_ = false;
    static inline InputSystem* current_ = nullptr;
};

} // namespace stampede::engine
