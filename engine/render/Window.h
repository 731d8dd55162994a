#pragma once
// The game window and its OpenGL context: SDL2, portrait 540 x 960 by default, resizable, high-DPI aware.
// Desktop GL 3.3 core first, OpenGL ES 3.0 as the fallback; shaders keep to what both offer.
#include <memory>
#include <string>

struct SDL_Window;

namespace stampede::engine {

struct WindowConfig {
    std::string title = "Stampede";
    int width = 540;   // window units; the drawable may have more pixels on high-DPI screens
    int height = 960;
    bool resizable = true;
    bool highDpi = true;
    int swapInterval = 1;    // 0 = no vertical sync, 1 = sync, -1 = adaptive when available
    int msaaSamples = 4;     // dropped silently when the driver has no multisampled configuration
    // Software rasterisers (Mesa's llvmpipe and the like) pay for every sample on the CPU, roughly
    // doubling a crowd frame at 4x: they get no multisampling unless this is set.
    bool msaaOnSoftware = false;
    // Without a display, use SDL's offscreen driver (EGL on Mesa) instead of failing: screenshots, tests.
    bool allowOffscreen = false;
    // Only try OpenGL ES 3.0 (what a phone offers): checks on a desktop that the shaders stay within it.
    bool gles = false;
};

class Window {
public:
    // nullptr when no window or context can be made; `error` says why.
    static std::unique_ptr<Window> Create(const WindowConfig& config, std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    static Window* Current() { return current_; }

    int width() const { return width_; }            // window units
    int height() const { return height_; }
    int pixelWidth() const { return pixelWidth_; }  // drawable pixels (what Screen reports)
    int pixelHeight() const { return pixelHeight_; }
    bool isGLES() const { return gles_; }
    bool offscreen() const { return offscreen_; }
    const std::string& rendererName() const { return renderer_; }

    // 0 turns vertical sync off; false when the driver refused.
    bool SetSwapInterval(int interval);
    int swapInterval() const { return swapInterval_; }
    void Swap();
    // Re-reads the window and drawable sizes and updates Screen.
    void RefreshSize();
    void SetTitle(const std::string& title);

    SDL_Window* handle() const { return window_; }

private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    int width_ = 0, height_ = 0, pixelWidth_ = 0, pixelHeight_ = 0;
    int swapInterval_ = 1;
    bool gles_ = false;
    bool offscreen_ = false;
    std::string renderer_;
    static inline Window* current_ = nullptr;
};

} // namespace stampede::engine
