#pragma once
// Shakes its own transform (the camera, or a parent of it) by the sum of its running shake instances.
//
// The offset is added to the local pose in LateUpdate and taken off again at the start of the next
// frame, so every other script of the frame reads and writes the rest pose and the shake never leaks
// into it. If something else wrote the pose after the shake was applied, that write wins and becomes
// the rest pose. When the last shake ends the position is exactly the rest position, and the rotation
// the rest rotation up to the renormalisation every transform write does.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/MathTypes.h"
#include "engine/render/CameraShakeInstance.h"

namespace stampede::engine {

class CameraShaker : public Component {
public:
    Vector3 defaultPosInfluence{0.15f}; // used by the overloads without influences
    Vector3 defaultRotInfluence{1.0f};
    int noiseSeed = 0; // shakers with equal seeds and equal calls shake identically

    // The first shaker that is enabled on an active object; nullptr when none.
    static CameraShaker* Instance();

    // A one-off shake. The returned instance lives until it fades out (see deleteOnInactive); keep a
    // CameraShakeHandle to it beyond this frame.
    CameraShakeInstance* ShakeOnce(float magnitude, float roughness, float fadeInTime, float fadeOutTime);
    CameraShakeInstance* ShakeOnce(float magnitude, float roughness, float fadeInTime, float fadeOutTime,
                                   const Vector3& posInfluence, const Vector3& rotInfluence);
    // A shake that fades in and holds until its StartFadeOut.
    CameraShakeInstance* StartShake(float magnitude, float roughness, float fadeInTime);
    CameraShakeInstance* StartShake(float magnitude, float roughness, float fadeInTime,
                                    const Vector3& posInfluence, const Vector3& rotInfluence);

    const std::vector<std::unique_ptr<CameraShakeInstance>>& ShakeInstances() const { return instances_; }

    // Offset applied this frame: local position units and Euler degrees about the local axes.
    Vector3 shakePositionOffset() const { return posOffset_; }
    Vector3 shakeRotationOffset() const { return rotOffset_; }

    // Puts the rest pose back if the shake is on the transform (the frame start does this).
    void RemoveShakeOffset();

    void OnDisable() override;
    void LateUpdate() override;

    template <class V> void Reflect(V& v) {
        v("defaultPosInfluence", defaultPosInfluence);
        v("defaultRotInfluence", defaultRotInfluence);
        v("noiseSeed", noiseSeed);
    }

private:
    // One component of the pose: the rest value and what the transform held after our last write.
    template <class T> struct Channel {
        T rest{};
        T written{};
        bool ours = false;   // `written` is still on the transform as far as we know
        bool shaken = false; // and it is rest + offset rather than rest
    };

    CameraShakeInstance* Add(std::unique_ptr<CameraShakeInstance> shake);
    void CaptureRest();
    void ApplyOffset();

    std::vector<std::unique_ptr<CameraShakeInstance>> instances_;
    uint32_t shakesMade_ = 0;
    Vector3 posOffset_{0.0f};
    Vector3 rotOffset_{0.0f};
    Channel<Vector3> pos_;
    Channel<Quaternion> rot_;
};

} // namespace stampede::engine
