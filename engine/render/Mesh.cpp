/*
 * Holds editable triangle data together with what is derived from it: normals, bounds, a version
 * number and the names of its GL objects. JSON becomes a mesh either through a named primitive or
 * through flat number arrays, which Validate checks before they are accepted. A coarser mesh is
 * read last, by the same function calling itself. Code that edits the public arrays must call
 * MarkModified afterwards, or the bounds and version still describe the old data.
 */
#include "engine/render/Mesh.h"

#include <epoxy/gl.h>

#include <atomic>

#include "engine/core/Log.h"
#include "engine/render/GpuContext.h"
#include "engine/render/Primitives.h"

namespace stampede::engine {
namespace {
std::atomic<uint32_t> g_nextId{1};
} // namespace

Mesh::Mesh() : id_(g_nextId++) {}

Mesh::~Mesh() { ReleaseGpu(); }

// The GL names in gpu are not copied, because two meshes holding the same names would both delete
// them. The coarser mesh is shared, not duplicated.
Mesh::Mesh(const Mesh& o)
    : name(o.name), positions(o.positions), normals(o.normals), uvs(o.uvs), indices(o.indices),
      submeshes(o.submeshes), blendShapes(o.blendShapes), coarser(o.coarser), coarserBelowPixels(o.coarserBelowPixels),
      bounds_(o.bounds_), id_(g_nextId++) {}

Mesh& Mesh::operator=(const Mesh& o) {
    if (this == &o) return *this;
    name = o.name;
    positions = o.positions;
    normals = o.normals;
    uvs = o.uvs;
    indices = o.indices;
    submeshes = o.submeshes;
    blendShapes = o.blendShapes;
    coarser = o.coarser;
    coarserBelowPixels = o.coarserBelowPixels;
    bounds_ = o.bounds_;
    // gpu is left alone here, and the higher version shows that the uploaded copy is out of date.
    ++version_;
    return *this;
}

void Mesh::ReleaseGpu() {
    // GL names mean something only in the context that made them. Names from another epoch are
    // forgotten, since deleting them could hit unrelated objects in the current context.
    if (GpuContext::Owns(gpu.epoch)) {
        if (gpu.vao) glDeleteVertexArrays(1, &gpu.vao);
        if (gpu.vbo) glDeleteBuffers(1, &gpu.vbo);
        if (gpu.ibo) glDeleteBuffers(1, &gpu.ibo);
    }
    gpu = Gpu{};
}

SubMesh Mesh::GetSubMesh(int i) const {
    // With no sub-meshes listed, i is ignored and the whole index range comes back. Otherwise an i
    // outside the list gives an empty range, which draws nothing.
    if (submeshes.empty()) return {0, uint32_t(indices.size())};
    if (i < 0 || i >= int(submeshes.size())) return {0, 0};
    return submeshes[size_t(i)];
}

int Mesh::GetBlendShapeIndex(const std::string& shapeName) const {
    for (size_t i = 0; i < blendShapes.size(); ++i)
        if (blendShapes[i].name == shapeName) return int(i);
    Log::Warning(Str("Mesh \"", name, "\" has no blend shape \"", shapeName, "\""));
    return -1;
}

void Mesh::AddBlendShape(std::string shapeName, std::vector<Vector3> dp, std::vector<Vector3> dn) {
    if (dp.size() != positions.size()) {
        Log::Warning(Str("Mesh \"", name, "\": blend shape \"", shapeName, "\" has ", dp.size(),
                         " deltas for ", positions.size(), " vertices; padded with zeros"));
        // resize also cuts a list that is too long. MorphedPosition relies on there being one
        // delta per vertex and does not check it.
        dp.resize(positions.size(), Vector3(0.0f));
    }
    if (!dn.empty() && dn.size() != positions.size()) dn.resize(positions.size(), Vector3(0.0f));
    blendShapes.push_back({std::move(shapeName), std::move(dp), std::move(dn)});
    MarkModified();
}

void Mesh::RecalculateNormals() {
    normals.assign(positions.size(), Vector3(0.0f));
    // The bound skips an incomplete last triangle: with 7 indices only t = 0 and t = 3 run.
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        // The cross product is not normalized yet. Its length is twice the triangle's area, so
        // bigger faces pull a shared vertex's normal harder and a triangle without area adds
        // nothing.
        Vector3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (auto& n : normals) n = Normalized(n);
    // Positions have not moved, so the bounds still hold and only the version needs to change.
    ++version_;
}

void Mesh::RecalculateBounds() {
    if (positions.empty()) {
        bounds_ = Bounds();
        return;
    }
    Vector3 mn = positions[0], mx = positions[0];
    for (const auto& p : positions) {
        mn = glm::min(mn, p);
        mx = glm::max(mx, p);
    }
    // A shape at full weight may push vertices out; include it so culling never clips a morphed body.
    for (const auto& s : blendShapes)
        for (size_t i = 0; i < s.deltaPositions.size() && i < positions.size(); ++i) {
            Vector3 p = positions[i] + s.deltaPositions[i];
            mn = glm::min(mn, p);
            mx = glm::max(mx, p);
        }
    bounds_ = Bounds::FromMinMax(mn, mx);
}

void Mesh::MarkModified() {
    ++version_;
    RecalculateBounds();
}

// Order matters here: the indices are repaired before the normals are computed from them and
// before sub-mesh ranges are measured against their count. Each problem overwrites the one before,
// so the last one found is reported. Normals or uvs that are simply absent get filled in and do
// not count as a problem.
bool Mesh::Validate(std::string* why) {
    std::string problem;
    const size_t n = positions.size();
    if (indices.size() % 3 != 0) {
        problem = "index count is not a multiple of 3";
        indices.resize(indices.size() - indices.size() % 3);
    }
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        if (indices[t] >= n || indices[t + 1] >= n || indices[t + 2] >= n) {
            problem = "an index is out of range";
            // Three equal corners make a triangle without area. Removing it instead would shift
            // the later triangles out of their sub-mesh ranges.
            indices[t] = indices[t + 1] = indices[t + 2] = 0;
        }
    }
    if (normals.size() != n) {
        if (!normals.empty()) problem = "normals and positions differ in count";
        RecalculateNormals();
    }
    if (uvs.size() != n) {
        if (!uvs.empty()) problem = "uvs and positions differ in count";
        uvs.resize(n, Vector2(0.0f));
    }
    for (auto& s : submeshes)
        if (s.indexStart > indices.size() || s.indexStart + s.indexCount > indices.size()) {
            problem = "a sub-mesh reaches past the indices";
            s.indexStart = 0;
            s.indexCount = 0;
        }
    for (auto& b : blendShapes) {
        if (b.deltaPositions.size() != n) {
            problem = "blend shape \"" + b.name + "\" has the wrong number of deltas";
            b.deltaPositions.resize(n, Vector3(0.0f));
        }
        if (!b.deltaNormals.empty() && b.deltaNormals.size() != n) b.deltaNormals.resize(n, Vector3(0.0f));
    }
    MarkModified();
    if (why) *why = problem;
    return problem.empty();
}

