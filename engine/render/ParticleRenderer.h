#pragma once
// Draws the particles of ParticleSimulation's render list for one camera: soft discs facing the camera,
// streaks stretched along the velocity, or small meshes, each in its particle's colour, blended over
// the scene (depth tested, not written). Emitters that share material, mesh and look are drawn
// together, back to front, in one instanced call. The instance buffers grow to the largest frame seen
// and are reused after that, so running effects cost no allocation.
//
// An emitter's renderer module names its material ("Spark" reads content/materials/Spark.json; a path
// such as "materials/fx/Spark", with or without "asset:", works too) and its mesh ("Gem" is a built-in
// primitive; "meshes/Shard" a mesh file). A named mesh, or renderMode Mesh, draws meshes. Without a
// material, discs are white and unlit and meshes toon-lit, both tinted by the particle's colour.
// Material properties used: _BaseColor (multiplies the particle colour), _Softness (the share of a
// disc's radius over which it fades out, 0.6 by default; 0.05 gives a hard dot), and for meshes the toon
// ramp numbers; an Unlit or UnlitTransparent material leaves meshes unlit.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math/MathTypes.h"
#include "engine/particles/ParticleRenderData.h"
#include "engine/particles/ParticleSystemModules.h"
#include "engine/render/ShaderProgram.h"

namespace stampede::engine {

class Material;
class Mesh;
struct RenderStats;

// What a camera sees with, plus the lighting and fog the draw uses (Prepare reads only the first three).
struct ParticleView {
    glm::mat4 view{1.0f}; // GL view space, as Camera::worldToCameraMatrix
    glm::mat4 projection{1.0f};
    int cullingMask = -1;               // layers drawn
    Vector3 lightDir{0.0f, 1.0f, 0.0f}; // towards the light
    Vector3 lightColor{1.0f};
    Vector3 ambient{0.0f};
    Vector3 fogColor{0.0f};
    Vector3 fog{0.0f}; // start, end, on
};

// One instanced draw: `count` particles from instance `first`, farthest first.
struct ParticleBatch {
    const Material* material = nullptr;
    const Mesh* mesh = nullptr; // nullptr: camera-facing quads
    ParticleSystemRenderMode mode = ParticleSystemRenderMode::Billboard;
    float lengthScale = 0.0f;
    float velocityScale = 0.0f;
    int sortingOrder = 0;
    uint32_t first = 0;
    uint32_t count = 0;
    float depth = 0.0f; // mean distance in front of the camera
};

class ParticleRenderer {
public:
    // Per particle: world position and full width, colour, world velocity and rotation in radians.
    static constexpr int kInstanceFloats = 12;
    // The renderer's own mesh upload (vertex arrays laid out for instancing).
    using MeshUpload = void (*)(const Mesh&);

    ParticleRenderer();
    ~ParticleRenderer();
    ParticleRenderer(const ParticleRenderer&) = delete;
    ParticleRenderer& operator=(const ParticleRenderer&) = delete;

    // Builds the shaders and the instance buffer in the current GL context; false (and why) on failure.
    bool Init(std::string* error);

    // Culls, groups and sorts the particles this view sees, filling batches() and instances(). No GL.
    void Prepare(std::span<const ParticleRenderData> emitters, const ParticleView& view);
    // Draws what Prepare left (blended, depth tested, not written); ends with depth writes on, blending off.
    void Draw(const ParticleView& view, MeshUpload upload, RenderStats& stats);
    // Draws one invisible particle with each program in each state Draw uses, so a software driver
    // compiles its pipeline variants now and not when an effect first shows up in play.
    void Warm(MeshUpload upload, const Mesh& sampleMesh);

    // Batches in drawing order: by sorting order, then the farthest first.
    const std::vector<ParticleBatch>& batches() const { return batches_; }
    const std::vector<float>& instances() const { return instances_; }
    int culled() const { return culled_; }

    // What an emitter is drawn with; names are resolved once (an unknown one warns once and falls back
    // to the default material, or to discs for a mesh).
    const Material* MaterialFor(const ParticleRendererModule& r, bool drawsMesh);
    const Mesh* MeshFor(const ParticleRendererModule& r);

private:
    struct Program {
        ShaderProgram program;
        int view = -1, proj = -1, mode = -1, stretch = -1, base = -1, softness = -1, lit = -1;
        int rampT = -1, rampS = -1, highT = -1, lightDir = -1, lightColor = -1, ambient = -1, fogColor = -1,
            fog = -1;
        bool Build(const char* defines, std::string* error);
    };
    struct EmitterKey {
        const Material* material;
        const Mesh* mesh;
        ParticleSystemRenderMode mode;
        float lengthScale, velocityScale;
        int sortingOrder;
        uint32_t emitter;
    };
    struct Sorted {
        float depth;
        uint32_t emitter;
        uint32_t index;
    };

    void Upload(); // instances_ into the GL buffer

    std::vector<EmitterKey> keys_;
    std::vector<Sorted> order_;
    std::vector<ParticleBatch> batches_;
    std::vector<float> instances_;
    int culled_ = 0;

    std::unordered_map<std::string, std::shared_ptr<Material>> materials_;
    std::unordered_map<std::string, std::shared_ptr<Mesh>> meshes_;
    std::shared_ptr<Material> discMaterial_, meshMaterial_;
    std::shared_ptr<Mesh> quad_;

    Program quadProgram_, meshProgram_;
    uint32_t vbo_ = 0;
    size_t vboBytes_ = 0;
    uint32_t epoch_ = 0;
};

} // namespace stampede::engine
