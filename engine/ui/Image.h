#pragma once
// A UI picture: a sprite (or a plain rectangle without one) tinted by its colour. Simple stretches the
// sprite over the rectangle, Sliced keeps the sprite's border unscaled (rounded panels at any size),
// Filled shows only fillAmount (0..1) of it: Horizontal from the left (origin 0) or right (1), Vertical
// from the bottom (0) or top (1), Radial360 around the centre starting at the bottom (0), right (1),
// top (2) or left (3), clockwise or not.
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>

#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"

namespace stampede::engine {

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image : public Graphic {
public:
    std::shared_ptr<Sprite> sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    float fillAmount = 1.0f;
    bool fillClockwise = true;
    int fillOrigin = 0;
    bool preserveAspect = false;
    bool fillCenter = true;               // sliced: draw the middle
    float pixelsPerUnitMultiplier = 1.0f; // sliced: larger values make the border thinner

    // Sizes the rectangle to the sprite's pixels.
    void SetNativeSize();

    void Populate(UIMesh& mesh, const Rect& r, const glm::mat4& toScreen, const Color& tint) override;

private:
    void WarnFillWithoutFilledType() const;

public:

    template <class V> void Reflect(V& v) {
        ReflectGraphic(v);
        v("sprite", sprite);
        v("imageType", type); // "type" names the component in templates
        if constexpr (std::is_same_v<V, JsonReader>) {
            // Fill fields only show on a Filled image; say so rather than draw a bar that never moves.
            const float nan = std::numeric_limits<float>::quiet_NaN();
            float amount = nan;
            const FillMethod unset = FillMethod(-1);
            FillMethod method = unset;
            v("fillMethod", method);
            v("fillAmount", amount);
            if (method != unset) fillMethod = method;
            if (!std::isnan(amount)) fillAmount = amount;
            if ((method != unset || !std::isnan(amount)) && type != ImageType::Filled) WarnFillWithoutFilledType();
        } else {
            v("fillMethod", fillMethod);
            v("fillAmount", fillAmount);
        }
        v("fillClockwise", fillClockwise);
        v("fillOrigin", fillOrigin);
        v("preserveAspect", preserveAspect);
        v("fillCenter", fillCenter);
        v("pixelsPerUnitMultiplier", pixelsPerUnitMultiplier);
    }
};

void to_json(nlohmann::json& j, const ImageType& t);
void from_json(const nlohmann::json& j, ImageType& t);
void to_json(nlohmann::json& j, const FillMethod& t);
void from_json(const nlohmann::json& j, FillMethod& t);

} // namespace stampede::engine
