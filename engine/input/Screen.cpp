#include "engine/input/Screen.h"

namespace stampede::engine {

void Screen::SetSize(int w, int h) {
    // A minimised window reports zero; keep the last real size so layouts never divide by zero.
    if (w <= 0 || h <= 0) return;
    if (w == width_ && h == height_) return;
    width_ = w;
    height_ = h;
    ++version_;
}

} // namespace stampede::engine
