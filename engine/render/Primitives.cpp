/*
 * Generates positions, normals, UVs and triangle indices for simple solids and flat shapes, and
 * picks a shape from a name plus JSON parameters. Each shape fills its own Builder, face by face
 * or through Grid, which sweeps rings around +Y, and finishes with Done. Corners may be listed in
 * either direction, because Done turns each triangle to match its vertex normals; a new shape must
 * therefore supply correct outward normals. Hard edges come from repeating positions with
 * different normals. Nothing is kept between calls, so equal requests give separate meshes.
 */
#include "engine/render/Primitives.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace stampede::engine {
namespace {
constexpr float kPi = Mathf::PI;

// Collects one mesh. Vertex returns the index that Tri expects, so vertices must be added before
// the triangles using them. Done hands out the same Mesh object that m points to, so it has to be
// the last call.
struct Builder {
    std::shared_ptr<Mesh> m = std::make_shared<Mesh>();
    uint32_t Vertex(Vector3 p, Vector3 n, Vector2 uv) {
        m->positions.push_back(p);
        m->normals.push_back(n);
        m->uvs.push_back(uv);
        return uint32_t(m->positions.size() - 1);
    }
    void Tri(uint32_t a, uint32_t b, uint32_t c) {
        m->indices.insert(m->indices.end(), {a, b, c});
    }
    // A flat quad; corners in order around the face.
    void FlatQuad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 n) {
        // Four fresh vertices per face keep its normal apart from its neighbours'. The quad is
        // split along the a-c diagonal, so corners given in a crossed order would fold it.
        uint32_t i = Vertex(a, n, {0, 0}), j = Vertex(b, n, {1, 0}), k = Vertex(c, n, {1, 1}), l = Vertex(d, n, {0, 1});
        Tri(i, j, k);
        Tri(i, k, l);
    }
    // Winds every triangle so its edge cross product agrees with its vertex normals (outward).
    std::shared_ptr<Mesh> Done(const char* name) {
        auto& idx = m->indices;
        // Writing t + 2 < size rather than t < size - 2 keeps an empty index list from wrapping
        // around in unsigned arithmetic.
        for (size_t t = 0; t + 2 < idx.size(); t += 3) {
            const Vector3 &a = m->positions[idx[t]], &b = m->positions[idx[t + 1]], &c = m->positions[idx[t + 2]];
            Vector3 face = glm::cross(b - a, c - a);
            // Only the sign of the dot product matters, so the sum of the normals needs no
            // division by three.
            Vector3 avg = m->normals[idx[t]] + m->normals[idx[t + 1]] + m->normals[idx[t + 2]];
            if (glm::dot(face, avg) < 0.0f) std::swap(idx[t + 1], idx[t + 2]);
        }
        m->name = name;
        m->MarkModified();
        return m;
    }
};

// Rows of rings around +Y, joined into quads; shared by sphere and capsule.
void Grid(Builder& b, int rows, int segments, const std::function<void(int row, float& y, float& r, float& ny, float& nr)>& ring) {
    // Indices start at base because the builder may already hold vertices.
    const uint32_t base = uint32_t(b.m->positions.size());
    for (int i = 0; i < rows; ++i) {
        // The callback must set all four values; they have no defaults.
        float y, r, ny, nr;
        ring(i, y, r, ny, nr);
        // One vertex more than segments: the last repeats the first position with u = 1 instead of
        // 0, so a texture does not run backwards across the closing quad.
        for (int s = 0; s <= segments; ++s) {
            float a = 2.0f * kPi * float(s) / float(segments);
            float ca = std::cos(a), sa = std::sin(a);
            // The normal comes from ny and nr alone, independent of the ring's size. v falls from
            // 1 on the first row to 0 on the last, which needs at least two rows.
            b.Vertex({r * ca, y, r * sa}, Normalized(Vector3(nr * ca, ny, nr * sa)),
                     {float(s) / float(segments), 1.0f - float(i) / float(rows - 1)});
        }
    }
    const uint32_t stride = uint32_t(segments + 1);
    // A ring of radius zero (a pole) makes one triangle of each quad a sliver: left out, it shows
    // nothing anyway, and a crowd of heads skips thousands of triangles a software rasteriser sets up.
    auto tri = [&](uint32_t p, uint32_t q, uint32_t r) {
        const auto& pos = b.m->positions;
        const Vector3 u = pos[q] - pos[p], v = pos[r] - pos[p];
        // Compares the sine of the angle at p with 1e-4, so the test does not depend on the mesh's
        // scale. Coincident points give 0 > 0 and are dropped too. At a bottom pole the float sine
        // of pi is not quite zero, but both edges from p are then nearly parallel. A sphere of 16
        // segments and 8 rings keeps 224 of 256 triangles.
        if (glm::length(glm::cross(u, v)) > 1e-4f * glm::length(u) * glm::length(v)) b.Tri(p, q, r);
    };
    for (int i = 0; i + 1 < rows; ++i)
        for (int s = 0; s < segments; ++s) {
            uint32_t a = base + uint32_t(i) * stride + uint32_t(s), c = a + stride;
            tri(a, a + 1, c + 1);
            tri(a, c + 1, c);
        }
}

