#pragma once
// A perspective (or orthographic) view through its object's transform: +Z forward, +X right, +Y up.
// Screen points are pixels with the origin at the bottom left; their z is the distance in front of the
// camera along its forward axis. Works headless: only the screen size is needed.
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/render/Ray.h"
#include "engine/ui/Rect.h"

namespace stampede::engine {

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

class Camera : public Component {
public:
    float fieldOfView = 60.0f;      // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view height in scene units
    float aspectOverride = 0.0f;    // width / height; 0 follows the pixel rectangle
    Vector4 rect{0.0f, 0.0f, 1.0f, 1.0f}; // viewport, normalised x, y, width, height
    float depth = 0.0f;             // cameras draw in increasing depth
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    int cullingMask = -1;           // layers drawn (bit per layer)

    // The first live camera tagged "MainCamera", else the first live camera; nullptr when none.
    static Camera* main();
    static const std::vector<Camera*>& Live();

    float aspect() const;
    void SetAspect(float a) { aspectOverride = a; }
    void ResetAspect() { aspectOverride = 0.0f; }
    Rect pixelRect() const;
    int pixelWidth() const;
    int pixelHeight() const;

    // GL conventions: the camera looks down -Z of view space, clip depth -1..1.
    glm::mat4 worldToCameraMatrix() const;
    glm::mat4 projectionMatrix() const;
    glm::mat4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }

    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    Vector3 ScreenToViewportPoint(const Vector3& screen) const;
    Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
    // From the near plane through the pixel.
    Ray ScreenPointToRay(const Vector2& screen) const;
    Ray ScreenPointToRay(const Vector3& screen) const { return ScreenPointToRay(Vector2(screen)); }
    Ray ViewportPointToRay(const Vector2& viewport) const;

    void OnEnable() override;
    void OnDisable() override;

    template <class V> void Reflect(V& v) {
        v("fieldOfView", fieldOfView);
        v("nearClipPlane", nearClipPlane);
        v("farClipPlane", farClipPlane);
        v("orthographic", orthographic);
        v("orthographicSize", orthographicSize);
        v("aspect", aspectOverride);
        v("rect", rect);
        v("depth", depth);
        v("clearFlags", clearFlags);
        v("backgroundColor", backgroundColor);
        v("cullingMask", cullingMask);
    }
};

void to_json(nlohmann::json& j, const CameraClearFlags& f);
void from_json(const nlohmann::json& j, CameraClearFlags& f);

} // namespace stampede::engine
