/*
 * Allows the pause button only while play is on and the panel is closed, calling SetActive only
 * when that answer changes.
 */
#include "game/ui/PauseMenu.h"

#include "engine/reflect/Reflect.h"
#include "game/core/GameManager.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(PauseMenu);

void PauseMenu::Update() {
    if (!pauseButton) return;
    const bool show = GameManager::CanPlay && !(panel && panel->activeSelf());
    if (pauseButton->activeSelf() != show) pauseButton->SetActive(show);
}

} // namespace stampede
