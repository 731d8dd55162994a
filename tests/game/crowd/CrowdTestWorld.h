#pragma once
// A headless scene with a physics world, the crowd handler and the tuning store, plus builders for
// static geometry and runners (the real runner template).
#include <string>

#include <gtest/gtest.h>

#include "engine/content/Resources.h"
#include "engine/content/Templates.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/input/Screen.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "game/core/GameControl.h"
#include "game/core/GameManager.h"
#include "game/crowd/AgentAnimationController.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"

namespace stampede::testing {

inline constexpr int kAgentLayer = 3;
inline constexpr int kGroundLayer = 7;
inline constexpr int kWallLayer = 13;
inline constexpr int kTriggerLayer = 11;

struct CrowdTestWorld {
    engine::Engine engine{engine::EngineConfig{.headless = true}};
    engine::PhysicsWorld physics;
    engine::InputSystem input;
    engine::Scene scene{"CrowdTest"};
    AgentHandler* handler = nullptr;
    GameControl* control = nullptr;
    engine::Transform* centre = nullptr;

    CrowdTestWorld() {
        engine::ContentPaths::SetRoot(STAMPEDE_CONTENT_DIR);
        engine::Layers::SetName(kAgentLayer, "Agent");
        engine::Layers::SetName(kGroundLayer, "Ground");
        engine::Layers::SetName(kWallLayer, "Wall");
        engine::Layers::SetName(kTriggerLayer, "Trigger");
        engine::Input::Reset();
        GameManager::CanPlay = false;

        auto* controlObject = scene.CreateGameObject("GameControl");
        control = controlObject->AddComponent<GameControl>();

        auto* crowd = scene.CreateGameObject("AgentHandler");
        centre = scene.CreateGameObject("Centre")->transform();
        handler = crowd->AddComponent<AgentHandler>();
        handler->centerTransform.Reset(centre);
        handler->groundMask = engine::LayerMask::GetMask("Ground", "Wall");
    }

    ~CrowdTestWorld() { GameManager::CanPlay = false; }

    // A static box; `center` and `size` in world units.
    engine::GameObject* Box(const std::string& name, glm::vec3 center, glm::vec3 size,
                            int layer = kGroundLayer, glm::vec3 eulerDeg = glm::vec3(0.0f)) {
        auto* go = scene.CreateGameObject(name);
        go->layer = layer;
        go->transform()->SetPosition(center);
        go->transform()->SetEulerAngles(eulerDeg);
        go->AddComponent<engine::BoxCollider>()->SetSize(size);
        return go;
    }

    engine::GameObject* TriggerVolume(const std::string& tag, glm::vec3 center, glm::vec3 size) {
        auto* go = Box(tag + "Volume", center, size, kTriggerLayer);
        go->tag = tag;
        go->GetComponent<engine::BoxCollider>()->SetIsTrigger(true);
        return go;
    }

    // A runner from the real template; `activated` runners are part of the crowd from the start.
    ParkourAgent* Runner(glm::vec3 position, bool activated, bool member = true) {
        const engine::GameObject* proto = engine::Resources::Load("templates/Runner");
        EXPECT_NE(proto, nullptr) << "runner template did not load";
        if (!proto) return nullptr;
        engine::GameObject* go = engine::Instantiate(proto, position, glm::quat(1, 0, 0, 0), nullptr);
        auto* agent = go->GetComponent<ParkourAgent>();
        agent->isActivated = activated;
        if (member) handler->agents.push_back(agent);
        return agent;
    }

    // Play is on, but nobody runs yet (members stand still until OnStart): time to put a finger down.
    void Begin() {
        engine.StepFrames(1); // Start of everything created so far
        GameManager::CanPlay = true;
    }
    // Starts the run: every member enters run, the crowd is stepped from now on.
    void Play() {
        Begin();
        handler->OnStart();
    }

    // Slides the first finger sideways by a fraction of the screen width (weighted swerve = 2 x that,
    // with no response curve).
    void Swerve(float widthFraction) {
        const glm::vec2 start(float(engine::Screen::width()) * 0.5f, float(engine::Screen::height()) * 0.5f);
        engine::Input::SimulateDown(0, start);
        engine.StepFrames(1);
        engine::Input::SimulateMove(0,
                                    start + glm::vec2(widthFraction * float(engine::Screen::width()), 0.0f));
        engine.StepFrames(1);
    }

    // Steps physics frames until pred holds; false when the budget runs out.
    template <class P> bool StepUntil(P pred, int maxFrames = 600) {
        for (int k = 0; k < maxFrames; ++k) {
            if (pred()) return true;
            engine.StepFrames(1);
        }
        return pred();
    }
};

} // namespace stampede::testing
