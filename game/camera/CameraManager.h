#pragma once
// Named camera shakes played through the camera's shaker, and an optional direct follow mode that
// nothing in the game turns on (the camera is driven by CamFollow).
#include <cstdint>
#include <map>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/Transform.h"
#include "engine/render/CameraShakeInstance.h"
#include "game/core/Singleton.h"

namespace stampede {

class CameraManager : public engine::Component {
public:
    enum class ShakeVariantName : int32_t { Slight = 0, SoftLikeACotton = 1, Soft = 2 };
    struct ShakeVariantProperties {
        ShakeVariantName name = ShakeVariantName::Slight;
        float mag = 6, rough = 15, fadeIn = 0.2f, fadeOut = 0.8f, posInflMag = 1, rotInflMag = 1;
        template <class V> void Reflect(V& v) {
            v("name", name);
            v("mag", mag);
            v("rough", rough);
            v("fadeIn", fadeIn);
            v("fadeOut", fadeOut);
            v("posInflMag", posInflMag);
            v("rotInflMag", rotInflMag);
        }
    };

    // A shake in progress. Empty when no shake was made (or once the shaker dropped the finished one);
    // every operation on an empty handle does nothing.
    struct ShakeHandle {
        // Writes through to the shake: whether the shaker drops it once it has faded out.
        struct DeleteFlag {
            engine::CameraShakeHandle target;
            DeleteFlag& operator=(bool on) {
                if (auto* s = target.get()) s->deleteOnInactive = on;
                return *this;
            }
            operator bool() const {
                const auto* s = target.get();
                return !s || s->deleteOnInactive;
            }
        };

        ShakeHandle() = default;
        explicit ShakeHandle(engine::CameraShakeInstance* s) : instance(s) { deleteOnInactive.target = instance; }

        engine::CameraShakeHandle instance;
        DeleteFlag deleteOnInactive;

        void StartFadeOut(float seconds) {
            if (auto* s = instance.get()) s->StartFadeOut(seconds);
        }
        bool IsShaking() const {
            const auto* s = instance.get();
            return s && s->IsShaking();
        }
        explicit operator bool() const { return bool(instance); }
    };

    static CameraManager* Instance() { return LookupInstance(_instance); }

    static inline engine::Ref<engine::Transform> _target;
    static inline engine::Ref<engine::Transform> _lookAtTarget;
    static inline engine::Ref<engine::Transform> _cam;

    glm::vec3 shakePosInfluence{1.0f};
    glm::vec3 shakeRotInfluence{1.0f};
    std::vector<ShakeVariantProperties> shakeVariants;
    std::map<ShakeVariantName, ShakeVariantProperties> ShakeNameToProperties;

    glm::vec3 _offset{0.0f};
    glm::vec3 _camRotation{0.0f};
    float _followSpeed = 6.0f;
    float _rotateSpeed = 6.0f;
    float _lookAtValue = 0.0f;
    float _xValue = 0.0f;
    bool _followWithXOffset = false;
    bool _makeCamChildOfTarget = false;
    engine::Ref<engine::Transform> _camChildForData;

    template <class V> void Reflect(V& v) {
        v("shakePosInfluence", shakePosInfluence);
        v("shakeRotInfluence", shakeRotInfluence);
        v("shakeVariants", shakeVariants);
        v("_offset", _offset);
        v("_camRotation", _camRotation);
        v("_followSpeed", _followSpeed);
        v("_rotateSpeed", _rotateSpeed);
        v("_lookAtValue", _lookAtValue);
        v("_xValue", _xValue);
        v("_followWithXOffset", _followWithXOffset);
        v("_makeCamChildOfTarget", _makeCamChildOfTarget);
        v("_camChildForData", _camChildForData);
    }

    void Start() override;
    void Update() override { Follow(); }
    void FixedUpdate() override { Follow(); }

    // A one-off shake: fades in, then out.
    ShakeHandle ShakeIt(ShakeVariantName name);
    // A shake that fades in and holds until the caller fades it out through the handle.
    ShakeHandle StartTheShake(ShakeVariantName name);
    static void SetTarget(engine::Transform* tr, engine::Transform* lookAtTarget);

    // Shakes requested and played (for the autoplay summary and tests).
    int shakeCount() const { return shakes_; }

private:
    const ShakeVariantProperties* Find(ShakeVariantName name) const;
    void Follow();

    static inline engine::Ref<CameraManager> _instance;
    int shakes_ = 0;
};

NLOHMANN_JSON_SERIALIZE_ENUM(CameraManager::ShakeVariantName,
                             {{CameraManager::ShakeVariantName::Slight, "Slight"},
                              {CameraManager::ShakeVariantName::SoftLikeACotton, "SoftLikeACotton"},
                              {CameraManager::ShakeVariantName::Soft, "Soft"}})

} // namespace stampede
