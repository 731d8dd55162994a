#pragma once
// Picks one of its decorations when the scene starts: that one is shown, every other hidden. An empty
// list leaves everything as authored.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace stampede {

class RandomActivator : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> randomizedChildObjects;

    template <class V> void Reflect(V& v) { v("randomizedChildObjects", randomizedChildObjects); }

    void Start() override;
};

} // namespace stampede
