// A level builds its road from the matrix entry: start, pieces, end and boss piece, each snapped onto
// the exit of the one before; then it places the player, counts the runners and reports done.
#include <gtest/gtest.h>

#include "engine/content/Resources.h"
#include "engine/content/Templates.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/reflect/Reflect.h"
#include "engine/time/Time.h"
#include "game/camera/CamTargetSender.h"
#include "game/core/GameControl.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/finish/MinigameBoss.h"
#include "game/finish/MinigameController.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/levels/PlatformScript.h"
#include "game/levels/ProceduralPool.h"
#include "game/ui/ProgressBarManager.h"

using namespace stampede;
using engine::GameObject;
using engine::Transform;

namespace {

// Compares each axis on its own with a small tolerance, because the placed positions are sums and
// rotations of floats.
void ExpectNear(glm::vec3 a, glm::vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Prototype pieces live in one scene and the level is built in another. A test fills entry, calls
// Build() and then steps the engine, which is when the road is placed. The engine and physics
// world are declared before the scenes, so they are destroyed after them.
class Assembly : public ::testing::Test {
protected:
    void SetUp() override {
        engine::PlayerPrefs::Close();
        // The layer names must be loaded before the "Ground" mask and the floor's layer are looked
        // up below.
        engine::Layers::LoadFromFile(engine::ContentPaths::Root() + "/layers.json");
        LevelManager::LevelCount = 0;
        LevelManager::_currentLevel.Reset();
        GameObject* managers = scene.CreateGameObject("Managers");
        // The managers stay inactive until templates, mask and pool are set, so they wake up with
        // everything in place.
        managers->SetActive(false);
        control = managers->AddComponent<GameControl>();
        levels = managers->AddComponent<LevelManager>();
        levels->playerTemplate.Reset(engine::Resources::Load("templates/Runner"));
        bars = managers->AddComponent<ProgressBarManager>();
        crowd = managers->AddComponent<AgentHandler>();
        crowd->groundMask = engine::LayerMask::GetMask("Ground");
        pool = managers->AddComponent<ProceduralPool>();
        // Only the start piece gets a floor. It is what the runners and the player are set down
        // on.
        pool->Start.Reset(Piece("Start", 20, {0, 0, 0}, true));
        pool->End.Reset(Piece("End", 12));
        managers->SetActive(true);
        engine.Step(); // the manager's own first level: there are no names here, so nothing is built
        // The lambda reads entry when it is called, so tests can fill it after set-up. It is
        // static and captures this fixture, which is why TearDown has to clear it.
        LevelManager::roadPiecesFallback = [this](int) { return entry; };
    }
    void TearDown() override {
        LevelManager::roadPiecesFallback = nullptr;
        engine::PlayerPrefs::Close();
    }

    // A road piece prototype: child 0 the exit `length` ahead, child 1 the entry socket.
    GameObject* Piece(const std::string& name, float length, glm::vec3 entryAt = {0, 0, 0},
                      bool floor = false) {
        GameObject* p = protos.CreateGameObject(name);
        protos.CreateGameObject("Exit", p->transform())->transform()->SetLocalPosition({0, 0, length});
        protos.CreateGameObject("Entry", p->transform())->transform()->SetLocalPosition(entryAt);
        // The box is one unit thick and centred at -0.5, which puts its top level with the piece's
        // origin. It reaches 4 units past both ends: for the start piece, 28 long around z = 10,
        // it runs from -4 to 24.
        if (floor) {
            GameObject* f = protos.CreateGameObject("Floor", p->transform());
            // Must be the layer in the crowd's groundMask, or the runners would find no ground
            // here.
            f->layer = engine::LayerMask::NameToLayer("Ground");
            f->transform()->SetLocalPosition({0, -0.5f, length / 2});
            f->transform()->SetLocalScale({10, 1, length + 8});
            f->AddComponent<engine::BoxCollider>();
        }
        return p;
    }
    // The fighter is added after the exit and the entry, so those keep their places as child 0 and
    // child 1.
    GameObject* BossPiece(BossType type) {
        GameObject* b = Piece("Boss", 30);
        GameObject* fighter = protos.CreateGameObject("Fighter", b->transform());
        fighter->AddComponent<MinigameBoss>()->bossType = type;
        return b;
    }
    // Offers one camera type through a sender of its own.
    void OfferCamera(GameObject* piece, CamTypes type) {
        // The sender sits inside the piece that lists it, so a placed copy has to refer to its own
        // copy of the sender.
        auto* sender = protos.CreateGameObject("Sender", piece->transform())->AddComponent<CamTargetSender>();
        piece->AddComponent<PlatformScript>()->camHolders.push_back(CamTypeHolder{type, sender});
    }
    // Returns before any road exists; the pieces appear on a later step. Listeners can therefore
    // be attached between Build() and the first step without missing anything.
    LevelScript* Build() {
        GameObject* root = scene.CreateGameObject("Level");
        // Inactive while the road parent and the fight controller are assigned, because the level
        // needs both when it builds.
        root->SetActive(false);
        auto* level = root->AddComponent<LevelScript>();
        level->_levelRoadParent.Reset(scene.CreateGameObject("Road", root->transform())->transform());
        auto* fight = root->AddComponent<MinigameController>();
        level->minigameController.Reset(fight);
        root->SetActive(true);
        LevelManager::_currentLevel.Reset(level);
        return level;
    }
    // The index is not range-checked, so it has to be below placedPieces().size().
    GameObject* Placed(LevelScript* level, int i) { return level->placedPieces()[size_t(i)].get(); }

    engine::Engine engine{{.headless = true}};
    engine::PhysicsWorld physics;
    engine::Scene protos{"Prototypes", false};
    engine::Scene scene{"Game"};
    engine::LogCapture log;
    GameControl* control = nullptr;
    LevelManager* levels = nullptr;
    ProgressBarManager* bars = nullptr;
    AgentHandler* crowd = nullptr;
    ProceduralPool* pool = nullptr;
    std::vector<const GameObject*> entry;
};

TEST_F(Assembly, FourTemplatesPlaceStartThreePiecesEndAndTheBossPiece) {
    // The last template is the boss piece and goes behind the end piece; the ones before it fill
    // the road between start and end.
    entry = {Piece("A", 30), Piece("B", 10), Piece("C", 25), BossPiece(BossType::Robot)};
    LevelScript* level = Build();
    engine.Step();
    ASSERT_EQ(level->placedPieces().size(), 6u);
    // Counts the pieces between start and end only, so 3 of the 6 placed.
    EXPECT_EQ(level->_levelLenght, 3);
    const char* names[] = {"Start", "A", "B", "C", "End", "Boss"};
    // Running sum of the lengths before each piece: 20 for the start, then 30, 10, 25, and 12 for
    // the end, giving 97 for the boss piece.
    const float z[] = {0, 20, 50, 60, 85, 97};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Placed(level, i)->name, names[i]);
        ExpectNear(Placed(level, i)->transform()->position(), {0, 0.14f, z[i]});
        EXPECT_EQ(Placed(level, i)->transform()->parent(), level->_levelRoadParent.get());
    }
    EXPECT_EQ(level->_start.get(), Placed(level, 0)->transform());
    // The level's end is the exit of the boss piece, not the piece named "End".
    EXPECT_EQ(level->levelEnd.get(), Placed(level, 5)->transform()->GetChild(0));
    ASSERT_TRUE(level->thisLevelBoss);
    EXPECT_EQ(level->GetThisLevelBossType(), BossType::Robot);
    // The link is made in both directions: the controller knows the boss and the boss knows the
    // controller.
    EXPECT_EQ(level->minigameController->GetBoss(), level->thisLevelBoss.get());
    EXPECT_EQ(level->thisLevelBoss->minigameController.get(), level->minigameController.get());
}

