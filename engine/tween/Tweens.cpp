/*
 * Owns the tween records and advances them. Create puts a value object into a slot and returns a
 * handle of serial, index and generation; the fixed and frame passes then call Step, which waits
 * out the delay, reads the start value, writes blended values through ApplyAt and finishes in End.
 * Ending a tween only marks it dead; Compact later drops it from the active list and frees its
 * index for reuse. User code can run inside nearly every step, so callbackDepth_ holds compaction
 * back until the outermost loop or End is through.
 */
#include "engine/tween/Tweens.h"

#include <cmath>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/time/Time.h"
#include "engine/tween/TweenCore.h"

namespace stampede::engine {

// ---- values ----

float TweenCore::Shape(float t) const {
    if (!curve) return Evaluate(ease, t);
    const auto& keys = curve->keys();
    // Stretches progress to the time of the last key: with that key at 2, t = 0.5 reads the curve
    // at 1. Without keys, or with the last key at 0 or before, t is used as it is.
    const float span = keys.empty() ? 0.0f : keys.back().time;
    return curve->Evaluate(span > 0 ? t * span : t);
}

// Leaves the timing fields alone, as Create overwrites the whole record when the slot is used
// again.
void TweenCore::Release() {
    value.reset();
    onComplete = nullptr;
    onUpdate = nullptr;
    curve.reset();
    target.Reset();
    hasTarget = false;
}

namespace {

template <class T, class Blend> class GetSetValue final : public TweenValue {
public:
    GetSetValue(std::function<T()> get, std::function<void(T)> set, T end, Blend blend)
        : get_(std::move(get)), set_(std::move(set)), end_(end), blend_(blend) {}
    // Without a getter the tween starts at its end value and so holds it throughout.
    void Startup() override { start_ = get_ ? get_() : end_; }
    void Apply(float k) override {
        if (set_) set_(blend_(start_, end_, k));
    }

private:
    std::function<T()> get_;
    std::function<void(T)> set_;
    T start_{};
    T end_;
    Blend blend_;
};

template <class T, class Blend>
std::unique_ptr<TweenValue> MakeValue(std::function<T()> get, std::function<void(T)> set, T end,
                                      Blend blend) {
    return std::make_unique<GetSetValue<T, Blend>>(std::move(get), std::move(set), end, blend);
}

class RotationValue final : public TweenValue {
public:
    RotationValue(std::function<Quaternion()> get, std::function<void(Quaternion)> set, Vector3 endEuler,
                  RotateMode mode)
        : get_(std::move(get)), set_(std::move(set)), endEuler_(endEuler), mode_(mode) {}
    // Runs once, when the delay is over, so the tween starts from the rotation of that moment. The
    // start is kept both as a quaternion and as Euler angles because the modes blend different
    // forms.
    void Startup() override {
        start_ = get_ ? get_() : Euler(endEuler_);
        startEuler_ = EulerAngles(start_);
        end_ = Euler(endEuler_);
    }
    void Apply(float k) override {
        if (!set_) return;
        switch (mode_) {
        case RotateMode::Fast:
            set_(SlerpUnclamped(start_, end_, k));
            break;
        case RotateMode::FastBeyond360:
            // From 0 to 360 degrees, k = 0.5 gives 180. The slerp above would not move at all,
            // since both ends are the same orientation.
            set_(Euler(startEuler_ + (endEuler_ - startEuler_) * k));
            break;
        case RotateMode::WorldAxisAdd:
            // The scaled turn multiplies from the left to act about the world axes; the local mode
            // below multiplies from the right. Both begin at the start rotation, since k = 0 gives
            // no turn.
            set_(glm::normalize(Euler(endEuler_ * k) * start_));
            break;
        case RotateMode::LocalAxisAdd:
            set_(glm::normalize(start_ * Euler(endEuler_ * k)));
            break;
        }
    }

private:
    std::function<Quaternion()> get_;
    std::function<void(Quaternion)> set_;
    Vector3 endEuler_;
    RotateMode mode_;
    Quaternion start_{1, 0, 0, 0};
    Quaternion end_{1, 0, 0, 0};
    Vector3 startEuler_{0.0f};
};

// None of these blends clamps k, so easing can overshoot: from 0 to 10, k = 1.1 gives 11.
constexpr auto kLerpFloat = [](float a, float b, float k) { return a + (b - a) * k; };
constexpr auto kLerpVector = [](Vector3 a, Vector3 b, float k) { return a + (b - a) * k; };
constexpr auto kLerpColor = [](Color a, Color b, float k) { return Color::LerpUnclamped(a, b, k); };
constexpr auto kSlerp = [](Quaternion a, Quaternion b, float k) { return SlerpUnclamped(a, b, k); };

} // namespace

// ---- the system ----

Tweens::Tweens() {
    static uint32_t nextSerial = 0;
    // Counting from 1 keeps 0 for default handles, which therefore match no system.
    serial_ = ++nextSerial;
    current_ = this;
    slots_.emplace_back(); // index 0 is never handed out, so a default handle finds nothing
    generations_.push_back(0);
}

Tweens::~Tweens() {
    // A newer system may have taken over as the current one and must stay registered.
    if (current_ == this) current_ = nullptr;
}

// Creates the system on first use. Queries such as Kill and IsTweening read current_ instead, so
// they never bring one into being.
Tweens* Tweens::Instance() {
    if (current_) return current_;
    Engine* e = Engine::Get();
    return e ? &e->GetOrCreateSystem<Tweens>() : nullptr;
}

Tween Tweens::Create(std::unique_ptr<TweenValue> value, float duration) {
    Tweens* s = Instance();
    if (!s) {
        Log::Error("Tweens: no engine is running; the tween is ignored");
        return {};
    }
    uint32_t index;
    if (!s->free_.empty()) {
        index = s->free_.back();
        s->free_.pop_back();
        // ClearCachedTweens frees the record but keeps the index and its generation, so the slot
        // may be empty here.
        if (!s->slots_[index]) s->slots_[index] = std::make_unique<TweenCore>();
    } else {
        index = uint32_t(s->slots_.size());
        s->slots_.push_back(std::make_unique<TweenCore>());
        s->generations_.push_back(0);
    }
    TweenCore& c = *s->slots_[index];
    c = TweenCore{};
    c.alive = true;
    // Zero, negative, infinite and NaN durations all become 0, which finishes on the first step
    // after the delay.
    c.duration = std::isfinite(duration) && duration > 0 ? duration : 0.0f;
    c.ease = defaultEase;
    c.value = std::move(value);
    s->active_.push_back(index);
    ++s->activeCount_;
    Tween t;
    t.system_ = s->serial_;
    t.index_ = index;
    // End raises the generation too. A slot's first tween gets 1, ending it makes 2 and the next
    // tween gets 3, so a handle holding 1 no longer matches.
    t.generation_ = ++s->generations_[index];
    return t;
}

TweenCore* Tweens::Find(uint32_t index, uint32_t generation) {
    if (index == 0 || index >= slots_.size() || generations_[index] != generation) return nullptr;
    TweenCore* c = slots_[index].get();
    return c && c->alive ? c : nullptr;
}

Tween Tweens::To(std::function<float()> getter, std::function<void(float)> setter, float endValue,
                 float duration) {
    return Create(MakeValue(std::move(getter), std::move(setter), endValue, kLerpFloat), duration);
}

Tween Tweens::To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 endValue,
                 float duration) {
    return Create(MakeValue(std::move(getter), std::move(setter), endValue, kLerpVector), duration);
}

