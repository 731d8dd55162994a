#include "engine/render/RenderSystem.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/AllocationCounter.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Screen.h"
#include "engine/particles/ParticleSimulation.h"
#include "engine/render/BlobShadow.h"
#include "engine/render/Camera.h"
#include "engine/render/DebugLines.h"
#include "engine/render/Frustum.h"
#include "engine/render/GpuContext.h"
#include "engine/render/Light.h"
#include "engine/render/ParticleRenderer.h"
#include "engine/render/Primitives.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIMesh.h"

namespace stampede::engine {
namespace {
constexpr int kInstanceFloats = 20; // mat4 + blend weights
constexpr GLsizei kInstanceStride = kInstanceFloats * sizeof(float);

struct MeshProgram {
    ShaderProgram program;
    int viewProj = -1, view = -1, base = -1, hcolor = -1, scolor = -1, rampT = -1, rampS = -1, highT = -1;
    int lightDir = -1, lightColor = -1, ambient = -1, fogColor = -1, fog = -1;
    void Locate() {
        viewProj = program.Location("uViewProj");
        view = program.Location("uView");
        base = program.Location("_BaseColor");
        hcolor = program.Location("_HColor");
        scolor = program.Location("_SColor");
        rampT = program.Location("_RampThreshold");
        rampS = program.Location("_RampSmooth");
        highT = program.Location("_HighlightThreshold");
        lightDir = program.Location("uLightDir");
        lightColor = program.Location("uLightColor");
        ambient = program.Location("uAmbient");
        fogColor = program.Location("uFogColor");
        fog = program.Location("uFog");
    }
};

struct Batch {
    const Mesh* mesh;
    int submesh;
    const Material* material;
    uint32_t first;
    uint32_t count;
    bool mirrored;
    float depth = 0.0f; // of its nearest instance (opaque batches)
};

void SetColor(int loc, const Color& c) {
    if (loc >= 0) glUniform4f(loc, c.r, c.g, c.b, c.a);
}

Color MaterialColor(const Material& m, const char* name, Color fallback) {
    const Color* c = m.FindColor(name);
    return c ? *c : fallback;
}
// Names made once: a property name longer than the small-string buffer would allocate per draw.
const std::string kRampThreshold = "_RampThreshold", kRampSmooth = "_RampSmooth",
                  kHighlightThreshold = "_HighlightThreshold";

float MaterialFloat(const Material& m, const std::string& name, float fallback) {
    const float* f = m.FindFloat(name);
    return f ? *f : fallback;
}

// Towards the main light, and its colour times intensity; a default sun without one.
void MainLight(Vector3& dir, Vector3& col) {
    if (const Light* l = Light::Main()) {
        dir = -Normalized(l->direction());
        col = Vector3(l->color.r, l->color.g, l->color.b) * l->intensity;
    } else {
        dir = -(Euler(50.0f, -30.0f, 0.0f) * Vector3(0, 0, 1));
        col = Vector3(1.0f);
    }
}
} // namespace

struct RenderSystem::Impl {
    bool ok = false;
    static constexpr int kPrograms = 5;
    MeshProgram mesh[kPrograms]; // Toon, ToonTransparent, Unlit, UnlitTransparent, Toon on flat faces
    MeshProgram blob;
    ShaderProgram sky, ui;
    int skyTop = -1, skyBottom = -1, uiScreen = -1, uiTex = -1;
    GLuint instanceVbo = 0, emptyVao = 0, uiVao = 0, uiVbo = 0, uiIbo = 0;
    // Instance data streams through a ring of buffers that only grow: each frame writes into the one
    // used longest ago (no wait on a frame still being drawn) and never re-specifies its storage.
    static constexpr int kInstanceRing = 3;
    GLuint instanceRing[kInstanceRing] = {};
    size_t instanceCapacity[kInstanceRing] = {};
    int instanceSlot = 0;

