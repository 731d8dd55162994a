#pragma once
// The finish line. Once every crowd member has crossed it (or died before crossing), the whole crowd
// is merged into one giant while the giant-to-be stands still; when the merge ends the giant runs on.
#include "engine/core/Component.h"
#include "engine/core/FlatMap.h"
#include "engine/physics/LayerMask.h"
#include "engine/time/Routine.h"

namespace stampede {

class ParkourAgent;

class FinishSequenceTreshold : public engine::Component {
public:
    // Flat and reserved for every character of the level: the table fills on the first crossing,
    // mid-run, with the whole crowd at once.
    engine::FlatMap<ParkourAgent*, bool> AgentToHasCrossed;
    engine::LayerMask characterLayerMask;
    bool stfu = false;
    bool didDelegateWork = false;
    ParkourAgent* closestAgent = nullptr;

    template <class V> void Reflect(V&) {}

    void Start() override;
    void OnDisable() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void FixedUpdate() override;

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
    engine::Routine MergeAfterDissolve();
    size_t addedToken_ = 0, killedToken_ = 0;
    bool listening_ = false;
};

} // namespace stampede
