#include "engine/core/Transform.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/math/MathTypes.h"

namespace stampede::engine {

void Transform::MarkDirty() {
    // Below a pending transform everything is pending already: nobody has seen the last bump.
    if (pending_) return;
    dirty_ = true;
    rotationValid_ = false;
    pending_ = true;
    ++version_;
    // Children nobody has read since they were last marked are pending already: skip the walk.
    if (childrenPending_) return;
    for (Transform* c : children_) c->MarkDirty();
    childrenPending_ = true;
}

// A read ends pending here and above, which keeps pending ancestors to pending descendants only.
void Transform::Observe() const {
    for (const Transform* t = this; t && t->pending_; t = t->parent_) {
        t->pending_ = false;
        if (t->parent_) t->parent_->childrenPending_ = false;
    }
}

void Transform::MarkPoseStale() {
    if (poseStale_ < 255) ++poseStale_;
    for (Transform* c : children_) c->MarkPoseStale();
}

void Transform::ClearPoseStale() {
    if (poseStale_ > 0) --poseStale_;
    for (Transform* c : children_) c->ClearPoseStale();
}

// Every source above may have marked this one (an animator's object can sit under another's bones).
void Transform::ResolveStalePose() const {
    for (const Transform* t = this; t && poseStale_; t = t->parent_)
        if (t->poseSource_) t->poseSource_->ResolvePose();
    poseStale_ = 0; // nothing above answers for it any more
}

void Transform::SetLocalPosition(const glm::vec3& p) {
    ResolvePose();
    pos_ = p;
    MarkDirty();
}
void Transform::SetLocalRotation(const glm::quat& q) {
    ResolvePose();
    rot_ = glm::normalize(q);
    MarkDirty();
}
void Transform::SetLocalScale(const glm::vec3& s) {
    ResolvePose();
    scale_ = s;
    MarkDirty();
}
void Transform::SetLocalPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
    ResolvePose();
    pos_ = p;
    rot_ = glm::normalize(q);
    MarkDirty();
}

// Translation times rotation times scale, written out: the same numbers the three matrix products give
// (they only add exact zeros and multiply by exact ones), without the products.
static glm::mat4 LocalMatrix(const glm::vec3& p, const glm::quat& q, const glm::vec3& s) {
    const glm::mat3 r = glm::mat3_cast(q);
    glm::mat4 m(0.0f);
    m[0] = glm::vec4(r[0] * s.x, 0.0f);
    m[1] = glm::vec4(r[1] * s.y, 0.0f);
    m[2] = glm::vec4(r[2] * s.z, 0.0f);
    m[3] = glm::vec4(p, 1.0f);
    return m;
}

const glm::mat4& Transform::RecomputeWorld() const {
    Observe();
    const glm::mat4 local = LocalMatrix(pos_, rot_, scale_);
    world_ = parent_ ? parent_->localToWorldMatrix() * local : local;
    dirty_ = false;
    inverseValid_ = false;
    return world_;
}
const glm::mat4& Transform::InverseWorld() const {
    const glm::mat4& world = localToWorldMatrix(); // may recompute, which drops the inverse
    if (!inverseValid_) {
        inverseWorld_ = glm::inverse(world);
        inverseValid_ = true;
    }
    return inverseWorld_;
}
glm::mat4 Transform::worldToLocalMatrix() const { return InverseWorld(); }

// The world matrix's last column without the rest of it: the parent's matrix applied to our position,
// summed in the order the full product sums it, so both give the same bits.
glm::vec3 Transform::ParentedPosition() const {
    if (!dirty_) return glm::vec3(world_[3]);
    const glm::mat4& p = parent_->localToWorldMatrix();
    return glm::vec3(p[0] * pos_.x + p[1] * pos_.y + p[2] * pos_.z + p[3]);
}
// Kept like the world matrix: read means observed, so the next change above marks us again.
glm::quat Transform::ParentedRotation() const {
    if (rotationValid_) return worldRotation_;
    Observe();
    worldRotation_ = parent_->rotation() * rot_;
    rotationValid_ = true;
    return worldRotation_;
}

glm::vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * scale_ : scale_; }

void Transform::SetPosition(const glm::vec3& p) {
    ResolvePose();
    pos_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    MarkDirty();
}
void Transform::SetRotation(const glm::quat& q) {
    ResolvePose();
    rot_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
    MarkDirty();
}
void Transform::SetPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
    ResolvePose();
    pos_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    rot_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
    MarkDirty();
}

