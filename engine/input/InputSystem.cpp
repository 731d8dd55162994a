/*
 * Drains SDL's event queue once per frame, turning touch and left mouse events into finger events
 * in drawable pixels and window events into pause, resize or quit. PollInput pumps SDL before
 * calling Input::Advance, so what arrived since the last poll counts in this frame. Minimising and
 * focus loss are tracked as separate flags, and their combination decides the pause state passed
 * to SetPaused.
 */
#include "engine/input/InputSystem.h"

#include <SDL.h>

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/platform/AppLifecycle.h"
#include "engine/render/Window.h"
#include "engine/time/Time.h"

namespace stampede::engine {

// The newest instance becomes the one Get returns. Creating one also wipes fingers, queued events
// and a running script through Input::Reset, so start scripts afterwards.
InputSystem::InputSystem() {
    order = -1000;
    current_ = this;
    Input::Reset();
    if (Engine* e = Engine::Get()) e->AddSystem(this);
}

InputSystem::~InputSystem() {
    if (Engine* e = Engine::Get()) e->RemoveSystem(this);
    // An older instance destroyed late must not clear the pointer to a newer one.
    if (current_ == this) current_ = nullptr;
}

void InputSystem::PollInput() {
    PumpWindowEvents();
    Input::Advance(Time::unscaledTime, Time::unscaledDeltaTime);
}

void InputSystem::SetPaused(bool paused) {
    // Several window events can ask for the same state, such as a minimise followed by a focus
    // loss; listeners hear only the change. paused_ is set before they run, so a callback
    // repeating the same request returns here.
    if (paused == paused_) return;
    paused_ = paused;
    AppLifecycle::OnApplicationPause(paused);
    // Components hear it too; a copy, since a callback may create or destroy components.
    std::vector<Component*> live;
    for (auto& [type, list] : ComponentRegistry::All())
        for (Component* c : list)
            if (c->isActiveAndEnabled()) live.push_back(c);
    for (Component* c : live) c->OnApplicationPause(paused);
}

namespace {
// SDL reports window coordinates; our positions are drawable pixels with y up.
Vector2 MouseToPixels(int x, int y) {
    float sx = 1.0f, sy = 1.0f;
    int ww = 0, wh = 0;
    if (Window* w = Window::Current()) {
        ww = w->width();
        wh = w->height();
        if (ww > 0 && wh > 0) {
            sx = float(Screen::width()) / float(ww);
            sy = float(Screen::height()) / float(wh);
        }
    }
    return Vector2(float(x) * sx, float(Screen::height()) - float(y) * sy);
}
// SDL gives touch positions as fractions of the window with y down, so no window size is needed:
// (0.25, 0.25) on 540x960 becomes (135, 720).
Vector2 TouchToPixels(float nx, float ny) {
    return Vector2(nx * float(Screen::width()), (1.0f - ny) * float(Screen::height()));
}
} // namespace

void InputSystem::HandleWindowEvent(WindowEvent e) {
    switch (e) {
    case WindowEvent::Close:
        SetPaused(true);
        if (Engine* en = Engine::Get()) en->Quit();
        // Returns without touching the minimised and focus flags, since closing pauses regardless
        // of them.
        return;
    case WindowEvent::Resized:
        if (Window* w = Window::Current()) w->RefreshSize();
        return;
    case WindowEvent::Minimised:
    case WindowEvent::EnterBackground: minimised_ = true; break;
    case WindowEvent::Restored:
    case WindowEvent::EnterForeground: minimised_ = false; break;
    case WindowEvent::FocusLost: unfocused_ = true; break;
    case WindowEvent::FocusGained: unfocused_ = false; break;
    }
    // Once a quit is requested, a late restore or focus gain must not resume the application that
    // Close has paused.
    if (Engine* en = Engine::Get(); en && en->quitRequested()) return;
    // Both causes must be gone before play resumes: after a minimise and a focus loss, a restore
    // alone leaves it paused until focus returns.
    SetPaused(minimised_ || unfocused_);
}

void InputSystem::PumpWindowEvents() {
    // Without SDL video there are no events to pump; PollInput still goes on to Advance, so
    // scripted and simulated fingers work headless.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
        case SDL_QUIT: HandleWindowEvent(WindowEvent::Close); break;
        case SDL_APP_WILLENTERBACKGROUND: HandleWindowEvent(WindowEvent::EnterBackground); break;
        case SDL_APP_DIDENTERFOREGROUND: HandleWindowEvent(WindowEvent::EnterForeground); break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED: HandleWindowEvent(WindowEvent::Resized); break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN: HandleWindowEvent(WindowEvent::Minimised); break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_MAXIMIZED: HandleWindowEvent(WindowEvent::Restored); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: HandleWindowEvent(WindowEvent::FocusLost); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: HandleWindowEvent(WindowEvent::FocusGained); break;
            // SDL also sends SDL_QUIT when the last window closes, so Close may be handled twice;
            // the second pause request then changes nothing.
            case SDL_WINDOWEVENT_CLOSE: HandleWindowEvent(WindowEvent::Close); break;
            default: break;
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (ev.tfinger.touchId == SDL_MOUSE_TOUCHID) break; // the mouse already reports itself
            Input::RawEvent r;
            r.source = Input::Source::Touch;
            // SDL's id only needs to stay the same from down to lift; Input assigns the small
            // finger id that game code sees.
            r.sourceId = int64_t(ev.tfinger.fingerId);
            r.kind = ev.type == SDL_FINGERDOWN ? Input::Kind::Down
                     : ev.type == SDL_FINGERUP ? Input::Kind::Up
                                               : Input::Kind::Move;
            r.position = TouchToPixels(ev.tfinger.x, ev.tfinger.y);
            Input::Queue(r);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Touches arrive as fingers; SDL's mouse copies of them are dropped.
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
            const bool down = ev.type == SDL_MOUSEBUTTONDOWN;
            // Remembered so that motion counts as a finger move only while the left button is
            // held; plain hovering queues nothing.
            mouseHeld_ = down;
            // The mouse uses source id 0 throughout, so its down, moves and up all map to one
            // finger.
            Input::Queue({Input::Source::Mouse, down ? Input::Kind::Down : Input::Kind::Up, 0,
                          MouseToPixels(ev.button.x, ev.button.y)});
            break;
        }
        case SDL_MOUSEMOTION:
            if (ev.motion.which == SDL_TOUCH_MOUSEID || !mouseHeld_) break;
            Input::Queue({Input::Source::Mouse, Input::Kind::Move, 0, MouseToPixels(ev.motion.x, ev.motion.y)});
            break;
        default: break;
        }
    }
}

} // namespace stampede::engine
