/*
 * Runs a background scene load and a logo fade side by side, joined by two flags. LoadRoutine
 * raises shouldFadeOut when the scene is ready; Update then covers the logo and raises
 * shouldLoadNextScene, which makes the routine activate the scene. If the load fails the first
 * flag stays down and the logo remains.
 */
#include "game/core/Preloader.h"

#include <algorithm>

#include "engine/content/SceneManager.h"
#include "engine/core/Log.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "engine/ui/CanvasGroup.h"

namespace stampede {

using engine::Time;

STAMPEDE_REGISTER_COMPONENT(Preloader);

void Preloader::SetAlpha(float alpha) {
    // A canvas group keeps 0..1; the uncovering formula runs below 0 once the logo is clear.
    if (fadeGroup) fadeGroup->alpha = std::clamp(alpha, 0.0f, 1.0f);
}

float Preloader::Alpha() const {
    return fadeGroup ? fadeGroup->alpha : 0.0f;
}

void Preloader::Start() {
    SetAlpha(1.0f);
    StartRoutine(LoadRoutine());
    const float now = float(Time::time);
    loadTime = now >= minimumLogoTime ? now : minimumLogoTime;
}

engine::Routine Preloader::LoadRoutine() {
    engine::SceneManager* scenes = engine::SceneManager::Get();
    if (!scenes) {
        engine::Log::Error("Preloader: no scene manager to load the game scene with");
        co_return;
    }
    load_ = scenes->LoadSceneAsync(mainSceneIndex);
    // Activation is held back so the scene cannot replace the logo before the cover is complete.
    load_->allowSceneActivation = false;
    while (load_->progress < 0.9f) {
        // A scene that cannot be built never gets ready; stay on the logo rather than spin silently.
        if (load_->failed) {
            engine::Log::Error(
                engine::Str("Preloader: the scene with build index ", mainSceneIndex, " did not load"));
            co_return;
        }
        engine::Log::Info(engine::Str(load_->progress));
        co_await engine::NextFrame{};
    }
    shouldFadeOut = true;
    // Starting at minimumLogoTime makes the cover formula in Update begin at 0.
    fadeOutTimer = minimumLogoTime;
    for (;;) {
        if (shouldLoadNextScene) {
            load_->allowSceneActivation = true;
            co_return;
        }
        engine::Log::Info(std::string("not yet ") + (load_->allowSceneActivation ? "true" : "false"));
        co_await engine::NextFrame{};
    }
}

void Preloader::Update() {
    if (shouldLoadNextScene) return;
    const float t = float(Time::time);
    // With fadeInTime 1, alpha is 0.75 at 0.25 seconds and stays 0 from 1 second on.
    if (t < minimumLogoTime) SetAlpha(fadeInTime - t);
    if (!shouldFadeOut) return;
    if (t > minimumLogoTime && loadTime != 0.0f) {
        // With the defaults the timer runs from 3 to 4, taking alpha from 0 to 1 in one second.
        SetAlpha((fadeOutTimer - minimumLogoTime) / fadeOutTime);
        if (Alpha() >= 1.0f) shouldLoadNextScene = true;
        fadeOutTimer += Time::deltaTime;
    }
}

} // namespace stampede
