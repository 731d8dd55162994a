/*
 * Turns a camera's transform, lens settings and pixel rectangle into view and projection matrices,
 * and uses them to map points between world, viewport and screen. Screen conversions all pass
 * through viewport space, so the pixel rectangle enters in one step. No matrix is cached: each
 * call reads the current pose and screen size. Enabling and disabling cameras maintains one shared
 * list, from which the main camera is picked.
 */
#include "engine/render/Camera.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"
#include "engine/input/Screen.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/EnumJson.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(Camera);

namespace {
std::vector<Camera*>& LiveList() {
    static std::vector<Camera*> v;
    return v;
}
const std::pair<CameraClearFlags, const char*> kClearNames[] = {{CameraClearFlags::Skybox, "Skybox"},
                                                                 {CameraClearFlags::SolidColor, "SolidColor"},
                                                                 {CameraClearFlags::Depth, "Depth"},
                                                                 {CameraClearFlags::Nothing, "Nothing"}};
} // namespace

void to_json(nlohmann::json& j, const CameraClearFlags& f) { EnumToJson(j, f, kClearNames); }
void from_json(const nlohmann::json& j, CameraClearFlags& f) { EnumFromJson(j, f, kClearNames); }

const std::vector<Camera*>& Camera::Live() { return LiveList(); }

void Camera::OnEnable() {
    // The search keeps a repeated enable from listing a camera twice. New cameras go last, so the
    // fallback in main() is the one enabled longest.
    if (std::find(LiveList().begin(), LiveList().end(), this) == LiveList().end()) LiveList().push_back(this);
}
void Camera::OnDisable() { std::erase(LiveList(), this); }

Camera* Camera::main() {
    for (Camera* c : LiveList())
        if (c->gameObject()->CompareTag("MainCamera")) return c;
    return LiveList().empty() ? nullptr : LiveList().front();
}

Rect Camera::pixelRect() const {
    const float w = float(Screen::width()), h = float(Screen::height());
    return Rect(rect.x * w, rect.y * h, rect.z * w, rect.w * h);
}
// Adding 0.5 before the cast rounds to the nearest pixel: 682.5 becomes 683.
int Camera::pixelWidth() const { return int(pixelRect().width + 0.5f); }
int Camera::pixelHeight() const { return int(pixelRect().height + 0.5f); }

float Camera::aspect() const {
    if (aspectOverride > 0.0f) return aspectOverride;
    Rect r = pixelRect();
    // A rectangle without height gives a square aspect instead of a division by zero.
    return r.height > 0.0f ? r.width / r.height : 1.0f;
}

glm::mat4 Camera::worldToCameraMatrix() const {
    // Our space keeps +Z forward; GL's view space looks down -Z, so the view flips z after the inverse pose.
    const Transform* t = transform();
    // Scale is left out of the pose, so a scaled object does not stretch the view.
    glm::mat4 pose = glm::translate(glm::mat4(1.0f), t->position()) * glm::mat4_cast(t->rotation());
    return glm::scale(glm::mat4(1.0f), Vector3(1.0f, 1.0f, -1.0f)) * glm::inverse(pose);
}

glm::mat4 Camera::projectionMatrix() const {
    const float a = aspect();
    // Near must be positive and far beyond it, since the projection divides by their difference: 0
    // and 0 become 0.0001 and 0.0011.
    const float n = std::max(nearClipPlane, 1e-4f);
    const float f = std::max(farClipPlane, n + 1e-3f);
    if (orthographic) {
        const float h = orthographicSize;
        return glm::ortho(-h * a, h * a, -h, h, n, f);
    }
    // At 0 or 180 degrees the tangent of the half angle is zero or unbounded, hence the clamp.
    return glm::perspective(glm::radians(Mathf::Clamp(fieldOfView, 1e-3f, 179.0f)), a, n, f);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& p) const {
    glm::vec4 clip = viewProjectionMatrix() * glm::vec4(p, 1.0f);
    const Transform* t = transform();
    // Depth is measured along forward in world units, not taken from clip space, because
    // ViewportToWorldPoint expects it that way.
    const float z = glm::dot(p - t->position(), t->forward());
    // In perspective w is zero for points in the camera's own plane, which have no projection;
    // they report the viewport centre.
    if (std::abs(clip.w) < 1e-12f) return Vector3(0.5f, 0.5f, z);
    Vector3 ndc = Vector3(clip) / clip.w;
    return Vector3(ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, z);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& p) const { return ViewportToScreenPoint(WorldToViewportPoint(p)); }

Vector3 Camera::ViewportToScreenPoint(const Vector3& v) const {
    Rect r = pixelRect();
    return Vector3(r.x + v.x * r.width, r.y + v.y * r.height, v.z);
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& s) const {
    Rect r = pixelRect();
    return Vector3(r.width > 0 ? (s.x - r.x) / r.width : 0.0f, r.height > 0 ? (s.y - r.y) / r.height : 0.0f, s.z);
}

Ray Camera::ViewportPointToRay(const Vector2& v) const {
    glm::mat4 inv = glm::inverse(viewProjectionMatrix());
    const float x = v.x * 2.0f - 1.0f, y = v.y * 2.0f - 1.0f;
    // Clip depths -1 and 1 lie on the near and far planes; unprojecting both serves perspective
    // and orthographic views alike.
    glm::vec4 a = inv * glm::vec4(x, y, -1.0f, 1.0f);
    glm::vec4 b = inv * glm::vec4(x, y, 1.0f, 1.0f);
    Vector3 nearP = Vector3(a) / a.w, farP = Vector3(b) / b.w;
    return Ray(nearP, farP - nearP);
}

Ray Camera::ScreenPointToRay(const Vector2& s) const {
    return ViewportPointToRay(Vector2(ScreenToViewportPoint(Vector3(s, 0.0f))));
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& v) const {
    Ray r = ViewportPointToRay(Vector2(v));
    const Transform* t = transform();
    const Vector3 fwd = t->forward();
    const float along = glm::dot(r.direction, fwd);
    if (std::abs(along) < 1e-9f) return r.origin;
    // The ray starts on the near plane, so that depth is subtracted first: for v.z 10 and near
    // 0.3, 9.7 remains along forward. Dividing by `along` allows for slanted rays and any
    // direction length.
    const float k = (v.z - glm::dot(r.origin - t->position(), fwd)) / along;
    return r.origin + r.direction * k;
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

} // namespace stampede::engine
