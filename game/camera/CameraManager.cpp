#include "game/camera/CameraManager.h"

#include "engine/core/Log.h"
#include "engine/reflect/Reflect.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(CameraManager);

void CameraManager::Start() {
    ShakeNameToProperties.clear();
    for (const auto& v : shakeVariants)
        ShakeNameToProperties[v.name] = v;
}

CameraManager::ShakeHandle CameraManager::ShakeIt(ShakeVariantName name) {
    if (!ShakeNameToProperties.count(name)) {
        engine::Log::Warning("CameraManager: no shake variant " + std::to_string(int(name)));
        return {};
    }
    return ShakeHandle{++shakes_};
}

CameraManager::ShakeHandle CameraManager::StartTheShake(ShakeVariantName name) {
    return ShakeIt(name);
}

} // namespace stampede
