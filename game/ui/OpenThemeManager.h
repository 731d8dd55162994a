#pragma once
// The theme-unlock picture of the win screen: a picture fills a fifth per won level while a percentage
// counts up beside it; every fifth win completes it with a celebration, the next win starts the next one.
#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/time/Routine.h"
#include "game/core/Singleton.h"

namespace stampede::engine {
class Image;
class Sprite;
class Text;
} // namespace stampede::engine

namespace stampede {

class OpenThemeManager : public engine::Component {
public:
    static OpenThemeManager* Instance() { return LookupInstance(_instance); }

    // Set on the scene (public so tests can build the screen in code).
    engine::Ref<engine::GameObject> _particle;
    engine::Ref<engine::Image> _frontImg;
    engine::Ref<engine::Image> _backImg;
    engine::Ref<engine::Text> _text;
    std::vector<std::shared_ptr<engine::Sprite>> _imgs;

    template <class V> void Reflect(V& v) {
        v("_particle", _particle);
        v("_frontImg", _frontImg);
        v("_backImg", _backImg);
        v("_text", _text);
        v("_imgs", _imgs);
    }

    void Start() override;
    // After the win has advanced the level count.
    void StartEndUI();

private:
    engine::Routine ProgressRoutine(int c);
    void Show(float fill, int percent);

    static inline engine::Ref<OpenThemeManager> _instance;
};

} // namespace stampede
