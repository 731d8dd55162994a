// The giant's course pieces, loaded from their real templates into a headless scene with the real
// runner template: the giant-only wall, the merge zone's early exit, and the hexagon walls.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/CameraShaker.h"
#include "game/camera/CameraManager.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/merge/MergeManager.h"
#include "game/obstacles/CustomTriggerEvent.h"
#include "game/obstacles/GiantEventsTrigger.h"
#include "game/obstacles/GiantWallBreakTrigger.h"
#include "game/obstacles/HexWallHolder.h"
#include "game/obstacles/HexWallSingle.h"
#include "game/obstacles/HitFinalWall.h"
#include "game/obstacles/MergeDissolveTrigger.h"
#include "tests/game/crowd/CrowdTestWorld.h"

using namespace stampede;
using namespace stampede::testing;

namespace {

// Two listeners that note the order they were called in.
struct OrderNote : engine::Component {
    // Points at a vector owned by the test. It has to be set before the first event fires, because
    // both listeners write through it without a null check.
    std::vector<std::string>* log = nullptr;
    void First(engine::Collider&) { log->push_back("First"); }
    void Second(engine::Collider&) { log->push_back("Second"); }
};
// Makes the method reachable by its name, so an authored listener can carry it as the string
// "First". "Missing" gets no such line, which is what drives the warning path in the test below.
STAMPEDE_LISTENER_METHOD(OrderNote, First, engine::Collider);
STAMPEDE_LISTENER_METHOD(OrderNote, Second, engine::Collider);

// An event holds two kinds of listener: the authored entries in `listeners`, found by target and
// method name, and the callbacks added at run time. The expected order is the authored entries in
// list order, then the run-time callback.
TEST(AuthoredEvents, CallListenersInOrderAndSkipUnknownMethodsWithAWarning) {
    CrowdTestWorld w;
    auto* note = w.scene.CreateGameObject("Note")->AddComponent<OrderNote>();
    std::vector<std::string> calls;
    note->log = &calls;
    CustomTriggerEvent ev;
    // "Second" stands before "First" so that the result shows list order, not the order of
    // declaration. The unknown name sits between them to prove that a failed lookup does not stop
    // the entries after it.
    for (const char* m : {"Second", "Missing", "First"}) {
        AuthoredListener l;
        l.target.Reset(note);
        l.method = m;
        ev.listeners.push_back(l);
    }
    ev.AddListener([&](engine::Collider&) { calls.push_back("runtime"); });
    // The listeners ignore their argument, so a collider of no special kind will do.
    auto* col = w.Box("Any", {0, 0, 0}, {1, 1, 1})->GetComponent<engine::BoxCollider>();
    // Has to exist before the first Invoke, or the warning would be missed.
    engine::LogCapture log;
    ev.Invoke(*col);
    // The second call repeats the three valid listeners, giving six entries in total, while the
    // warning count below stays at one.
    ev.Invoke(*col);
    EXPECT_EQ(calls, (std::vector<std::string>{"Second", "First", "runtime", "Second", "First", "runtime"}));
    EXPECT_EQ(log.Count("Event listener: \"Note\" has no method \"Missing\""), 1);
    // Drops the run-time callback but not the authored entries, so the next Invoke yields two
    // calls instead of three.
    ev.RemoveAllListeners();
    calls.clear();
    ev.Invoke(*col);
    EXPECT_EQ(calls, (std::vector<std::string>{"Second", "First"})) << "authored entries stay";
}

// Adds to the crowd scene what the templates reach for outside themselves: a camera that counts
// shakes, a merge manager and a current level that leads to it. Tests place pieces and runners
// first and then call Play.
struct PieceWorld : CrowdTestWorld {
    CameraManager* cameras = nullptr;
    MergeManager* merge = nullptr;

