#pragma once
// One hexagon wall of the boss arena: its pieces stand still until the knocked-back boss hits one
// (or, for the final wall, until HitFinalWall says so); then every piece falls and pays out a gem.
#include <vector>

#include "engine/core/Component.h"

namespace stampede {

class HexWallSingle;

class HexWallHolder : public engine::Component {
public:
    std::vector<engine::Ref<HexWallSingle>> hexWalls;
    bool isActivated = false;
    // Set on the last wall: hits on its pieces do nothing; only HitFinalWall bursts it.
    bool finalShit = false;

    template <class V> void Reflect(V& v) {
        v("hexWalls", hexWalls);
        v("finalShit", finalShit);
    }

    void Start() override;
    void FixedUpdate() override;
    void ActivateAllHex();
};

} // namespace stampede
