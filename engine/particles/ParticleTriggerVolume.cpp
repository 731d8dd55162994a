/*
 * Reduces a component to a collider shape or a sphere, then tests particles against that copy.
 * Resolve tries a physics collider, the volume interface, the installed resolvers and finally the
 * transform, in that order. Contains relies on what the last successful Resolve stored.
 */
#include "engine/particles/ParticleTriggerVolume.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/ShapeMath.h"

namespace stampede::engine {

namespace {
std::vector<ParticleTriggerVolume::Resolver>& Resolvers() {
    // Built on first call, so resolvers can be added even during static initialisation of other
    // files.
    static std::vector<ParticleTriggerVolume::Resolver> r;
    return r;
}
} // namespace

void ParticleTriggerVolume::AddResolver(Resolver resolver) {
    if (resolver && std::find(Resolvers().begin(), Resolvers().end(), resolver) == Resolvers().end())
        Resolvers().push_back(resolver);
}

void ParticleTriggerVolume::RemoveResolver(Resolver resolver) {
    std::erase(Resolvers(), resolver);
}

bool ParticleTriggerVolume::Resolve(const Component& component) {
    // A failed cast resets this to null, which matters when a volume is reused, because Contains
    // picks its branch by it.
    collider_ = dynamic_cast<const Collider*>(&component);
    if (collider_) {
        // What Collider::ClosestPoint reads, taken once: the same numbers, so the same answers.
        dims_ = collider_->WorldDims();
        shapeCentre_ = collider_->WorldCenter();
        shapeRotation_ = collider_->WorldRotation();
        return true;
    }
    // The component's answer is final: false does not fall through to the resolvers or the
    // transform.
    if (auto* v = dynamic_cast<const IParticleTriggerVolume*>(&component))
        return v->ParticleTriggerSphere(centre_, radius_);
    for (Resolver r : Resolvers())
        if (r(component, centre_, radius_)) return true;
    const Transform* t = component.transform();
    if (!t) return false;
    const Vector3 s = glm::abs(t->lossyScale());
    centre_ = t->position();
    // Half the largest scale: (2, -4, 1) gives radius 2.
    radius_ = 0.5f * std::max({s.x, s.y, s.z});
    return true;
}

bool ParticleTriggerVolume::Contains(const Vector3& p, float particleRadius) const {
    // A collider's closest point is p itself when p is inside it.
    const Vector3 d =
        collider_ ? ShapeMath::ClosestPoint(dims_, Pose{shapeCentre_, shapeRotation_}, p) - p : p - centre_;
    const float reach = collider_ ? particleRadius : radius_ + particleRadius;
    return glm::dot(d, d) <= reach * reach;
}

} // namespace stampede::engine
