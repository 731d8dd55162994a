#pragma once
// dynamic_cast of components with the answer remembered per concrete type: the by-type lookups of
// GameObject ask the same few questions over and over (tree walks over thousands of components when
// a level is built), and a failing dynamic_cast walks the class hierarchy comparing type names.
#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "engine/core/Component.h"

namespace stampede::engine {
namespace detail {

// For one target type T: concrete type -> offset of its T subobject, or kNotA. For a given concrete
// type that offset never changes, so a remembered answer is the cast's answer. Per thread, so no
// locking; once full it stops remembering and just casts.
template <class T> struct CastMemo {
    static constexpr std::ptrdiff_t kNotA = PTRDIFF_MIN;
    static constexpr size_t kSlots = 128;
    struct Slot {
        const std::type_info* type = nullptr;
        std::ptrdiff_t offset = 0; // zero-filled until the slot is taken (no per-thread copy of a data image)
    };
    Slot slots[kSlots];
    size_t used = 0;
};

} // namespace detail

template <class T> T* ComponentCast(Component* c) {
    if constexpr (std::is_same_v<T, Component>) {
        return c;
    } else {
        if (!c) return nullptr;
        using Memo = detail::CastMemo<T>;
        thread_local Memo memo;
        const std::type_info* type = &c->concreteType();
        size_t i = (reinterpret_cast<uintptr_t>(type) >> 4) % Memo::kSlots;
        for (size_t probes = 0; probes < Memo::kSlots; ++probes, i = (i + 1) % Memo::kSlots) {
            const auto& s = memo.slots[i];
            if (s.type == type)
                return s.offset == Memo::kNotA ? nullptr
                                               : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + s.offset);
            if (!s.type) break;
        }
        T* t = dynamic_cast<T*>(c);
        // Three quarters full at most, so a probe for a type not yet seen ends quickly.
        if (memo.used < Memo::kSlots * 3 / 4 && !memo.slots[i].type) {
            memo.slots[i].type = type;
            memo.slots[i].offset = t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : Memo::kNotA;
            ++memo.used;
        }
        return t;
    }
}

} // namespace stampede::engine
