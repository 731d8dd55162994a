#pragma once
// Films the boss showcase only while the start screen is up.
#include "engine/core/Component.h"
#include "engine/render/Camera.h"

namespace stampede {

class ShowcaseCamera : public engine::Component {
public:
    engine::Ref<engine::Camera> cam;
    template <class V> void Reflect(V& v) { v("cam", cam); }
    void LateUpdate() override;
};

} // namespace stampede