// A missing key or a value of the wrong type silently gives the default.
float Num(const Json& j, const char* k, float def) {
    auto it = j.find(k);
    return it != j.end() && it->is_number() ? it->get<float>() : def;
}
// Accepts JSON integers only: 16.0 is stored as a float and gives the default.
int Int(const Json& j, const char* k, int def) {
    auto it = j.find(k);
    return it != j.end() && it->is_number_integer() ? it->get<int>() : def;
}
// A single number fills all three axes, so "size": 2 means (2, 2, 2).
Vector3 Vec(const Json& j, const char* k, Vector3 def) {
    auto it = j.find(k);
    if (it == j.end()) return def;
    if (it->is_number()) return Vector3(it->get<float>());
    if (it->is_array() && it->size() == 3) return Vector3((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>());
    return def;
}
} // namespace

std::shared_ptr<Mesh> Primitives::Box(Vector3 size) {
    Builder b;
    Vector3 h = size * 0.5f;
    const Vector3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector3& f : n) {
        // Two axes spanning the face.
        Vector3 u = std::abs(f.y) > 0.5f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        // f, u and v are perpendicular unit axes, and multiplying by h picks the half extent along
        // each. For size (2, 4, 6) the +X face has its centre at (1, 0, 0) and corners at y = ±2,
        // z = ±3.
        Vector3 v = glm::cross(f, u);
        Vector3 c = f * h;
        Vector3 uu = u * h, vv = v * h;
        b.FlatQuad(c - uu - vv, c + uu - vv, c + uu + vv, c - uu + vv, f);
    }
    return b.Done("Box");
}

std::shared_ptr<Mesh> Primitives::Sphere(float radius, int segments, int rings) {
    segments = std::max(segments, 3);
    // With a single ring division both rows would be poles and Grid would drop every triangle.
    rings = std::max(rings, 2);
    Builder b;
    Grid(b, rings + 1, segments, [&](int i, float& y, float& r, float& ny, float& nr) {
        float t = kPi * float(i) / float(rings);
        ny = std::cos(t);
        nr = std::sin(t);
        y = radius * ny;
        r = radius * nr;
    });
    return b.Done("Sphere");
}

std::shared_ptr<Mesh> Primitives::Capsule(float radius, float height, int segments, int rings) {
    segments = std::max(segments, 3);
    rings = std::max(rings, 1);
    // Keeps half from going negative, which would push the caps through each other. At exactly 2 *
    // radius the two equators coincide and Grid drops the empty band between them.
    height = std::max(height, 2.0f * radius);
    const float half = height * 0.5f - radius;
    Builder b;
    // Top cap from the pole to the equator, then the bottom cap from its equator to the pole.
    Grid(b, 2 * (rings + 1), segments, [&](int i, float& y, float& r, float& ny, float& nr) {
        // The equator appears twice, once per cap, and the quads between the copies form the
        // straight body. With rings = 2 the rows use k = 0, 1, 2, 2, 3, 4, so t runs 0, 45, 90,
        // 90, 135, 180 degrees.
        bool top = i <= rings;
        int k = top ? i : i - 1;
        float t = 0.5f * kPi * float(k) / float(rings);
        ny = std::cos(t);
        nr = std::sin(t);
        y = radius * ny + (top ? half : -half);
        r = radius * nr;
    });
    return b.Done("Capsule");
}

