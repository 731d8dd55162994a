#pragma once
// Position, rotation and scale in a parent-child hierarchy (+Z forward, +X right, +Y up).
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Component.h"

namespace stampede::engine {

// Something that writes local poses into the transforms below it only when they are looked at (an
// animator that defers its pose). Transforms it marked stale ask it to write before any read or write.
class PoseSource {
public:
    virtual void ResolvePose() = 0;

protected:
    ~PoseSource() = default;
};

class Transform final : public Component {
public:
    glm::vec3 localPosition() const {
        ResolvePose();
        return pos_;
    }
    glm::quat localRotation() const {
        ResolvePose();
        return rot_;
    }
    glm::vec3 localScale() const { return scale_; }
    void SetLocalPosition(const glm::vec3& p);
    void SetLocalRotation(const glm::quat& q);
    void SetLocalScale(const glm::vec3& s);
    void SetLocalPositionAndRotation(const glm::vec3& p, const glm::quat& q);

    // Roots (most moving things) answer from their local pose without touching the matrix.
    glm::vec3 position() const {
        ResolvePose();
        return parent_ ? ParentedPosition() : pos_;
    }
    glm::quat rotation() const {
        ResolvePose();
        return parent_ ? ParentedRotation() : rot_;
    }
    glm::vec3 lossyScale() const;
    void SetPosition(const glm::vec3& p);
    void SetRotation(const glm::quat& q);
    void SetPositionAndRotation(const glm::vec3& p, const glm::quat& q);

    glm::vec3 localEulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& deg);
    glm::vec3 eulerAngles() const;
    void SetEulerAngles(const glm::vec3& deg);

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    void SetForward(const glm::vec3& f);

    const glm::mat4& localToWorldMatrix() const {
        ResolvePose();
        return dirty_ ? RecomputeWorld() : world_;
    }
    glm::mat4 worldToLocalMatrix() const;
    glm::vec3 TransformPoint(const glm::vec3& p) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 TransformDirection(const glm::vec3& d) const;
    glm::vec3 InverseTransformDirection(const glm::vec3& d) const;
    glm::vec3 TransformVector(const glm::vec3& v) const;

    void Translate(const glm::vec3& delta, bool worldSpace = false);
    void Rotate(const glm::vec3& eulerDeg, bool worldSpace = false);
    void LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp = glm::vec3(0, 1, 0));

    // Hierarchy. Children are kept in order; child indices matter to authored content.
    Transform* parent() const { return parent_; }
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return int(children_.size()); }
    Transform* GetChild(int i) const { return (i >= 0 && i < childCount()) ? children_[size_t(i)] : nullptr; }
    const std::vector<Transform*>& children() const { return children_; }
    // Room for this many children without reallocating (for objects that get effects attached in play).
    void ReserveChildren(int count);
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    // Path of child names separated by '/', relative to this transform.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* other) const;
    Transform* root();

    // Changes whenever this transform or an ancestor changed since it was last read (for caches such as
    // physics sync).
    uint32_t version() const {
        ResolvePose();
        if (pending_) Observe();
        return version_;
    }
    // Changes whenever any transform changes parent (for caches of who is below whom).
    static uint64_t HierarchySerial() { return hierarchySerial_; }

    // Deferred poses. A source marks the subtrees it poses; a read or write of a marked transform first
    // asks the sources on its ancestors to write, and each source clears its own marks when it does.
    void SetPoseSource(PoseSource* source) { poseSource_ = source; }
    PoseSource* poseSource() const { return poseSource_; }
    bool poseStale() const { return poseStale_ != 0; }
    void MarkPoseStale();
    void ClearPoseStale();

private:
    static inline uint64_t hierarchySerial_ = 0;
    friend class GameObject;
    friend void DestroyImmediate(GameObject*);
    friend void DestroyImmediate(Component*);
    void MarkDirty();
    void Observe() const;
    void ResolvePose() const {
        if (poseStale_) ResolveStalePose();
    }
    void ResolveStalePose() const;
    glm::vec3 ParentedPosition() const;
    glm::quat ParentedRotation() const;
    const glm::mat4& RecomputeWorld() const;
    const glm::mat4& InverseWorld() const;
    glm::vec3 pos_{0.0f};
    glm::quat rot_{1, 0, 0, 0};
    glm::vec3 scale_{1.0f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    mutable glm::mat4 world_{1.0f};
    // Inverse of world_, worked out when first asked for after world_ was last recomputed: a parent
    // that stays put answers its moving children's world-to-local placement without a new inverse.
    mutable glm::mat4 inverseWorld_{1.0f};
    mutable bool inverseValid_ = false;
    mutable bool dirty_ = true;
    // The world rotation of a child, kept from its last read until this or an ancestor changes (the
    // same marks that make the world matrix stale): children below still ones read it often.
    mutable bool rotationValid_ = false;
    mutable glm::quat worldRotation_{1, 0, 0, 0};
    // Changed (version bumped, world matrix stale) and neither version nor world matrix read since. A
    // pending transform has only pending descendants, so marking can stop at the first pending one.
    mutable bool pending_ = false;
    // Every child is pending (so is everything below them): marking need not walk them again.
    mutable bool childrenPending_ = false;
    uint32_t version_ = 0;
    mutable uint8_t poseStale_ = 0; // how many sources have a pose pending for this transform
    PoseSource* poseSource_ = nullptr;
};

} // namespace stampede::engine
