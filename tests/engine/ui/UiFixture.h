/*
 * Gives UI tests a ready screen and canvas: the constructor sets the size and builds the canvas,
 * derived fixtures hang elements below it, and tests step the engine to bring them to life. The
 * screen size is shared beyond one fixture, so the destructor puts the default back.
 */
#pragma once
// A headless engine with a 540 x 960 screen and one canvas (reference 1080 x 1920, so scale 0.5).
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/input/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"

namespace stampede::engine::testing {

inline void ExpectNear(Vector2 a, Vector2 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

class UiFixture : public ::testing::Test {
protected:
    UiFixture() {
        Screen::SetSize(540, 960);
        canvasObject = scene.CreateGameObject("Canvas");
        canvasObject->AddComponent<RectTransform>();
        canvas = canvasObject->AddComponent<Canvas>();
    }
    ~UiFixture() override { Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight); }

    // An element under `parent` (the canvas by default) with the given layout.
    RectTransform* Element(const char* name, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 pos,
                           Vector2 size, Transform* parent = nullptr) {
        GameObject* go = scene.CreateGameObject(name, parent ? parent : canvasObject->transform());
        auto* rt = go->AddComponent<RectTransform>();
        rt->SetAnchorMin(anchorMin);
        rt->SetAnchorMax(anchorMax);
        rt->SetPivot(pivot);
        // With both anchors at one point this is the element's size; with anchors 0 to 1 it is
        // added to the parent's size, so zero fills the parent.
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(pos);
        return rt;
    }
    static Vector2 WorldMin(RectTransform* rt) {
        Vector3 c[4];
        rt->GetWorldCorners(c);
        // Corners 0 and 2 lie diagonally opposite; z is dropped.
        return Vector2(c[0]);
    }
    static Vector2 WorldMax(RectTransform* rt) {
        Vector3 c[4];
        rt->GetWorldCorners(c);
        return Vector2(c[2]);
    }

    // Members are destroyed in reverse order, so the scene goes first, while UI, input and engine
    // still exist.
    Engine engine{EngineConfig{.headless = true}};
    InputSystem input;
    UISystem ui;
    Scene scene{"UI"};
    GameObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
};

} // namespace stampede::engine::testing