std::shared_ptr<Mesh> Primitives::Cylinder(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    Builder b;
    const float h = height * 0.5f;
    Grid(b, 2, segments, [&](int i, float& y, float& r, float& ny, float& nr) {
        y = i == 0 ? h : -h;
        r = radius;
        ny = 0;
        nr = 1;
    });
    for (float side : {1.0f, -1.0f}) {
        Vector3 n(0, side, 0);
        // The caps repeat the rim positions with vertical normals, so the edge to the side stays
        // sharp. Both fans run the same way round; Done flips the top one.
        uint32_t c = b.Vertex({0, side * h, 0}, n, {0.5f, 0.5f});
        uint32_t first = uint32_t(b.m->positions.size());
        for (int s = 0; s <= segments; ++s) {
            float a = 2.0f * kPi * float(s) / float(segments);
            b.Vertex({radius * std::cos(a), side * h, radius * std::sin(a)}, n,
                     {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
        }
        for (int s = 0; s < segments; ++s) b.Tri(c, first + uint32_t(s), first + uint32_t(s) + 1);
    }
    return b.Done("Cylinder");
}

std::shared_ptr<Mesh> Primitives::Plane(float width, float depth, int subdivisions) {
    subdivisions = std::max(subdivisions, 1);
    Builder b;
    const Vector3 n(0, 1, 0);
    const uint32_t stride = uint32_t(subdivisions + 1);
    for (int z = 0; z <= subdivisions; ++z)
        for (int x = 0; x <= subdivisions; ++x) {
            float u = float(x) / float(subdivisions), v = float(z) / float(subdivisions);
            b.Vertex({(u - 0.5f) * width, 0, (v - 0.5f) * depth}, n, {u, v});
        }
    for (int z = 0; z < subdivisions; ++z)
        for (int x = 0; x < subdivisions; ++x) {
            uint32_t a = uint32_t(z) * stride + uint32_t(x);
            // As listed, these triangles face down; the +Y normals make Done reverse them.
            b.Tri(a, a + 1, a + stride + 1);
            b.Tri(a, a + stride + 1, a + stride);
        }
    return b.Done("Plane");
}

std::shared_ptr<Mesh> Primitives::Quad(float width, float height) {
    Builder b;
    float w = width * 0.5f, h = height * 0.5f;
    b.FlatQuad({-w, -h, 0}, {w, -h, 0}, {w, h, 0}, {-w, h, 0}, {0, 0, -1});
    return b.Done("Quad");
}

std::shared_ptr<Mesh> Primitives::HexagonPrism(float radius, float height) {
    Builder b;
    const float h = height * 0.5f;
    Vector3 c[6];
    for (int i = 0; i < 6; ++i) {
        float a = kPi / 3.0f * float(i);
        c[i] = Vector3(radius * std::cos(a), 0, radius * std::sin(a));
    }
    for (int i = 0; i < 6; ++i) {
        const Vector3 &p = c[i], &q = c[(i + 1) % 6];
        // The midpoint of two neighbouring corners points straight out of their side. Corners 1
        // and 2, at 60 and 120 degrees, give the side facing +Z.
        Vector3 n = Normalized(Vector3((p.x + q.x) * 0.5f, 0, (p.z + q.z) * 0.5f));
        b.FlatQuad(p + Vector3(0, -h, 0), q + Vector3(0, -h, 0), q + Vector3(0, h, 0), p + Vector3(0, h, 0), n);
    }
    for (float side : {1.0f, -1.0f}) {
        Vector3 n(0, side, 0);
        uint32_t centre = b.Vertex({0, side * h, 0}, n, {0.5f, 0.5f});
        uint32_t first = uint32_t(b.m->positions.size());
        for (int i = 0; i < 6; ++i)
            b.Vertex(c[i] + Vector3(0, side * h, 0), n, {0.5f + c[i].x / (2 * radius), 0.5f + c[i].z / (2 * radius)});
        // The modulo closes the fan on the first corner. No repeated seam vertex is needed, since
        // the UVs come from position.
        for (int i = 0; i < 6; ++i) b.Tri(centre, first + uint32_t(i), first + uint32_t((i + 1) % 6));
    }
    return b.Done("Hexagon");
}

std::shared_ptr<Mesh> Primitives::Ramp(Vector3 size) {
    Builder b;
    const Vector3 h = size * 0.5f;
    // Corners: front edge at the bottom (z = -h), back edge at the top (z = +h).
    Vector3 fl(-h.x, -h.y, -h.z), fr(h.x, -h.y, -h.z), bl(-h.x, -h.y, h.z), br(h.x, -h.y, h.z);
    Vector3 tl(-h.x, h.y, h.z), tr(h.x, h.y, h.z);
    b.FlatQuad(fl, fr, br, bl, {0, -1, 0});
    // The slope runs along (0, size.y, size.z); swapping the two and negating one gives its
    // perpendicular, pointing up and towards -Z.
    b.FlatQuad(fl, fr, tr, tl, Normalized(Vector3(0, size.z, -size.y)));
    b.FlatQuad(bl, br, tr, tl, {0, 0, 1});
    for (float side : {-1.0f, 1.0f}) {
        Vector3 n(side, 0, 0);
        Vector3 f = side < 0 ? fl : fr, bk = side < 0 ? bl : br, t = side < 0 ? tl : tr;
        // The three Vertex calls may run in any order, but each index still lands on its own
        // corner; only the order in the vertex buffer can differ.
        b.Tri(b.Vertex(f, n, {0, 0}), b.Vertex(bk, n, {1, 0}), b.Vertex(t, n, {1, 1}));
    }
    return b.Done("Ramp");
}

std::shared_ptr<Mesh> Primitives::Gem(float radius, float height) {
    Builder b;
    const float h = height * 0.5f;
    // Table on top, girdle (the widest ring) a little above the middle, apex at the bottom.
    const float tableY = h, girdleY = h * 0.4f, apexY = -h, tableR = radius * 0.55f;
    Vector3 table[6], girdle[6];
    for (int i = 0; i < 6; ++i) {
        const float a = kPi / 3.0f * float(i);
        table[i] = Vector3(tableR * std::cos(a), tableY, tableR * std::sin(a));
        girdle[i] = Vector3(radius * std::cos(a), girdleY, radius * std::sin(a));
    }
    // Flat faces: every facet has its own vertices so it shades as one tone. The stone is convex around
    // the origin, so a facet's normal points the way its centre lies.
    auto facet = [&](std::initializer_list<Vector3> ring) {
        const Vector3* p = ring.begin();
        Vector3 n = Normalized(glm::cross(p[1] - p[0], p[2] - p[0]));
        Vector3 centre(0.0f);
        for (const Vector3& q : ring) centre += q / float(ring.size());
        if (glm::dot(n, centre) < 0.0f) n = -n;
        const uint32_t first = uint32_t(b.m->positions.size());
        for (const Vector3& q : ring) b.Vertex(q, n, {0.5f + q.x / (2 * radius), 0.5f + q.z / (2 * radius)});
        for (uint32_t k = 1; k + 1 < uint32_t(ring.size()); ++k) b.Tri(first, first + k, first + k + 1);
    };
    facet({table[0], table[1], table[2], table[3], table[4], table[5]});
    const Vector3 apex(0, apexY, 0);
    for (int i = 0; i < 6; ++i) {
        const int j = (i + 1) % 6;
        facet({girdle[i], girdle[j], table[j], table[i]});
        facet({apex, girdle[i], girdle[j]});
    }
    return b.Done("Gem");
}

std::shared_ptr<Mesh> Primitives::Create(const std::string& name, const Json& p, LoadContext& ctx) {
    std::string n;
    // The cast matters because tolower is undefined for negative char values.
    for (char ch : name) n += char(std::tolower(static_cast<unsigned char>(ch)));
    // The fallback numbers here repeat the default arguments in the header; change both together
    // so that a shape without parameters matches a direct call.
    if (n == "box" || n == "cube") return Box(Vec(p, "size", Vector3(1.0f)));
    if (n == "sphere") return Sphere(Num(p, "radius", 0.5f), Int(p, "segments", 16), Int(p, "rings", 8));
    if (n == "capsule")
        return Capsule(Num(p, "radius", 0.5f), Num(p, "height", 2.0f), Int(p, "segments", 10), Int(p, "rings", 2));
    if (n == "cylinder") return Cylinder(Num(p, "radius", 0.5f), Num(p, "height", 2.0f), Int(p, "segments", 16));
    if (n == "plane") return Plane(Num(p, "width", 10.0f), Num(p, "depth", 10.0f), Int(p, "subdivisions", 1));
    if (n == "quad") return Quad(Num(p, "width", 1.0f), Num(p, "height", 1.0f));
    if (n == "hexagon" || n == "hexagonprism") return HexagonPrism(Num(p, "radius", 0.5f), Num(p, "height", 1.0f));
    if (n == "ramp") return Ramp(Vec(p, "size", Vector3(1.0f)));
    if (n == "gem") return Gem(Num(p, "radius", 0.5f), Num(p, "height", 0.8f));
    ctx.Error("unknown primitive \"" + name + "\"");
    return nullptr;
}

} // namespace stampede::engine
