#pragma once
// On a road piece: the camera targets the piece offers by camera situation.
#include <vector>

#include "engine/core/Component.h"
#include "game/camera/CamTypeHolder.h"

namespace stampede {

class PlatformScript : public engine::Component {
public:
    std::vector<CamTypeHolder> camHolders;
    template <class V> void Reflect(V& v) { v("camHolders", camHolders); }
};

} // namespace stampede
