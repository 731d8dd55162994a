/*
 * Keeps one shared list of enabled lights in the order they were enabled, so the main light is the
 * one that has been enabled longest.
 */
#include "engine/render/Light.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(Light);

namespace {
std::vector<Light*>& LiveList() {
    static std::vector<Light*> v;
    return v;
}
} // namespace

const std::vector<Light*>& Light::Live() { return LiveList(); }
Light* Light::Main() { return LiveList().empty() ? nullptr : LiveList().front(); }
Vector3 Light::direction() const { return transform()->forward(); }

void Light::OnEnable() {
    // The search keeps a repeated enable from listing a light twice.
    if (std::find(LiveList().begin(), LiveList().end(), this) == LiveList().end()) LiveList().push_back(this);
}
void Light::OnDisable() { std::erase(LiveList(), this); }

} // namespace stampede::engine