    void StreamInstances() {
        instanceSlot = (instanceSlot + 1) % kInstanceRing;
        instanceVbo = instanceRing[instanceSlot];
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        const size_t bytes = instances.size() * sizeof(float);
        size_t& cap = instanceCapacity[instanceSlot];
        if (bytes > cap) {
            cap = std::max({bytes, cap * 2, size_t(64 * 1024)});
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(cap), nullptr, GL_STREAM_DRAW);
        }
        if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), instances.data());
    }
    std::shared_ptr<Mesh> blobMesh;
    int appliedSwap = -100;

    std::vector<DrawItem> items;
    std::vector<uint32_t> opaque, transparent;
    std::vector<float> depth;
    std::vector<uint8_t> mirrored;
    std::vector<Batch> batches;
    std::vector<float> instances;
    std::vector<Camera*> cameras;
    std::vector<Canvas*> canvases;
    UIMesh uiMesh;
    UIMesh debugMesh;
    ParticleRenderer particles;

    // The 3-D scene's own target when it is drawn below the screen's resolution.
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
    int sceneW = 0, sceneH = 0;
    bool sceneTargetFailed = false;

    // Makes or resizes the smaller target; false (and drawing goes straight to the screen) if it fails.
    bool SceneTarget(int w, int h) {
        if (sceneFbo && sceneW == w && sceneH == h) return true;
        if (sceneTargetFailed) return false;
        const bool first = !sceneFbo;
        if (first) {
            glGenFramebuffers(1, &sceneFbo);
            glGenRenderbuffers(1, &sceneColor);
            glGenRenderbuffers(1, &sceneDepth);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, sceneColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sceneColor);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Its colour format is not the screen's: the fixed passes get their variants for it now, and
        // mesh programs as their renderers show up (WarmItems keeps one table per target).
        if (complete && first) WarmScenePasses();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!complete) {
            Log::Warning(Str("Renderer: no ", w, "x", h, " scene target; drawing at the screen's resolution"));
            sceneTargetFailed = true;
            return false;
        }
        sceneW = w;
        sceneH = h;
        return true;
    }

    ~Impl() {
        if (!GpuContext::alive()) return;
        if (sceneFbo) {
            glDeleteFramebuffers(1, &sceneFbo);
            GLuint rbs[] = {sceneColor, sceneDepth};
            glDeleteRenderbuffers(2, rbs);
        }
        glDeleteBuffers(kInstanceRing, instanceRing);
        glDeleteBuffers(1, &warmVbo);
        GLuint buffers[] = {uiVbo, uiIbo};
        glDeleteBuffers(2, buffers);
        GLuint vaos[] = {emptyVao, uiVao};
        glDeleteVertexArrays(2, vaos);
    }

    bool Init() {
        std::string err;
        if (!ui.Build(shaders::kUIVertex, shaders::kUIFragment, "", &err)) {
            Log::Error("Renderer: the canvas shader did not build: " + err);
            return false;
        }
        programsLinked = 1;
        settleProgram = ui.handle();
        settleEpoch = GpuContext::epoch();
        uiScreen = ui.Location("uScreen");
        uiTex = ui.Location("uTex");

        glGenBuffers(kInstanceRing, instanceRing);
        instanceVbo = instanceRing[0];
        glGenVertexArrays(1, &emptyVao);
        glGenVertexArrays(1, &uiVao);
        glGenBuffers(1, &uiVbo);
        glGenBuffers(1, &uiIbo);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(offsetof(UIVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(offsetof(UIVertex, uv)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UIVertex), reinterpret_cast<void*>(offsetof(UIVertex, r)));
        glBindVertexArray(0);
        blobMesh = Primitives::Plane(1.0f, 1.0f, 1);
        // Scratch sized for a few hundred characters up front: a first transparent object or a bigger
        // crowd then grows nothing mid-play (more still grows, once).
        constexpr size_t kItems = 4096;
        for (auto* v : {&opaque, &transparent}) v->reserve(kItems);
        items.reserve(kItems);
        depth.reserve(kItems);
        mirrored.reserve(kItems);
        batches.reserve(512);
        instances.reserve(kItems * kInstanceFloats);
        MakeWarmMeshes();
        GLenum e = glGetError();
        if (e != GL_NO_ERROR) Log::Warning(Str("Renderer: GL error ", e, " while starting"));
        return true;
    }

    // The programs of 3-D scenes: built on the second frame, or on the first one that draws a camera's
    // scene, so a first screen of canvases (a logo) only waits for the canvas program. Play never
    // builds one: the start-up screens draw many frames before it.
    bool sceneProgramsTried = false;
    bool EnsureScenePrograms() {
        if (sceneProgramsTried) return ok;
        sceneProgramsTried = true;
        std::string err;
        const char* names[kPrograms] = {"toon", "toon transparent", "unlit", "unlit transparent", "flat toon"};
        const char* defs[kPrograms] = {"#define TOON 1\n", "#define TOON 1\n#define TRANSPARENT 1\n", "",
                                       "#define TRANSPARENT 1\n", "#define TOON_VERTEX 1\n"};
        for (int i = 0; i < kPrograms; ++i) {
            if (!mesh[i].program.Build(shaders::kMeshVertex, shaders::kMeshFragment, defs[i], &err)) {
                Log::Error(Str("Renderer: the ", names[i], " shader did not build: ", err));
                return ok = false;
            }
            mesh[i].Locate();
        }
        if (!blob.program.Build(shaders::kMeshVertex, shaders::kBlobFragment, "", &err) ||
            !sky.Build(shaders::kSkyVertex, shaders::kSkyFragment, "", &err)) {
            Log::Error("Renderer: a shader did not build: " + err);
            return ok = false;
        }
        blob.Locate();
        if (!particles.Init(&err)) {
            Log::Error("Renderer: the particle shaders did not build: " + err);
            return ok = false;
        }
        skyTop = sky.Location("_TopColor");
        skyBottom = sky.Location("_BottomColor");
        programsLinked += kPrograms + 4; // the mesh kinds, blob shadows, sky, two particle kinds
        return true;
    }
    int programsLinked = 0; // so far, the canvas program included
    int pipelinesWarmed = 0; // so far

    // A software driver (llvmpipe) compiles a pipeline variant the first time a program meets a vertex
    // layout or a blend/depth state: milliseconds and thousands of allocations in the middle of play.
    // So each program draws once, invisibly (one instance with a zero matrix, every triangle
    // degenerate), in each state it is used with before it is needed: the fixed passes (sky, blob
    // shadows, particles, canvases) at start, and a mesh program for a material kind and morph-target
    // count as soon as a renderer that uses it is live, even when it is off screen.
    static constexpr int kLayouts = Mesh::kMaxGpuBlendShapes + 1;
    std::shared_ptr<Mesh> warmMeshes[kLayouts];
    GLuint warmVbo = 0;
    int framesBeforeWarm = 1; // the first picture goes out before the fixed passes are warmed
    // Per target (the screen, the smaller scene target): a driver's variants also depend on the colour
    // format drawn into.
    bool warmed[2][kPrograms][2][kLayouts] = {};
    int target = 0;

    void WarmDraw(const Mesh& m, GLsizei indexCount) {
        Upload(m);
        glBindVertexArray(m.gpu.vao);
        glBindBuffer(GL_ARRAY_BUFFER, warmVbo);
        for (GLuint c = 0; c < 4; ++c)
            glVertexAttribPointer(7 + c, 4, GL_FLOAT, GL_FALSE, kInstanceStride, reinterpret_cast<void*>(size_t(c) * 16));
        glVertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, kInstanceStride, reinterpret_cast<void*>(64));
        glDrawElementsInstanced(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr, 1);
    }

    void WarmMeshProgram(int program, bool blended, int layout) {
        warmed[target][program][blended][layout] = true;
        ++pipelinesWarmed;
        mesh[program].program.Use();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        if (blended) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
        } else {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        }
        const Mesh& m = *warmMeshes[layout];
        glDisable(GL_CULL_FACE);
        WarmDraw(m, GLsizei(m.indices.size()));
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        for (GLenum front : {GL_CW, GL_CCW}) {
            glFrontFace(front);
            WarmDraw(m, GLsizei(m.indices.size()));
        }
        glBindVertexArray(0);
    }

    // Before this camera draws: any program, state and layout among its items not yet warmed, and
    // meshes not yet on the GPU (a pooled object's first time on screen then costs nothing).
    void WarmItems() {
        for (const DrawItem& it : items) {
            Upload(*it.mesh);
            for (const Mesh* lod = it.mesh->coarser.get(); lod; lod = lod->coarser.get()) {
                Upload(*lod);
                const int pl = ProgramIndex(*it.material, *lod);
                const int ll = std::min(lod->blendShapeCount(), Mesh::kMaxGpuBlendShapes);
                if (!warmed[target][pl][it.material->transparent()][ll]) WarmMeshProgram(pl, it.material->transparent(), ll);
            }
            const int layout = std::min(it.mesh->blendShapeCount(), Mesh::kMaxGpuBlendShapes);
            const int pi = ProgramIndex(*it.material, *it.mesh);
            const bool blended = it.material->transparent();
            if (!warmed[target][pi][blended][layout]) WarmMeshProgram(pi, blended, layout);
        }
    }

    // After the fixed passes, one mesh program variant a frame (all kinds, all morph layouts; the likeliest
    // first) while the first screens show nothing in 3-D (a logo), so play's first scene finds them all
    // compiled. A 3-D scene drawn meanwhile is not slowed down by it: WarmItems covers what it shows.
    int nextWarm[2] = {};
    bool drew3d = false; // this frame (so far) or, before the cameras draw, the last one
    // False once every one is warmed (for the target bound).
    bool WarmNextMeshProgram() {
        static constexpr int kOrder[kPrograms] = {0, 4, 2, 1, 3}; // opaque toon, flat toon, unlit, blended
        if (!EnsureScenePrograms()) return false;
        int& next = nextWarm[target];
        while (next < kPrograms * kLayouts) {
            const int program = kOrder[next % kPrograms], layout = next / kPrograms;
            ++next;
            const bool blended = program == 1 || program == 3; // the transparent kinds
            if (warmed[target][program][blended][layout]) continue;
            WarmMeshProgram(program, blended, layout);
            return true;
        }
        return false;
    }

    // The passes every camera draws into whichever target is bound: blob shadows, particles, the sky.
    void WarmScenePasses() {
        if (!EnsureScenePrograms()) return;
        ++pipelinesWarmed;
        // A camera clears inside its scissor, and where that is less than the whole target Mesa clears
        // with a quad of its own shaders, compiled the first time: depth only for a camera that draws the
        // sky (the first 3-D frame after a logo), colour and depth for one with a plain background.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        blob.program.Use();
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -2.0f);
        WarmDraw(*blobMesh, GLsizei(blobMesh->indices.size()));
        glDisable(GL_POLYGON_OFFSET_FILL);
        particles.Warm(&Impl::Upload, *warmMeshes[0]);
        // The sky draws every frame from the first, so this only moves the compile to start.
        RenderStats ignored;
        DrawSky(ignored);
    }

    void MakeWarmMeshes() {
        for (int k = 0; k < kLayouts; ++k) {
            auto m = Primitives::Quad(1.0f, 1.0f);
            for (int s = 0; s < k; ++s) m->AddBlendShape(Str("Warm", s), std::vector<Vector3>(m->positions.size()));
            warmMeshes[k] = std::move(m);
        }
        const float zero[kInstanceFloats] = {};
        glGenBuffers(1, &warmVbo);
        glBindBuffer(GL_ARRAY_BUFFER, warmVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(zero)), zero, GL_STATIC_DRAW);
    }

    void WarmFixedPasses() {
        WarmScenePasses();
        // The canvases draw every frame from the first, so this only moves the compile to start. Both
        // kinds of picture (see Texture::Bind): white shapes and text, and coloured pictures.
        Texture coloured(2, 2);
        coloured.pixels().assign(coloured.pixels().size(), 128);
        WarmPicture(*Texture::White());
        WarmPicture(coloured);
        // The sky's full-screen triangle did draw; the first frame clears it.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    // One invisible canvas triangle sampling this picture: llvmpipe's sampling code depends on its kind
    // (coverage or colour) and on whether each side is a power of two.
    void WarmPicture(const Texture& picture) {
        ++pipelinesWarmed;
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        ui.Use();
        glUniform2f(uiScreen, 1.0f, 1.0f);
        glUniform1i(uiTex, 0);
        const UIVertex tri[3] = {};
        const uint32_t idx[3] = {0, 1, 2};
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(tri)), tri, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(sizeof(idx)), idx, GL_STREAM_DRAW);
        picture.Bind(0);
        glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
        glBindVertexArray(0);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }

    // Pictures with a side that is not a power of two (a 384 x 384 picture on a win screen), one a
    // frame once the mesh programs are through.
    int nextPicture = 0;
    void WarmNextPicture() {
        struct Kind {
            int width, height;
            bool coverage;
        };
        static constexpr Kind kKinds[] = {{3, 3, false}, {3, 3, true}, {3, 2, false},
                                          {3, 2, true},  {2, 3, false}, {2, 3, true}};
        if (nextPicture < int(std::size(kKinds))) {
            const Kind& k = kKinds[nextPicture++];
            Texture picture(k.width, k.height);
            // White pixels go up as coverage, anything else as colour (Texture::Bind).
            picture.pixels().assign(picture.pixels().size(), k.coverage ? 255 : 128);
            WarmPicture(picture);
        }
    }

    // Mesa lays a vertex array's buffers out one way until the array has changed more than four times,
    // then for good another way ("dynamic": one vertex buffer per attribute), and llvmpipe compiles
    // its vertex stage once per layout. Every batch re-points the instance attributes, so an array
    // turned dynamic a few draws into play, after the warm-up had compiled the first layout. Each new
    // array is turned now with draws of no instances (nothing runs), so warm-up and play share one.
    static inline GLuint settleProgram = 0;
    static inline uint32_t settleEpoch = 0;
    static void SettleVertexArray(const Mesh& m) {
        if (m.indices.empty() || !settleProgram || !GpuContext::Owns(settleEpoch)) return;
        GLint previous = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
        glUseProgram(settleProgram);
        glBindBuffer(GL_ARRAY_BUFFER, m.gpu.vbo);
        constexpr int kChanges = 8; // Mesa's threshold is four; the spare ones cost nothing
        for (int i = 0; i < kChanges; ++i) {
            for (GLuint a = 7; a <= 11; ++a)
                glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, kInstanceStride, reinterpret_cast<void*>(size_t(i & 1) * 4));
            glDrawElementsInstanced(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr, 0);
        }
        glUseProgram(GLuint(previous));
    }

    static void Upload(const Mesh& m) {
        if (m.gpu.vao && GpuContext::Owns(m.gpu.epoch) && m.gpu.version == m.version()) return;
        if (!GpuContext::Owns(m.gpu.epoch)) m.gpu = Mesh::Gpu{};
        const bool fresh = !m.gpu.vao;
        if (fresh) {
            glGenVertexArrays(1, &m.gpu.vao);
            glGenBuffers(1, &m.gpu.vbo);
            glGenBuffers(1, &m.gpu.ibo);
            m.gpu.epoch = GpuContext::epoch();
        }
        const int k = std::min(m.blendShapeCount(), Mesh::kMaxGpuBlendShapes);
        const int stride = 8 + 3 * k;
        std::vector<float> v(size_t(m.vertexCount()) * size_t(stride));
        for (int i = 0; i < m.vertexCount(); ++i) {
            float* o = &v[size_t(i) * size_t(stride)];
            const Vector3& p = m.positions[size_t(i)];
            const Vector3 n = size_t(i) < m.normals.size() ? m.normals[size_t(i)] : Vector3(0, 1, 0);
            const Vector2 uv = size_t(i) < m.uvs.size() ? m.uvs[size_t(i)] : Vector2(0.0f);
            o[0] = p.x, o[1] = p.y, o[2] = p.z, o[3] = n.x, o[4] = n.y, o[5] = n.z, o[6] = uv.x, o[7] = uv.y;
            for (int s = 0; s < k; ++s) {
                const Vector3& d = m.blendShapes[size_t(s)].deltaPositions[size_t(i)];
                o[8 + 3 * s] = d.x, o[9 + 3 * s] = d.y, o[10 + 3 * s] = d.z;
            }
        }
        m.gpu.flatNormals = !m.normals.empty();
        for (size_t t = 0; t + 2 < m.indices.size() && m.gpu.flatNormals; t += 3) {
            const uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
            if (a >= m.normals.size() || b >= m.normals.size() || c >= m.normals.size() ||
                m.normals[a] != m.normals[b] || m.normals[a] != m.normals[c])
                m.gpu.flatNormals = false;
        }
        glBindVertexArray(m.gpu.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m.gpu.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.gpu.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint32_t)), m.indices.data(), GL_STATIC_DRAW);
        const GLsizei bytes = GLsizei(stride * sizeof(float));
        auto at = [](int floats) { return reinterpret_cast<void*>(size_t(floats) * sizeof(float)); };
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, bytes, at(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, bytes, at(3));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, bytes, at(6));
        for (int s = 0; s < Mesh::kMaxGpuBlendShapes; ++s) {
            if (s < k) {
                glEnableVertexAttribArray(GLuint(3 + s));
                glVertexAttribPointer(GLuint(3 + s), 3, GL_FLOAT, GL_FALSE, bytes, at(8 + 3 * s));
            } else {
                glDisableVertexAttribArray(GLuint(3 + s));
            }
        }
        for (GLuint a = 7; a <= 11; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        if (fresh) SettleVertexArray(m);
        glBindVertexArray(0);
        m.gpu.version = m.version();
        m.gpu.morphCount = k;
    }

    void PushInstance(const glm::mat4& model, const glm::vec4& w) {
        const float* p = &model[0][0];
        instances.insert(instances.end(), p, p + 16);
        instances.insert(instances.end(), {w.x, w.y, w.z, w.w});
    }

    void BindMaterial(const MeshProgram& p, const Material& m) {
        // Without authored highlight or shadow colours, both follow the main colour.
        const Color base = MaterialColor(m, "_BaseColor", Color::white);
        SetColor(p.base, base);
        SetColor(p.hcolor, MaterialColor(m, "_HColor", Color(base.r * 1.15f, base.g * 1.15f, base.b * 1.15f, base.a)));
        SetColor(p.scolor, MaterialColor(m, "_SColor", Color(base.r * 0.6f, base.g * 0.6f, base.b * 0.7f, base.a)));
        if (p.rampT >= 0) glUniform1f(p.rampT, MaterialFloat(m, kRampThreshold, 0.5f));
        if (p.rampS >= 0) glUniform1f(p.rampS, MaterialFloat(m, kRampSmooth, 0.1f));
        if (p.highT >= 0) glUniform1f(p.highT, MaterialFloat(m, kHighlightThreshold, 0.85f));
    }

    void BindFrame(const MeshProgram& p, const glm::mat4& vp, const glm::mat4& view) {
        p.program.Use();
        glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, &vp[0][0]);
        glUniformMatrix4fv(p.view, 1, GL_FALSE, &view[0][0]);
        Vector3 dir, col;
        MainLight(dir, col);
        if (p.lightDir >= 0) glUniform3f(p.lightDir, dir.x, dir.y, dir.z);
        if (p.lightColor >= 0) glUniform3f(p.lightColor, col.x, col.y, col.z);
        const Color a = RenderSettings::Ambient();
        if (p.ambient >= 0) glUniform3f(p.ambient, a.r, a.g, a.b);
        const Color fc = RenderSettings::FogColor();
        if (p.fogColor >= 0) glUniform3f(p.fogColor, fc.r, fc.g, fc.b);
        if (p.fog >= 0) glUniform3f(p.fog, RenderSettings::FogStart(), RenderSettings::FogEnd(), RenderSettings::FogEnabled() ? 1.0f : 0.0f);
    }

    // Meshes must be uploaded: flatness is found then.
    static int ProgramIndex(const Material& m, const Mesh& mesh) {
        switch (m.shader()) {
        case ShaderKind::Toon: return mesh.gpu.flatNormals ? 4 : 0;
        case ShaderKind::ToonTransparent: return 1;
        case ShaderKind::Unlit: return 2;
        case ShaderKind::UnlitTransparent: return 3;
        case ShaderKind::Sky: return 2;
        }
        return 0;
    }

    // Groups consecutive items of `order` that share mesh, sub-mesh, material and handedness.
    void MakeBatches(const std::vector<uint32_t>& order, bool merge) {
        for (uint32_t idx : order) {
            const DrawItem& it = items[idx];
            const bool flip = mirrored[idx] != 0;
            const uint32_t first = uint32_t(instances.size() / kInstanceFloats);
            PushInstance(it.model, it.weights);
            if (merge && !batches.empty()) {
                Batch& b = batches.back();
                if (b.mesh == it.mesh && b.submesh == it.submesh && b.material == it.material && b.mirrored == flip &&
                    b.first + b.count == first) {
                    ++b.count;
                    continue;
                }
            }
            batches.push_back({it.mesh, it.submesh, it.material, first, 1, flip, depth[idx]});
        }
    }

    void DrawBatch(const Batch& b, RenderStats& st) {
        const SubMesh sm = b.mesh->GetSubMesh(b.submesh);
        if (sm.indexCount == 0) return;
        glBindVertexArray(b.mesh->gpu.vao);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        const size_t base = size_t(b.first) * size_t(kInstanceStride);
        for (GLuint c = 0; c < 4; ++c)
            glVertexAttribPointer(7 + c, 4, GL_FLOAT, GL_FALSE, kInstanceStride, reinterpret_cast<void*>(base + c * 16));
        glVertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, kInstanceStride, reinterpret_cast<void*>(base + 64));
        const uint64_t before = AllocationCounter::Count();
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(sm.indexCount), GL_UNSIGNED_INT,
                                reinterpret_cast<void*>(size_t(sm.indexStart) * sizeof(uint32_t)), GLsizei(b.count));
        st.driverAllocations += AllocationCounter::Count() - before;
        ++st.drawCalls;
        ++st.meshBatches;
        st.instances += int(b.count);
        st.triangles += int(sm.indexCount / 3 * b.count);
    }

    // `scale`: the share of the screen's resolution the target being drawn into has.
    void RenderCamera(const Camera& cam, float scale, RenderStats& st) {
        const Rect pr = cam.pixelRect();
        const GLint x = GLint(pr.x * scale + 0.5f), y = GLint(pr.y * scale + 0.5f);
        const GLsizei w = GLsizei(pr.width * scale + 0.5f), h = GLsizei(pr.height * scale + 0.5f);
        if (w <= 0 || h <= 0) return;
        glViewport(x, y, w, h);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // A clear inside a scissor smaller than the target draws (see WarmScenePasses).
        const uint64_t beforeClear = AllocationCounter::Count();
        switch (cam.clearFlags) {
        case CameraClearFlags::Skybox:
            // The sky is drawn after the opaque meshes, only where they left the far depth: a software
            // rasteriser then shades each covered pixel once instead of twice.
            glClear(GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::SolidColor:
            glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, cam.backgroundColor.a);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
        case CameraClearFlags::Nothing: break;
        }
        st.driverAllocations += AllocationCounter::Count() - beforeClear;
        glDisable(GL_SCISSOR_TEST);

        const glm::mat4 view = cam.worldToCameraMatrix();
        const glm::mat4 vp = cam.projectionMatrix() * view;
        const Frustum frustum(vp);

        items.clear();
        for (const Renderer* r : Renderer::Live()) {
            const int layer = r->gameObject()->layer;
            if (!(cam.cullingMask & (1 << (layer & 31)))) continue;
            r->CollectDraws(items);
        }
        const ParticleSimulation* sim = ParticleSimulation::Current();
        const bool anything3d = !items.empty() || cam.clearFlags == CameraClearFlags::Skybox ||
                                !BlobShadow::Live().empty() || (sim && !sim->renderData().empty());
        drew3d = drew3d || anything3d;
        if (anything3d && !EnsureScenePrograms()) return;
        WarmItems();
        opaque.clear();
        transparent.clear();
        depth.assign(items.size(), 0.0f);
        mirrored.assign(items.size(), 0);
        const Vector3 camPos = cam.transform()->position(), camFwd = cam.transform()->forward();
        // Screen pixels per world unit at unit depth (perspective) or anywhere (orthographic).
        const glm::mat4 proj = cam.projectionMatrix();
        const bool perspective = proj[3][3] == 0.0f;
        const float pixelsPerUnit = proj[1][1] * 0.5f * float(h);
        for (uint32_t i = 0; i < items.size(); ++i) {
            const DrawItem& it = items[i];
            const Bounds& b = it.mesh->bounds();
            const glm::vec3 c = glm::vec3(it.model * glm::vec4(b.center, 1.0f));
            const float s = std::max({glm::length(glm::vec3(it.model[0])), glm::length(glm::vec3(it.model[1])),
                                      glm::length(glm::vec3(it.model[2]))});
            if (!frustum.Visible(c, glm::length(b.extents) * s)) {
                ++st.culled;
                continue;
            }
            depth[i] = glm::dot(c - camPos, camFwd);
            // A coarser level where the mesh looks small: the same pixels from far fewer triangles.
            if (it.mesh->coarser) {
                const float diameter = 2.0f * glm::length(b.extents) * s;
                const float px = diameter * pixelsPerUnit / (perspective ? std::max(depth[i], 1e-3f) : 1.0f);
                while (it.mesh->coarser && px < it.mesh->coarserBelowPixels) items[i].mesh = it.mesh->coarser.get();
            }
            mirrored[i] = glm::determinant(glm::mat3(it.model)) < 0.0f;
            (it.material->transparent() ? transparent : opaque).push_back(i);
        }
        auto key = [&](uint32_t i) {
            const DrawItem& it = items[i];
            return std::make_tuple(it.material->renderQueue(), int(it.material->shader()), it.material->id(), it.mesh->id(),
                                   it.submesh, mirrored[i], depth[i]);
        };
        // Within a batch the nearest come first: a dense crowd hides most of what is behind it, and
        // fragments that fail the depth test early cost a software rasteriser little.
        std::sort(opaque.begin(), opaque.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
        // Ties keep collection order; std::stable_sort would allocate a buffer every frame.
        std::sort(transparent.begin(), transparent.end(), [&](uint32_t a, uint32_t b) {
            const int qa = items[a].material->renderQueue(), qb = items[b].material->renderQueue();
            if (qa != qb) return qa < qb;
            if (depth[a] != depth[b]) return depth[a] > depth[b];
            return a < b;
        });

        batches.clear();
        instances.clear();
        MakeBatches(opaque, true);
        const size_t opaqueBatches = batches.size();
        // Nearest batches first too (the crowd before the road under it), within each render queue.
        std::sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) {
            const int qa = a.material->renderQueue(), qb = b.material->renderQueue();
            if (qa != qb) return qa < qb;
            if (a.depth != b.depth) return a.depth < b.depth;
            return a.first < b.first;
        });
        // Blob shadows: one instance each, drawn as one batch.
        const uint32_t blobFirst = uint32_t(instances.size() / kInstanceFloats);
        uint32_t blobCount = 0;
        for (const BlobShadow* s : BlobShadow::Live()) {
            if (!(cam.cullingMask & (1 << (s->gameObject()->layer & 31)))) continue;
            Vector3 p, n;
            float strength;
            if (!s->Placement(p, n, strength)) continue;
            if (!frustum.Visible(p, s->radius)) continue;
            glm::mat4 m = glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(FromToRotation(Vector3(0, 1, 0), n)) *
                          glm::scale(glm::mat4(1.0f), Vector3(s->radius * 2.0f, 1.0f, s->radius * 2.0f));
            PushInstance(m, glm::vec4(Mathf::Clamp01(s->opacity * strength), 0, 0, 0));
            ++blobCount;
        }
        const size_t transparentStart = batches.size();
        MakeBatches(transparent, true);

        if (blobCount > 0) Upload(*blobMesh);
        StreamInstances();

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        const Material* boundMat = nullptr;
        int boundProg = -1;
        auto drawRange = [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                const Batch& b = batches[i];
                Upload(*b.mesh);
                const int pi = ProgramIndex(*b.material, *b.mesh);
                if (pi != boundProg) {
                    BindFrame(mesh[pi], vp, view);
                    boundProg = pi;
                    boundMat = nullptr;
                }
                if (b.material != boundMat) {
                    BindMaterial(mesh[pi], *b.material);
                    boundMat = b.material;
                }
                if (b.material->doubleSided) {
                    glDisable(GL_CULL_FACE);
                } else {
                    // Outward triangles look clockwise on screen in our +Z-forward space; mirrored ones flip.
                    glEnable(GL_CULL_FACE);
                    glCullFace(GL_BACK);
                    glFrontFace(b.mirrored ? GL_CCW : GL_CW);
                }
                Upload(*b.mesh);
                DrawBatch(b, st);
            }
        };
        drawRange(0, opaqueBatches);
        if (cam.clearFlags == CameraClearFlags::Skybox) DrawSky(st);

        if (blobCount > 0) {
            BindFrame(blob, vp, view);
            boundProg = -1;
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
            glDepthMask(GL_FALSE);
            glDisable(GL_CULL_FACE);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(-1.0f, -2.0f);
            Batch b{blobMesh.get(), 0, nullptr, blobFirst, blobCount, false};
            DrawBatch(b, st);
            --st.meshBatches;
            st.instances -= int(blobCount);
            st.blobShadows += int(blobCount);
            glDisable(GL_POLYGON_OFFSET_FILL);
        }

        if (transparentStart < batches.size()) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            drawRange(transparentStart, batches.size());
        }
        DrawParticles(cam, view, st);
        DrawDebugLines(vp, w, h, st);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glBindVertexArray(0);
    }

    // At the far plane, depth tested and not written: it fills what the opaque meshes left.
    void DrawSky(RenderStats& st) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        sky.Use();
        SetColor(skyTop, RenderSettings::SkyTop());
        SetColor(skyBottom, RenderSettings::SkyBottom());
        glBindVertexArray(emptyVao);
        const uint64_t before = AllocationCounter::Count();
        glDrawArrays(GL_TRIANGLES, 0, 3);
        st.driverAllocations += AllocationCounter::Count() - before;
        ++st.drawCalls;
        glDepthMask(GL_TRUE);
    }

    // Debug segments as two-pixel quads in this camera's viewport, over everything it drew.
    void DrawDebugLines(const glm::mat4& vp, GLsizei w, GLsizei h, RenderStats& st) {
        const auto& segs = DebugLines::segments();
        if (segs.empty()) return;
        debugMesh.Clear();
        debugMesh.UseTexture(Texture::White().get());
        const Vector2 size{float(w), float(h)};
        auto project = [&](const Vector3& p, Vector2& out) {
            const glm::vec4 c = vp * glm::vec4(p, 1.0f);
            if (c.w <= 0.01f) return false; // behind the camera
            out = (Vector2(c.x, c.y) / c.w * 0.5f + 0.5f) * size;
            return true;
        };
        for (const DebugLines::Segment& s : segs) {
            Vector2 a, b;
            if (!project(s.a, a) || !project(s.b, b)) continue;
            Vector2 d = b - a;
            const float len = glm::length(d);
            const Vector2 n = len > 1e-4f ? Vector2(-d.y, d.x) / len : Vector2(1.0f, 0.0f);
            const uint32_t i0 = debugMesh.AddVertex(a + n, {0.5f, 0.5f}, s.color);
            const uint32_t i1 = debugMesh.AddVertex(b + n, {0.5f, 0.5f}, s.color);
            const uint32_t i2 = debugMesh.AddVertex(b - n, {0.5f, 0.5f}, s.color);
            const uint32_t i3 = debugMesh.AddVertex(a - n, {0.5f, 0.5f}, s.color);
            debugMesh.AddQuad(i0, i1, i2, i3);
        }
        if (debugMesh.indices.empty()) return;
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        ui.Use();
        glUniform2f(uiScreen, float(w), float(h));
        glUniform1i(uiTex, 0);
        Texture::White()->Bind(0);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(debugMesh.vertices.size() * sizeof(UIVertex)), debugMesh.vertices.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(debugMesh.indices.size() * sizeof(uint32_t)), debugMesh.indices.data(), GL_STREAM_DRAW);
        glDrawElements(GL_TRIANGLES, GLsizei(debugMesh.indices.size()), GL_UNSIGNED_INT, nullptr);
        ++st.drawCalls;
    }

    // Effects go over everything else the camera drew, transparent meshes included.
    void DrawParticles(const Camera& cam, const glm::mat4& view, RenderStats& st) {
        const ParticleSimulation* sim = ParticleSimulation::Current();
        if (!sim || sim->renderData().empty()) return;
        ParticleView pv;
        pv.view = view;
        pv.projection = cam.projectionMatrix();
        pv.cullingMask = cam.cullingMask;
        MainLight(pv.lightDir, pv.lightColor);
        const Color a = RenderSettings::Ambient(), fc = RenderSettings::FogColor();
        pv.ambient = Vector3(a.r, a.g, a.b);
        pv.fogColor = Vector3(fc.r, fc.g, fc.b);
        pv.fog = Vector3(RenderSettings::FogStart(), RenderSettings::FogEnd(), RenderSettings::FogEnabled() ? 1.0f : 0.0f);
        particles.Prepare(sim->renderData(), pv);
        particles.Draw(pv, &Impl::Upload, st);
    }

    void RenderUI(int w, int h, RenderStats& st) {
        Canvas::DrawOrder(canvases);
        if (canvases.empty()) return;
        uiMesh.Clear();
        for (const Canvas* c : canvases) c->Build(uiMesh);
        if (uiMesh.indices.empty()) return;
        glViewport(0, 0, w, h);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        ui.Use();
        glUniform2f(uiScreen, float(w), float(h));
        glUniform1i(uiTex, 0);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uiMesh.vertices.size() * sizeof(UIVertex)), uiMesh.vertices.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(uiMesh.indices.size() * sizeof(uint32_t)), uiMesh.indices.data(), GL_STREAM_DRAW);
        for (const UIBatch& b : uiMesh.batches) {
            if (b.indexCount == 0) continue;
            const Texture* t = b.texture ? b.texture : Texture::White().get();
            t->Bind(0);
            const uint64_t before = AllocationCounter::Count();
            glDrawElements(GL_TRIANGLES, GLsizei(b.indexCount), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(size_t(b.indexStart) * sizeof(uint32_t)));
            st.driverAllocations += AllocationCounter::Count() - before;
            ++st.drawCalls;
            ++st.uiDrawCalls;
        }
        glBindVertexArray(0);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
};

