#pragma once
// Picks the moments of one played level worth a screenshot for a designer's review: "start" (a second
// into the run), "middle" (the crowd halfway down the road), "fight" (the fight screen, or the crowd
// entering the arena when the level has no fight) and "win" (the win or fail screen, once it has
// settled). The game's main loop takes the pictures; this only says when.
#include <functional>
#include <string>

#include "engine/core/Component.h"

namespace stampede {

class ShotDirector : public engine::Component {
public:
    float startDelay = 1.0f;  // seconds into the run
    float fightDelay = 0.6f;  // seconds after the fight screen shows
    float endDelay = 1.2f;    // seconds after the win or fail screen shows
    float arenaDepth = 8.0f;  // metres past the finish line that count as the arena

    // Called with the moment's name on the frame to picture.
    std::function<void(const std::string& moment)> onShot;

    template <class V> void Reflect(V& v) {
        v("startDelay", startDelay);
        v("fightDelay", fightDelay);
        v("endDelay", endDelay);
        v("arenaDepth", arenaDepth);
    }

    void Update() override;
    // Every picture of the level has been asked for.
    bool done() const { return stage_ >= 4; }

private:
    void Shoot(const char* moment);
    int stage_ = 0; // next moment: 0 start, 1 middle, 2 fight, 3 win
    double since_ = -1;
    double runStart_ = -1;
    float finishZ_ = 1e9f; // found once the crowd is halfway
};

} // namespace stampede
