/*
 * Opens the one SDL window with its GL context, on a real display or SDL's offscreen driver.
 * Create starts video, then tries a list of context settings in order and keeps the first that
 * works. It then announces the context to GpuContext and passes pixel size and DPI to Screen. The
 * destructor undoes this in the reverse direction, with GpuContext told first.
 */
#include "engine/render/Window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/input/Screen.h"
#include "engine/render/GpuContext.h"

namespace stampede::engine {
namespace {
// A variable that is set but empty counts as no display.
bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Matches by substring, since drivers put more text around these names. A null name counts as
// hardware, so a probe context would be dropped.
bool IsSoftwareRenderer(const char* name) {
    if (!name) return false;
    const std::string r(name);
    for (const char* soft : {"llvmpipe", "softpipe", "SwiftShader", "Software Rasterizer"})
        if (r.find(soft) != std::string::npos) return true;
    return false;
}

// SDL keeps these attributes globally and reads them when the window and context are created. The
// reset stops one attempt's settings from leaking into the next, and the call has to come before
// SDL_CreateWindow.
void SetContextAttributes(bool gles, int samples) {
    SDL_GL_ResetAttributes();
    if (gles) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 0 ? samples : 0);
}
} // namespace

std::unique_ptr<Window> Window::Create(const WindowConfig& cfg, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Window> {
        if (error) *error = why;
        return nullptr;
    };
    if (current_) return fail("a window already exists");

    bool offscreen = false;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        const char* forced = std::getenv("SDL_VIDEODRIVER");
        // A driver chosen through the environment wins over the automatic offscreen choice.
        if (cfg.allowOffscreen && !(forced && *forced) && !HasDisplay()) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        }
        // We map the mouse to finger 0 ourselves and drop SDL's synthetic copies either way.
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            // Copied now because the second attempt below can overwrite SDL's error text.
            std::string why = SDL_GetError();
            if (!cfg.allowOffscreen) return fail("cannot start SDL video: " + why);
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
                return fail("cannot start SDL video: " + why + "; offscreen: " + SDL_GetError());
        }
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    // Asks SDL what it really started, since the environment or earlier initialisation may have
    // picked the driver.
    offscreen = driver && std::string(driver) == "offscreen";

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (cfg.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (cfg.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;

    std::unique_ptr<Window> w(new Window());
    std::string lastError;
    // Desktop core profile first, then ES 3.0; multisampling is a wish, not a requirement.
    // Without multisampling on software: a first context without it tells which renderer this is, and
    // is kept when it is a software one (no second context to pay for where start-up is slowest).
    struct Attempt {
        bool gles;
        int samples;
        bool probe;
    };
    std::vector<Attempt> attempts;
    // With 4 samples wanted, but not on software, and desktop GL allowed, the order is core probe,
    // core 4x, core plain, then the same three for ES. With cfg.gles only the ES three remain.
    // With no samples wanted it is just core plain, then ES plain.
    for (bool gles : {false, true}) {
        if (cfg.gles && !gles) continue;
        if (cfg.msaaSamples > 0 && !cfg.msaaOnSoftware) attempts.push_back({gles, 0, true});
        if (cfg.msaaSamples > 0) attempts.push_back({gles, cfg.msaaSamples, false});
        attempts.push_back({gles, 0, false});
    }
    // The window is made anew each time because its pixel format, multisampling included, is
    // settled at creation.
    for (const Attempt& a : attempts) {
        SetContextAttributes(a.gles, a.samples);
        SDL_Window* sw = SDL_CreateWindow(cfg.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          cfg.width, cfg.height, flags);
        if (!sw) {
            lastError = SDL_GetError();
            continue;
        }
        // SDL also makes the new context current, which lets the probe below read GL_RENDERER.
        SDL_GLContext ctx = SDL_GL_CreateContext(sw);
        if (!ctx) {
            lastError = SDL_GetError();
            SDL_DestroyWindow(sw);
            continue;
        }
        if (a.probe && !IsSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)))) {
            SDL_GL_DeleteContext(ctx); // a real GPU: multisampling is worth its second context
            SDL_DestroyWindow(sw);
            continue;
        }
        // A probe gets here only on a software renderer, so that context is kept without
        // multisampling.
        w->window_ = sw;
        w->context_ = ctx;
        w->gles_ = a.gles;
        break;
    }
    if (!w->window_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail("cannot create an OpenGL 3.3 or ES 3.0 context: " + lastError);
    }
    SDL_GL_MakeCurrent(w->window_, static_cast<SDL_GLContext>(w->context_));
    w->offscreen_ = offscreen;
    const GLubyte* r = glGetString(GL_RENDERER);
    const GLubyte* v = glGetString(GL_VERSION);
    w->renderer_ = std::string(r ? reinterpret_cast<const char*>(r) : "?") + " / " +
                   (v ? reinterpret_cast<const char*>(v) : "?");
    current_ = w.get();
    GpuContext::Created(w->gles_);
    // Needs the context current. The result is ignored, so a driver without sync control still
    // gets a window.
    w->SetSwapInterval(cfg.swapInterval);
    w->RefreshSize();
    float ddpi = 0;
    // Diagonal DPI of the first display; when SDL can't tell, Screen keeps the value it had.
    if (SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) Screen::SetDpi(ddpi);
    Log::Info(Str("Window ", w->pixelWidth_, "x", w->pixelHeight_, " on ", driver ? driver : "?", ": ",
                  w->renderer_));
    return w;
}

// GpuContext hears of the end first, so textures and programs destroyed later can find through
// GpuContext::Owns that their GL names are gone. The context is deleted before its window, and
// clearing current_ lets Create make another window.
Window::~Window() {
    GpuContext::Destroyed();
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    if (current_ == this) current_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// swapInterval_ records what took effect: asking for -1 without adaptive sync stores 1 and returns
// true. If nothing can be set, the old value stays and the result is false.
bool Window::SetSwapInterval(int interval) {
    if (SDL_GL_SetSwapInterval(interval) != 0) {
        // Adaptive sync is optional; fall back to plain sync.
        if (interval < 0 && SDL_GL_SetSwapInterval(1) == 0) {
            swapInterval_ = 1;
            return true;
        }
        return false;
    }
    swapInterval_ = interval;
    return true;
}

void Window::Swap() { SDL_GL_SwapWindow(window_); }

// Window units and pixels differ on high-DPI displays: a 1280 by 720 window at double scale has
// 2560 by 1440 pixels. Screen gets the pixel size, or the window size when SDL reports no drawable
// area. After a resize this has to run again, or both stay stale.
void Window::RefreshSize() {
    SDL_GetWindowSize(window_, &width_, &height_);
    SDL_GL_GetDrawableSize(window_, &pixelWidth_, &pixelHeight_);
    if (pixelWidth_ <= 0 || pixelHeight_ <= 0) {
        pixelWidth_ = width_;
        pixelHeight_ = height_;
    }
    Screen::SetSize(pixelWidth_, pixelHeight_);
}

void Window::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

} // namespace stampede::engine
