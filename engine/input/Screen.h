#pragma once
// Size of the drawable area in pixels; the window keeps it current, headless runs use the configured size.
namespace stampede::engine {

class Screen {
public:
    static int width() { return width_; }
    static int height() { return height_; }
    // Dots per inch of the display (a desktop guess when the platform does not tell).
    static float dpi() { return dpi_; }
    static void SetSize(int w, int h);
    static void SetDpi(float d) { dpi_ = d > 0 ? d : dpi_; }
    // Bumped on every size change, so layouts can tell when to refresh.
    static unsigned version() { return version_; }

    static constexpr int kDefaultWidth = 540;
    static constexpr int kDefaultHeight = 960;

private:
    static inline int width_ = kDefaultWidth;
    static inline int height_ = kDefaultHeight;
    static inline float dpi_ = 160.0f;
    static inline unsigned version_ = 0;
};

} // namespace stampede::engine