Tween Tweens::To(std::function<Color()> getter, std::function<void(Color)> setter, Color endValue,
                 float duration) {
    return Create(MakeValue(std::move(getter), std::move(setter), endValue, kLerpColor), duration);
}

Tween Tweens::ToAlpha(std::function<Color()> getter, std::function<void(Color)> setter, float endAlpha,
                      float duration) {
    // The other channels are read live, so a colour changed meanwhile keeps its hue.
    std::function<float()> get = [getter] { return getter ? getter().a : 0.0f; };
    // Without a getter the alpha is written onto white, and the tween starts from alpha 0.
    std::function<void(float)> set = [getter, setter](float a) {
        if (!setter) return;
        Color c = getter ? getter() : Color::white;
        c.a = a;
        setter(c);
    };
    return Create(MakeValue(std::move(get), std::move(set), endAlpha, kLerpFloat), duration);
}

Tween Tweens::ToRotation(std::function<Quaternion()> getter, std::function<void(Quaternion)> setter,
                         Vector3 endEuler, float duration, RotateMode mode) {
    return Create(std::make_unique<RotationValue>(std::move(getter), std::move(setter), endEuler, mode),
                  duration);
}

Tween Tweens::ToQuaternion(std::function<Quaternion()> getter, std::function<void(Quaternion)> setter,
                           Quaternion endValue, float duration) {
    return Create(MakeValue(std::move(getter), std::move(setter), endValue, kSlerp), duration);
}

