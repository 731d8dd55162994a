// Physics components in templates: loaded from JSON, copied on instantiation, simulated.
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "PhysicsFixture.h"
#include "engine/content/Resources.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/physics/LayerMask.h"
#include "engine/reflect/Reflect.h"

namespace stampede::engine::test {

// Holds references to sibling components, so the test can tell whether instantiation points them
// at the copy's own components. The names given in Reflect are the keys used in the JSON.
struct GroundProbe : Component {
    LayerMask groundMask;
    Ref<Rigidbody> rb;
    Ref<CapsuleCollider> body;
    template <class V> void Reflect(V& v) {
        v("groundMask", groundMask);
        v("rb", rb);
        v("body", body);
    }
};
STAMPEDE_REGISTER_COMPONENT(GroundProbe);

namespace {
namespace fs = std::filesystem;

class PhysicsTemplates : public PhysicsTest {
protected:
    PhysicsTemplates() {
        // The process id keeps test processes running side by side out of each other's folders.
        dir = fs::temp_directory_path() / ("stampede-physics-" + std::to_string(::getpid()));
        fs::create_directories(dir / "t");
        // The content root is shared by the whole process, so the old value is saved before it is
        // replaced and put back in the destructor.
        oldRoot = ContentPaths::Root();
        ContentPaths::SetRoot(dir.string());
    }
    // Runs even when an ASSERT ends the test early, so neither the root nor the folder leaks into
    // the next test.
    ~PhysicsTemplates() override {
        Resources::Unload();
        ContentPaths::SetRoot(oldRoot);
        fs::remove_all(dir);
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // following Load.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    fs::path dir;
    std::string oldRoot;
};

// The "#.:Type" references name a component on the same object, and the numeric collision mode 3
// must load as ContinuousSpeculative.
const char* kRunner = R"({
  "name": "Runner", "layer": "Agent",
  "components": [
    {"type": "Rigidbody", "mass": 2, "constraints": ["FreezeRotation"], "collisionDetectionMode": 3},
    {"type": "CapsuleCollider", "radius": 0.3, "height": 1.5, "center": [0, 0.75, 0]},
    {"type": "GroundProbe", "groundMask": ["Ground"], "rb": "#.:Rigidbody", "body": "#.:CapsuleCollider"}
  ]
})";

TEST_F(PhysicsTemplates, RunnerTemplateLoadsInstantiatesAndFalls) {
    // The 7 matches the bit that "Ground" must resolve to in the mask, 1 << 7 = 128.
    Ground(7);
    Write("t/Runner.json", kRunner);
    GameObject* proto = Resources::Load("t/Runner");
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(world.bodyCount(), 0); // prototypes never join the world

    GameObject* a = Instantiate(proto, glm::vec3(0, 4, 0), glm::quat(1, 0, 0, 0));
    GameObject* b = Instantiate(proto, glm::vec3(3, 6, 0), glm::quat(1, 0, 0, 0));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(world.bodyCount(), 2);
    auto* rb = a->GetComponent<Rigidbody>();
    auto* capsule = a->GetComponent<CapsuleCollider>();
    auto* probe = a->GetComponent<GroundProbe>();
    ASSERT_TRUE(rb && capsule && probe);
    EXPECT_EQ(a->layer, 3);
    EXPECT_FLOAT_EQ(rb->mass(), 2.0f);
    EXPECT_EQ(rb->constraints(), RigidbodyConstraints::FreezeRotation);
    EXPECT_EQ(rb->collisionDetectionMode(), CollisionDetectionMode::ContinuousSpeculative);
    EXPECT_FLOAT_EQ(capsule->radius(), 0.3f);
    EXPECT_FLOAT_EQ(capsule->height(), 1.5f);
    EXPECT_EQ(probe->groundMask.value, 1 << 7);
    // A plain copy of the references would still point at the prototype's components, so they are
    // compared with the instance's own.
    EXPECT_EQ(probe->rb.get(), rb);
    EXPECT_EQ(probe->body.get(), capsule);
    EXPECT_EQ(b->GetComponent<GroundProbe>()->rb.get(), b->GetComponent<Rigidbody>()); // its own copy

    // At 0.02 s a step this is 3 s, ample for the longer drop of 5.5 m, which takes about 1.1 s at
    // 9.81 m/s².
    Steps(150);
    // The capsule's bottom is at the object's origin (centre 0.75, height 1.5): it rests on the top.
    EXPECT_NEAR(a->transform()->position().y, 0.5f, 0.03f);
    EXPECT_NEAR(b->transform()->position().y, 0.5f, 0.03f);
    EXPECT_NEAR(b->transform()->position().x, 3.0f, 1e-3f);
    RaycastHit hit;
    // The ray starts 0.1 above the origin because the origin itself rests at the ground's surface.
    // That start is inside the runner's capsule, which is on layer 3 and so outside the mask.
    EXPECT_TRUE(Physics::Raycast(a->transform()->position() + glm::vec3(0, 0.1f, 0), {0, -1, 0}, hit, 1.0f,
                                 probe->groundMask));
}

TEST_F(PhysicsTemplates, BadAuthoredValuesAreReported) {
    Write("t/Bad.json", R"({
      "name": "Bad",
      "components": [
        {"type": "Rigidbody", "mass": -1},
        {"type": "BoxCollider", "size": [1, 0, 1]},
        {"type": "GroundProbe", "groundMask": ["NoSuchLayer"]}
      ]
    })");
    // Capturing must begin before Load, since the unknown layer is already expected in the log
    // before anything is instantiated.
    LogCapture log;
    GameObject* proto = Resources::Load("t/Bad");
    // One bad field must not cost the whole template: the load still yields a prototype.
    ASSERT_NE(proto, nullptr);
    bool reported = false;
    // Matches on part of the line, so whatever precedes the JSON path in the message does not
    // matter.
    for (const auto& line : log.lines())
        reported |=
            line.level == LogLevel::Error &&
            line.text.find("/components[2]/groundMask: unexpected value: unknown layer \"NoSuchLayer\"") !=
                std::string::npos;
    EXPECT_TRUE(reported);
    GameObject* bad = Instantiate(proto);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Rigidbody on \"Bad\": mass -1 is not positive; using 1"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "BoxCollider on \"Bad\": size (1, 0, 1) is not positive; using (1, 1, 1)"));
    EXPECT_EQ(bad->GetComponent<BoxCollider>()->size(), glm::vec3(1.0f));
    Steps(5);
    // A negative mass or a flat box could turn positions into NaN or infinity once simulated; a
    // few steps show that the replacement values hold up.
    EXPECT_TRUE(std::isfinite(bad->transform()->position().y));
}

} // namespace
} // namespace stampede::engine::test
