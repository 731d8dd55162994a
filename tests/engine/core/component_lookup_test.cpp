// By-type lookups remember each concrete type's answer; these catch a remembered answer that differs
// from the cast (a base at a non-zero offset, a miss remembered as a hit, one type's answer reused for
// another).
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/reflect/Reflect.h"

using namespace stampede::engine;

namespace {

struct Tapped {
    virtual ~Tapped() = default;
    int taps = 0;
    virtual void Tap() { ++taps; }
};
struct Walker : Component {};
struct Runner : Walker {};
// Component first, so the Tapped base sits at a non-zero offset inside the object.
struct Button : Component, Tapped {
    double padding[3] = {};
};
struct Sprinter : Runner, Tapped {};

class ComponentLookup : public ::testing::Test {
protected:
    Engine engine{EngineConfig{.headless = true}};
    Scene scene{"Test"};
};

TEST_F(ComponentLookup, RememberedAnswersMatchTheCastEveryTime) {
    GameObject* root = scene.CreateGameObject("Root");
    GameObject* a = scene.CreateGameObject("A", root->transform());
    GameObject* b = scene.CreateGameObject("B", root->transform());
    Button* button = a->AddComponent<Button>();
    Runner* runner = a->AddComponent<Runner>();
    Sprinter* sprinter = b->AddComponent<Sprinter>();
    Walker* walker = b->AddComponent<Walker>();
    ASSERT_NE(static_cast<void*>(static_cast<Tapped*>(button)), static_cast<void*>(button));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(a->GetComponent<Tapped>(), static_cast<Tapped*>(button));
        EXPECT_EQ(b->GetComponent<Tapped>(), static_cast<Tapped*>(sprinter));
        EXPECT_EQ(a->GetComponent<Walker>(), runner);
        EXPECT_EQ(b->GetComponent<Walker>(), sprinter);
        EXPECT_EQ(a->GetComponent<Sprinter>(), nullptr);
        EXPECT_EQ(b->GetComponent<Button>(), nullptr);

        std::vector<Tapped*> tapped;
        root->GetComponentsInChildren<Tapped>(tapped);
        EXPECT_EQ(tapped, (std::vector<Tapped*>{button, sprinter}));
        std::vector<Walker*> walkers;
        root->GetComponentsInChildren<Walker>(walkers);
        EXPECT_EQ(walkers, (std::vector<Walker*>{runner, sprinter, walker}));
        std::vector<Runner*> runners;
        root->GetComponentsInChildren<Runner>(runners);
        EXPECT_EQ(runners, (std::vector<Runner*>{runner, sprinter}));
    }
    // The remembered offset leads to the right object, not just a non-null pointer.
    a->GetComponent<Tapped>()->Tap();
    EXPECT_EQ(button->taps, 1);
}

struct LateType : Component {};

// Lookups of the type registry are remembered, misses too: a type registered later must still be found.
TEST(ComponentTypeRegistry, ATypeRegisteredAfterAMissIsFound) {
    EXPECT_EQ(ComponentTypes::Find(typeid(LateType)), nullptr);
    EXPECT_EQ(ComponentTypes::Find("LateTypeForTheTest"), nullptr);
    const ComponentType* made = ComponentTypes::Ensure<LateType>("LateTypeForTheTest");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ComponentTypes::Find(typeid(LateType)), made);
    EXPECT_EQ(ComponentTypes::Find("LateTypeForTheTest"), made);
    EXPECT_EQ(ComponentTypes::Find(typeid(Walker)), nullptr);
}

} // namespace