TEST_F(Assembly, OneTemplateIsTheBossPieceRightAfterTheEnd) {
    // Named "Boss" but carrying no MinigameBoss, so the level has no boss and its type falls back
    // to Godzilla.
    entry = {Piece("Boss", 30)};
    LevelScript* level = Build();
    engine.Step();
    ASSERT_EQ(level->placedPieces().size(), 3u);
    EXPECT_EQ(level->_levelLenght, 0);
    ExpectNear(Placed(level, 1)->transform()->position(), {0, 0.14f, 20});
    ExpectNear(Placed(level, 2)->transform()->position(), {0, 0.14f, 32});
    EXPECT_FALSE(level->thisLevelBoss);
    EXPECT_EQ(level->GetThisLevelBossType(), BossType::Godzilla);
}

TEST_F(Assembly, SnappingPutsTheEntrySocketOnThePreviousExit) {
    // An entry off-centre and a stretched piece: z and y are scaled, the sideways part is not.
    GameObject* odd = Piece("Odd", 10, {1, 0.5f, -2});
    odd->transform()->SetLocalScale({1, 1, 2});
    entry = {odd, Piece("Boss", 30)};
    LevelScript* level = Build();
    engine.Step();
    const glm::vec3 exit(0, 0.14f, 20);
    // The entry's z of -2 is doubled by the scale to -4, so the piece moves 4 forward. Y is scaled
    // by 1 and moves down 0.5, and x moves by -1.
    ExpectNear(Placed(level, 1)->transform()->position(), exit + glm::vec3(-1, -0.5f, 4));

    // Unit scale: the entry lands exactly on the exit.
    Transform* piece = scene.CreateGameObject("Loose")->transform();
    Transform* socketExit = scene.CreateGameObject("Exit", piece)->transform();
    Transform* socketEntry = scene.CreateGameObject("Entry", piece)->transform();
    socketExit->SetLocalPosition({0, 0, 5});
    socketEntry->SetLocalPosition({0.5f, -1, 3});
    // SnapPiece expects the piece to stand on the previous exit already, with its final rotation,
    // and then shifts it so that its entry lands there. The 30 degree turn shows that the offset
    // is rotated with the piece.
    piece->SetPositionAndRotation({7, 2, 40}, glm::quat(glm::radians(glm::vec3(0, 30, 0))));
    LevelScript::SnapPiece(piece);
    ExpectNear(socketEntry->position(), {7, 2, 40});
}