    PieceWorld() {
        // The masks here are looked up by layer name, so the layer table is loaded before them.
        engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
        control->characterLayerMask = engine::LayerMask::GetMask("Agent");
        control->enemyRagdollLayer = engine::LayerMask::GetMask("Ragdoll");
        auto* cam = scene.CreateGameObject("Camera");
        cam->AddComponent<engine::CameraShaker>();
        cameras = cam->AddComponent<CameraManager>();
        using N = CameraManager::ShakeVariantName;
        // Registers the three variants with nothing but their names set. The tests count shakes
        // and do not look at their strength.
        for (N n : {N::Slight, N::SoftLikeACotton, N::Soft}) {
            CameraManager::ShakeVariantProperties p;
            p.name = n;
            cameras->shakeVariants.push_back(p);
        }
        // The level the zones reach through the level sequence; never started, so it builds nothing.
        auto* levelObject = scene.CreateGameObject("Level");
        // Switched off before the LevelScript is added, so the component never sits on an active
        // object.
        levelObject->SetActive(false);
        auto* level = levelObject->AddComponent<LevelScript>();
        merge = scene.CreateGameObject("Merge")->AddComponent<MergeManager>();
        merge->characterLayerMask = engine::LayerMask::GetMask("Agent", "Pulled");
        // The largest crowd in these tests is the thirteen runners of the merge zone, well below
        // 32.
        merge->AllocateColliderBuffer(32);
        level->mergeManager.Reset(merge);
        LevelManager::_currentLevel.Reset(level);
    }
    // The current level is static and would outlive the scene. A derived destructor's body runs
    // before the base class is torn down, so the reference is cleared while the level object still
    // exists.
    ~PieceWorld() { LevelManager::_currentLevel.Reset(); }