RenderSystem::RenderSystem(Window* window) : impl_(std::make_unique<Impl>()), window_(window ? window : Window::Current()) {
    order = 0;
    current_ = this;
    if (!window_ || !GpuContext::alive()) {
        Log::Error("Renderer: there is no window with a GL context; nothing will be drawn");
    } else {
        impl_->ok = impl_->Init();
    }
    if (Engine* e = Engine::Get()) e->AddSystem(this);
}

RenderSystem::~RenderSystem() {
    FinishScreenshot();
    if (Engine* e = Engine::Get()) e->RemoveSystem(this);
    if (current_ == this) current_ = nullptr;
}

bool RenderSystem::ok() const { return impl_->ok; }

void RenderSystem::FinishScreenshot() {
    if (!writing_) return;
    writer_.join();
    writing_ = false;
    screenshotWritten_ = writtenOk_;
    if (screenshotWritten_) Log::Info("Screenshot written to " + writingFile_);
    else Log::Error(Str("Cannot write the picture \"", writingFile_, "\""));
}

bool RenderSystem::lastScreenshotWritten() {
    FinishScreenshot();
    return screenshotWritten_;
}

void RenderSystem::RequestScreenshot(std::string file) {
    FinishScreenshot();
    screenshotFile_ = std::move(file);
    screenshotWritten_ = false;
}

