/*
 * Holds the GLSL for meshes, sky, ground discs, particles and UI as C strings without a version
 * line. One vertex source can serve several fragment sources, so the names and types of their
 * varyings have to agree. Defines placed in front of the text select the variants, and the mesh
 * sources are joined at start-up from pieces around the shared tone function.
 */
#include "engine/render/Shaders.h"

#include <string>

namespace stampede::engine::shaders {

// The toon material's uniforms and tone, shared by the per-vertex variant (flat meshes) and the
// fragment shader so the two can never drift apart.
static const char* const kToonTone = R"(
uniform vec4 _BaseColor;
uniform vec4 _HColor;
uniform vec4 _SColor;
uniform float _RampThreshold;
uniform float _RampSmooth;
uniform float _HighlightThreshold;
uniform vec3 uLightDir;   // towards the light
uniform vec3 uLightColor;
uniform vec3 uAmbient;
// Three tones: shadow side, main colour, highlight where the surface faces the light.
vec3 ToonTone(vec3 base, vec3 n) {
    float ndl = dot(n, uLightDir);
    float h = max(_RampSmooth, 0.0001) * 0.5;
    float shade = smoothstep(_RampThreshold - h, _RampThreshold + h, ndl * 0.5 + 0.5);
    float hi = smoothstep(_HighlightThreshold - h, _HighlightThreshold + h, ndl);
    vec3 lit = mix(base, _HColor.rgb, hi);
    return mix(_SColor.rgb, lit, shade) * uLightColor + base * uAmbient;
}
)";

// Blends the shapes, moves the vertex to world space, then to clip space. The normal is left
// unnormalised, so its users normalise it. For a bone scaled (-1, 1, 1) the determinant is -1 and
// the cofactor matrix alone would turn normal (0, 1, 0) into (0, -1, 0); the sign restores it.
// vFog stays unclamped: with fog from 10 to 50, vertices at depths 30 and 70 give 0.5 and -0.5, so
// their midpoint gets the correct 0, where clamping first would give 0.25.
static const std::string kMeshVertexSource = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec3 aMorph0;
layout(location = 4) in vec3 aMorph1;
layout(location = 5) in vec3 aMorph2;
layout(location = 6) in vec3 aMorph3;
layout(location = 7) in vec4 iModel0;
layout(location = 8) in vec4 iModel1;
layout(location = 9) in vec4 iModel2;
layout(location = 10) in vec4 iModel3;
layout(location = 11) in vec4 iWeights;
uniform mat4 uViewProj;
uniform mat4 uView;
out vec3 vNormal;
out vec2 vUV;
out float vDepth;
out float vWeight;
#ifdef TOON_VERTEX
// For meshes whose faces are flat (one normal per triangle): the toon tone is the same at every pixel of
// a face, so it is worked out per vertex and the fragments only blend in the fog.
)" + std::string(kToonTone) + R"(
uniform vec3 uFog;
out vec3 vToon;
out float vFog;
#endif
void main() {
    vec3 p = aPos + aMorph0 * iWeights.x + aMorph1 * iWeights.y + aMorph2 * iWeights.z + aMorph3 * iWeights.w;
    mat4 m = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = m * vec4(p, 1.0);
    // Cofactor matrix: the inverse transpose up to scale, signed so mirrored bones keep outward normals.
    mat3 a = mat3(m);
    mat3 cof = mat3(cross(a[1], a[2]), cross(a[2], a[0]), cross(a[0], a[1]));
    float det = dot(a[0], cof[0]);
    vNormal = cof * aNormal * (det < 0.0 ? -1.0 : 1.0);
    vUV = aUV;
    vWeight = iWeights.x;
    vDepth = -(uView * world).z;
    gl_Position = uViewProj * world;
#ifdef TOON_VERTEX
    vToon = ToonTone(_BaseColor.rgb, normalize(vNormal));
    // Linear in depth, so interpolating it and clamping per fragment is the per-fragment fog exactly.
    vFog = uFog.z > 0.5 ? (uFog.y - vDepth) / max(uFog.y - uFog.x, 0.0001) : 1.0;
#endif
}
)";

