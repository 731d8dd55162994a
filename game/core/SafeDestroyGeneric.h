#pragma once
// Destruction that is immediate inside the authoring tool and deferred to the end of the frame in play.
#include "engine/core/Scene.h"

namespace stampede {

class SafeDestroyGeneric : public engine::Component {
public:
    // Set by the authoring tool, which has no frame loop to run deferred destruction.
    static inline bool editorMode = false;

    template <class T> static T* SafeDestroy(T* obj) {
        if (!obj) return nullptr;
        if (editorMode) engine::DestroyImmediate(obj);
        else engine::Destroy(obj);
        return nullptr;
    }
    // Destroys the whole object that carries the component.
    template <class T> static T* SafeDestroyEntity(T* component) {
        if (component) SafeDestroy(component->gameObject());
        return nullptr;
    }
};

} // namespace stampede