bool RenderSystem::TakeCapture(std::vector<uint8_t>& rgba, int& w, int& h) {
    if (capture_.empty()) return false;
    rgba.swap(capture_);
    capture_.clear();
    w = captureW_;
    h = captureH_;
    return true;
}

void RenderSystem::Render() {
    stats_ = RenderStats{};
    struct CountLinked {
        RenderStats& stats;
        const int &linked, &warmed;
        int linkedBefore, warmedBefore;
        ~CountLinked() {
            stats.programsLinked = linked - linkedBefore;
            stats.pipelinesWarmed = warmed - warmedBefore;
        }
    } countLinked{stats_, impl_->programsLinked, impl_->pipelinesWarmed, impl_->programsLinked, impl_->pipelinesWarmed};
    // This frame's debug lines go once drawn (or not drawn).
    struct DropDebugLines {
        ~DropDebugLines() { DebugLines::Clear(); }
    } dropDebugLines;
    if (!impl_->ok || !window_) return;
    const int swap = Time::vSyncCount > 0 ? 1 : 0;
    if (swap != impl_->appliedSwap) {
        window_->SetSwapInterval(swap);
        impl_->appliedSwap = swap;
    }
    // Warmed on the second frame: the first one (a logo, or the level's first picture) only compiles
    // what it draws, so a window shows a picture sooner, most of all with no shader cache.
    const bool warmFixed = impl_->framesBeforeWarm >= 0 && impl_->framesBeforeWarm-- == 0;
    if (warmFixed) impl_->WarmFixedPasses();
    const int w = Screen::width(), h = Screen::height();
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Below full resolution the cameras draw into a smaller target, stretched onto the screen before the
    // canvases, which stay sharp.
    const float scale = std::isfinite(renderScale) ? std::clamp(renderScale, 0.25f, 1.0f) : 1.0f;
    const int sw = std::max(1, int(float(w) * scale + 0.5f)), sh = std::max(1, int(float(h) * scale + 0.5f));
    const bool scaled = (sw < w || sh < h) && impl_->SceneTarget(sw, sh);
    if (scaled) {
        glBindFramebuffer(GL_FRAMEBUFFER, impl_->sceneFbo);
        glViewport(0, 0, sw, sh);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    impl_->cameras.assign(Camera::Live().begin(), Camera::Live().end());
    // A stable insertion sort: a handful of cameras, and std::stable_sort allocates.
    auto& cams = impl_->cameras;
    for (size_t i = 1; i < cams.size(); ++i)
        for (size_t j = i; j > 0 && cams[j]->depth < cams[j - 1]->depth; --j) std::swap(cams[j], cams[j - 1]);
    impl_->target = scaled ? 1 : 0;
    const bool spreadWarm = !warmFixed && impl_->framesBeforeWarm < 0 && !impl_->drew3d;
    impl_->drew3d = false;
    const bool warmedMesh = spreadWarm && impl_->WarmNextMeshProgram();
    for (const Camera* c : impl_->cameras) impl_->RenderCamera(*c, scaled ? float(sw) / float(w) : 1.0f, stats_);
    if (scaled) {
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->sceneFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, sw, sh, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ++stats_.drawCalls;
    }
    if (spreadWarm && !warmedMesh) impl_->WarmNextPicture();
    impl_->RenderUI(w, h, stats_);

    if (captureNext_ || !screenshotFile_.empty()) {
        std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        if (!screenshotFile_.empty()) {
            // Packed and written beside the frame loop: the next frames (a scene load, or leaving) need
            // not wait for the encoder. Whoever asks for the outcome waits for it.
            FinishScreenshot();
            writingFile_ = std::move(screenshotFile_);
            screenshotFile_.clear();
            writing_ = true;
            std::vector<uint8_t> shot = captureNext_ ? px : std::move(px);
            writer_ = std::thread([this, w, h, pixels = std::move(shot)]() mutable {
                writtenOk_ = WritePngFile(writingFile_, w, h, pixels.data(), true);
            });
        }
        if (captureNext_) {
            // GL rows run bottom-up; captures read top-down like the PNG.
            capture_.resize(px.size());
            const size_t row = size_t(w) * 4;
            for (int yy = 0; yy < h; ++yy) std::memcpy(&capture_[size_t(yy) * row], &px[size_t(h - 1 - yy) * row], row);
            captureW_ = w;
            captureH_ = h;
            captureNext_ = false;
        }
    }
    if (finishEachFrame) glFinish();
    if (swapBuffers) window_->Swap();
    presented_ = std::chrono::steady_clock::now();
}

} // namespace stampede::engine