// A fog factor of 1 is the plain colour and 0 is all fog. TOON_VERTEX is tested first, so with it
// TOON and TRANSPARENT have no effect and alpha is 1. In the tone, a _RampThreshold of 0.5 and
// _RampSmooth of 0.2 blend shadow into light while the halved-and-shifted ndl runs from 0.4 to
// 0.6; the highlight compares the raw ndl instead.
static const std::string kMeshFragmentSource = R"(
in vec3 vNormal;
in vec2 vUV;
in float vDepth;
in float vWeight;
)" + std::string(kToonTone) + R"(
uniform vec3 uFogColor;
uniform vec3 uFog;        // start, end, on
out vec4 fragColor;
#ifdef TOON_VERTEX
in vec3 vToon;
in float vFog;
void main() {
    fragColor = vec4(mix(uFogColor, vToon, clamp(vFog, 0.0, 1.0)), 1.0);
}
#else
void main() {
    vec3 base = _BaseColor.rgb;
#ifdef TOON
    vec3 c = ToonTone(base, normalize(vNormal));
#else
    vec3 c = base;
#endif
    if (uFog.z > 0.5) {
        float f = clamp((uFog.y - vDepth) / max(uFog.y - uFog.x, 0.0001), 0.0, 1.0);
        c = mix(uFogColor, c, f);
    }
#ifdef TRANSPARENT
    fragColor = vec4(c, _BaseColor.a);
#else
    fragColor = vec4(c, 1.0);
#endif
}
#endif
)";

// These point into the strings above and have to stay below them, since statics in one file are
// initialised in order. Static initialisers in other files can't rely on them being set yet.
const char* const kMeshVertex = kMeshVertexSource.c_str();
const char* const kMeshFragment = kMeshFragmentSource.c_str();

// Needs no vertex attributes, just a draw of three vertices. With z equal to w the depth is 1.0,
// the far plane, so a strict less-than test against a buffer cleared to 1 would reject it.
const char* const kSkyVertex = R"(
out float vT;
void main() {
    // One triangle covering the viewport: (-1,-1), (3,-1), (-1,3).
    vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    vT = p.y * 0.5 + 0.5;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kSkyFragment = R"(
in float vT;
uniform vec4 _TopColor;
uniform vec4 _BottomColor;
out vec4 fragColor;
void main() {
    fragColor = vec4(mix(_BottomColor.rgb, _TopColor.rgb, clamp(vT, 0.0, 1.0)), 1.0);
}
)";

// Takes the outputs of kMeshVertex. Opacity is the full weight out to 0.45 of the radius and
// reaches zero at the edge of the UV square. The same weight scales aMorph0 there, so the disc's
// mesh needs zero deltas in that slot.
const char* const kBlobFragment = R"(
in vec3 vNormal;
in vec2 vUV;
in float vDepth;
in float vWeight;
out vec4 fragColor;
void main() {
    float r = length(vUV * 2.0 - 1.0);
    float a = vWeight * (1.0 - smoothstep(0.45, 1.0, r));
    fragColor = vec4(0.0, 0.0, 0.0, a);
}
)";