    // Places a copy of a template, unrotated and without a parent. A missing template is recorded
    // as a failure and gives null; ASSERT cannot be used here because the function returns a
    // value.
    engine::GameObject* Piece(const char* name, glm::vec3 at = glm::vec3(0.0f)) {
        const engine::GameObject* proto = engine::Resources::Load(name);
        EXPECT_NE(proto, nullptr) << name;
        return proto ? engine::Instantiate(proto, at, glm::quat(1, 0, 0, 0), nullptr) : nullptr;
    }
    // Marks a runner as the giant directly in the crowd handler. No merge takes place, so its
    // scale and the merge manager's state stay as they were.
    void MakeGiant(ParkourAgent* a) {
        handler->isGiantOverriding = true;
        handler->overridenCenterAgent = a;
    }
};

// ---------------------------------------------------------------- giant-only wall

TEST(GiantWall, OrdinaryRunnerDiesFrozenAgainstIt) {
    PieceWorld w;
    auto* piece = w.Piece("pieces/GiantWall");
    auto* wall = piece->GetComponent<GiantWallBreakTrigger>();
    ASSERT_NE(wall, nullptr);
    ParkourAgent* runner = w.Runner({0, 1, 12}, true);
    ParkourAgent* other = w.Runner({-2, 1, 12}, true); // keeps the crowd from emptying
    w.Play();
    ASSERT_TRUE(w.StepUntil([&] { return runner->isDead; }, 300));
    // Accepts either outcome for the second runner, dead or still short of the wall. What it rules
    // out is a living runner that has got through.
    EXPECT_TRUE(other->isDead || other->transform()->position().z < 19.6f);
    EXPECT_TRUE(runner->rb->isKinematic());
    // Taken at the moment of death and compared exactly after 30 more frames. Exact equality is
    // fair because a kinematic body is not moved by gravity or contacts.
    const glm::vec3 at = runner->transform()->position();
    EXPECT_LT(at.z, 20.0f);
    w.engine.StepFrames(30);
    EXPECT_EQ(runner->transform()->position(), at) << "Die1 freezes the body";
    // The contact that killed the runner must leave the wall whole, with its pieces still
    // kinematic.
    EXPECT_FALSE(wall->isWallBroken);
    for (auto& b : wall->brokenRbs)
        EXPECT_TRUE(b->isKinematic());
}

TEST(GiantWall, TheGiantBreaksItOnceAfterItsAnimation) {
    struct Case {
        const char* name;
        bool animChange;
        float delay;
        // 0 means broken within the contact's own step and a positive value is an exact frame
        // count. -1 selects the comparison by elapsed time instead.
        int framesAfterContact; // frames from the contact to the break
    };
    for (const Case c : {Case{"no animation: in the same step", false, 0.0f, 0},
                         Case{"animation, no delay: one frame later", true, 0.0f, 1},
                         Case{"animation and delay", true, 0.12f, -1}}) {
        SCOPED_TRACE(c.name);
        PieceWorld w;
        auto* piece = w.Piece("pieces/GiantWall");
        auto* wall = piece->GetComponent<GiantWallBreakTrigger>();
        // Overrides the template's settings on this copy, before Play, so they are in place when
        // the giant arrives.
        wall->animChange = c.animChange;
        wall->breakDelayAfterAnim = c.delay;
        // The trigger volume is on a child, while the breaking logic is on the root. This
        // forwarder joins the two through its authored listener.
        auto* forwarder = piece->GetComponentInChildren<GiantEventsTrigger>();
        ASSERT_NE(forwarder, nullptr);
        ASSERT_EQ(forwarder->onTriggerEnter.listeners.size(), 1u) << "authored in the piece";

        ParkourAgent* giant = w.Runner({0, 1, 12}, true);
        w.Runner({-1, 1, 11}, true);
        w.MakeGiant(giant);
        // A run-time listener on the same list sees the contact right after the authored one.
        int contactFrame = -1;
        double contactTime = 0;
        bool brokenAtContact = false;
        forwarder->onTriggerEnter.AddListener([&](engine::Collider& other) {
            // Ignores the ordinary runner and keeps just the giant's first contact. A contactFrame
            // of 0 or more doubles as the mark that it has been recorded.
            if (other.gameObject() != giant->gameObject() || contactFrame >= 0) return;
            contactFrame = engine::Time::frameCount;
            contactTime = engine::Time::time;
            brokenAtContact = wall->isWallBroken;
        });
        w.Play();
        ASSERT_TRUE(w.StepUntil([&] { return wall->isWallBroken; }, 300));
        ASSERT_GE(contactFrame, 0);
        EXPECT_FALSE(giant->isDead);
        // Both untimed cases end with a broken wall, so the flag noted during the contact is what
        // tells them apart: already true for the same step, still false for one frame later.
        if (c.framesAfterContact == 0) {
            EXPECT_TRUE(brokenAtContact);
        } else if (c.framesAfterContact > 0) {
            EXPECT_FALSE(brokenAtContact);
            EXPECT_EQ(engine::Time::frameCount - contactFrame, c.framesAfterContact);
        } else {
            // The lower bound allows for float rounding. The upper one grants two frames of 1/60
            // s: a delay of 0.12 s is 7.2 frames, so the break is due on the eighth, at about
            // 0.133 s, under the limit of 0.153 s.
            EXPECT_GE(engine::Time::time - contactTime, c.delay - 1e-4);
            EXPECT_LE(engine::Time::time - contactTime, c.delay + 1.0 / 30.0);
        }
        // Let go: pieces fall under gravity (and were pushed apart).
        for (auto& b : wall->brokenRbs) {
            EXPECT_FALSE(b->isKinematic());
            EXPECT_TRUE(b->useGravity());
        }
        EXPECT_EQ(w.cameras->shakeCount(), 1);
        // More contacts (the giant walking on through the trigger) do nothing more.
        w.engine.StepFrames(60);
        // The count would rise here if a later contact could break the wall a second time.
        EXPECT_EQ(w.cameras->shakeCount(), 1);
    }
}

// ---------------------------------------------------------------- merge zone

TEST(MergeZone, GiantLeavingEarlyForcesTheRestOnlyWithHupOnExit) {
    for (const bool hup : {true, false}) {
        SCOPED_TRACE(hup ? "shouldHupOnExit" : "no hup");
        PieceWorld w;
        // Sets the growth per absorbed runner to 6.25 %, the step the scale check below multiplies
        // by.
        w.control->SetAbsorbGain(21);
        auto* piece = w.Piece("pieces/MergeZone");
        auto* zone = piece->GetComponentInChildren<MergeDissolveTrigger>();
        ASSERT_NE(zone, nullptr);
        zone->shouldHupOnExit = hup;
        // No frame has been stepped yet, so the marker must already be off once the copy is made.
        EXPECT_FALSE(zone->rend->enabled()) << "the marker is hidden in play";
        std::vector<ParkourAgent*> crowd;
        for (int k = 0; k < 11; ++k)
            crowd.push_back(w.Runner({-1.5f + 0.3f * float(k), 1, 3.0f + 0.25f * float(k % 4)}, true));
        w.Play();
        ASSERT_TRUE(w.StepUntil([&] { return zone->isActivated; }, 300));
        EXPECT_EQ(w.merge->currentMergeState, MergeStateManager::Merge);
        // The eleven and the two runners waiting on the piece, the giant among them.
        const size_t absorbed = w.merge->agentList.size() - 1;
        // 11 placed here plus 2 on the piece make 13 in the merge list; less the giant, 12 are
        // left to absorb.
        EXPECT_EQ(absorbed, 12u);
        // Swerve hard left: the giant leaves the zone through its side long before the merge is done.
        w.Swerve(-0.35f);
        // didHup turns true in both runs, so it records that the giant's exit was handled, not
        // that a merge was forced. That makes it a usable stopping point for either case.
        ASSERT_TRUE(w.StepUntil([&] { return zone->didHup; }, 300));
        if (hup) {
            EXPECT_EQ(w.merge->currentMergeState, MergeStateManager::MergedGiant);
            EXPECT_EQ(w.merge->mergedAgents.size(), absorbed);
            // With 12 absorbed the scale is 12 x 0.0625 = 0.75, the same growth an unhurried merge
            // would give.
            EXPECT_FLOAT_EQ(w.control->currentScaleLerp, 0.0625f * float(absorbed));
        } else {
            EXPECT_EQ(w.merge->currentMergeState, MergeStateManager::Merge);
            // Proves that the giant left in mid-merge. Without this the case could pass with a
            // merge that had already finished.
            EXPECT_LT(w.merge->mergedAgents.size(), absorbed);
            ASSERT_TRUE(
                w.StepUntil([&] { return w.merge->currentMergeState == MergeStateManager::MergedGiant; }));
            EXPECT_EQ(w.merge->mergedAgents.size(), absorbed);
        }
    }
}

// ---------------------------------------------------------------- hexagon walls

struct HexWorld : PieceWorld {
    // A ragdoll-layer ball thrown at the wall from the front.
    engine::Rigidbody* Throw(glm::vec3 from, glm::vec3 velocity) {
        auto* go = scene.CreateGameObject("Ragdoll");
        // The same layer that PieceWorld puts in the control's enemyRagdollLayer mask.
        go->layer = engine::LayerMask::NameToLayer("Ragdoll");
        go->transform()->SetPosition(from);
        go->AddComponent<engine::SphereCollider>()->SetRadius(0.5f);
        auto* rb = go->AddComponent<engine::Rigidbody>();
        // Keeps the flight straight and easy to time: from z = 6 at 12 units a second the ball
        // covers the 4 units to a wall at z = 10 in about a third of a second, far inside the 120
        // frames allowed.
        rb->SetUseGravity(false);
        rb->SetVelocity(velocity);
        return rb;
    }
};

TEST(HexWall, BurstsOnceWhenTheRagdollHitsAPiece) {
    HexWorld w;
    auto* wall = w.Piece("templates/HexWall", {0, 0, 10})->GetComponent<HexWallHolder>();
    ASSERT_NE(wall, nullptr);
    ASSERT_GT(wall->hexWalls.size(), 20u);
    w.engine.StepFrames(2);
    // The pieces have to start out kinematic, or the check after the burst would prove nothing.
    for (auto& h : wall->hexWalls)
        EXPECT_TRUE(h->rb->isKinematic());
    w.Throw({0, 2, 6}, {0, 0, 12});
    ASSERT_TRUE(w.StepUntil([&] { return wall->isActivated; }, 120));
    for (auto& h : wall->hexWalls) {
        EXPECT_TRUE(h->isActivated);
        EXPECT_FALSE(h->rb->isKinematic());
    }
    // One shake for the whole wall, although more than twenty pieces are set loose.
    EXPECT_EQ(w.cameras->shakeCount(), 1);
    // Aimed two units to the side, into a wall that has already burst; the shake count must not
    // move.
    w.Throw({2, 2, 6}, {0, 0, 12});
    w.engine.StepFrames(60);
    EXPECT_EQ(w.cameras->shakeCount(), 1);
}

TEST(HexWall, TheFinalWallBurstsOnlyThroughItsBackstop) {
    HexWorld w;
    auto* piece = w.Piece("templates/FinalHexWall", {0, 0, 10});
    auto* wall = piece->GetComponent<HexWallHolder>();
    auto* final = piece->GetComponent<HitFinalWall>();
    // The tests rely on finalShit coming from the template, as nothing here sets it.
    ASSERT_TRUE(wall && final && wall->finalShit);
    w.engine.StepFrames(2);
    // A direct hit on the pieces does nothing.
    w.Throw({0, 2, 6}, {0, 0, 12});
    // In 60 frames the ball could travel 12 units, three times the distance to the wall, so the
    // hit has had ample time to register.
    w.engine.StepFrames(60);
    EXPECT_FALSE(wall->isActivated);
    EXPECT_EQ(w.cameras->shakeCount(), 0);
    // The backstop's forwarder passes the hit from behind on to HitFinal.
    engine::Rigidbody* ball = w.Throw({0, 3, 16}, {0, 0, -12});
    ASSERT_TRUE(w.StepUntil([&] { return final->isDone; }, 120));
    EXPECT_TRUE(wall->isActivated);
    for (auto& h : wall->hexWalls)
        EXPECT_TRUE(h->isActivated);
    // The final wall's shake and the burst's own.
    EXPECT_EQ(w.cameras->shakeCount(), 2);
    // Sends the ball on at its original speed after the impact has slowed or turned it. A repeated
    // contact must not add a shake.
    ball->SetVelocity({0, 0, -12});
    w.engine.StepFrames(30);
    EXPECT_EQ(w.cameras->shakeCount(), 2);
}

// A burst wall on a floor: its pieces fall, come to rest and are held there.
struct RestingHexWorld : HexWorld {
    HexWallHolder* wall = nullptr;
    // The delay is written to the pieces before the burst, and the burst is started directly so
    // that no thrown ball disturbs the pile. Construction returns six simulated seconds later with
    // the pieces at rest.
    explicit RestingHexWorld(float holdDelay) {
        Box("Floor", {0, -0.5f, 20}, {20, 1, 60}, engine::LayerMask::NameToLayer("Ground"));
        wall = Piece("templates/HexWall", {0, 0, 10})->GetComponent<HexWallHolder>();
        for (auto& h : wall->hexWalls)
            h->restHoldDelay = holdDelay;
        engine.StepFrames(2);
        wall->ActivateAllHex();
        engine.StepFrames(60 * 6);
    }
    int Held() const {
        int n = 0;
        for (auto& h : wall->hexWalls)
            n += h->isHeld() ? 1 : 0;
        return n;
    }
};

TEST(HexWall, FallenPiecesAreHeldOnlyWithAHoldDelay) {
    // This temporary world is destroyed before w is built. If the two overlapped, its destructor
    // would clear the static level reference that w had just set.
    EXPECT_EQ(RestingHexWorld(0.0f).Held(), 0) << "without a delay the pieces stay simulated";
    RestingHexWorld w(0.2f);
    // Integer division makes this a strict majority: of 21 pieces at least 11 must be held.
    ASSERT_GT(w.Held(), int(w.wall->hexWalls.size()) / 2) << "a settled pile is mostly held";
    for (auto& h : w.wall->hexWalls)
        EXPECT_TRUE(!h->isHeld() || h->rb->isKinematic());
}

TEST(HexWall, AHeldPieceIsSetFreeByABodyRunningIntoIt) {
    RestingHexWorld w(0.2f);
    HexWallSingle* target = nullptr;
    // Picks the lowest held piece, one lying near the floor.
    for (auto& h : w.wall->hexWalls)
        if (h->isHeld() && (!target || h->rb->position().y < target->rb->position().y)) target = h.get();
    ASSERT_NE(target, nullptr);
    const glm::vec3 at = target->rb->position();
    w.engine.StepFrames(30);
    EXPECT_EQ(target->rb->position(), at) << "held where it lies";
    // Starts three units in front at the piece's own height. At 10 units a second, less the ball's
    // radius of 0.5, it needs about a quarter of a second, or 15 frames, of the 60 allowed.
    engine::Rigidbody* ball = w.Throw(at - glm::vec3(0, 0, 3), {0, 0, 10});
    // Gives the ball enough weight to shove the piece along once it is free.
    ball->SetMass(20);
    ASSERT_TRUE(w.StepUntil([&] { return !target->isHeld(); }, 60));
    EXPECT_FALSE(target->rb->isKinematic());
    w.engine.StepFrames(10);
    EXPECT_GT(glm::distance(target->rb->position(), at), 0.05f) << "pushed away like any piece";
}

TEST(HexWall, AHeldPieceFallsAgainWhenItsSupportMovesAway) {
    // With no delay the rest of the pile stays simulated, so the one piece given a delay below is
    // the one that can be held.
    RestingHexWorld w(0.0f);
    // A piece held on top of a free body: the body slides off and the piece must not hang in the air.
    auto* support = w.scene.CreateGameObject("Support");
    // Half its height of 0.5 puts its underside on the floor and its top at 0.5. At z = 25 it is
    // 15 units behind the wall, clear of the fallen pile.
    support->transform()->SetPosition({0, 0.25f, 25});
    support->AddComponent<engine::BoxCollider>()->SetSize({2, 0.5f, 2});
    auto* supportRb = support->AddComponent<engine::Rigidbody>();
    supportRb->SetMass(50);
    HexWallSingle* piece = w.wall->hexWalls.front().get();
    piece->restHoldDelay = 0.2f;
    // Dropped from a little above the support, so it has to land and settle before it can be held.
    piece->rb->SetPosition({0, 1.0f, 25});
    piece->rb->SetRotation(glm::quat(1, 0, 0, 0));
    w.engine.StepFrames(2);
    ASSERT_TRUE(w.StepUntil([&] { return piece->isHeld(); }, 120)) << "rests on the support and is held";
    const float heldY = piece->rb->position().y;
    // The support reaches one unit from its centre, so at 6 units a second it is out from under
    // the piece's middle in roughly a sixth of a second.
    supportRb->SetVelocity({0, 0, 6});
    ASSERT_TRUE(w.StepUntil([&] { return !piece->isHeld(); }, 60));
    w.engine.StepFrames(60);
    // Losing the support leaves a drop of about 0.5; asking for 0.2 leaves room for the piece to
    // land tilted.
    EXPECT_LT(piece->rb->position().y, heldY - 0.2f) << "fell to the floor";
}

} // namespace
