/*
 * Exercises a pool through its whole life: building, handing out copies, running dry, taking
 * copies back and being torn down. A pool must be initialised, which registers it with the module
 * and gives it an ID and a parent transform, before it can spawn. Free copies wait in one queue
 * and busy ones are kept in hand-out order, and the tests read both to see where a copy has gone.
 * Raycasts and body resets go through replaceable hooks, so placement and clean-up can be checked
 * without real physics.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/content/Templates.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/math/MathTypes.h"
#include "engine/math/Random.h"
#include "engine/reflect/Reflect.h"
#include "game/pooling/ObjectPoolModule.h"
#include "game/pooling/ObjectPooler.h"
#include "game/pooling/Pool.h"
#include "game/pooling/PoolPhysics.h"
#include "game/pooling/PoolTicket.h"
#include "game/pooling/Poolable.h"

using namespace stampede;
using namespace stampede::engine;

namespace {
using PT = Pool::poolType;
using EB = Pool::emptyPoolBehavior;

// Counts how often a copy was handed out, to see the spawn call reach the copy.
struct CountingPoolable : Poolable {
    int spawns = 0;
    void OnSpawn() override {
        ++spawns;
        // The base call keeps the normal spawn behaviour, so counting does not change what is
        // being tested.
        Poolable::OnSpawn();
    }
};
STAMPEDE_REGISTER_COMPONENT(CountingPoolable);

// The module is initialised before any pool is made, because pools register with it. Test bodies
// own their pools, and these locals are gone before the fixture's scene is destroyed.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        module = scene.CreateGameObject("Pools")->AddComponent<ObjectPoolModule>();
        module->Initialize();
        effect = scene.CreateGameObject("Effect");
        effect->SetActive(false); // a template object, not part of play
    }
    // Some tests install hooks that capture their local variables by reference. The hooks must be
    // cleared here, before anything can call them after those locals are gone.
    void TearDown() override {
        PoolPhysics::SetRaycast(nullptr);
        PoolPhysics::SetResetBodies(nullptr);
    }
    // Every call registers one pool and uses up the next ID, starting at 0. Tests that check IDs
    // or log text depend on how many pools were made before.
    std::shared_ptr<Pool> MakePool(int amount, PT type, EB behavior) {
        auto p = std::make_shared<Pool>(effect, amount, type, behavior);
        p->Initialize();
        return p;
    }
    static std::vector<GameObject*> SpawnN(Pool& p, int n) {
        std::vector<GameObject*> out;
        for (int i = 0; i < n; ++i) {
            p.Spawn();
            // GetSpawnInstance gives the copy of the latest Spawn, so it is read before the next
            // one replaces it.
            out.push_back(p.GetSpawnInstance());
        }
        return out;
    }

    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Pools"};
    ObjectPoolModule* module = nullptr;
    GameObject* effect = nullptr;
};

TEST_F(PoolTest, DynamicExpandCreatesOnDemandThenGrowsByOne) {
    auto pool = MakePool(3, PT::Dynamic, EB::Expand);
    // A dynamic pool creates nothing at Initialize; its amount is a limit that spawning fills one
    // copy at a time.
    EXPECT_EQ(pool->totalCreated, 0);
    for (int i = 1; i <= 3; ++i) {
        pool->Spawn();
        EXPECT_EQ(pool->totalCreated, i);
    }
    LogCapture log;
    pool->Spawn();
    EXPECT_EQ(pool->poolAmount, 4);
    EXPECT_EQ(pool->totalCreated, 4);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Pool \"Effect\": every copy was in use, grew to 4")) << "growth in play is logged";
    EXPECT_EQ(pool->busyInstances.Count(), 4u);
}

TEST_F(PoolTest, StaticExpandGrowsByTheRegistryStep) {
    struct Case {
        int step;
        // The starting 20 plus the step: 20 + 4 = 24, 20 + 1 = 21 and 20 + 7 = 27.
        int expectedAmount;
    } cases[] = {{4, 24}, {1, 21}, {7, 27}};
    for (const Case& c : cases) {
        module->poolExpansionStep = c.step;
        auto pool = MakePool(20, PT::Static, EB::Expand);
        EXPECT_EQ(pool->totalCreated, 20);
        SpawnN(*pool, 20);
        EXPECT_EQ(pool->totalCreated, 20);
        pool->Spawn();
        EXPECT_EQ(pool->poolAmount, c.expectedAmount) << "step " << c.step;
        EXPECT_EQ(pool->totalCreated, c.expectedAmount);
        // The 21st spawn already took one of the new copies, so the amount minus 21 are spare: 3
        // for step 4, none for step 1 and 6 for step 7.
        SpawnN(*pool, c.expectedAmount - 21);
        EXPECT_EQ(pool->totalCreated, c.expectedAmount) << "the spare copies are used before growing again";
    }
}

TEST_F(PoolTest, CallBackRecallsTheCopyHandedOutLongestAgo) {
    auto pool = MakePool(2, PT::Dynamic, EB::CallBack);
    auto first = SpawnN(*pool, 2);
    // Moving the oldest copy makes its reset visible when it is recalled.
    first[0]->transform()->SetPosition({5, 6, 7});
    // Both copies are busy and the pool may not grow, so the oldest is taken back and handed out
    // again. It moves to the end of the busy list, turning the order first[0], first[1] into
    // first[1], first[0].
    pool->Spawn();
    EXPECT_EQ(pool->totalCreated, 2);
    EXPECT_EQ(pool->GetSpawnInstance(), first[0]);
    EXPECT_TRUE(first[0]->activeSelf());
    EXPECT_EQ(first[0]->transform()->localPosition(), glm::vec3(0.0f)) << "recalled copies are reset";
    ASSERT_EQ(pool->busyInstances.Count(), 2u);
    EXPECT_EQ(pool->busyInstances[0].get()->gameObject(), first[1]);
    EXPECT_EQ(pool->busyInstances[1].get()->gameObject(), first[0]);
}

TEST_F(PoolTest, AvailableCopiesGoOutFirstInFirstOut) {
    auto pool = MakePool(3, PT::Dynamic, EB::Expand);
    auto c = SpawnN(*pool, 3);
    // The copies are returned in the order 1, 0 so that return order differs from creation order.
    // The next spawns must follow the return order.
    c[1]->GetComponent<Poolable>()->ReturnToPool();
    c[0]->GetComponent<Poolable>()->ReturnToPool();
    EXPECT_EQ(SpawnN(*pool, 2), (std::vector<GameObject*>{c[1], c[0]}));
    EXPECT_EQ(pool->totalCreated, 3);
}

TEST_F(PoolTest, ReturnPutsTheCopyBackUnderThePoolAndResetsIt) {
    auto pool = MakePool(2, PT::Dynamic, EB::Expand);
    GameObject* holder = scene.CreateGameObject("Holder");
    holder->transform()->SetPosition({10, 0, 0});
    glm::quat turn = Euler(0, 90, 0);
    // The pose is given in world space. The holder stands at x 10, so world x 11 becomes local x 1
    // under it.
    pool->Spawn({11, 2, 3}, turn, holder->transform());
    GameObject* copy = pool->GetSpawnInstance();
    EXPECT_EQ(copy->transform()->parent(), holder->transform());
    EXPECT_NEAR(glm::distance(copy->transform()->position(), glm::vec3(11, 2, 3)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(copy->transform()->rotation(), turn), 1.0f, 1e-5f)
        << "world pose kept under the parent";
    // The scale is changed so that the reset below has something to undo.
    copy->transform()->SetLocalScale({3, 3, 3});

    copy->GetComponent<Poolable>()->ReturnToPool();
    EXPECT_EQ(copy->transform()->parent(), pool->poolParent.get());
    EXPECT_FALSE(copy->activeSelf());
    EXPECT_EQ(copy->transform()->localPosition(), glm::vec3(0.0f));
    // A quaternion and its negative are the same rotation, hence the absolute value of the dot
    // product.
    EXPECT_NEAR(std::abs(glm::dot(copy->transform()->rotation(), glm::quat(1, 0, 0, 0))), 1.0f, 1e-6f);
    EXPECT_EQ(copy->transform()->localScale(), glm::vec3(1.0f));
    EXPECT_EQ(pool->busyInstances.Count(), 0u);
    // The queue holds only copies that exist. The pool allows 2 but has created 1, so the count is
    // 1.
    EXPECT_EQ(pool->pool.Count(), 1u);
}

TEST_F(PoolTest, ResetPoolReturnsEveryBusyCopyInHandOutOrder) {
    auto pool = MakePool(4, PT::Dynamic, EB::Expand);
    pool->ResetPool(); // nothing busy: nothing happens
    EXPECT_EQ(pool->pool.Count(), 0u);
    auto c = SpawnN(*pool, 3);
    pool->ResetPool();
    EXPECT_EQ(pool->busyInstances.Count(), 0u);
    ASSERT_EQ(pool->pool.Count(), 3u);
    // Copies join the queue in hand-out order, so the oldest is the first to go out again.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pool->pool[i].get(), c[i]);
        EXPECT_FALSE(c[i]->activeSelf());
    }
}

TEST_F(PoolTest, RaySpawnPlacesOnTheHitAndMissLeavesThePoolAlone) {
    auto pool = MakePool(3, PT::Dynamic, EB::Expand);
    pool->Spawn();
    GameObject* previous = pool->GetSpawnInstance();
    PoolPhysics::SetRaycast(
        [](const glm::vec3&, const glm::vec3&, float, int, PoolRayHit&) { return false; });
    EXPECT_FALSE(pool->Spawn({0, 5, 0}, {0, -1, 0}, 10.0f, ~0, false));
    // A miss also keeps the last spawned copy as it was, so callers must use the return value to
    // tell whether this spawn worked.
    EXPECT_EQ(pool->GetSpawnInstance(), previous);
    EXPECT_EQ(pool->totalCreated, 1);
    EXPECT_EQ(pool->busyInstances.Count(), 1u);

    const glm::vec3 normal = glm::normalize(glm::vec3(1, 0, 0)); // a wall facing +X
    PoolPhysics::SetRaycast([&](const glm::vec3&, const glm::vec3&, float, int, PoolRayHit& hit) {
        hit.point = {2, 1, 3};
        hit.normal = normal;
        return true;
    });
    ASSERT_TRUE(pool->Spawn({0, 1, 3}, {1, 0, 0}, 10.0f, ~0, false));
    Transform* t = pool->GetSpawnInstance()->transform();
    EXPECT_NEAR(glm::distance(t->position(), glm::vec3(2, 1, 3)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(t->up(), normal), 0.0f, 1e-4f) << "up is the hit normal";
    EXPECT_NEAR(glm::distance(t->forward(), glm::vec3(0, 1, 0)), 0.0f, 1e-4f) << "forward is world up";

    for (int i = 0; i < 5; ++i) {
        // With the last argument true the turn is random, so the forward direction can only be
        // checked as perpendicular to the normal. Five tries cover several angles.
        ASSERT_TRUE(pool->Spawn({0, 1, 3}, {1, 0, 0}, 10.0f, ~0, true));
        Transform* r = pool->GetSpawnInstance()->transform();
        EXPECT_NEAR(glm::distance(r->up(), normal), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::dot(r->forward(), normal), 0.0f, 1e-4f) << "a random turn about the normal";
    }
}

TEST_F(PoolTest, TemplatesGetAPoolableFromAPoolOrATicketButNotFromTicketPools) {
    GameObject* bare = scene.CreateGameObject("Bare");
    // Constructing the pool is enough to add a Poolable to the template itself; Initialize is not
    // called here. The checks below pin the defaults a caller gets by passing only a template.
    Pool p(bare);
    EXPECT_NE(bare->GetComponent<Poolable>(), nullptr);
    EXPECT_EQ(p.poolAmount, 30);
    EXPECT_EQ(p.type, PT::Dynamic);
    EXPECT_EQ(p.emptyBehavior, EB::Expand);

    GameObject* bare2 = scene.CreateGameObject("Bare2");
    PoolTicket ticket(bare2, PT::Static, 5, EB::CallBack);
    EXPECT_NE(bare2->GetComponent<Poolable>(), nullptr);

    GameObject* bare3 = scene.CreateGameObject("Bare3");
    // This constructor has no template to prepare, and assigning one afterwards adds nothing. A
    // pool built from a ticket does not add a Poolable either, so the template stays bare.
    PoolTicket noTemplate(PT::Static, 5, EB::CallBack);
    noTemplate.objectToPool = bare3;
    Pool fromTicket(noTemplate);
    EXPECT_EQ(bare3->GetComponent<Poolable>(), nullptr);
    EXPECT_EQ(fromTicket.poolAmount, 5);
    EXPECT_EQ(fromTicket.type, PT::Static);
    EXPECT_EQ(fromTicket.emptyBehavior, EB::CallBack);

    // A template with its own Poolable keeps it, and the copies carry that kind.
    GameObject* custom = scene.CreateGameObject("Custom");
    custom->AddComponent<CountingPoolable>();
    auto pool = std::make_shared<Pool>(custom, 2);
    pool->Initialize();
    pool->Spawn();
    // The cast succeeds only if the copy carries the template's own derived kind and not a plain
    // Poolable.
    auto* c = dynamic_cast<CountingPoolable*>(pool->GetSpawnInstance()->GetComponent<Poolable>());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->spawns, 1);
    EXPECT_EQ(custom->components().size(), 2u) << "no second Poolable";
}

TEST_F(PoolTest, PoolableWithoutAPoolIgnoresReturns) {
    GameObject* loose = scene.CreateGameObject("Loose");
    auto* p = loose->AddComponent<Poolable>();
    loose->transform()->SetPosition({1, 2, 3});
    // With no pool to go back to, the return must neither deactivate the object nor reset its
    // position.
    p->ReturnToPool();
    EXPECT_TRUE(loose->activeSelf());
    EXPECT_EQ(loose->transform()->position(), glm::vec3(1, 2, 3));
    EXPECT_FALSE(p->isPooled);
}

TEST_F(PoolTest, RegistryNumbersPoolsAndGivesEachAParent) {
    auto a = MakePool(1, PT::Static, EB::Expand);
    auto b = MakePool(1, PT::Dynamic, EB::Expand);
    EXPECT_EQ(a->poolID, 0);
    EXPECT_EQ(b->poolID, 1);
    EXPECT_EQ(module->GetPool(1), b.get());
    ASSERT_EQ(module->poolParenetTransforms.size(), 2u);
    EXPECT_EQ(a->poolParent.get(), module->poolParenetTransforms[0].get());
    EXPECT_EQ(a->poolParent->parent(), module->transform());
    EXPECT_EQ(a->Instances()[0]->transform()->parent(), a->poolParent.get());

    LogCapture log;
    // IDs 0 and 1 are taken, so 2 is just past the end and -1 is below the start. Each lookup
    // gives null and logs one error, which makes the two counted below.
    EXPECT_EQ(module->GetPool(2), nullptr);
    EXPECT_EQ(module->GetPool(-1), nullptr);
    int errors = 0;
    for (auto& l : log.lines())
        errors += l.level == LogLevel::Error;
    EXPECT_EQ(errors, 2);
}

TEST_F(PoolTest, SecondInitializeLogsAndRegistersAgain) {
    auto pool = MakePool(2, PT::Static, EB::Expand);
    LogCapture log;
    // The repeated call is logged but not refused. It registers the pool again under ID 1 and
    // builds two more copies, so four have been created while the queue holds just the new two.
    pool->Initialize();
    EXPECT_TRUE(log.Contains(
        LogLevel::Info, "pool with ID: 0 is already initialized but there was a redundant initialization "
                        "attempt. (pool.Initialize is called more than once on the same pool)"));
    EXPECT_EQ(pool->poolID, 1);
    EXPECT_EQ(pool->totalCreated, 4) << "a second full set";
    EXPECT_EQ(pool->pool.Count(), 2u) << "the first set is no longer handed out";
    EXPECT_EQ(module->poolList.size(), 2u);
}

TEST_F(PoolTest, DestroyAllPoolsDestroysCopiesAtOnceAndEmptiesTheList) {
    auto a = MakePool(3, PT::Static, EB::Expand);
    auto b = MakePool(2, PT::Dynamic, EB::Expand);
    b->Spawn();
    // The references are copied out before the pools are destroyed. A Ref to a destroyed object
    // tests false, which a raw pointer could not show.
    std::vector<Ref<GameObject>> copies(a->Instances().begin(), a->Instances().end());
    copies.push_back(b->Instances()[0]);
    module->DestroyAllPools();
    for (auto& c : copies)
        EXPECT_FALSE(c) << "destroyed immediately, not at the end of the frame";
    EXPECT_TRUE(module->poolList.empty());
    // Only the pool list is emptied. The parent transforms and the ID counter stay, so IDs already
    // given out are not used again.
    EXPECT_EQ(module->poolParenetTransforms.size(), 2u);
    EXPECT_EQ(module->nextPoolID, 2);
}

TEST_F(PoolTest, PoolsThatCannotProvideACopySpawnNothing) {
    LogCapture log;
    // Without Initialize the pool keeps ID -1 and has no copies, even though it is static.
    auto early = std::make_shared<Pool>(effect, 3, PT::Static, EB::Expand); // never initialised
    early->Spawn();
    EXPECT_EQ(early->GetSpawnInstance(), nullptr);

    // A zero amount with CallBack leaves nothing to create and no busy copy to recall. This is the
    // first pool to register, so it logs as pool 0.
    auto empty = MakePool(0, PT::Dynamic, EB::CallBack);
    empty->Spawn();
    EXPECT_EQ(empty->GetSpawnInstance(), nullptr);
    EXPECT_EQ(empty->totalCreated, 0);
    EXPECT_EQ(log.Count("Pool -1: no copy available, nothing spawned"), 1);
    EXPECT_EQ(log.Count("Pool 0: no copy available, nothing spawned"), 1);
}

TEST_F(PoolTest, ACopyDestroyedElsewhereIsReplaced) {
    auto pool = MakePool(2, PT::Dynamic, EB::Expand);
    GameObject* carrier = scene.CreateGameObject("Carrier");
    pool->Spawn({0, 0, 0}, glm::quat(1, 0, 0, 0), carrier->transform());
    DestroyImmediate(carrier); // the copy goes with what it was attached to
    // One copy was created and lost with the carrier. If it still counted, the second of these
    // spawns would find the pool full and grow it to 3.
    auto more = SpawnN(*pool, 2);
    EXPECT_NE(more[0], nullptr);
    EXPECT_NE(more[1], nullptr);
    EXPECT_EQ(pool->poolAmount, 2) << "the lost copy's place was free again";
    pool->ResetPool();
    EXPECT_EQ(pool->pool.Count(), 2u);
}

TEST_F(PoolTest, ReturnedCopiesHaveTheirBodiesCalmed) {
    // The hook must run once per returned copy, and spawning alone must not trigger it.
    int calmed = 0;
    PoolPhysics::SetResetBodies([&](GameObject&) { ++calmed; });
    auto pool = MakePool(1, PT::Dynamic, EB::Expand);
    pool->Spawn();
    pool->GetSpawnInstance()->GetComponent<Poolable>()->ReturnToPool();
    EXPECT_EQ(calmed, 1);
}

TEST_F(PoolTest, CopiesComeFromTemplatePrototypes) {
    Json j = Json::parse(R"({"name": "Spark", "children": [{"name": "Glow"}]})");
    LoadContext ctx("spark");
    GameObject* proto = Templates::BuildPrototype(j, ctx);
    ASSERT_NE(proto, nullptr);
    auto pool = std::make_shared<Pool>(proto, 2, PT::Static);
    pool->Initialize();
    pool->Spawn();
    GameObject* copy = pool->GetSpawnInstance();
    ASSERT_NE(copy, nullptr);
    // The prototype is built from JSON without naming a scene, yet its copies must land in the
    // test's scene and be active there.
    EXPECT_EQ(copy->scene(), &scene);
    EXPECT_TRUE(copy->activeInHierarchy());
    EXPECT_EQ(copy->childCount(), 1);
}

// An authored capacity of a billion ended in bad_alloc; it is refused where it is read.
TEST_F(PoolTest, AuthoredPoolAmountsBeyondTheBoundAreReportedWithFileAndPathAndClamped) {
    // Each case gives the authored JSON, the amount it must be clamped to, and the path the error
    // must name. The first puts a valid empty ticket ahead of the bad one, so the path has to
    // carry index 1.
    struct Case {
        const char* json;
        int amount;
        const char* where;
    } cases[] = {
        {R"({"name": "P", "components": [{"type": "ObjectPooler", "MenuTickets": [{}, {"poolAmount": 1000000000}]}]})",
         Pool::kMaxPoolAmount, "/components[0]/MenuTickets[1]/poolAmount"},
        {R"({"name": "P", "components": [{"type": "ObjectPooler", "MenuTickets": [{"poolAmount": -4}]}]})", 0,
         "/components[0]/MenuTickets[0]/poolAmount"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.json);
        LogCapture log;
        LoadContext ctx("pools.json");
        GameObject* proto = Templates::BuildPrototype(Json::parse(c.json), ctx);
        ASSERT_NE(proto, nullptr);
        auto* pooler = proto->GetComponent<ObjectPooler>();
        ASSERT_NE(pooler, nullptr);
        // The faulty ticket is the last one in both cases.
        EXPECT_EQ(pooler->MenuTickets.back().poolAmount, c.amount);
        // A single error line has to hold the file name, the path and the allowed range together;
        // finding them spread over several lines does not count.
        bool named = false;
        for (auto& l : log.lines())
            named |= l.level == LogLevel::Error && l.text.find("pools.json") != std::string::npos &&
                     l.text.find(c.where) != std::string::npos && l.text.find("is outside 0 to 1000") != std::string::npos;
        EXPECT_TRUE(named);
        DestroyImmediate(proto);
    }
    // A pool built in code with too much is capped as well.
    LogCapture log;
    // The pool is static, so all its copies are built at once. The total of 1000 therefore shows
    // that the cap applies before anything is created.
    auto pool = MakePool(50'000'000, PT::Static, EB::Expand);
    EXPECT_EQ(pool->totalCreated, Pool::kMaxPoolAmount);
    EXPECT_EQ(log.Count("Pool 0: poolAmount 50000000 is more than 1000; building 1000"), 1);
}

TEST(PoolTeardownTest, SceneTeardownWithCopiesAttachedElsewhereIsClean) {
    Engine engine{EngineConfig{.headless = true}};
    // Declared outside the inner block so that the pool outlives the scene holding its copies.
    std::shared_ptr<Pool> pool;
    {
        Scene scene("Teardown");
        auto* module = scene.CreateGameObject("Pools")->AddComponent<ObjectPoolModule>();
        module->Initialize();
        GameObject* tmpl = scene.CreateGameObject("Effect");
        pool = std::make_shared<Pool>(tmpl, 4, Pool::poolType::Static);
        pool->Initialize();
        GameObject* carrier = scene.CreateGameObject("Carrier"); // created last, torn down first
        // One copy hangs under the carrier, one is busy without a chosen parent and two are still
        // free, so teardown meets copies in all three places.
        pool->Spawn({0, 0, 0}, glm::quat(1, 0, 0, 0), carrier->transform());
        pool->Spawn();
    }
    // The pool still lists its copies, but each reference must have noticed that its object was
    // destroyed with the scene.
    for (auto& c : pool->Instances())
        EXPECT_FALSE(c);
    // Releasing the pool after its scene is gone must not touch the destroyed copies. The engine
    // is still alive at this point.
    pool.reset();
}
} // namespace
