/*
 * Drives a wall's pieces as a group: Start hands each piece its holder and freezes it,
 * ActivateAllHex releases them all, and from then on FixedUpdate lets each check whether it has
 * come to rest.
 */
#include "game/obstacles/HexWallHolder.h"

#include "engine/platform/Haptics.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "game/camera/CameraManager.h"
#include "game/obstacles/HexWallSingle.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(HexWallHolder);

void HexWallHolder::Start() {
    for (auto& h : hexWalls)
        if (HexWallSingle* hex = h.get()) hex->InitHex(this);
}

void HexWallHolder::FixedUpdate() {
    if (!isActivated) return;
    const float dt = engine::Time::fixedDeltaTime;
    for (auto& h : hexWalls)
        if (HexWallSingle* hex = h.get()) hex->CheckRest(dt);
}

void HexWallHolder::ActivateAllHex() {
    // Several pieces can be hit by the same ragdoll; only the first hit gets through.
    if (isActivated) return;
    isActivated = true;
    if (CameraManager* cam = CameraManager::Instance())
        cam->ShakeIt(CameraManager::ShakeVariantName::SoftLikeACotton);
    engine::Haptics::LightImpact();
    for (auto& h : hexWalls)
        if (HexWallSingle* hex = h.get()) hex->ActivateHex();
}

} // namespace stampede
