/*
 * Turns the particles of many emitters into a few instanced draws, one for each group that shares
 * material, mesh, mode, stretch and sorting order. Init has to succeed before anything is drawn.
 * For a frame, Prepare culls and sorts on the CPU and fills instances_ and batches_, then Draw
 * uploads the instances once and walks the batches, so Prepare must come first. Materials and
 * meshes are looked up by name once and kept, failed lookups included. Particles are tested
 * against the depth buffer but do not write to it.
 */
#include "engine/render/ParticleRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "engine/core/AllocationCounter.h"
#include "engine/core/Log.h"
#include "engine/render/Frustum.h"
#include "engine/render/GpuContext.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Primitives.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Shaders.h"

namespace stampede::engine {
namespace {
constexpr GLsizei kStride = ParticleRenderer::kInstanceFloats * sizeof(float);
constexpr float kDefaultSoftness = 0.6f;
// Property names made once: a longer name built per draw would allocate.
const std::string kBaseColor = "_BaseColor", kSoftness = "_Softness", kRampThreshold = "_RampThreshold",
                  kRampSmooth = "_RampSmooth", kHighlightThreshold = "_HighlightThreshold";

// "asset:materials/Spark" and "materials/Spark" name the same asset; a bare name lives in `folder`.
std::string AssetPath(const std::string& name, const char* folder) {
    std::string path = name.rfind("asset:", 0) == 0 ? name.substr(6) : name;
    if (path.find('/') == std::string::npos) path = std::string(folder) + path;
    return path;
}

// Uses FindFloat because a missing property is normal here, and GetFloat would log a warning on
// every draw.
float FloatOr(const Material& m, const std::string& name, float fallback) {
    const float* f = m.FindFloat(name);
    return f ? *f : fallback;
}

// Distance in front of the camera: minus the view-space z.
float ViewDepth(const glm::mat4& view, const Vector3& p) {
    // glm stores columns first, so view[i][2] walks along the third row. This is the z part of
    // view * p without the rest of the product, and a larger result is farther away.
    return -(view[0][2] * p.x + view[1][2] * p.y + view[2][2] * p.z + view[3][2]);
}

// Sorting order decides first, and the rest only brings equal settings together. Ids are compared
// instead of addresses, so the order does not depend on where objects were allocated. No mesh
// counts as 0 and mesh ids start at 1, so quads come before meshes within one material.
bool KeyLess(const Material* am, const Mesh* ah, ParticleSystemRenderMode amode, float als, float avs,
             int aso, const Material* bm, const Mesh* bh, ParticleSystemRenderMode bmode, float bls,
             float bvs, int bso) {
    if (aso != bso) return aso < bso;
    if (am->id() != bm->id()) return am->id() < bm->id();
    const uint32_t ai = ah ? ah->id() : 0, bi = bh ? bh->id() : 0;
    if (ai != bi) return ai < bi;
    if (amode != bmode) return int(amode) < int(bmode);
    if (als != bls) return als < bls;
    return avs < bvs;
}
} // namespace

// Makes the two fallback materials and the unit quad that batches without a mesh draw. The GL
// buffer and the programs wait for Init.
ParticleRenderer::ParticleRenderer()
    : discMaterial_(std::make_shared<Material>(ShaderKind::UnlitTransparent)),
      meshMaterial_(std::make_shared<Material>(ShaderKind::ToonTransparent)),
      quad_(Primitives::Quad(1.0f, 1.0f)) {
    discMaterial_->name = "Default-Particle";
    meshMaterial_->name = "Default-ParticleMesh";
    keys_.reserve(64);
    batches_.reserve(64);
}

ParticleRenderer::~ParticleRenderer() {
    // After a change of context this name may belong to another buffer, so it is deleted only
    // while its epoch is current.
    if (vbo_ && GpuContext::Owns(epoch_)) glDeleteBuffers(1, &vbo_);
}

bool ParticleRenderer::Program::Build(const char* defines, std::string* error) {
    if (!program.Build(shaders::kParticleVertex, shaders::kParticleFragment, defines, error)) return false;
    // Located once: looking names up every frame would build strings.
    view = program.Location("uView");
    proj = program.Location("uProj");
    mode = program.Location("uMode");
    stretch = program.Location("uStretch");
    base = program.Location("_BaseColor");
    softness = program.Location("uSoftness");
    lit = program.Location("uLit");
    rampT = program.Location("_RampThreshold");
    rampS = program.Location("_RampSmooth");
    highT = program.Location("_HighlightThreshold");
    lightDir = program.Location("uLightDir");
    lightColor = program.Location("uLightColor");
    ambient = program.Location("uAmbient");
    fogColor = program.Location("uFogColor");
    fog = program.Location("uFog");
    return true;
}

bool ParticleRenderer::Init(std::string* error) {
    // Both programs come from the same sources, with MESH defined for the second. A failure
    // returns before a buffer is made, and Draw and Warm do nothing without one.
    if (!quadProgram_.Build("", error) || !meshProgram_.Build("#define MESH 1\n", error)) return false;
    glGenBuffers(1, &vbo_);
    epoch_ = GpuContext::epoch();
    // Zero records that the buffer has no storage yet, so the first Upload chooses its size.
    vboBytes_ = 0;
    // Room for a busy screen of effects up front, so the first big burst in play does not grow these.
    constexpr size_t kParticles = 8192, kEmitters = 1024;
    instances_.reserve(kParticles * kInstanceFloats);
    order_.reserve(kParticles);
    keys_.reserve(kEmitters);
    batches_.reserve(kEmitters);
    return true;
}

const Material* ParticleRenderer::MaterialFor(const ParticleRendererModule& r, bool drawsMesh) {
    const Material* fallback = drawsMesh ? meshMaterial_.get() : discMaterial_.get();
    if (r.material.empty()) return fallback;
    auto it = materials_.find(r.material);
    if (it == materials_.end()) {
        auto m = LoadAsset<Material>(AssetPath(r.material, "materials/"));
        if (!m)
            Log::Warning(Str("Particles: no material \"", r.material, "\"; drawing with the default one"));
        // A failed load is kept as null, so a missing name is warned about and looked for once,
        // not every frame.
        it = materials_.emplace(r.material, std::move(m)).first;
    }
    // The fallback is not stored in the map: one missing name can serve a mesh emitter and a disc
    // emitter, and they need different defaults.
    return it->second ? it->second.get() : fallback;
}

// A null result means that the emitter draws quads. Returned meshes stay alive because the map
// holds a share in them.
const Mesh* ParticleRenderer::MeshFor(const ParticleRendererModule& r) {
    if (r.mesh.empty()) {
        if (r.renderMode == ParticleSystemRenderMode::Mesh) {
            // Warn once per module setting, through the same cache as names.
            auto it = meshes_.find(r.mesh);
            if (it == meshes_.end()) {
                Log::Warning("Particles: an emitter draws meshes but names none; drawing discs");
                meshes_.emplace(r.mesh, nullptr);
            }
        }
        return nullptr;
    }
    auto it = meshes_.find(r.mesh);
    if (it == meshes_.end()) {
        auto m = LoadAsset<Mesh>(AssetPath(r.mesh, "primitives/"));
        // A mesh without indices would draw nothing, so it is treated as missing and the emitter
        // falls back to discs.
        if (m && m->indices.empty()) m = nullptr;
        if (!m) Log::Warning(Str("Particles: no mesh \"", r.mesh, "\"; drawing discs"));
        it = meshes_.emplace(r.mesh, std::move(m)).first;
    }
    return it->second.get();
}

void ParticleRenderer::Prepare(std::span<const ParticleRenderData> emitters, const ParticleView& view) {
    // clear keeps the capacity, so frames that fit in the storage already reserved do not allocate
    // here.
    batches_.clear();
    instances_.clear();
    keys_.clear();
    culled_ = 0;
    for (uint32_t i = 0; i < emitters.size(); ++i) {
        const ParticleRenderData& e = emitters[i];
        if (e.count <= 0 || !e.particles || !e.renderer) continue;
        // The mask keeps the shift within 0 to 31, so layer 33 is tested as layer 1.
        if (!(view.cullingMask & (1 << (e.layer & 31)))) continue;
        const ParticleRendererModule& r = *e.renderer;
        const Mesh* mesh = MeshFor(r);
        // A mesh that was found wins over the module's render mode. Mesh mode without one becomes
        // Billboard.
        ParticleSystemRenderMode mode = mesh ? ParticleSystemRenderMode::Mesh : r.renderMode;
        if (mode == ParticleSystemRenderMode::Mesh && !mesh) mode = ParticleSystemRenderMode::Billboard;
        const bool stretch = mode == ParticleSystemRenderMode::Stretch;
        // Scales are zeroed outside Stretch mode, so emitters that differ only in values they do
        // not use still share a batch.
        keys_.push_back({MaterialFor(r, mesh != nullptr), mesh, mode, stretch ? r.lengthScale : 0.0f,
                         stretch ? r.velocityScale : 0.0f, r.sortingOrder, i});
    }
    // KeyLess is asked both ways to find out whether two keys are equal. The emitter index then
    // settles the tie, because std::sort may otherwise order equal keys differently.
    std::sort(keys_.begin(), keys_.end(), [](const EmitterKey& a, const EmitterKey& b) {
        if (KeyLess(a.material, a.mesh, a.mode, a.lengthScale, a.velocityScale, a.sortingOrder, b.material,
                    b.mesh, b.mode, b.lengthScale, b.velocityScale, b.sortingOrder))
            return true;
        if (KeyLess(b.material, b.mesh, b.mode, b.lengthScale, b.velocityScale, b.sortingOrder, a.material,
                    a.mesh, a.mode, a.lengthScale, a.velocityScale, a.sortingOrder))
            return false;
        return a.emitter < b.emitter;
    });

    const Frustum frustum(view.projection * view.view);
    // Equal keys are now neighbours, and a to b is one run of them. Keys X, X, Y give the runs 0
    // to 2 and 2 to 3, and a run yields at most one batch.
    for (size_t a = 0; a < keys_.size();) {
        const EmitterKey& k = keys_[a];
        size_t b = a + 1;
        while (b < keys_.size() && keys_[b].material == k.material && keys_[b].mesh == k.mesh &&
               keys_[b].mode == k.mode && keys_[b].lengthScale == k.lengthScale &&
               keys_[b].velocityScale == k.velocityScale && keys_[b].sortingOrder == k.sortingOrder)
            ++b;
        // A quad's corner lies 0.71 widths out; a mesh's farthest point is its bounds' corner.
        const float reach =
            k.mesh ? glm::length(glm::max(glm::abs(k.mesh->bounds().min()), glm::abs(k.mesh->bounds().max())))
                   : 0.7072f;
        order_.clear();
        for (size_t e = a; e < b; ++e) {
            const ParticleRenderData& d = emitters[keys_[e].emitter];
            for (int i = 0; i < d.count; ++i) {
                const ParticleBillboard& p = d.particles[i];
                float radius = p.size * reach;
                // A stretched quad can be much longer than its size. Size 0.2, length scale 2,
                // speed 10 and velocity scale 0.1 give 0.5 * (0.4 + 1.0) = 0.7, against 0.14 for
                // the plain quad.
                if (k.mode == ParticleSystemRenderMode::Stretch)
                    radius = std::max(
                        radius, 0.5f * (p.size * k.lengthScale + glm::length(p.velocity) * k.velocityScale));
                if (!frustum.Visible(p.position, radius)) {
                    ++culled_;
                    continue;
                }
                order_.push_back({ViewDepth(view.view, p.position), keys_[e].emitter, uint32_t(i)});
            }
        }
        // Moves on before the continue below, since a run whose particles were all culled would
        // otherwise repeat forever.
        a = b;
        if (order_.empty()) continue;
        // Blending needs the farther particle drawn first. Particles of all emitters in the run
        // are sorted together, so overlapping effects mix correctly, and the two tie breaks keep
        // equal depths in a fixed order.
        std::sort(order_.begin(), order_.end(), [](const Sorted& x, const Sorted& y) {
            if (x.depth != y.depth) return x.depth > y.depth;
            if (x.emitter != y.emitter) return x.emitter < y.emitter;
            return x.index < y.index;
        });
        const size_t first = instances_.size() / kInstanceFloats;
        instances_.resize(instances_.size() + order_.size() * kInstanceFloats);
        // Taken after the resize, which may move the array.
        float* out = &instances_[first * kInstanceFloats];
        double depthSum = 0.0;
        for (const Sorted& s : order_) {
            const ParticleBillboard& p = emitters[s.emitter].particles[s.index];
            // Three groups of four floats: position and size, colour, then velocity and rotation
            // in radians. Draw reads them at float offsets 0, 4 and 8, so a change of layout must
            // be made in both places.
            const float o[kInstanceFloats] = {p.position.x, p.position.y, p.position.z,
                                              p.size,       p.color.r,    p.color.g,
                                              p.color.b,    p.color.a,    p.velocity.x,
                                              p.velocity.y, p.velocity.z, glm::radians(p.rotation)};
            std::copy(o, o + kInstanceFloats, out);
            out += kInstanceFloats;
            depthSum += s.depth;
        }
        // The batch takes its place by the mean depth of its particles: depths 4, 5 and 9 give 6.
        batches_.push_back({k.material, k.mesh, k.mode, k.lengthScale, k.velocityScale, k.sortingOrder,
                            uint32_t(first), uint32_t(order_.size()),
                            float(depthSum / double(order_.size()))});
    }
    // Sorting order comes before distance, so a higher order draws later even when it is farther
    // away. No two batches share a first instance, which makes the last comparison decisive.
    std::sort(batches_.begin(), batches_.end(), [](const ParticleBatch& x, const ParticleBatch& y) {
        if (x.sortingOrder != y.sortingOrder) return x.sortingOrder < y.sortingOrder;
        if (x.depth != y.depth) return x.depth > y.depth;
        return x.first < y.first;
    });
}

void ParticleRenderer::Upload() {
    const size_t bytes = instances_.size() * sizeof(float);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Grows by at least doubling, so a slowly rising count does not resize every frame. From 16384
    // bytes, a need of 20000 gives 32768, while a need of 100000 gives exactly that.
    if (bytes > vboBytes_) vboBytes_ = std::max(bytes, std::max<size_t>(vboBytes_ * 2, 16 * 1024));
    // Orphaning the old storage lets the driver keep drawing from it while this frame's data goes in.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vboBytes_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), instances_.data());
}

// Draws once with each program and cull setting under the same blend and depth state as Draw, so
// the driver's setup cost falls here and not on the first visible effect. The batches are not
// touched.
void ParticleRenderer::Warm(MeshUpload upload, const Mesh& sampleMesh) {
    if (!vbo_ || !GpuContext::Owns(epoch_)) return;
    // One particle of size zero: nothing shows, but the driver sets up the pipeline.
    const float one[kInstanceFloats] = {};
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    vboBytes_ = std::max<size_t>(vboBytes_, 16 * 1024);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vboBytes_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(sizeof(one)), one);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (int which = 0; which < 2; ++which) {
        const Program& p = which ? meshProgram_ : quadProgram_;
        const Mesh& mesh = which ? sampleMesh : *quad_;
        p.program.Use();
        const glm::mat4 id(1.0f);
        glUniformMatrix4fv(p.view, 1, GL_FALSE, &id[0][0]);
        glUniformMatrix4fv(p.proj, 1, GL_FALSE, &id[0][0]);
        upload(mesh);
        glBindVertexArray(mesh.gpu.vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        // Attributes 7, 8 and 9 start at bytes 0, 16 and 32. Attributes 10 and 11 point back to 0
        // so that they stay inside the single instance.
        for (GLuint a = 7; a <= 11; ++a)
            glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<void*>(size_t(a < 10 ? (a - 7) * 16 : 0)));
        for (int cull = 0; cull < 2; ++cull) {
            if (cull) {
                glEnable(GL_CULL_FACE);
                glCullFace(GL_BACK);
                glFrontFace(GL_CW);
            } else {
                glDisable(GL_CULL_FACE);
            }
            glDrawElementsInstanced(GL_TRIANGLES, GLsizei(mesh.indices.size()), GL_UNSIGNED_INT, nullptr, 1);
        }
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void ParticleRenderer::Draw(const ParticleView& view, MeshUpload upload, RenderStats& st) {
    if (batches_.empty() || !vbo_ || !GpuContext::Owns(epoch_)) return;
    Upload();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up: 0.5 drawn over 0.5 gives 0.5 + 0.5 * 0.5
    // = 0.75. With the colour factors it would stay at 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const Program* bound = nullptr;
    for (const ParticleBatch& b : batches_) {
        const Program& p = b.mesh ? meshProgram_ : quadProgram_;
        // Uniforms belong to a program, so the values shared by the whole view are set again only
        // when the program changes.
        if (&p != bound) {
            p.program.Use();
            glUniformMatrix4fv(p.view, 1, GL_FALSE, &view.view[0][0]);
            glUniformMatrix4fv(p.proj, 1, GL_FALSE, &view.projection[0][0]);
            glUniform3f(p.lightDir, view.lightDir.x, view.lightDir.y, view.lightDir.z);
            glUniform3f(p.lightColor, view.lightColor.x, view.lightColor.y, view.lightColor.z);
            glUniform3f(p.ambient, view.ambient.x, view.ambient.y, view.ambient.z);
            glUniform3f(p.fogColor, view.fogColor.x, view.fogColor.y, view.fogColor.z);
            glUniform3f(p.fog, view.fog.x, view.fog.y, view.fog.z);
            bound = &p;
        }
        const Material& m = *b.material;
        const Color* base = m.FindColor(kBaseColor);
        const Color c = base ? *base : Color::white;
        glUniform4f(p.base, c.r, c.g, c.b, c.a);
        glUniform1f(p.softness, FloatOr(m, kSoftness, kDefaultSoftness));
        glUniform1i(p.mode, b.mode == ParticleSystemRenderMode::Stretch ? 1 : 0);
        glUniform2f(p.stretch, b.lengthScale, b.velocityScale);
        // Only the toon shaders are lit, and other kinds of material draw in their plain colour.
        const bool lit = m.shader() == ShaderKind::Toon || m.shader() == ShaderKind::ToonTransparent;
        glUniform1i(p.lit, lit ? 1 : 0);
        glUniform1f(p.rampT, FloatOr(m, kRampThreshold, 0.5f));
        glUniform1f(p.rampS, FloatOr(m, kRampSmooth, 0.1f));
        glUniform1f(p.highT, FloatOr(m, kHighlightThreshold, 0.85f));
        if (b.mesh && !m.doubleSided) {
            // Outward triangles look clockwise on screen in our +Z-forward space.
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glFrontFace(GL_CW);
        } else {
            // GL keeps the cull state of the previous batch, so it has to be switched off
            // explicitly here.
            glDisable(GL_CULL_FACE);
        }

        const Mesh& mesh = b.mesh ? *b.mesh : *quad_;
        // Runs before gpu.vao is read, because it may create or replace the vertex array.
        upload(mesh);
        glBindVertexArray(mesh.gpu.vao);
        // glVertexAttribPointer records the buffer bound at the time of the call, so the instance
        // buffer must be bound after upload, which may bind others.
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        // This draw call takes no starting instance, so the attributes are pointed at the batch's
        // first one. With 48 bytes an instance, first = 100 starts at byte 4800.
        const size_t at = size_t(b.first) * size_t(kStride);
        auto ptr = [&](int floats) { return reinterpret_cast<void*>(at + size_t(floats) * sizeof(float)); };
        glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, kStride, ptr(0));
        glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, kStride, ptr(4));
        glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, kStride, ptr(8));
        // The mesh's vertex array keeps 10 and 11 on for the mesh shader; they read in bounds, unused.
        glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, kStride, ptr(0));
        glVertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, kStride, ptr(0));
        // The count is taken right around the draw call, so that only allocations made during it
        // are added to driverAllocations.
        const uint64_t before = AllocationCounter::Count();
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(mesh.indices.size()), GL_UNSIGNED_INT, nullptr,
                                GLsizei(b.count));
        st.driverAllocations += AllocationCounter::Count() - before;
        ++st.drawCalls;
        ++st.particleBatches;
        st.particles += int(b.count);
        // A mesh of 36 indices drawn for 50 particles adds 12 * 50 = 600.
        st.triangles += int(mesh.indices.size() / 3 * b.count);
    }
    glBindVertexArray(0);
    // glClear skips the depth buffer while its mask is off, so leaving it off would spoil later
    // passes.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

} // namespace stampede::engine