Vector3 Mesh::MorphedPosition(int v, const float* weights, int count) const {
    if (v < 0 || v >= vertexCount()) return Vector3(0.0f);
    Vector3 p = positions[size_t(v)];
    // Weights are percentages, so 50 moves the vertex by half the delta. Shapes past count stay at
    // zero, and this loop is not held to kMaxGpuBlendShapes.
    for (int i = 0; i < count && i < blendShapeCount(); ++i)
        p += blendShapes[size_t(i)].deltaPositions[size_t(v)] * (weights[i] * 0.01f);
    return p;
}

namespace {
// Packs consecutive numbers into vectors: with N = 3, six numbers give two vectors, and out[1][2]
// comes from a[5]. A missing key leaves out as it was.
template <class V, int N> void ReadFlat(const Json& j, const char* key, std::vector<V>& out) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if (!it->is_array()) throw std::invalid_argument(std::string("\"") + key + "\" must be an array of numbers");
    const auto& a = *it;
    if (a.size() % N != 0)
        throw std::invalid_argument(std::string("\"") + key + "\" must hold a multiple of " + std::to_string(N) + " numbers");
    out.resize(a.size() / N);
    for (size_t i = 0; i < out.size(); ++i)
        for (int k = 0; k < N; ++k) out[i][k] = a[i * N + size_t(k)].get<float>();
}
} // namespace

