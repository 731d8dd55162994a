#pragma once
// A directional light shining along its object's forward axis. The toon shader uses the first live one.
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Color.h"

namespace stampede::engine {

class Light : public Component {
public:
    Color color = Color::white;
    float intensity = 1.0f;

    // The first live light; nullptr when there is none (the renderer then uses a default sun).
    static Light* Main();
    static const std::vector<Light*>& Live();
    Vector3 direction() const;

    void OnEnable() override;
    void OnDisable() override;

    template <class V> void Reflect(V& v) {
        v("color", color);
        v("intensity", intensity);
    }
};

} // namespace stampede::engine
