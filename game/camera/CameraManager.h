#pragma once
// Named camera shakes (stand-in: records the request; the camera-shake component comes later).
#include <cstdint>
#include <map>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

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
    // A shake in progress; the caller may fade it out.
    struct ShakeHandle {
        int id = 0;
        void StartFadeOut(float) {}
        bool deleteOnInactive = true;
    };

    static CameraManager* Instance() { return LookupInstance(_instance); }

    glm::vec3 shakePosInfluence{1.0f};
    glm::vec3 shakeRotInfluence{1.0f};
    std::vector<ShakeVariantProperties> shakeVariants;
    std::map<ShakeVariantName, ShakeVariantProperties> ShakeNameToProperties;

    template <class V> void Reflect(V& v) {
        v("shakePosInfluence", shakePosInfluence);
        v("shakeRotInfluence", shakeRotInfluence);
        v("shakeVariants", shakeVariants);
    }

    void Start() override;
    ShakeHandle ShakeIt(ShakeVariantName name);
    ShakeHandle StartTheShake(ShakeVariantName name);

    int shakeCount() const { return shakes_; }

private:
    static inline engine::Ref<CameraManager> _instance;
    int shakes_ = 0;
};

NLOHMANN_JSON_SERIALIZE_ENUM(CameraManager::ShakeVariantName,
                             {{CameraManager::ShakeVariantName::Slight, "Slight"},
                              {CameraManager::ShakeVariantName::SoftLikeACotton, "SoftLikeACotton"},
                              {CameraManager::ShakeVariantName::Soft, "Soft"}})

} // namespace stampede
