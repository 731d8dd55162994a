#pragma once
// World-wide physics settings and queries: gravity, the layer collision matrix, ray casts and overlaps.
// Queries read the world as of the last physics step (plus colliders added since); call
// SyncTransforms() first to see transform changes made since then.
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/math/MathTypes.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/RaycastHit.h"

namespace stampede::engine {

class Collider;

// Whether a query reports trigger colliders. UseGlobal: rays follow Physics::raycastsHitTriggers
// (off by default), overlaps follow Physics::queriesHitTriggers (on by default).
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

class Physics {
public:
    static inline glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    static inline bool raycastsHitTriggers = false;
    static inline bool queriesHitTriggers = true;

    static constexpr int IgnoreRaycastLayer = 1 << 2;
    static constexpr int DefaultRaycastLayers = ~IgnoreRaycastLayer;
    static constexpr int AllLayers = ~0;

    // ---- rays (closest hit first; a ray starting inside a collider does not hit that collider) ----
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction,
                        float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hitInfo,
                        float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    // Every hit, nearest first (allocates; use RaycastNonAlloc per step).
    static std::vector<RaycastHit> RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                              float maxDistance = Mathf::Infinity,
                                              int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    // Fills results with the nearest hits (at most results.size()), nearest first; returns the count.
    static int RaycastNonAlloc(const glm::vec3& origin, const glm::vec3& direction,
                               std::span<RaycastHit> results, float maxDistance = Mathf::Infinity,
                               int layerMask = DefaultRaycastLayers,
                               QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);

    // ---- overlaps (exact shape tests; touching counts) ----
    static std::vector<Collider*>
    OverlapSphere(const glm::vec3& position, float radius, int layerMask = AllLayers,
                  QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    // Writes at most results.size() colliders; returns how many were written.
    static int OverlapSphereNonAlloc(const glm::vec3& position, float radius, std::span<Collider*> results,
                                     int layerMask = AllLayers,
                                     QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static bool CheckSphere(const glm::vec3& position, float radius, int layerMask = AllLayers,
                            QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*> OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                             const glm::quat& orientation = glm::quat(1, 0, 0, 0),
                                             int layerMask = AllLayers,
                                             QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static int OverlapBoxNonAlloc(const glm::vec3& center, const glm::vec3& halfExtents,
                                  std::span<Collider*> results,
                                  const glm::quat& orientation = glm::quat(1, 0, 0, 0),
                                  int layerMask = AllLayers,
                                  QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);

    // ---- layer collision matrix (every pair collides until told otherwise) ----
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    // Bit i set when `layer` collides with layer i.
    static int GetLayerCollisionMask(int layer);
    static void ResetLayerCollisionMatrix();
    // Reads {"ignoreCollisions": [["Agent", "Agent"], ...]} (the project's layer table may carry it).
    // A missing key leaves the matrix as it is; unknown layer names are logged and skipped.
    static bool LoadLayerCollisionMatrix(const std::string& path);
    static uint32_t layerMatrixVersion() { return matrixVersion_; }

    // Pushes pending collider, body and transform changes into the world now.
    static void SyncTransforms();

private:
    static inline uint32_t matrixVersion_ = 1;
};

} // namespace stampede::engine
