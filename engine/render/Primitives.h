#pragma once
// Procedural meshes, centred on the origin, in scene units. Round shapes stand along +Y. The default
// detail is low-poly on purpose: a crowd draws a few hundred of each.
#include <memory>
#include <string>

#include "engine/render/Mesh.h"

namespace stampede::engine {

class Primitives {
public:
    static std::shared_ptr<Mesh> Box(Vector3 size = Vector3(1.0f));
    static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 16, int rings = 8);
    // Total height includes both caps (at least 2 * radius).
    static std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.0f, int segments = 10, int rings = 2);
    static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 16);
    // On the XZ plane, facing +Y.
    static std::shared_ptr<Mesh> Plane(float width = 10.0f, float depth = 10.0f, int subdivisions = 1);
    // On the XY plane, facing -Z (towards a camera looking along +Z).
    static std::shared_ptr<Mesh> Quad(float width = 1.0f, float height = 1.0f);
    // Six flat sides around +Y; corners at +-X, flat sides facing +-Z; radius to the corners.
    static std::shared_ptr<Mesh> HexagonPrism(float radius = 0.5f, float height = 1.0f);
    // A wedge: flat bottom, a slope rising along +Z from the front bottom edge to the back top edge.
    static std::shared_ptr<Mesh> Ramp(Vector3 size = Vector3(1.0f));
    // A cut stone standing along +Y: a flat six-sided table on a sloped crown, the widest ring (corners
    // at +-X, `radius` to the corners), and a pointed pavilion below. Particle effects spin it about +Y.
    static std::shared_ptr<Mesh> Gem(float radius = 0.5f, float height = 0.8f);

    // "Box", "Sphere", ... with optional parameters (size, radius, height, segments, rings, width,
    // depth, subdivisions); nullptr for an unknown name.
    static std::shared_ptr<Mesh> Create(const std::string& name, const Json& params, LoadContext& ctx);
};

} // namespace stampede::engine
