/*
 * Answers the first contact from enemyRagdollLayer with a camera shake and the burst of hexes. It
 * calls ActivateAllHex directly, past the finalShit check that makes the pieces ignore hits, and
 * isDone keeps later contacts from repeating the shake.
 */
#include "game/obstacles/HitFinalWall.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collision.h"
#include "engine/reflect/Reflect.h"
#include "game/camera/CameraManager.h"
#include "game/core/AuthoredListener.h"
#include "game/obstacles/HexWallHolder.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(HitFinalWall);
STAMPEDE_LISTENER_METHOD(HitFinalWall, HitFinal, engine::Collision);

void HitFinalWall::HitFinal(engine::Collision& collision) {
    const engine::GameObject* other = collision.gameObject();
    if (isDone || !other || !enemyRagdollLayer.Contains(other->layer)) return;
    isDone = true;
    if (CameraManager* cam = CameraManager::Instance()) cam->ShakeIt(CameraManager::ShakeVariantName::Slight);
    if (HexWallHolder* holder = hexes.get()) holder->ActivateAllHex();
}

} // namespace stampede
