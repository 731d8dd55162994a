#pragma once
// GLSL sources of the renderer (no version line: ShaderProgram adds it for GL 3.3 core or ES 3.0).
namespace stampede::engine::shaders {

// Meshes: instanced model matrices, up to four GPU blend shapes. Vertex attributes: 0 position,
// 1 normal, 2 uv, 3..6 blend-shape position deltas, 7..10 model matrix columns, 11 blend weights.
extern const char* const kMeshVertex;
// Toon (with TOON defined) or unlit; TRANSPARENT keeps _BaseColor's alpha.
extern const char* const kMeshFragment;
// A full-screen triangle with the sky gradient.
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
// Soft discs on the ground; weights.x carries the opacity.
extern const char* const kBlobFragment;
// Particles: one instance per particle (7 world position and full width, 8 colour, 9 world velocity
// and rotation in radians). Without MESH the mesh is a unit quad turned to face the camera (uMode 0)
// or stretched along the velocity (uMode 1), faded to a soft disc; with MESH it is a small mesh
// spun about +Y, toon-lit when uLit is set.
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;
// UI: screen-pixel positions, texture times vertex colour.
extern const char* const kUIVertex;
extern const char* const kUIFragment;

} // namespace stampede::engine::shaders