Tween Tweens::DOMove(Transform* t, Vector3 endValue, float duration) {
    if (!t) return {};
    // The lambdas hold a bare pointer; binding the target is what makes Step end the tween before
    // they would touch a destroyed transform. The other transform shortcuts rely on the same
    // binding.
    return To([t] { return t->position(); }, [t](Vector3 p) { t->SetPosition(p); }, endValue, duration)
        .SetTarget(t);
}

Tween Tweens::DOLocalMove(Transform* t, Vector3 endValue, float duration) {
    if (!t) return {};
    return To([t] { return t->localPosition(); }, [t](Vector3 p) { t->SetLocalPosition(p); }, endValue,
              duration)
        .SetTarget(t);
}

Tween Tweens::DOScale(Transform* t, Vector3 endValue, float duration) {
    if (!t) return {};
    return To([t] { return t->localScale(); }, [t](Vector3 s) { t->SetLocalScale(s); }, endValue, duration)
        .SetTarget(t);
}

Tween Tweens::DOScale(Transform* t, float endValue, float duration) {
    if (!t) return {};
    // Starts from x alone and writes all three axes: a scale of (1, 2, 3) becomes uniform,
    // starting from 1, with the first write.
    return To([t] { return t->localScale().x; }, [t](float s) { t->SetLocalScale(Vector3(s)); }, endValue,
              duration)
        .SetTarget(t);
}

Tween Tweens::DORotate(Transform* t, Vector3 endEuler, float duration, RotateMode mode) {
    if (!t) return {};
    return ToRotation([t] { return t->rotation(); }, [t](Quaternion q) { t->SetRotation(q); }, endEuler,
                      duration, mode)
        .SetTarget(t);
}

Tween Tweens::DOLocalRotate(Transform* t, Vector3 endEuler, float duration, RotateMode mode) {
    if (!t) return {};
    return ToRotation([t] { return t->localRotation(); }, [t](Quaternion q) { t->SetLocalRotation(q); },
                      endEuler, duration, mode)
        .SetTarget(t);
}

Tween Tweens::DORotateQuaternion(Transform* t, Quaternion endValue, float duration) {
    if (!t) return {};
    return ToQuaternion([t] { return t->rotation(); }, [t](Quaternion q) { t->SetRotation(q); }, endValue,
                        duration)
        .SetTarget(t);
}

// ---- advancing ----

void Tweens::FixedStepTweens() {
    Pass(true);
}
void Tweens::FrameTweens() {
    Pass(false);
}

