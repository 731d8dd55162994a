#pragma once
// A point that pulls the particles of every system whose externalForces module is enabled:
// an acceleration of `gravity` towards the field's position within `endRange` (0: everywhere), and
// `drag` slowing them down there. Reward gems fly to the coin counter this way.
#include "engine/core/Component.h"
#include "engine/math/MathTypes.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

class ParticleSystemForceField : public Component {
public:
    float gravity = 10.0f; // units per second², towards the centre (negative pushes away)
    float endRange = 0.0f; // world radius of influence; 0 reaches everywhere
    float drag = 0.0f;     // per second

    template <class V> void Reflect(V& v) {
        v("gravity", gravity);
        v("endRange", endRange);
        v("drag", drag);
    }

    ~ParticleSystemForceField() override;
    void OnEnable() override;
    void OnDisable() override;

    // Acceleration at a world position, and the drag rate that applies there (0 outside the range).
    Vector3 AccelerationAt(const Vector3& worldPosition, float& dragRate) const;
    // The same with the field's world position already read (once per system step, not per particle).
    Vector3 AccelerationAt(const Vector3& fieldPosition, const Vector3& worldPosition, float& dragRate) const;

private:
    uint64_t registrySerial_ = 0;
};

} // namespace stampede::engine
