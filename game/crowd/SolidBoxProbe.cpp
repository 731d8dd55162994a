#include "game/crowd/SolidBoxProbe.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/physics/BoxCollider.h"

namespace stampede {

void SolidBoxProbe::Forget() {
    box_.Reset(nullptr);
}

void SolidBoxProbe::Remember(const engine::RaycastHit& hit) {
    auto* box = dynamic_cast<engine::BoxCollider*>(hit.collider);
    if (!box || box->isTrigger() || box->attachedRigidbody()) {
        Forget();
        return;
    }
    if (box == box_.get() && box->transform()->version() == version_) return;
    const engine::ColliderDims dims = box->WorldDims();
    box_.Reset(box);
    version_ = box->transform()->version();
    center_ = box->WorldCenter();
    toLocal_ = glm::inverse(box->WorldRotation());
    turned_ = toLocal_ != glm::quat(1, 0, 0, 0);
    half_ = dims.halfExtents;
    localCenter_ = box->center();
    size_ = box->size();
    // The world takes a moved box's new pose only at its next step: keep the box only when the world
    // hit it where its transform says it is, since from then on both change together or not at all.
    const glm::vec3 p = toLocal_ * (hit.point - center_);
    const glm::vec3 out = glm::abs(p) - half_;
    if (std::abs(std::max(out.x, std::max(out.y, out.z))) > kMargin) Forget();
}

bool SolidBoxProbe::SurelyHits(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                               int layerMask) const {
    const engine::BoxCollider* box = box_.get();
    if (!box || !box->isActiveAndEnabled() || box->isTrigger()) return false;
    if (((unsigned(layerMask) >> unsigned(box->gameObject()->layer)) & 1u) == 0) return false;
    // Moved, turned, scaled or resized since it was kept: ask the world.
    if (box->transform()->version() != version_ || box->center() != localCenter_ || box->size() != size_)
        return false;
    const float len = glm::length(direction);
    if (!(len > 1e-6f) || !(maxDistance > 2.0f * kMargin) || !std::isfinite(maxDistance)) return false;
    if (!std::isfinite(origin.x + origin.y + origin.z)) return false;
    // Most road boxes are not turned: rotating by the identity changes no value (at most a zero's sign,
    // which no test below sees).
    const glm::vec3 o = turned_ ? toLocal_ * (origin - center_) : origin - center_;
    const glm::vec3 d = turned_ ? toLocal_ * (direction / len) : direction / len;

    // The origin must lie outside the box grown by the margin, and the ray must reach the box shrunk by
    // it before its end (less the margin): then the true box is entered from outside within reach.
    bool outside = false;
    float enter = 0.0f, leave = maxDistance - kMargin;
    for (int i = 0; i < 3; ++i) {
        const float h = half_[i] - kMargin;
        if (h <= 0.0f) return false;
        if (std::abs(o[i]) > half_[i] + kMargin) outside = true;
        if (std::abs(d[i]) < 1e-6f) {
            // Parallel to these faces: it must stay between them all along.
            if (std::abs(o[i]) + std::abs(d[i]) * maxDistance >= h) return false;
            continue;
        }
        float t0 = (-h - o[i]) / d[i], t1 = (h - o[i]) / d[i];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    return outside;
}

} // namespace stampede
