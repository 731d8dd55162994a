#include "engine/core/Object.h"

namespace stampede::engine {
namespace {
// Never destroyed: objects held by other statics may be freed during exit, after these would be.
std::vector<uint32_t>& FreeList() {
    static auto* f = new std::vector<uint32_t>();
    return *f;
}
size_t g_live = 0;
} // namespace

std::vector<ObjectTable::Slot>& ObjectTable::Slots() {
    static auto* s = new std::vector<Slot>(1); // slot 0 is never used; never destroyed (see FreeList)
    return *s;
}

uint32_t ObjectTable::Add(Object* o, uint32_t& generation) {
    auto& s = Slots();
    auto& f = FreeList();
    uint32_t index;
    if (!f.empty()) {
        index = f.back();
        f.pop_back();
    } else {
        index = uint32_t(s.size());
        s.push_back({});
    }
    s[index].ptr = o;
    generation = s[index].generation;
    ++g_live;
    return index;
}

void ObjectTable::Remove(uint32_t index) {
    auto& s = Slots();
    if (index == 0 || index >= s.size() || !s[index].ptr) return;
    s[index].ptr = nullptr;
    if (++s[index].generation == 0) s[index].generation = 1;
    FreeList().push_back(index);
    --g_live;
}

size_t ObjectTable::LiveCount() { return g_live; }

Object::Object() { slot_ = ObjectTable::Add(this, gen_); }
Object::Object(const Object& other) : name(other.name) { slot_ = ObjectTable::Add(this, gen_); }
Object::~Object() { ObjectTable::Remove(slot_); }

} // namespace stampede::engine
