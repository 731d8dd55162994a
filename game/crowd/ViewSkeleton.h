#pragma once
// An authoring aid: draws a character's skeleton, the root as a green cube and every other node as a
// blue line to its parent with a small blue cube. Editors draw it for the selected object; here the
// game's --debug-skeleton flag stands in for the selection and the renderer's debug lines draw it.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace stampede {

class ViewSkeleton : public engine::Component {
public:
    engine::Ref<engine::Transform> rootNode;
    std::vector<engine::Ref<engine::Transform>> childNodes;

    // Set by --debug-skeleton: every skeleton draws itself each frame.
    static inline bool drawSkeletons = false;

    template <class V> void Reflect(V& v) {
        v("rootNode", rootNode);
        v("childNodes", childNodes);
    }

    // Every transform under rootNode, itself first, depth first.
    void PopulateChildren();
    // The selected-object drawing: fills childNodes when empty, then submits the lines.
    void DrawSelected();

    void LateUpdate() override {
        if (drawSkeletons) DrawSelected();
    }
};

} // namespace stampede
