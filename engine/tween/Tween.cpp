/*
 * Implements the tween handle: each setter and query looks up the record behind the handle in the
 * current Tweens system, and does nothing or returns a neutral value when the tween is gone. The
 * setters only store settings, which the system reads when it next advances the tween, and return
 * a copy of the handle for chaining. The rest converts the tween enumerations to and from JSON
 * through tables of names.
 */
#include "engine/tween/Tween.h"

#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/math/JsonRead.h"
#include "engine/tween/TweenCore.h"
#include "engine/tween/Tweens.h"

namespace stampede::engine {

// The serial rejects handles from an earlier Tweens system, whose index and generation could match
// by chance. Serials start at 1, so a default handle finds nothing.
TweenCore* Tween::core() const {
    Tweens* s = Tweens::current_;
    if (!s || s->serial_ != system_) return nullptr;
    return s->Find(index_, generation_);
}

Tween Tween::SetDelay(float seconds) const {
    // Fixed once started, because elapsed includes the delay and a change would shift the
    // position. Negative and NaN delays become 0.
    if (auto* c = core(); c && !c->started) c->delay = seconds > 0 ? seconds : 0;
    return *this;
}

Tween Tween::SetEase(Ease ease) const {
    if (auto* c = core()) {
        c->ease = ease;
        // Shape prefers a curve over the ease, so an old curve has to go for the new ease to show.
        c->curve.reset();
    }
    return *this;
}

Tween Tween::SetEase(const AnimationCurve& curve) const {
    if (auto* c = core()) c->curve = std::make_shared<const AnimationCurve>(curve);
    return *this;
}

Tween Tween::SetEase(std::shared_ptr<const AnimationCurve> curve) const {
    // Shares the curve without copying it; null brings the stored ease back.
    if (auto* c = core()) c->curve = std::move(curve);
    return *this;
}

Tween Tween::SetUpdate(UpdateType type) const {
    if (auto* c = core()) c->update = type;
    return *this;
}

Tween Tween::SetUpdate(bool isIndependentUpdate) const {
    return SetUpdate(isIndependentUpdate ? UpdateType::Realtime : UpdateType::Normal);
}

Tween Tween::SetLoops(int loops, LoopType type) const {
    if (auto* c = core()) {
        c->loops = loops == 0 ? 1 : loops;
        c->loopType = type;
    }
    return *this;
}

Tween Tween::SetTarget(const Object* target) const {
    if (auto* c = core()) {
        c->target.Reset(const_cast<Object*>(target));
        // Kept apart from the reference so that a destroyed target can be told from no target at
        // all.
        c->hasTarget = target != nullptr;
    }
    return *this;
}

Tween Tween::OnComplete(std::function<void()> callback) const {
    if (auto* c = core()) c->onComplete = std::move(callback);
    return *this;
}

Tween Tween::OnUpdate(std::function<void()> callback) const {
    if (auto* c = core()) c->onUpdate = std::move(callback);
    return *this;
}

void Tween::Kill(bool complete) const {
    // End takes only an index, so the generation has to be checked here, or a stale handle could
    // end the slot's next tween.
    if (!core()) return;
    Tweens::current_->End(index_, complete);
}

bool Tween::IsActive() const {
    auto* c = core();
    // Turns false as soon as the target is gone, even before the next pass ends the tween.
    return c && (!c->hasTarget || c->target);
}

bool Tween::IsPlaying() const {
    auto* c = core();
    return c && c->started;
}

float Tween::Duration() const {
    auto* c = core();
    return c ? c->duration : 0.0f;
}

float Tween::Elapsed() const {
    auto* c = core();
    // With a delay of 1 and 1.5 seconds counted, this gives 0.5.
    return c && c->elapsed > c->delay ? c->elapsed - c->delay : 0.0f;
}

// ---- JSON names of the enumerations ----

namespace {
template <class E, size_t N>
void EnumToJson(nlohmann::json& j, E v, const std::array<std::string_view, N>& names) {
    const auto i = static_cast<size_t>(v);
    // A value outside the table is written as a plain number instead of reading past the names.
    j = i < N ? nlohmann::json(std::string(names[i])) : nlohmann::json(int(i));
}

template <class E, size_t N>
void EnumFromJson(const nlohmann::json& j, E& v, const std::array<std::string_view, N>& names,
                  std::string_view what) {
    // Accepts an index or an exact, case-sensitive name: for loop types 1 and "Yoyo" mean the
    // same. v is assigned only on success.
    if (j.is_number_integer()) {
        const auto i = j.get<long long>();
        if (i < 0 || i >= static_cast<long long>(N))
            jsonread::ThrowValue(std::string(what) + " out of range");
        v = static_cast<E>(i);
        return;
    }
    if (!j.is_string()) jsonread::ThrowShape(j, std::string(what) + " name");
    const std::string s = j.get<std::string>();
    for (size_t i = 0; i < N; ++i)
        if (names[i] == s) {
            v = static_cast<E>(i);
            return;
        }
    jsonread::ThrowValue("unknown " + std::string(what) + " \"" + s + "\"");
}

// Positions must follow the enumerator values, since both directions use the index as the value.
constexpr std::array<std::string_view, 3> kUpdateNames{"Normal", "Fixed", "Realtime"};
constexpr std::array<std::string_view, 4> kRotateNames{"Fast", "FastBeyond360", "WorldAxisAdd",
                                                       "LocalAxisAdd"};
constexpr std::array<std::string_view, 2> kLoopNames{"Restart", "Yoyo"};
} // namespace

void to_json(nlohmann::json& j, UpdateType v) {
    EnumToJson(j, v, kUpdateNames);
}
void from_json(const nlohmann::json& j, UpdateType& v) {
    EnumFromJson(j, v, kUpdateNames, "update type");
}
void to_json(nlohmann::json& j, RotateMode v) {
    EnumToJson(j, v, kRotateNames);
}
void from_json(const nlohmann::json& j, RotateMode& v) {
    EnumFromJson(j, v, kRotateNames, "rotate mode");
}
void to_json(nlohmann::json& j, LoopType v) {
    EnumToJson(j, v, kLoopNames);
}
void from_json(const nlohmann::json& j, LoopType& v) {
    EnumFromJson(j, v, kLoopNames, "loop type");
}

} // namespace stampede::engine