const char* const kParticleVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 7) in vec4 iPosSize;
layout(location = 8) in vec4 iColor;
layout(location = 9) in vec4 iVelRot;
uniform mat4 uView;
uniform mat4 uProj;
uniform int uMode;      // 0 facing the camera, 1 stretched along the velocity
uniform vec2 uStretch;  // length = width * x + speed * y
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
out float vDepth;
void main() {
    float size = iPosSize.w;
    float c = cos(iVelRot.w), s = sin(iVelRot.w);
    vColor = iColor;
    vUV = aUV;
#ifdef MESH
    vec3 p = aPos * size;
    vec3 spun = vec3(c * p.x + s * p.z, p.y, -s * p.x + c * p.z);
    vNormal = vec3(c * aNormal.x + s * aNormal.z, aNormal.y, -s * aNormal.x + c * aNormal.z);
    vec4 viewPos = uView * vec4(iPosSize.xyz + spun, 1.0);
#else
    vNormal = vec3(0.0, 0.0, 1.0);
    vec4 viewPos = uView * vec4(iPosSize.xyz, 1.0);
    vec2 corner = aPos.xy;
    if (uMode == 1) {
        // The streak lies along the velocity in space, its width across the line of sight, so
        // perspective foreshortens it: lines flying past the camera fan out from the vanishing point.
        float speed = length(iVelRot.xyz);
        vec3 dir = speed > 1e-5 ? mat3(uView) * (iVelRot.xyz / speed) : vec3(0.0, 1.0, 0.0);
        vec3 axis = dir * (size * uStretch.x + speed * uStretch.y);
        vec3 side = cross(axis, viewPos.xyz);
        float sideLength = length(side);
        side = sideLength > 1e-6 ? side / sideLength : vec3(1.0, 0.0, 0.0);
        viewPos.xyz += axis * corner.y + side * (corner.x * size);
    } else {
        viewPos.xy += vec2(c * corner.x - s * corner.y, s * corner.x + c * corner.y) * size;
    }
#endif
    vDepth = -viewPos.z;
    gl_Position = uProj * viewPos;
}
)";

// With uSoftness 0.5 the disc is solid to half its radius, then fades to nothing at the rim; the
// 0.01 floor keeps the two smoothstep edges apart. Lit meshes brighten their own colour for the
// highlight, so 0.4 becomes 0.6 and 0.8 is capped at 1. Discarded fragments write no depth either.
// Fog changes colour but not alpha.
const char* const kParticleFragment = R"(
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
in float vDepth;
uniform vec4 _BaseColor;
uniform float uSoftness;  // share of the radius over which the disc fades out
uniform int uLit;
uniform float _RampThreshold;
uniform float _RampSmooth;
uniform float _HighlightThreshold;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform vec3 uFog;        // start, end, on
out vec4 fragColor;
void main() {
    vec4 col = vColor * _BaseColor;
#ifdef MESH
    if (uLit != 0) {
        // The toon material's three tones, taken from the particle's own colour.
        vec3 n = normalize(vNormal);
        float ndl = dot(n, uLightDir);
        float h = max(_RampSmooth, 0.0001) * 0.5;
        float shade = smoothstep(_RampThreshold - h, _RampThreshold + h, ndl * 0.5 + 0.5);
        float hi = smoothstep(_HighlightThreshold - h, _HighlightThreshold + h, ndl);
        vec3 lit = mix(col.rgb, min(col.rgb * 1.25 + 0.1, vec3(1.0)), hi);
        vec3 shadow = col.rgb * vec3(0.6, 0.6, 0.7);
        col.rgb = mix(shadow, lit, shade) * uLightColor + col.rgb * uAmbient;
    }
#else
    float r = length(vUV * 2.0 - 1.0);
    col.a *= 1.0 - smoothstep(1.0 - clamp(uSoftness, 0.01, 1.0), 1.0, r);
#endif
    if (col.a < 0.004) discard;
    if (uFog.z > 0.5) {
        float f = clamp((uFog.y - vDepth) / max(uFog.y - uFog.x, 0.0001), 0.0, 1.0);
        col.rgb = mix(uFogColor, col.rgb, f);
    }
    fragColor = col;
}
)";

// On an 800 by 600 uScreen, (0, 0) maps to the bottom-left corner (-1, -1) and (400, 300) to the
// centre, so y grows upwards.
const char* const kUIVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUV;
out vec4 vColor;
void main() {
    vUV = aUV;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Coverage textures affect only alpha here, so blending has to apply alpha to the colour.
const char* const kUIFragment = R"(
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    fragColor = vColor * texture(uTex, vUV);
}
)";

} // namespace stampede::engine::shaders
