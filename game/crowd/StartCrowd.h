#pragma once
// A crowd that starts a level already big: once a level is built, `size` - 1 copies of the player's
// character join the first one, in rows across the start of the road. Used by the `--crowd` flag, the
// whole-level bench and the play tests that measure big crowds.
#include "engine/core/Component.h"

namespace stampede {

class StartCrowd : public engine::Component {
public:
    int size = 1;
    float spacingX = 0.9f;
    float spacingZ = 0.8f;
    int perRow = 9;
    float firstRowZ = -3.0f;

    template <class V> void Reflect(V& v) {
        v("size", size);
        v("spacingX", spacingX);
        v("spacingZ", spacingZ);
        v("perRow", perRow);
        v("firstRowZ", firstRowZ);
    }

    void Start() override;
    // How many runners the scene's start crowd adds to every level (0 without one): pools size for them
    // before they are placed.
    static int ExtraMembers();
    // Places the extra members for the level just built (the level hook calls this).
    void Populate();
};

} // namespace stampede