void Tweens::Pass(bool fixedStep) {
    if (activeCount_ == 0) return;
    // Keeps Compact from moving entries of active_ while the loop goes through it by position.
    ++callbackDepth_;
    // Tweens made by callbacks during this pass start with the next one.
    const size_t n = active_.size();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t index = active_[i];
        TweenCore* c = slots_[index].get();
        if (!c || !c->alive) continue;
        // Each tween belongs to exactly one of the two passes; Realtime tweens advance with the
        // frame pass, on the unscaled clock.
        if (fixedStep != (c->update == UpdateType::Fixed)) continue;
        const float dt = fixedStep                           ? Time::fixedDeltaTime
                         : c->update == UpdateType::Realtime ? Time::unscaledDeltaTime
                                                             : Time::deltaTime;
        Step(index, dt);
    }
    --callbackDepth_;
    Compact();
}

// Turns the time since the delay into a loop number and a progress within that loop, then writes
// the value. With duration 0.5 and 3 loops, position 1.2 is loop 2 at t = 0.4, and from 1.5 on the
// tween is finished.
void Tweens::ApplyAt(TweenCore& c, float position, bool& finished) {
    float t;
    int loop;
    if (c.duration <= 0 || (c.loops >= 0 && position >= c.duration * float(c.loops))) {
        finished = true;
        // The last loop decides the final direction: two Yoyo loops end in loop 1, which is
        // reversed, so the tween finishes back at its start value. A zero duration also lands
        // here, which avoids dividing by it.
        loop = c.loops < 0 ? 0 : c.loops - 1;
        t = 1;
    } else {
        finished = false;
        const float loops = std::floor(position / c.duration);
        // Converting a float too large for int is undefined, hence the check.
        loop = loops < float(std::numeric_limits<int>::max()) ? int(loops) : 0;
        t = (position - loops * c.duration) / c.duration;
    }
    // Reversed before shaping, so the way back retraces the eased path of the way out.
    if (c.loopType == LoopType::Yoyo && (loop & 1)) t = 1 - t;
    if (c.value) c.value->Apply(c.Shape(t));
}

void Tweens::Step(uint32_t index, float dt) {
    TweenCore& c = *slots_[index];
    const uint32_t gen = generations_[index];
    // Checked before anything else, so neither the getter nor the setter runs for a destroyed
    // target, even during the delay.
    if (c.hasTarget && !c.target) {
        End(index, false);
        return;
    }
    c.elapsed += dt;
    if (c.elapsed < c.delay) return;
    if (!c.started) {
        c.started = true;
        if (c.value) c.value->Startup();
    }
    bool finished = false;
    // Time beyond the delay is not lost: with a delay of 1, going from 0.9 to 1.1 starts the tween
    // at position 0.1.
    ApplyAt(c, c.elapsed - c.delay, finished);
    // Callbacks may kill this tween or make others; the record itself stays put (owned by pointer).
    if (c.onUpdate) c.onUpdate();
    // Code called above may have ended the tween already, in which case it must not be ended or
    // completed again.
    if (!finished || generations_[index] != gen || !c.alive) return;
    // The completion callback runs once, after the tween has become inactive.
    auto done = std::move(c.onComplete);
    c.onComplete = nullptr;
    // Passes false because ApplyAt has already written the final value and the callback has been
    // taken out.
    End(index, false);
    if (done) done();
}

