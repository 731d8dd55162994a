/*
 * Shows the step from the previous win's share of the picture to the new one. StartEndUI picks the
 * picture and sets the starting fill, then ProgressRoutine moves fill and percentage together
 * until its summed frame time reaches 1. Both work from c, the level count with the current win
 * included, so c - 1 is the state before it.
 */
#include "game/ui/OpenThemeManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/levels/LevelManager.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(OpenThemeManager);

namespace {
constexpr int kLevelsPerPicture = 5;
}

void OpenThemeManager::Start() {
    // Keeps the effect hidden until a picture is completed.
    if (_particle) _particle->SetActive(false);
}

void OpenThemeManager::Show(float fill, int percent) {
    if (_text) _text->SetText("%" + std::to_string(percent));
    if (_frontImg) _frontImg->fillAmount = fill;
}

void OpenThemeManager::StartEndUI() {
    const int c = LevelManager::LevelCount;
    if (!_imgs.empty()) {
        // Win 5 gives picture 0, filling from 0.8 to 1; win 6 gives picture 1, from 0 to 0.2.
        // After the last picture the modulo returns to the first.
        const int p = (c - 1) / kLevelsPerPicture;
        const auto& picture = _imgs[size_t(p % int(_imgs.size()))];
        if (_frontImg) _frontImg->sprite = picture;
        if (_backImg) _backImg->sprite = picture;
    }
    if (_frontImg) _frontImg->fillAmount = float((c - 1) % kLevelsPerPicture) / kLevelsPerPicture;
    StartRoutine(ProgressRoutine(c));
}

engine::Routine OpenThemeManager::ProgressRoutine(int c) {
    const float start = float((c - 1) % kLevelsPerPicture) / kLevelsPerPicture;
    // A multiple of five would give 0 by remainder, but there the picture is full.
    const float end = c % kLevelsPerPicture == 0 ? 1.0f : float(c % kLevelsPerPicture) / kLevelsPerPicture;
    float i = 0.0f;
    for (;;) {
        if (i >= 1.0f) {
            // Ends on the exact value, rounded, since the truncation used on the way could show
            // one percent too little.
            Show(end, int(std::lround(end * 100.0f)));
            if (end == 1.0f && _particle) {
                // Off and on again restarts the celebration.
                _particle->SetActive(false);
                _particle->SetActive(true);
            }
            co_return;
        }
        i += engine::Time::deltaTime;
        // The clamp stops a long frame from pushing the fill past its end.
        const float v = start + (end - start) * std::min(i, 1.0f);
        Show(v, int(v * 100.0f));
        co_await engine::WaitForEndOfFrame{};
    }
}

} // namespace stampede
