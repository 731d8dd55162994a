/*
 * Holds the component's transform on the camera ray through the middle of the coin counter once
 * the current level reports itself done, and pays for particles as they arrive. Update recomputes
 * the position on each frame, so it follows both the camera and the counter.
 */
#include "game/finish/GemParticleForceField.h"

#include "engine/physics/Collider.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "game/core/GameControl.h"
#include "game/finish/BumpGeneric.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/ui/UIManager.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(GemParticleForceField);

void GemParticleForceField::Start() {
    // The gems' trigger slot takes the UI's collider; without one authored there, ours is it.
    UIManager* ui = UIManager::Instance();
    if (ui && !ui->minigameFlyForceFieldTrigger)
        ui->minigameFlyForceFieldTrigger.Reset(dynamic_cast<engine::Collider*>(triggerCollider.get()));
}

void GemParticleForceField::Update() {
    lvl = LevelManager::_currentLevel;
    LevelScript* level = lvl.get();
    if (!level || !level->_levelIsDone) return;
    UIManager* ui = UIManager::Instance();
    BumpGeneric* bump = ui ? ui->minigameFlyCoinBump.get() : nullptr;
    engine::Camera* cam = engine::Camera::main();
    if (!bump || !cam) return;
    auto* rt = bump->GetComponent<engine::RectTransform>();
    if (!rt) return;
    engine::Vector3 c[4];
    rt->GetWorldCorners(c);
    // Corners 0 and 2 are diagonal, so their average is the counter's centre: (100, 40) and (300,
    // 80) give (200, 60). The z is the depth in front of the camera.
    const glm::vec3 screen((c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f, distanceFromCamera);
    transform()->SetPosition(cam->ScreenToWorldPoint(screen));
}

void GemParticleForceField::ParticleInside() {
    ++paid_;
    GameControl* control = GameControl::I();
    UIManager* ui = UIManager::Instance();
    if (!ui) return;
    // One arrival pays the configured gain, or 7 when there is no GameControl.
    ui->AddToThisLevelCoin(control ? control->levelEndBlockGemGain : 7);
    if (BumpGeneric* bump = ui->minigameFlyCoinBump.get()) bump->BumpObj();
}

} // namespace stampede
