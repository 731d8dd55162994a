/*
 * Collects coloured world-space segments in one shared list, dropping submissions while disabled
 * or full; cubes are broken into lines.
 */
#include "engine/render/DebugLines.h"

namespace stampede::engine {

void DebugLines::Line(const Vector3& a, const Vector3& b, const Color& color) {
    if (!enabled || segments_.size() >= kMaxSegments) return;
    segments_.push_back({a, b, color});
}

void DebugLines::WireCube(const Vector3& c, float edge, const Color& color) {
    if (!enabled) return;
    const float h = edge * 0.5f;
    // Bits 0, 1 and 2 choose the side along x, y and z: corner 5 is (h, -h, h).
    auto corner = [&](int i) { return c + Vector3(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h); };
    // Corners differing in one bit share an edge.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit)) Line(corner(i), corner(i | bit), color);
}

} // namespace stampede::engine
