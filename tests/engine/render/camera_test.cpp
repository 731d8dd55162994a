/*
 * Checks that the camera's conversions between screen and world agree with each other and point
 * the right way. For several poses, lenses and viewports, pixels become rays, points on the rays
 * are projected back, and the result is turned into world points again. That round trip would not
 * notice a mirrored axis, so a separate test pins down right, up and depth with fixed numbers. A
 * last one covers how the main camera is chosen. The screen size is set before any pixel is
 * computed, since the conversions depend on it.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"

using namespace stampede::engine;

namespace {
struct Pose {
    const char* what;
    Vector3 position;
    Vector3 euler;
    float fov;
    bool ortho;
    Vector4 viewport;
};
void PrintTo(const Pose& p, std::ostream* os) { *os << p.what; }
class ScreenRays : public ::testing::TestWithParam<Pose> {
protected:
    ScreenRays() { Screen::SetSize(540, 960); }
    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Cam"};
};
} // namespace

// Works headless: only the screen size is needed.
TEST_P(ScreenRays, PointsOnTheRayThroughAPixelProjectBackOntoIt) {
    const Pose p = GetParam();
    SCOPED_TRACE(p.what);
    GameObject* go = scene.CreateGameObject("Camera");
    go->transform()->SetPositionAndRotation(p.position, Euler(p.euler));
    auto* cam = go->AddComponent<Camera>();
    cam->fieldOfView = p.fov;
    cam->orthographic = p.ortho;
    cam->rect = p.viewport;
    const Rect pr = cam->pixelRect();
    for (Vector2 s : {Vector2(0.5f, 0.5f), Vector2(0.1f, 0.9f), Vector2(0.95f, 0.05f), Vector2(0.3f, 0.6f)}) {
        // s is a fraction of the viewport, not of the screen. In the lower half viewport, 540 by
        // 480 pixels, the middle is pixel (270, 240).
        const Vector2 pixel(pr.x + s.x * pr.width, pr.y + s.y * pr.height);
        const Ray ray = cam->ScreenPointToRay(pixel);
        EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
        for (float d : {1.0f, 7.5f, 40.0f}) {
            const Vector3 world = ray.GetPoint(d);
            const Vector3 back = cam->WorldToScreenPoint(world);
            EXPECT_NEAR(back.x, pixel.x, 0.05f);
            EXPECT_NEAR(back.y, pixel.y, 0.05f);
            // The z of a screen point is the depth along the camera's forward axis, not the
            // distance d along the ray. The two differ for pixels off the centre, and
            // ScreenToWorldPoint below expects the depth.
            EXPECT_NEAR(back.z, glm::dot(world - p.position, go->transform()->forward()), 1e-3f);
            // And the screen point with that depth is the same world point.
            const Vector3 again = cam->ScreenToWorldPoint(back);
            // The allowed error grows with distance: 0.002 at 1 unit, 0.08 at 40.
            EXPECT_NEAR(glm::length(again - world), 0.0f, 2e-3f * d);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Poses, ScreenRays,
                         ::testing::Values(Pose{"looking forward", {0, 0, 0}, {0, 0, 0}, 60, false, {0, 0, 1, 1}},
                                           Pose{"runner camera", {0, 6, -9}, {25, 0, 0}, 60, false, {0, 0, 1, 1}},
                                           Pose{"turned and rolled", {3, 2, 1}, {-10, 130, 15}, 40, false, {0, 0, 1, 1}},
                                           Pose{"orthographic", {0, 10, 0}, {90, 0, 0}, 60, true, {0, 0, 1, 1}},
                                           Pose{"lower half viewport", {0, 1, -5}, {5, -20, 0}, 75, false, {0, 0, 1, 0.5f}}));

TEST(CameraAxes, RightIsRightAndUpIsUpOnScreen) {
    Screen::SetSize(540, 960);
    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Cam"};
    auto* cam = scene.CreateGameObject("Camera")->AddComponent<Camera>();
    const Vector3 centre = cam->WorldToScreenPoint({0, 0, 5});
    EXPECT_NEAR(centre.x, 270.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 480.0f, 1e-3f);
    EXPECT_NEAR(centre.z, 5.0f, 1e-5f);
    // With a vertical field of view of 60 degrees, half the height at depth 5 is 5 * tan(30) =
    // 2.89 units for 480 pixels. One unit is then about 166 pixels, well over the 30 asked for
    // here.
    EXPECT_GT(cam->WorldToScreenPoint({1, 0, 5}).x, 300.0f);
    EXPECT_GT(cam->WorldToScreenPoint({0, 1, 5}).y, 510.0f);
    // Half the vertical field of view reaches the top edge.
    EXPECT_NEAR(cam->WorldToScreenPoint({0, 5 * std::tan(glm::radians(30.0f)), 5}).y, 960.0f, 1e-2f);
    EXPECT_LT(cam->WorldToScreenPoint({0, 0, -5}).z, 0.0f); // behind the camera
    EXPECT_NEAR(cam->aspect(), 540.0f / 960.0f, 1e-6f);
}

TEST(CameraMain, PrefersTheTaggedCamera) {
    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Cam"};
    EXPECT_EQ(Camera::main(), nullptr);
    auto* first = scene.CreateGameObject("Showcase")->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), first);
    GameObject* go = scene.CreateGameObject("Main");
    go->tag = "MainCamera";
    auto* tagged = go->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), tagged);
    // A tagged camera on an inactive object does not count, so the untagged one is chosen again.
    go->SetActive(false);
    EXPECT_EQ(Camera::main(), first);
}
