#pragma once
// Base of everything the scene owns, and the weak handles that point at it.
#include <cstdint>
#include <string>
#include <vector>

namespace stampede::engine {

class Object;

// Slot table with generations: a handle is stale once its slot's generation moves on.
class ObjectTable {
public:
    struct Slot {
        Object* ptr = nullptr;
        uint32_t generation = 1;
    };
    static uint32_t Add(Object* o, uint32_t& generation);
    static void Remove(uint32_t index);
    static Object* Get(uint32_t index, uint32_t generation) {
        auto& s = Slots();
        if (index >= s.size()) return nullptr;
        const Slot& slot = s[index];
        return slot.generation == generation ? slot.ptr : nullptr;
    }
    static size_t LiveCount();

private:
    static std::vector<Slot>& Slots();
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object& other);
    Object& operator=(const Object&) { return *this; } // identity is never copied

    std::string name;

    uint32_t slotIndex() const { return slot_; }
    uint32_t slotGeneration() const { return gen_; }
    // Unique per live object; stable for the object's life.
    uint64_t GetInstanceID() const { return (uint64_t(gen_) << 32) | slot_; }

private:
    uint32_t slot_ = 0;
    uint32_t gen_ = 0;
};

// Non-owning handle: reads as empty once the object is destroyed.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { Reset(p); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) {
        Reset(o.get());
    }

    void Reset(T* p = nullptr) {
        if (!p) {
            index_ = 0;
            gen_ = 0;
            return;
        }
        const Object* o = p;
        index_ = o->slotIndex();
        gen_ = o->slotGeneration();
        ptr_ = p;
    }
    T* get() const {
        if (gen_ == 0) return nullptr;
        return ObjectTable::Get(index_, gen_) ? ptr_ : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

    // Identity of the target, valid even after destruction (for remapping).
    uint32_t index() const { return index_; }
    uint32_t generation() const { return gen_; }

private:
    T* ptr_ = nullptr;
    uint32_t index_ = 0;
    uint32_t gen_ = 0;
};

} // namespace stampede::engine
