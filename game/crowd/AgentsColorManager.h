#pragma once
// Shows by its material whether a character belongs to the crowd: waiting characters wear the
// not-collected material, members the collected one (recoloured from the chosen colour group).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/render/Material.h"
#include "game/core/Singleton.h"

namespace stampede {

struct AgentsColorGroup {
    engine::Color mainC{1, 1, 1, 1};
    engine::Color highlightC{1, 1, 1, 1};
    engine::Color shadowC{1, 1, 1, 1};

    template <class V> void Reflect(V& v) {
        v("mainC", mainC);
        v("highlightC", highlightC);
        v("shadowC", shadowC);
    }
};

struct AgentsColorGroupsContainer {
    std::vector<AgentsColorGroup> collectedAgentColors;
    int currentColorIndex = 0;

    void StartHolder();
    AgentsColorGroup GetCurrentColor() const;
    void IterateColor();

    template <class V> void Reflect(V& v) { v("collectedAgentColors", collectedAgentColors); }
};

class AgentsColorManager : public Singleton<AgentsColorManager> {
public:
    std::shared_ptr<engine::Material> notCollectedMat;
    std::shared_ptr<engine::Material> collectedMat;
    std::string mainColorString = "_BaseColor";
    std::string highlightColorString = "_HColor";
    std::string shadowColorString = "_SColor";
    AgentsColorGroupsContainer colorGroupsContainer;
    bool isKillMatDifferent = false;
    std::shared_ptr<engine::Material> killedMat;

    template <class V> void Reflect(V& v) {
        v("notCollectedMat", notCollectedMat);
        v("collectedMat", collectedMat);
        v("mainColorString", mainColorString);
        v("highlightColorString", highlightColorString);
        v("shadowColorString", shadowColorString);
        v("colorGroupsContainer", colorGroupsContainer);
        v("isKillMatDifferent", isKillMatDifferent);
        v("killedMat", killedMat);
    }

    void Start() override;

    // tempRend is the character's renderer component (ParkourAgent::agentRenderer); anything that is
    // not a renderer is ignored.
    void AgentActivated(engine::Component* tempRend, int matIndex);
    void AgentDeactivated(engine::Component* tempRend, int matIndex);
    void AgentKilled(engine::Component* tempRend, int matIndex);
    void SetCurrentColor();
    void IterateColor();

private:
    void Apply(engine::Component* tempRend, int matIndex, const std::shared_ptr<engine::Material>& m);
};

} // namespace stampede
