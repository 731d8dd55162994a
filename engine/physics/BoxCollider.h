#pragma once
// A box collider: size is the full edge length in local units.
#include "engine/physics/Collider.h"

namespace stampede::engine {

class BoxCollider final : public Collider {
public:
    glm::vec3 size() const { return size_; }
    void SetSize(const glm::vec3& s); // refuses zero, negative or non-finite sizes

    ColliderShape shapeType() const override { return ColliderShape::Box; }

    template <class V> void Reflect(V& v) {
        v("isTrigger", isTrigger_);
        v("center", center_);
        v("size", size_);
    }

protected:
    ColliderDims LocalDims() const override;
    bool FixAuthoredSize() override;

private:
    glm::vec3 size_{1.0f};
};

} // namespace stampede::engine