namespace {
// "lod": {"belowPixels": N, "mesh": {...}}, a mesh object of either form (which may have its own).
void ReadLod(const Json& j, Mesh& m) {
    auto it = j.find("lod");
    if (it == j.end()) return;
    if (!it->is_object() || !it->contains("mesh") || !it->contains("belowPixels") ||
        !(*it)["belowPixels"].is_number())
        throw std::invalid_argument("\"lod\" is {\"belowPixels\": number, \"mesh\": {...}}");
    auto lod = std::make_shared<Mesh>();
    from_json((*it)["mesh"], *lod);
    // Weights are matched to shapes by position in the list, so both meshes need equally many.
    // Names are not compared.
    if (lod->blendShapeCount() != m.blendShapeCount())
        throw std::invalid_argument("a \"lod\" mesh needs the same blend shapes as its mesh");
    if (lod->name.empty()) lod->name = m.name + " lod";
    m.coarser = std::move(lod);
    m.coarserBelowPixels = (*it)["belowPixels"].get<float>();
}
} // namespace

void from_json(const Json& j, Mesh& m) {
    if (!j.is_object()) throw std::invalid_argument("expected a mesh object");
    if (auto p = j.find("primitive"); p != j.end()) {
        LoadContext ctx("mesh");
        auto made = Primitives::Create(p->get<std::string>(), j, ctx);
        if (!made) throw std::invalid_argument("unknown primitive \"" + p->get<std::string>() + "\"");
        // Assignment copies the arrays and keeps m's id, so later edits to m do not reach the mesh
        // that Create returned.
        m = *made;
        ReadLod(j, m);
        return;
    }
    m = Mesh();
    m.name = j.value("name", std::string());
    ReadFlat<Vector3, 3>(j, "positions", m.positions);
    ReadFlat<Vector3, 3>(j, "normals", m.normals);
    ReadFlat<Vector2, 2>(j, "uvs", m.uvs);
    if (auto it = j.find("indices"); it != j.end()) m.indices = it->get<std::vector<uint32_t>>();
    if (auto it = j.find("submeshes"); it != j.end())
        for (const auto& s : *it) {
            if (!s.is_array() || s.size() != 2) throw std::invalid_argument("a sub-mesh is [start, count]");
            m.submeshes.push_back({s[0].get<uint32_t>(), s[1].get<uint32_t>()});
        }
    if (auto it = j.find("blendShapes"); it != j.end())
        for (const auto& s : *it) {
            BlendShape b;
            b.name = s.value("name", std::string("Shape") + std::to_string(m.blendShapes.size()));
            ReadFlat<Vector3, 3>(s, "positions", b.deltaPositions);
            ReadFlat<Vector3, 3>(s, "normals", b.deltaNormals);
            m.blendShapes.push_back(std::move(b));
        }
    std::string why;
    // Stricter than Validate itself: data it was able to repair is still refused when it comes
    // from JSON.
    if (!m.Validate(&why)) throw std::invalid_argument(why);
    // Must follow the blend shapes, because ReadLod compares their count with the coarser mesh's.
    ReadLod(j, m);
}

std::shared_ptr<Mesh> AssetLoader<Mesh>::Load(const std::string& path, LoadContext& ctx) {
    static const std::string kPrefix = "primitives/";
    // A backward search starting at 0 can match only at the very start, so this tests for the
    // prefix.
    if (path.rfind(kPrefix, 0) == 0) {
        auto m = Primitives::Create(path.substr(kPrefix.size()), Json::object(), ctx);
        if (!m) ctx.Error("unknown primitive mesh \"" + path + "\"");
        return m;
    }
    Json j;
    LoadContext fileCtx(ContentPaths::File(path, ".json"));
    if (!ReadJsonFile(fileCtx.file(), j, fileCtx)) {
        ctx.Error("cannot load mesh \"" + path + "\"");
        return nullptr;
    }
    auto m = std::make_shared<Mesh>();
    // from_json reports by throwing. Here that becomes context errors, and the mesh is returned
    // with whatever it held at the throw, whereas an unreadable file gives nullptr.
    try {
        from_json(j, *m);
    } catch (const std::exception& e) {
        fileCtx.Error(e.what());
        ctx.Error("mesh \"" + path + "\" has errors");
    }
    if (m->name.empty()) m->name = path;
    return m;
}

} // namespace stampede::engine
