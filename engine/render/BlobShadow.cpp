/*
 * Keeps the list of enabled shadows and computes where each lies. OnEnable and OnDisable maintain
 * what Live returns; Placement asks groundProbe for the surface, or uses the feet plus offset when
 * there is none.
 */
#include "engine/render/BlobShadow.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(BlobShadow);

namespace {
std::vector<BlobShadow*>& LiveList() {
    static std::vector<BlobShadow*> v;
    return v;
}
} // namespace

const std::vector<BlobShadow*>& BlobShadow::Live() { return LiveList(); }
void BlobShadow::OnEnable() {
    if (std::find(LiveList().begin(), LiveList().end(), this) == LiveList().end()) LiveList().push_back(this);
}
void BlobShadow::OnDisable() { std::erase(LiveList(), this); }

bool BlobShadow::Placement(Vector3& point, Vector3& normal, float& strength) const {
    const Vector3 feet = transform()->position();
    if (!groundProbe) {
        point = feet + offset;
        normal = Vector3(0, 1, 0);
        strength = 1.0f;
        return true;
    }
    const float lift = 0.5f;
    Vector3 hit, n;
    // Starts 0.5 above the feet so that ground level with them is still found, and reaches that
    // much further.
    if (!groundProbe(feet + Vector3(0, lift, 0), maxHeight + lift, hit, n)) return false;
    const float height = std::max(0.0f, feet.y - hit.y);
    // With maxHeight 4, feet 1 above the hit give 0.75.
    strength = 1.0f - Mathf::Clamp01(height / std::max(maxHeight, 1e-3f));
    normal = Normalized(n);
    if (normal == Vector3(0.0f)) normal = Vector3(0, 1, 0);
    point = hit + normal * offset.y;
    return strength > 0.0f;
}

} // namespace stampede::engine
