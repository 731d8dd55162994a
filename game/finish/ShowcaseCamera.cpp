/*
 * Each LateUpdate matches the camera's enabled flag to whether the start screen is active in the
 * hierarchy; no UI manager or screen means off.
 */
#include "game/finish/ShowcaseCamera.h"

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"
#include "game/ui/UIManager.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(ShowcaseCamera);

void ShowcaseCamera::LateUpdate() {
    engine::Camera* c = cam.get();
    if (!c) return;
    UIManager* ui = UIManager::Instance();
    const bool on = ui && ui->_beforeGame && ui->_beforeGame->activeInHierarchy();
    if (c->enabled() != on) c->SetEnabled(on);
}

} // namespace stampede
