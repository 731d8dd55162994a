#pragma once
// What the crowd shows beyond the game's screens: a "+N" pop above the crowd when runners join, a "−N"
// pop where they die, the crowd count floating above the crowd, and blob shadows under every runner and
// the boss. Each is a switch on this component; the pops and the label are screen-canvas texts made
// once at start and moved to the projected world point each frame.
#include <array>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/ui/Text.h"
#include "game/core/Singleton.h"

namespace stampede {

class LevelScript;
class ParkourAgent;

class CrowdFeedback : public Singleton<CrowdFeedback> {
public:
    bool showPops = true;
    bool showCrowdCount = true;
    bool blobShadows = true;
    bool popParticles = true;   // a small burst from the particle players with each "+N"
    float popDuration = 0.9f;   // seconds a pop stays
    float popRise = 160.0f;     // canvas units a pop climbs meanwhile
    float mergeWindow = 0.35f;  // a pop younger than this takes further joins (or deaths) into its number
    float popHeight = 2.2f;     // metres above the crowd centre for "+N" and the count
    float shadowRadius = 0.45f; // runners; the boss gets bossShadowRadius
    float bossShadowRadius = 1.6f;

    template <class V> void Reflect(V& v) {
        v("showPops", showPops);
        v("showCrowdCount", showCrowdCount);
        v("blobShadows", blobShadows);
        v("popParticles", popParticles);
        v("popDuration", popDuration);
        v("popRise", popRise);
        v("mergeWindow", mergeWindow);
        v("popHeight", popHeight);
        v("shadowRadius", shadowRadius);
        v("bossShadowRadius", bossShadowRadius);
    }

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Live pops (for tests and the bot's eyes): their texts, empty when none shows.
    int livePops() const;
    // The text of the pop shown last (empty before the first).
    std::string_view lastPop() const;
    const engine::Text* countLabel() const { return count_.get(); }
    int shadowsAdded() const { return shadowsAdded_; }

private:
    struct Pop {
        engine::Ref<engine::Text> text;
        glm::vec3 world{0.0f};
        float age = 0;
        bool live = false;
        int count = 0;
        bool followCrowd = false; // "+N" rides with the crowd; "−N" stays where they died
    };
    void MakeTexts();
    void Show(const glm::vec3& world, char sign, int n, const engine::Color& color, bool followCrowd);
    bool Place(engine::Transform* ui, const glm::vec3& world, float riseCanvas) const;
    void AttachShadows();

    std::array<Pop, 8> pops_;
    size_t nextPop_ = 0;
    int plusPop_ = -1, minusPop_ = -1, last_ = -1;
    engine::Ref<engine::Text> count_;
    int shownCount_ = -1;
    int joined_ = 0;
    int died_ = 0;
    glm::vec3 deathSum_{0.0f};
    bool hooked_ = false;
    engine::Ref<LevelScript> shadowedLevel_;
    int shadowsAdded_ = 0;
    std::vector<ParkourAgent*> scratch_;
};

} // namespace stampede