glm::vec3 Transform::localEulerAngles() const { return EulerAngles(localRotation()); }
void Transform::SetLocalEulerAngles(const glm::vec3& deg) { SetLocalRotation(Euler(deg)); }
glm::vec3 Transform::eulerAngles() const { return EulerAngles(rotation()); }
void Transform::SetEulerAngles(const glm::vec3& deg) { SetRotation(Euler(deg)); }
void Transform::SetForward(const glm::vec3& f) { SetRotation(LookRotation(f, glm::vec3(0, 1, 0))); }

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const { return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1)); }
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(InverseWorld() * glm::vec4(p, 1));
}
glm::vec3 Transform::TransformDirection(const glm::vec3& d) const { return rotation() * d; }
glm::vec3 Transform::InverseTransformDirection(const glm::vec3& d) const { return glm::inverse(rotation()) * d; }
glm::vec3 Transform::TransformVector(const glm::vec3& v) const { return glm::vec3(localToWorldMatrix() * glm::vec4(v, 0)); }

void Transform::Translate(const glm::vec3& d, bool worldSpace) {
    SetPosition(position() + (worldSpace ? d : TransformDirection(d)));
}
void Transform::Rotate(const glm::vec3& eulerDeg, bool worldSpace) {
    glm::quat q = Euler(eulerDeg);
    if (worldSpace) SetRotation(q * rotation());
    else SetLocalRotation(localRotation() * q);
}
void Transform::LookAt(const glm::vec3& target, const glm::vec3& up) {
    glm::vec3 f = target - position();
    if (glm::dot(f, f) < 1e-12f) return;
    SetRotation(LookRotation(f, up));
}

void Transform::ReserveChildren(int count) {
    if (count <= 0) return;
    children_.reserve(size_t(count));
    gameObject()->children_.reserve(size_t(count));
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    if (newParent && (newParent == this || newParent->IsChildOf(this))) return; // would make a cycle
    // Both poses as they stand, so the moved subtree neither keeps nor picks up a stale mark.
    ResolvePose();
    if (newParent) newParent->ResolvePose();
    GameObject* go = gameObject();
    // The world pose is only needed to keep it; copies made under a parent skip the matrix walks.
    glm::vec3 wp(0.0f), ws(1.0f);
    glm::quat wr(1, 0, 0, 0);
    if (worldPositionStays) {
        wp = position();
        wr = rotation();
        ws = lossyScale();
    }

    // Move ownership of the object to its new owner.
    std::unique_ptr<GameObject> owned;
    if (parent_) {
        auto& v = parent_->gameObject()->children_;
        auto it = std::find_if(v.begin(), v.end(), [go](auto& p) { return p.get() == go; });
        if (it != v.end()) {
            owned = std::move(*it);
            v.erase(it);
        }
        std::erase(parent_->children_, this);
    } else if (go->scene_) {
        owned = go->scene_->ReleaseRoot(go);
    }
    if (!owned) return;
    ++hierarchySerial_;
    parent_ = newParent;
    if (newParent) {
        newParent->children_.push_back(this); // marked below, so the parent's flag still holds
        newParent->gameObject()->children_.push_back(std::move(owned));
        Scene* s = newParent->gameObject()->scene_;
        if (go->scene_ != s) {
            std::vector<Transform*> stack{this};
            while (!stack.empty()) {
                Transform* t = stack.back();
                stack.pop_back();
                t->gameObject()->scene_ = s;
                for (auto* c : t->children_) stack.push_back(c);
            }
        }
    } else if (go->scene_) {
        go->scene_->AdoptRoot(std::move(owned));
    }
    if (worldPositionStays) {
        if (parent_) {
            pos_ = parent_->InverseTransformPoint(wp);
            rot_ = glm::normalize(glm::inverse(parent_->rotation()) * wr);
            glm::vec3 ps = parent_->lossyScale();
            scale_ = glm::vec3(ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0);
        } else {
            pos_ = wp;
            rot_ = wr;
            scale_ = ws;
        }
    }
    MarkDirty();
    go->UpdateActiveInHierarchy();
}

int Transform::GetSiblingIndex() const {
    if (!parent_) {
        if (!gameObject()->scene_) return 0;
        auto& r = gameObject()->scene_->roots();
        for (size_t i = 0; i < r.size(); ++i)
            if (r[i].get() == gameObject()) return int(i);
        return 0;
    }
    auto& v = parent_->children_;
    return int(std::find(v.begin(), v.end(), this) - v.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& v = parent_->children_;
    auto& o = parent_->gameObject()->children_;
    int cur = GetSiblingIndex();
    index = std::clamp(index, 0, int(v.size()) - 1);
    if (cur == index) return;
    auto moved = std::move(o[size_t(cur)]);
    o.erase(o.begin() + cur);
    o.insert(o.begin() + index, std::move(moved));
    v.erase(v.begin() + cur);
    v.insert(v.begin() + index, this);
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty() && cur) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject()->name == part) {
                next = c;
                break;
            }
        cur = next;
    }
    return const_cast<Transform*>(cur);
}

bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

} // namespace stampede::engine
