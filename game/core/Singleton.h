#pragma once
// Lazy single-instance lookup for managers: found by type on first use, cached as a weak handle,
// found again after the cached component is destroyed. A lookup never creates anything.
#include "engine/core/Scene.h"

namespace stampede {

template <class T> class Singleton : public engine::Component {
public:
    static T* I() {
        if (T* cached = i.get()) return cached;
        i.Reset(engine::FindObjectOfType<T>());
        return i.get();
    }

private:
    static inline engine::Ref<T> i;
};

// The same rule for classes that keep their own `_instance` field and `Instance` property.
template <class T> T* LookupInstance(engine::Ref<T>& cache) {
    if (T* cached = cache.get()) return cached;
    cache.Reset(engine::FindObjectOfType<T>());
    return cache.get();
}

} // namespace stampede