void Tweens::End(uint32_t index, bool complete) {
    TweenCore* c = index < slots_.size() ? slots_[index].get() : nullptr;
    if (!c || !c->alive) return;
    ++callbackDepth_;
    // A destroyed target gets neither its end value nor the callback that may touch it.
    complete = complete && (!c->hasTarget || c->target);
    if (complete) {
        // A tween still in its delay has no start value yet, and an even number of Yoyo loops ends
        // on exactly that value.
        if (!c->started) {
            c->started = true;
            if (c->value) c->value->Startup();
        }
        // The end of the last loop (of the first one when looping forever).
        bool finished = true;
        // The same product that ApplyAt compares against, so the finishing branch is taken. An
        // endless tween counts as one loop for this call and gets its own setting back afterwards.
        const float end = c->duration * float(c->loops < 0 ? 1 : c->loops);
        const int loops = c->loops;
        c->loops = loops < 0 ? 1 : loops;
        ApplyAt(*c, end, finished);
        c->loops = loops;
    }
    // Marked dead before the callback runs, so a handle used inside it already reads as inactive.
    c->alive = false;
    ++generations_[index];
    --activeCount_;
    needsCompact_ = true;
    if (complete) {
        auto done = std::move(c->onComplete);
        c->onComplete = nullptr;
        if (done) done();
    }
    --callbackDepth_;
    Compact();
}

// Keeps live tweens in order and moves dead ones to the free list: 1, 2, 3 with 2 dead leaves 1,
// 3. An index becomes free only as it leaves active_, so a reused slot is not listed there twice.
void Tweens::Compact() {
    if (callbackDepth_ > 0 || !needsCompact_) return;
    needsCompact_ = false;
    size_t w = 0;
    for (size_t r = 0; r < active_.size(); ++r) {
        const uint32_t index = active_[r];
        TweenCore* c = slots_[index].get();
        if (c && c->alive) {
            active_[w++] = index;
        } else {
            if (c) c->Release();
            free_.push_back(index);
        }
    }
    active_.resize(w);
}

// ---- management ----

int Tweens::Kill(const Object* target, bool complete) {
    Tweens* s = current_;
    // A null target matches nothing here, rather than the tweens that have no target.
    if (!s || !target) return 0;
    int n = 0;
    // Ending a tween would otherwise compact at once and shift the entries still to be visited.
    ++s->callbackDepth_;
    // Tweens made by completion callbacks here are left alone (a chain would never end).
    const size_t count = s->active_.size();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t index = s->active_[i];
        TweenCore* c = s->slots_[index].get();
        if (c && c->alive && c->hasTarget && c->target.get() == target) {
            s->End(index, complete);
            ++n;
        }
    }
    --s->callbackDepth_;
    s->Compact();
    return n;
}

int Tweens::KillAll(bool complete) {
    Tweens* s = current_;
    if (!s) return 0;
    int n = 0;
    ++s->callbackDepth_;
    // Tweens made by completion callbacks here are left alone (a chain would never end).
    const size_t count = s->active_.size();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t index = s->active_[i];
        TweenCore* c = s->slots_[index].get();
        if (c && c->alive) {
            s->End(index, complete);
            ++n;
        }
    }
    --s->callbackDepth_;
    s->Compact();
    return n;
}

// Counts tweens still waiting for their delay as well.
bool Tweens::IsTweening(const Object* target) {
    Tweens* s = current_;
    if (!s || !target) return false;
    for (uint32_t index : s->active_) {
        TweenCore* c = s->slots_[index].get();
        if (c && c->alive && c->hasTarget && c->target.get() == target) return true;
    }
    return false;
}

void Tweens::ClearCachedTweens() {
    Tweens* s = current_;
    if (!s) return;
    // The indices stay in free_ and the generations are kept, so Create can refill these slots and
    // old handles remain invalid.
    for (uint32_t index : s->free_)
        s->slots_[index].reset();
}

int Tweens::TotalActiveTweens() {
    return current_ ? current_->activeCount_ : 0;
}

int Tweens::TotalCachedTweens() {
    Tweens* s = current_;
    if (!s) return 0;
    int n = 0;
    for (uint32_t index : s->free_)
        n += s->slots_[index] != nullptr;
    // Ended tweens not yet compacted are cached too.
    for (uint32_t index : s->active_) {
        TweenCore* c = s->slots_[index].get();
        n += c && !c->alive;
    }
    return n;
}

} // namespace stampede::engine
