/*
 * Keeps the list of enabled renderers and each renderer's material slots and blend-shape weights.
 * Enabling appends a renderer to the list and disabling removes it, both without a search because
 * each renderer remembers its own index. Slots start out shared; asking for a private copy puts
 * that copy in the slot itself, so later draws pick it up.
 */
#include "engine/render/Renderer.h"

#include "engine/core/Log.h"

namespace stampede::engine {
namespace {
std::vector<Renderer*>& LiveList() {
    static std::vector<Renderer*> v;
    return v;
}
} // namespace

const std::vector<Renderer*>& Renderer::Live() { return LiveList(); }

void Renderer::OnEnable() {
    if (liveIndex_ >= 0) return;
    liveIndex_ = int(LiveList().size());
    LiveList().push_back(this);
}

void Renderer::OnDisable() {
    if (liveIndex_ < 0) return;
    auto& l = LiveList();
    // Swap-remove; order does not matter, the render system sorts.
    Renderer* last = l.back();
    // With A, B, C live, disabling A puts C at index 0 and leaves C, B. C must learn its new
    // index, or its own removal would hit the wrong entry.
    l[size_t(liveIndex_)] = last;
    last->liveIndex_ = liveIndex_;
    l.pop_back();
    // Must come last: when this renderer is itself the last entry, the swap has just rewritten its
    // index.
    liveIndex_ = -1;
}

void Renderer::SetSharedMaterial(int slot, std::shared_ptr<Material> m) {
    if (slot < 0) {
        Log::Warning(Str("Renderer on \"", gameObject() ? gameObject()->name : std::string("?"),
                         "\": material slot ", slot, " is out of range"));
        return;
    }
    if (size_t(slot) >= sharedMaterials.size()) sharedMaterials.resize(size_t(slot) + 1);
    sharedMaterials[size_t(slot)] = std::move(m);
    // The slot is shared again, so the next material() call makes a fresh copy.
    if (size_t(slot) < ownCopy_.size()) ownCopy_[size_t(slot)] = false;
}

Material* Renderer::material(int slot) {
    if (slot < 0 || size_t(slot) >= sharedMaterials.size() || !sharedMaterials[size_t(slot)]) return nullptr;
    if (ownCopy_.size() < sharedMaterials.size()) ownCopy_.resize(sharedMaterials.size(), false);
    if (!ownCopy_[size_t(slot)]) {
        auto copy = std::make_shared<Material>(*sharedMaterials[size_t(slot)]);
        copy->name += " (Instance)";
        sharedMaterials[size_t(slot)] = std::move(copy);
        ownCopy_[size_t(slot)] = true;
    }
    return sharedMaterials[size_t(slot)].get();
}

void Renderer::SetBlendShapeWeight(int index, float weight) {
    if (index < 0 || index > 255) {
        Log::Warning(Str("Renderer on \"", gameObject() ? gameObject()->name : std::string("?"),
                         "\": blend shape index ", index, " is out of range"));
        return;
    }
    if (size_t(index) >= blendShapeWeights.size()) blendShapeWeights.resize(size_t(index) + 1, 0.0f);
    blendShapeWeights[size_t(index)] = weight;
}

float Renderer::GetBlendShapeWeight(int index) const {
    if (index < 0 || size_t(index) >= blendShapeWeights.size()) return 0.0f;
    return blendShapeWeights[size_t(index)];
}

glm::vec4 Renderer::GpuWeights() const {
    glm::vec4 w(0.0f);
    // Scales 0..100 down to 0..1, so 50 becomes 0.5; weights after the fourth are dropped.
    for (size_t i = 0; i < blendShapeWeights.size() && i < 4; ++i) w[int(i)] = blendShapeWeights[i] * 0.01f;
    return w;
}

} // namespace stampede::engine
