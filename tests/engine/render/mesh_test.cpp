/*
 * Checks the meshes the engine builds or loads. One parameterised test takes each primitive's
 * size, winding and normals; the others cover the ramp's direction, blend shapes and the JSON mesh
 * format. The format test writes small files into a temp folder, points the content root there and
 * loads them through LoadAsset, with valid and faulty input. It changes the global content root
 * and asset cache, so it restores one and clears the other at its end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/render/Mesh.h"
#include "engine/render/Primitives.h"

using namespace stampede::engine;

namespace {
struct PrimitiveCase {
    const char* name;
    std::shared_ptr<Mesh> (*make)();
    Vector3 size;
    bool closed; // convex and closed: every face points away from the centre
};
void PrintTo(const PrimitiveCase& c, std::ostream* os) { *os << c.name; }
class PrimitiveShapes : public ::testing::TestWithParam<PrimitiveCase> {};
} // namespace

TEST_P(PrimitiveShapes, HaveTheirSizeAndOutwardFaces) {
    const PrimitiveCase c = GetParam();
    SCOPED_TRACE(c.name);
    auto m = c.make();
    ASSERT_TRUE(m);
    const Bounds b = m->bounds();
    EXPECT_NEAR(b.size().x, c.size.x, 1e-3f);
    EXPECT_NEAR(b.size().y, c.size.y, 1e-3f);
    EXPECT_NEAR(b.size().z, c.size.z, 1e-3f);
    EXPECT_NEAR(glm::length(b.center), 0.0f, 1e-4f); // centred on the origin
    ASSERT_EQ(m->normals.size(), m->positions.size());
    // Fatal, because the loop below takes indices in threes and would read past the end otherwise.
    ASSERT_EQ(m->indices.size() % 3, 0u);
    // The solid's middle: the mean of its vertices (the bounding box centre lies on the ramp's slope).
    Vector3 middle(0.0f);
    for (const Vector3& v : m->positions) middle += v / float(m->positions.size());
    int faces = 0;
    for (size_t t = 0; t < m->indices.size(); t += 3) {
        const Vector3 &p0 = m->positions[m->indices[t]], &p1 = m->positions[m->indices[t + 1]], &p2 = m->positions[m->indices[t + 2]];
        // The length is twice the triangle's area, so a collapsed triangle gives almost 0. The
        // direction follows from the order of the corners and tells which side is the front.
        const Vector3 n = glm::cross(p1 - p0, p2 - p0);
        EXPECT_GT(glm::length(n), 1e-7f) << "sliver triangle " << t / 3; // poles make none
        ++faces;
        // In a convex solid the way from an inner point to the middle of a face leads outwards, so
        // a face wound the wrong way gives a negative dot product. The flat plane has no inside
        // and must simply face up.
        const Vector3 out = c.closed ? (p0 + p1 + p2) / 3.0f - middle : Vector3(0, 1, 0);
        EXPECT_GT(glm::dot(n, out), 0.0f) << "triangle " << t / 3;
        EXPECT_GT(glm::dot(n, m->normals[m->indices[t]]), 0.0f) << "triangle " << t / 3;
    }
    EXPECT_GT(faces, 0);
    for (const Vector3& n : m->normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
}

// Sizes are full extents, and the capsule's height of 2 includes its caps. The hexagon and gem
// have corners at radius 0.5 along x, so they are 1 wide, but flat sides along z: 2 * 0.5 *
// cos(30) = 0.866.
INSTANTIATE_TEST_SUITE_P(
    All, PrimitiveShapes,
    ::testing::Values(PrimitiveCase{"box", [] { return Primitives::Box({1, 2, 3}); }, {1, 2, 3}, true},
                      PrimitiveCase{"sphere", [] { return Primitives::Sphere(0.5f); }, {1, 1, 1}, true},
                      PrimitiveCase{"capsule", [] { return Primitives::Capsule(0.5f, 2.0f, 16, 4); }, {1, 2, 1}, true},
                      PrimitiveCase{"cylinder", [] { return Primitives::Cylinder(0.5f, 2.0f); }, {1, 2, 1}, true},
                      PrimitiveCase{"hexagon", [] { return Primitives::HexagonPrism(0.5f, 1.0f); }, {1, 1, 0.8660254f}, true},
                      PrimitiveCase{"gem", [] { return Primitives::Gem(0.5f, 0.8f); }, {1, 0.8f, 0.8660254f}, true},
                      PrimitiveCase{"ramp", [] { return Primitives::Ramp({1, 1, 2}); }, {1, 1, 2}, true},
                      PrimitiveCase{"plane", [] { return Primitives::Plane(10, 4, 3); }, {10, 0, 4}, false}));

TEST(Meshes, RampSlopeRisesTowardsItsBack) {
    auto m = Primitives::Ramp({1, 1, 1});
    float frontTop = -1, backTop = -1;
    for (const Vector3& p : m->positions) {
        // The front is the -Z end. It has just the bottom edge at -0.5, while the back reaches
        // 0.5.
        if (p.z < -0.49f) frontTop = std::max(frontTop, p.y);
        if (p.z > 0.49f) backTop = std::max(backTop, p.y);
    }
    EXPECT_NEAR(frontTop, -0.5f, 1e-5f);
    EXPECT_NEAR(backTop, 0.5f, 1e-5f);
}

TEST(Meshes, BlendShapesMoveVerticesByWeightAndWidenTheBounds) {
    auto m = Primitives::Box();
    std::vector<Vector3> fat(m->positions.size());
    // The shape holds offsets to add, not target positions: x + x doubles the width at full
    // weight.
    for (size_t i = 0; i < fat.size(); ++i) fat[i] = Vector3(m->positions[i].x, 0, m->positions[i].z); // twice as wide
    m->AddBlendShape("Fat", fat);
    EXPECT_EQ(m->blendShapeCount(), 1);
    EXPECT_EQ(m->GetBlendShapeIndex("Fat"), 0);
    // Weights are percentages. 50 moves a corner at 0.5 by half its offset of 0.5, to 0.75. The
    // bounds do not follow the weight: they already allow for the full shape, 2 wide.
    const float w[1] = {50.0f};
    const Vector3 p = m->MorphedPosition(0, w, 1);
    EXPECT_NEAR(std::abs(p.x), 0.75f, 1e-6f);
    EXPECT_NEAR(m->bounds().size().x, 2.0f, 1e-5f);

    LogCapture log;
    EXPECT_EQ(m->GetBlendShapeIndex("Thin"), -1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Mesh \"Box\" has no blend shape \"Thin\""));
}

TEST(Meshes, TheMeshFileFormatLoadsAndReportsFaults) {
    const auto dir = std::filesystem::temp_directory_path() / "stampede_mesh_test";
    std::filesystem::create_directories(dir / "meshes");
    std::ofstream(dir / "meshes" / "Tri.json") << R"({"positions": [0,0,0, 0,1,0, 1,0,0], "indices": [0,1,2],
        "blendShapes": [{"name": "Lift", "positions": [0,1,0, 0,1,0, 0,1,0]}]})";
    std::ofstream(dir / "meshes" / "Bad.json") << R"({"positions": [0,0,0, 0,1,0], "indices": [0,1,5]})";
    std::ofstream(dir / "meshes" / "Cap.json") << R"({"primitive": "capsule", "radius": 0.25, "height": 3})";
    std::ofstream(dir / "meshes" / "Head.json")
        << R"({"primitive": "Sphere", "segments": 10, "rings": 6, "lod": {"belowPixels": 30, "mesh": {"primitive": "Sphere", "segments": 6, "rings": 4}}})";
    std::ofstream(dir / "meshes" / "BadLod.json") << R"({"primitive": "Sphere", "lod": {"mesh": {"primitive": "Box"}}})";
    // Kept so that the root can be put back for the tests that run afterwards.
    const std::string oldRoot = ContentPaths::Root();
    ContentPaths::SetRoot(dir.string());

    LoadContext ok("test");
    auto tri = LoadAsset<Mesh>("meshes/Tri", ok);
    ASSERT_TRUE(tri);
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(tri->triangleCount(), 1);
    EXPECT_EQ(tri->normals.size(), 3u); // made from the triangle
    EXPECT_EQ(tri->blendShapes[0].name, "Lift");
    // Compares pointers: a second load must return the same mesh, not an equal copy.
    EXPECT_EQ(LoadAsset<Mesh>("meshes/Tri", ok), tri); // shared

    auto cap = LoadAsset<Mesh>("meshes/Cap", ok);
    ASSERT_TRUE(cap);
    EXPECT_NEAR(cap->bounds().size().y, 3.0f, 1e-4f);
    EXPECT_NEAR(cap->bounds().size().x, 0.5f, 1e-4f);

    auto head = LoadAsset<Mesh>("meshes/Head", ok);
    ASSERT_TRUE(head && head->coarser);
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(head->coarserBelowPixels, 30.0f);
    // 10 segments by 6 rings make 60 quads or 120 triangles, and the 2 * 10 collapsed ones at the
    // poles are left out. The coarser level gives 6 * 4 * 2 - 12 = 36.
    EXPECT_EQ(head->triangleCount(), 100); // 10 x 6 less the pole slivers
    EXPECT_EQ(head->coarser->triangleCount(), 36);
    EXPECT_FALSE(head->coarser->coarser);

    LogCapture log;
    // Each faulty load gets its own context, so its result cannot be mixed up with that of
    // another. This file has a coarser mesh but no threshold: the load reports it and returns the
    // sphere without that level.
    LoadContext badLod("test");
    auto noThreshold = LoadAsset<Mesh>("meshes/BadLod", badLod);
    EXPECT_FALSE(badLod.ok());
    ASSERT_TRUE(noThreshold);
    EXPECT_FALSE(noThreshold->coarser);
    LoadContext bad("test");
    auto broken = LoadAsset<Mesh>("meshes/Bad", bad);
    EXPECT_FALSE(bad.ok());
    ASSERT_TRUE(broken); // still drawable: the faulty triangle is dropped
    // The file has two vertices, so a surviving index must be 0 or 1.
    for (uint32_t i : broken->indices) EXPECT_LT(i, 2u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, (dir / "meshes" / "Bad.json").string() + ": /: an index is out of range"));

    LoadContext missing("test");
    EXPECT_FALSE(LoadAsset<Mesh>("primitives/Teapot", missing));
    EXPECT_FALSE(missing.ok());

    ContentPaths::SetRoot(oldRoot);
    // Cached meshes came from the folder removed next; clearing keeps them from being handed to
    // later tests.
    AssetCache::Clear();
    std::filesystem::remove_all(dir);
}
