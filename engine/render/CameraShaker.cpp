/*
 * Adds up the running shakes of an object and lays the sum over its local pose for the end of the
 * frame. Requests build an instance and hand it to Add, which seeds and stores it; LateUpdate then
 * advances each running one, captures the rest pose and writes rest plus offset. A system polled
 * at the frame start takes the offset off again. Both sides rely on remembering exactly what was
 * last written, to tell their own pose from one set by other code.
 */
#include "engine/render/CameraShaker.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"

namespace stampede::engine {

STAMPEDE_REGISTER_COMPONENT(CameraShaker);

namespace {

// Takes every shake off at the start of the frame, before physics steps and updates read the pose.
class CameraShakeRestore final : public EngineSystem {
public:
    // Goes through all registered shakers, enabled or not; those with no shake on the transform
    // only have their offsets zeroed.
    void PollInput() override {
        const auto* shakers = ComponentRegistry::Of(typeid(CameraShaker));
        if (!shakers) return;
        for (Component* c : *shakers)
            static_cast<CameraShaker*>(c)->RemoveShakeOffset();
    }
};

// One bad axis is enough to reject the whole vector.
bool AllFinite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

CameraShaker* CameraShaker::Instance() {
    if (const auto* shakers = ComponentRegistry::Of(typeid(CameraShaker)))
        for (Component* c : *shakers)
            if (c->isActiveAndEnabled()) return static_cast<CameraShaker*>(c);
    return nullptr;
}

CameraShakeInstance* CameraShaker::ShakeOnce(float magnitude, float roughness, float fadeInTime,
                                             float fadeOutTime) {
    return ShakeOnce(magnitude, roughness, fadeInTime, fadeOutTime, defaultPosInfluence, defaultRotInfluence);
}

CameraShakeInstance* CameraShaker::ShakeOnce(float magnitude, float roughness, float fadeInTime,
                                             float fadeOutTime, const Vector3& posInfluence,
                                             const Vector3& rotInfluence) {
    auto shake = std::make_unique<CameraShakeInstance>(magnitude, roughness, fadeInTime, fadeOutTime);
    shake->positionInfluence = posInfluence;
    shake->rotationInfluence = rotInfluence;
    return Add(std::move(shake));
}

CameraShakeInstance* CameraShaker::StartShake(float magnitude, float roughness, float fadeInTime) {
    return StartShake(magnitude, roughness, fadeInTime, defaultPosInfluence, defaultRotInfluence);
}

CameraShakeInstance* CameraShaker::StartShake(float magnitude, float roughness, float fadeInTime,
                                              const Vector3& posInfluence, const Vector3& rotInfluence) {
    auto shake = std::make_unique<CameraShakeInstance>(magnitude, roughness);
    shake->positionInfluence = posInfluence;
    shake->rotationInfluence = rotInfluence;
    // Fading in also marks the shake as sustained. A time of 0 starts it at full strength.
    shake->StartFadeIn(fadeInTime);
    return Add(std::move(shake));
}

CameraShakeInstance* CameraShaker::Add(std::unique_ptr<CameraShakeInstance> shake) {
    // Seeds follow the order of requests, so a replay with the same calls shakes the same way.
    shake->SetSeed(uint32_t(noiseSeed) * 0x9e3779b9u + ++shakesMade_);
    // The restoring system is requested with each shake, so it exists before the first offset is
    // applied.
    if (auto* engine = Engine::Get()) engine->GetOrCreateSystem<CameraShakeRestore>();
    instances_.push_back(std::move(shake));
    // The instance lives on the heap, so this pointer survives growth of the vector, but not the
    // erase in LateUpdate.
    return instances_.back().get();
}

void CameraShaker::RemoveShakeOffset() {
    posOffset_ = Vector3(0.0f);
    rotOffset_ = Vector3(0.0f);
    Transform* t = transform();
    if (!t) return;
    if (pos_.shaken) {
        pos_.shaken = false;
        // A pose someone else wrote after ours stays: it is their new rest pose.
        pos_.ours = t->localPosition() == pos_.written;
        // With rest x 2 and offset 0.1, 2.1 was written: if the transform still reads 2.1 it
        // returns to 2, but a 5 set by a script stays.
        if (pos_.ours) {
            t->SetLocalPosition(pos_.rest);
            // Read back rather than copied from rest, because the comparison in CaptureRest is
            // exact and the transform may store a slightly different value.
            pos_.written = t->localPosition();
        }
    }
    // Rotation is judged separately, so a script that moved the object without turning it still
    // gets the rest rotation back.
    if (rot_.shaken) {
        rot_.shaken = false;
        rot_.ours = t->localRotation() == rot_.written;
        if (rot_.ours) {
            t->SetLocalRotation(rot_.rest);
            rot_.written = t->localRotation();
        }
    }
}

// Needs a transform with the offset already removed; otherwise the shake would be captured as
// rest.
void CameraShaker::CaptureRest() {
    Transform* t = transform();
    // While the transform still holds our restored pose, keep the rest we meant rather than its
    // re-normalised copy, so many frames of shaking cannot creep the rotation.
    const Vector3 p = t->localPosition();
    if (!(pos_.ours && p == pos_.written)) pos_.rest = p;
    const Quaternion q = t->localRotation();
    if (!(rot_.ours && q == rot_.written)) rot_.rest = q;
}

void CameraShaker::ApplyOffset() {
    Transform* t = transform();
    // Multiplying on the right turns about the object's own axes, while the position offset is
    // added in the parent's space.
    t->SetLocalPositionAndRotation(pos_.rest + posOffset_, rot_.rest * Euler(rotOffset_));
    pos_.written = t->localPosition();
    rot_.written = t->localRotation();
    pos_.ours = pos_.shaken = true;
    rot_.ours = rot_.shaken = true;
}

void CameraShaker::LateUpdate() {
    RemoveShakeOffset(); // normally done at the frame start already
    const float dt = Time::deltaTime;
    bool any = false;
    for (auto& shake : instances_) {
        if (!shake->IsShaking()) continue;
        const Vector3 amount = shake->UpdateShake(dt);
        const Vector3 pos = amount * shake->positionInfluence, rot = amount * shake->rotationInfluence;
        if (!AllFinite(pos) || !AllFinite(rot)) {
            // A NaN written once would become the camera's rest pose for good.
            Log::Warning(Str("CameraShaker on \"", gameObject()->name,
                             "\": shake with a non-finite magnitude or influence stopped"));
            // A fade of 0 makes the instance inactive at once, so the erase below can drop it in
            // this same frame.
            shake->StartFadeOut(0);
            continue;
        }
        posOffset_ += pos;
        rotOffset_ += rot;
        any = true;
    }
    // Finished shakes with deleteOnInactive off stay listed and can be started again with
    // StartFadeIn.
    std::erase_if(instances_, [](const auto& s) { return !s->IsShaking() && s->deleteOnInactive; });
    // With nothing running the transform is not written, so the restored pose stands.
    if (!any || !transform()) return;
    CaptureRest();
    ApplyOffset();
}

void CameraShaker::OnDisable() {
    // LateUpdate does not run while disabled, so the offset comes off here; the instances keep
    // their state.
    RemoveShakeOffset();
}

} // namespace stampede::engine