TEST_F(Assembly, TheLaterPieceWinsACameraType) {
    GameObject* a = Piece("A", 10);
    GameObject* b = Piece("B", 10);
    GameObject* c = Piece("C", 10);
    OfferCamera(a, CamTypes::AtFightPos);
    OfferCamera(b, CamTypes::AtFightPos);
    OfferCamera(c, CamTypes::FightWin);
    entry = {a, b, c, Piece("Boss", 30)};
    LevelScript* level = Build();
    engine.Step();
    // Three offers but only two types: the one from B replaced the one from A.
    ASSERT_EQ(level->CamTypesToSenders.size(), 2u);
    // The copies' senders, not the prototypes'.
    auto* atFight = level->CamTypesToSenders[CamTypes::AtFightPos].tSender.get();
    ASSERT_NE(atFight, nullptr);
    // Index 0 is the start piece, so B is at 2 and C at 3.
    EXPECT_TRUE(atFight->transform()->IsChildOf(Placed(level, 2)->transform()));
    EXPECT_TRUE(level->CamTypesToSenders[CamTypes::FightWin].tSender->transform()->IsChildOf(
        Placed(level, 3)->transform()));
}

TEST_F(Assembly, CompletionPlacesThePlayerCountsRunnersAndGroundsThem) {
    // Ten runners waiting on the start piece, dropped in from above.
    GameObject* runners = Piece("Runners", 10);
    GameObject* runner = engine::Resources::Load("templates/Runner");
    ASSERT_NE(runner, nullptr);
    for (int i = 0; i < 10; ++i) {
        GameObject* r = engine::Instantiate(runner, runners->transform());
        // The piece is placed at z = 20, so -5 puts the runners at z = 15, over the start floor.
        // Their x runs from -4.5 to 4.5, inside its width of 10.
        r->transform()->SetLocalPosition({float(i) - 4.5f, 3.0f, -5.0f}); // over the start floor
    }
    // Neither a switched-off runner in the level nor one standing outside it counts, nor is grounded.
    engine::Instantiate(runner, runners->transform())->SetActive(false);
    GameObject* outside = engine::Instantiate(runner);
    outside->transform()->SetPosition({0, 3.0f, -5.0f});
    entry = {runners, Piece("Boss", 30)};
    LevelScript* level = Build();
    int generated = 0;
    // Attached before the first step so that the single notification is counted.
    levels->onLevelGenerated += [&] { ++generated; };
    const double t0 = engine::Time::time;
    const int f0 = engine::Time::frameCount;
    ASSERT_TRUE(engine.StepUntil([&] { return level->_levelIsDone; }, 200));
    // Finishing is spread over time: at least 0.3 seconds and at least 8 frames pass before the
    // level reports done.
    EXPECT_GE(engine::Time::time - t0, 0.3);
    EXPECT_GE(engine::Time::frameCount - f0, 8);
    EXPECT_EQ(generated, 1);

    ASSERT_TRUE(level->_player);
    // Height is masked out here because it comes from the grounding, which is checked separately
    // below.
    ExpectNear(level->_player->position() * glm::vec3(1, 0, 1), {0, 0, 5.5f});
    // Only the player is in the crowd at the start. The ten waiting runners count towards the
    // level's total of 11 but have not joined.
    ASSERT_EQ(crowd->agents.size(), 1u);
    EXPECT_TRUE(crowd->agents[0]->isActivated);
    EXPECT_EQ(level->totalAgentCount, 11);
    // 100 / floor(0.8 x 10) = 12.5 per runner; the bar fills at 100 / 12 = 8.
    EXPECT_FLOAT_EQ(control->eachAbsorbedCharScaleGainPercentage, 12.5f);
    EXPECT_EQ(bars->maxAgentCount, 8);
    EXPECT_EQ(bars->currentAgentCount, 1);
    // Grounded: the floor top is at 0.14, the pivot one metre above it.
    std::vector<ParkourAgent*> all;
    level->gameObject()->GetComponentsInChildren(all);
    // The player and the ten waiting runners must all have come down from their drop height.
    for (ParkourAgent* a : all)
        EXPECT_NEAR(a->transform()->position().y, 1.14f, 0.05f) << a->gameObject()->name;
    EXPECT_FLOAT_EQ(outside->transform()->position().y, 3.0f);

    // A finished level does not build again.
    const size_t pieces = level->placedPieces().size();
    // Asking again must leave the road as it is, not append a second set of pieces.
    level->GenerateLevelButton();
    EXPECT_EQ(level->placedPieces().size(), pieces);
}

TEST_F(Assembly, TooFewRunnersGiveAnEmptyCrowdBar) {
    entry = {Piece("Boss", 30)};
    LevelScript* level = Build();
    ASSERT_TRUE(engine.StepUntil([&] { return level->_levelIsDone; }, 200));
    // Only the player is counted, so no runners are left to absorb: floor(0.8 x 0) is 0. The bar's
    // maximum must then be 0 instead of the result of dividing by it.
    EXPECT_EQ(level->totalAgentCount, 1);
    EXPECT_EQ(bars->maxAgentCount, 0);
}

} // namespace
