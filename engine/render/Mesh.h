#pragma once
// Triangle meshes: positions, normals, texture coordinates, indices split into sub-meshes (one material
// slot each), morph targets (blend shapes) and bounds. Triangles are wound so that the cross product of
// their edges points out of the surface. Shared assets: "asset:primitives/Box" (built in: Box, Sphere,
// Capsule, Cylinder, Plane, Quad, Hexagon, Ramp, Gem) or "asset:meshes/Name" for content/meshes/Name.json,
// the mesh file format: {"positions": [x, y, z, ...], "normals": [...], "uvs": [u, v, ...], "indices": [...],
// "submeshes": [[start, count], ...], "blendShapes": [{"name": "Fat", "positions": [dx, dy, dz, ...]}]}
// or a primitive with parameters: {"primitive": "capsule", "radius": 0.5, "height": 2}. Either may name a
// coarser level of detail drawn in its place where the mesh looks small on screen:
// "lod": {"belowPixels": 16, "mesh": {"primitive": "Sphere", "segments": 8, "rings": 4}}.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/MathTypes.h"
#include "engine/reflect/Reflect.h"
#include "engine/math/Bounds.h"

namespace stampede::engine {

struct SubMesh {
    uint32_t indexStart = 0;
    uint32_t indexCount = 0;
};

struct BlendShape {
    std::string name;
    std::vector<Vector3> deltaPositions; // one per vertex
    std::vector<Vector3> deltaNormals;   // optional (empty: normals are not morphed)
};

class Mesh {
public:
    // The renderer blends this many shapes on the GPU; weights of later ones are ignored.
    static constexpr int kMaxGpuBlendShapes = 4;

    Mesh();
    ~Mesh();
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);

    std::string name;
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    std::vector<Vector2> uvs;
    std::vector<uint32_t> indices;
    std::vector<SubMesh> submeshes; // empty: one sub-mesh of every index
    std::vector<BlendShape> blendShapes;
    // Drawn instead of this mesh where its bounds' diameter covers fewer than `coarserBelowPixels`
    // pixels: a far character's head needs a tenth of the triangles to look the same.
    std::shared_ptr<Mesh> coarser;
    float coarserBelowPixels = 0.0f;

    int vertexCount() const { return int(positions.size()); }
    int subMeshCount() const { return submeshes.empty() ? 1 : int(submeshes.size()); }
    SubMesh GetSubMesh(int i) const;
    int triangleCount() const { return int(indices.size() / 3); }

    int blendShapeCount() const { return int(blendShapes.size()); }
    // -1 (and a warning) when the mesh has no such shape.
    int GetBlendShapeIndex(const std::string& shapeName) const;
    void AddBlendShape(std::string shapeName, std::vector<Vector3> deltaPositions,
                       std::vector<Vector3> deltaNormals = {});

    // Flat normals from the triangles (shared vertices get the average of their faces).
    void RecalculateNormals();
    void RecalculateBounds();
    // The box around every vertex, with every blend shape fully applied too.
    const Bounds& bounds() const { return bounds_; }
    // Call after editing the arrays so the GPU copy and the bounds are refreshed.
    void MarkModified();
    // Fixes arrays of the wrong length and out-of-range indices; false (with the reason) when it had to.
    bool Validate(std::string* why = nullptr);

    // Positions with the given weights (0..100 per shape) applied, for CPU-side queries.
    Vector3 MorphedPosition(int vertex, const float* weights, int weightCount) const;

    uint32_t id() const { return id_; }
    uint32_t version() const { return version_; }

    // GPU copy, managed by the renderer.
    struct Gpu {
        uint32_t vao = 0, vbo = 0, ibo = 0;
        uint32_t epoch = 0;
        uint32_t version = 0;
        int morphCount = 0;
        bool flatNormals = false; // every triangle's three normals are the same
    };
    mutable Gpu gpu;

private:
    void ReleaseGpu();
    Bounds bounds_;
    uint32_t id_;
    uint32_t version_ = 1;
};

void from_json(const Json& j, Mesh& mesh);

// Built-in primitives by name ("primitives/Box"), other names from content/<path>.json.
template <> struct AssetLoader<Mesh> {
    static std::shared_ptr<Mesh> Load(const std::string& path, LoadContext& ctx);
};

} // namespace stampede::engine
