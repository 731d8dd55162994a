#pragma once
// Lines and wire cubes in world space, drawn over the scene by every camera in the frame they were
// submitted, then dropped: a debugging overlay (skeletons, volumes) that costs nothing when unused.
// Submitting while `enabled` is off does nothing; a frame keeps at most kMaxSegments.
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/MathTypes.h"

namespace stampede::engine {

class DebugLines {
public:
    struct Segment {
        Vector3 a, b;
        Color color;
    };
    static constexpr size_t kMaxSegments = 1 << 16;

    static inline bool enabled = false;
    static void Line(const Vector3& a, const Vector3& b, const Color& color);
    // The twelve edges of an axis-aligned cube.
    static void WireCube(const Vector3& centre, float edge, const Color& color);

    static const std::vector<Segment>& segments() { return segments_; }
    static void Clear() { segments_.clear(); } // capacity stays: no allocation per frame

private:
    static inline std::vector<Segment> segments_;
};

} // namespace stampede::engine
