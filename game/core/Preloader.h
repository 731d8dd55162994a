#pragma once
// The logo scene's one job: show the logo for a minimum time while the game scene loads in the
// background, then cover the screen and let the loaded scene take over.
#include <memory>

#include "engine/core/Component.h"
#include "engine/time/Routine.h"

namespace stampede::engine {
class AsyncOperation;
class CanvasGroup;
} // namespace stampede::engine

namespace stampede {

class Preloader : public engine::Component {
public:
    int mainSceneIndex = 1;
    engine::Ref<engine::CanvasGroup> fadeGroup;
    float minimumLogoTime = 3.0f;
    float fadeInTime = 1.0f;
    float fadeOutTime = 1.0f;

    float loadTime = 0.0f;
    bool shouldLoadNextScene = false;
    float fadeOutTimer = 0.0f;
    bool shouldFadeOut = false;

    template <class V> void Reflect(V& v) {
        v("mainSceneIndex", mainSceneIndex);
        v("fadeGroup", fadeGroup);
        v("minimumLogoTime", minimumLogoTime);
        v("fadeInTime", fadeInTime);
        v("fadeOutTime", fadeOutTime);
    }

    void Start() override;
    void Update() override;

    // The background load, once started; empty before.
    const std::shared_ptr<engine::AsyncOperation>& loadOperation() const { return load_; }

private:
    engine::Routine LoadRoutine();
    void SetAlpha(float alpha);
    float Alpha() const;

    std::shared_ptr<engine::AsyncOperation> load_;
};

} // namespace stampede
