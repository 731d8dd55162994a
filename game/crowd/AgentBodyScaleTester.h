#pragma once
// An authoring aid: applies the tuning store's limb groups to one character at a chosen growth, so the
// giant's proportions can be judged on a single body (the debug scene BodyScale, or
// `stampede-author AgentBodyScaleTester --lerp V`).
#include "engine/core/Component.h"

namespace stampede {

class ParkourAgent;

class AgentBodyScaleTester : public engine::Component {
public:
    float lerpVal = 0.0f;
    engine::Ref<ParkourAgent> currentAgent;
    // Debug scenes: apply once when the scene starts, as if run by hand.
    bool setOnStart = false;

    template <class V> void Reflect(V& v) {
        v("lerpVal", lerpVal);
        v("currentAgent", currentAgent);
        v("setOnStart", setOnStart);
    }

    void Start() override {
        if (setOnStart) SetScale();
    }
    // Scene buttons may call "SetScale".
    bool OnMessage(std::string_view method) override;

    void SetScale();
};

} // namespace stampede
