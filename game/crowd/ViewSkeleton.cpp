/*
 * Flattens the transforms under rootNode into childNodes and draws from that cached list, reading
 * positions afresh each time, so a moving skeleton is followed without walking the tree again.
 */
#include "game/crowd/ViewSkeleton.h"

#include "engine/reflect/Reflect.h"
#include "engine/render/DebugLines.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(ViewSkeleton);

namespace {
void Collect(engine::Transform* t, std::vector<engine::Ref<engine::Transform>>& out) {
    out.emplace_back(t);
    for (engine::Transform* c : t->children())
        Collect(c, out);
}

const engine::Color kRootColor{0.0f, 1.0f, 0.0f, 1.0f};
const engine::Color kBoneColor{0.0f, 0.0f, 1.0f, 1.0f};
} // namespace

void ViewSkeleton::PopulateChildren() {
    childNodes.clear();
    if (rootNode) Collect(rootNode.get(), childNodes);
}

void ViewSkeleton::DrawSelected() {
    if (!rootNode) return;
    // A filled list is kept, so nodes attached later show up only after PopulateChildren runs
    // again.
    if (childNodes.empty()) PopulateChildren();
    for (const auto& node : childNodes) {
        engine::Transform* t = node.get();
        if (!t) continue;
        // The root gets no line, since its parent lies outside the skeleton.
        if (t == rootNode.get()) {
            engine::DebugLines::WireCube(t->position(), 0.1f, kRootColor);
            continue;
        }
        if (engine::Transform* p = t->parent())
            engine::DebugLines::Line(t->position(), p->position(), kBoneColor);
        engine::DebugLines::WireCube(t->position(), 0.01f, kBoneColor);
    }
}

} // namespace stampede
