#pragma once
// The finish line. Once every crowd member has crossed it (or died before crossing), the whole crowd
// is merged into one giant while the giant-to-be stands still; when the merge ends the giant runs on.
#include <map>

#include "engine/physics/LayerMask.h"
#include "engine/core/Component.h"

namespace stampede {

class ParkourAgent;

class FinishSequenceTreshold : public engine::Component {
public:
    std::map<ParkourAgent*, bool> AgentToHasCrossed;
    engine::LayerMask characterLayerMask;
    bool stfu = false;
    bool didDelegateWork = false;
    ParkourAgent* closestAgent = nullptr;

    template <class V> void Reflect(V&) {}

    void Start() override;
    void OnDisable() override;
    void OnTriggerEnter(engine::Collider& other) override;

    void OnMergeStart();
    void OnMergeEnd();
    void OnAgentAdded(ParkourAgent* tempAgent);
    void OnAgentRemoved(ParkourAgent* tempAgent);

    // Whether the gather was asked for (the merge itself may still be waiting).
    bool gatherStarted() const { return stfu; }

private:
    void FillTable();
    void TryStartGather();
    void StartGather();
    void Detach();
    size_t addedToken_ = 0, killedToken_ = 0;
    bool listening_ = false;
};

} // namespace stampede
