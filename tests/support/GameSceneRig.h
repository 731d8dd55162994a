#pragma once
// The game scene from real content with the engine systems it runs on, headless: what every play test
// starts from.
#include "engine/content/SceneManager.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Reflect.h" // ContentPaths
#include "engine/ui/UISystem.h"

namespace stampede {

struct GameSceneRig {
    engine::Engine engine{engine::EngineConfig{.headless = true}};
    engine::InputSystem input;
    engine::UISystem ui;
    engine::PhysicsWorld physics;
    engine::SceneManager scenes;

    // Loads the scene list and the game scene; null when either did not load.
    engine::Scene* LoadGame() {
        if (!scenes.LoadSceneList(engine::ContentPaths::Root() + "/scenes/list.json")) return nullptr;
        return scenes.LoadSceneNow("Game");
    }
};

} // namespace stampede
