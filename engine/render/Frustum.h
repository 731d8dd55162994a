#pragma once
// The six planes of a view-projection, for sphere tests against what a camera sees.
#include <glm/glm.hpp>

namespace stampede::engine {

class Frustum {
public:
    explicit Frustum(const glm::mat4& viewProj) {
        const glm::mat4 m = glm::transpose(viewProj);
        planes_[0] = m[3] + m[0];
        planes_[1] = m[3] - m[0];
        planes_[2] = m[3] + m[1];
        planes_[3] = m[3] - m[1];
        planes_[4] = m[3] + m[2];
        planes_[5] = m[3] - m[2];
        for (auto& p : planes_)
            p /= glm::length(glm::vec3(p));
    }
    // Normals point inwards: a sphere is out once it lies wholly behind one plane.
    bool Visible(const glm::vec3& centre, float radius) const {
        for (const auto& p : planes_)
            if (glm::dot(glm::vec3(p), centre) + p.w < -radius) return false;
        return true;
    }

private:
    glm::vec4 planes_[6];
};

} // namespace stampede::engine
