/*
 * Takes one wall piece from frozen, to falling, to held again once it lies still. InitHex must
 * come first, since a hit reaches the other pieces only through the holder it stores. The first
 * ragdoll hit goes to the holder, which calls ActivateHex on every piece; CheckRest then holds the
 * resting piece and the collision callbacks release it.
 */
#include "game/obstacles/HexWallSingle.h"

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/Camera.h"
#include "engine/ui/Text.h"
#include "game/core/GameControl.h"
#include "game/obstacles/HexWallHolder.h"
#include "game/pooling/ObjectPooler.h"
#include "game/ui/UIManager.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(HexWallSingle);

void HexWallSingle::InitHex(HexWallHolder* newHolder) {
    hexWallHolder.Reset(newHolder);
    if (engine::Rigidbody* body = rb.get()) body->SetIsKinematic(true);
}

void HexWallSingle::CheckRest(float dt) {
    engine::Rigidbody* body = rb.get();
    if (!isActivated || held_ || restHoldDelay <= 0.0f || !body) return;
    const glm::vec3 v = body->velocity(), w = body->angularVelocity();
    // Squares are compared to avoid a root: at the default restSpeed of 0.05 the limit is 0.0025.
    // Any faster step restarts the count, so the stillness must be unbroken.
    if (glm::dot(v, v) > restSpeed * restSpeed || glm::dot(w, w) > restSpin * restSpin) {
        stillFor_ = 0.0f;
        return;
    }
    stillFor_ += dt;
    // With restHoldDelay 0.5 and steps of 0.02 s, this takes about 25 still steps in a row.
    if (stillFor_ < restHoldDelay) return;
    held_ = true;
    body->SetIsKinematic(true);
}

void HexWallSingle::Release() {
    held_ = false;
    stillFor_ = 0.0f;
    if (engine::Rigidbody* body = rb.get()) {
        body->SetIsKinematic(false);
        body->WakeUp();
    }
}

void HexWallSingle::OnCollisionExit(engine::Collision& collision) {
    // What it lay on or against moved away: it falls again.
    const engine::Rigidbody* other = collision.rigidbody();
    // Kinematic neighbours are ignored, so pieces being held do not set each other loose.
    if (held_ && other && !other->isKinematic()) Release();
}

void HexWallSingle::OnCollisionEnter(engine::Collision& collision) {
    if (held_) {
        const engine::Rigidbody* other = collision.rigidbody();
        const glm::vec3 rv = collision.relativeVelocity();
        if (other && !other->isKinematic() && glm::dot(rv, rv) > restSpeed * restSpeed) Release();
        // A held piece has already burst, so the hit must not go on to the holder.
        return;
    }
    HexWallHolder* holder = hexWallHolder.get();
    if (isActivated || !holder || holder->finalShit) return;
    const GameControl* control = GameControl::I();
    const engine::GameObject* other = collision.gameObject();
    if (!control || !other || !control->enemyRagdollLayer.Contains(other->layer)) return;
    holder->ActivateAllHex();
}

void HexWallSingle::ActivateHex() {
    isActivated = true;
    engine::Rigidbody* body = rb.get();
    if (!body) return;
    body->SetIsKinematic(false);
    body->SetUseGravity(true);
    body->WakeUp();

    // The rest concerns the gem only; the piece is already falling, whatever is missing here.
    const engine::Camera* cam = engine::Camera::main();
    UIManager* ui = UIManager::Instance();
    if (!cam || !ui) return;
    const glm::vec3 screen = cam->WorldToScreenPoint(body->position());
    engine::Transform* parent = nullptr;
    if (engine::Text* counter = ui->minigameFlyCurrentCoinText.get()) parent = counter->transform()->parent();
    engine::GameObject* gem = nullptr;
    if (!ObjectPooler::TrySpawnFromPool(ObjectPooler::ObjectType::MinigameFlyCollectable, gem, screen,
                                        glm::quat(1, 0, 0, 0), parent) ||
        !gem)
        return;
    // The gem's emitters that react to a trigger volume are let into the coin counter's force field.
    static thread_local std::vector<engine::ParticleSystem*> emitters;
    // The list is kept between calls to reuse its storage, and emptied after use so it holds no
    // stale emitter pointers.
    emitters.clear();
    gem->GetComponentsInChildren<engine::ParticleSystem>(emitters, true);
    for (engine::ParticleSystem* ps : emitters)
        if (ps->trigger.enabled) ps->trigger.SetCollider(0, ui->minigameFlyForceFieldTrigger.get());
    emitters.clear();
}

} // namespace stampede
