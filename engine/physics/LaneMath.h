#pragma once
// Bullet's transform products four lanes at a time. The packaged Bullet is built without SIMD, so every
// row of its products is summed as (a*x + b*y) + c*z; the lanes sum the same products in the same order,
// so every coordinate comes out bit for bit as Bullet's. Fourth lanes are don't-care until stored, and
// are stored as the zero Bullet's constructors write. (Like Bullet's own inline products in our sources,
// this relies on no fused multiply-add: the build targets baseline x86-64.)
#include <emmintrin.h>

#include <LinearMath/btTransform.h>

namespace stampede::engine::lanes {

[[gnu::always_inline]] inline __m128 Load(const btVector3& v) {
    return _mm_loadu_ps(v.m_floats);
}
[[gnu::always_inline]] inline void Store(btVector3& to, __m128 v) {
    _mm_storeu_ps(to.m_floats, _mm_and_ps(v, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))));
}
[[gnu::always_inline]] inline btVector3 Stored(__m128 v) {
    btVector3 r;
    Store(r, v);
    return r;
}
// (c0*v.x + c1*v.y) + c2*v.z, lane by lane.
[[gnu::always_inline]] inline __m128 Sum(__m128 c0, __m128 c1, __m128 c2, __m128 v) {
    const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z));
}

// A transform's rows, columns and origin.
struct Frame {
    __m128 row[3], col[3], origin;
    explicit Frame(const btTransform& t) {
        const btMatrix3x3& m = t.getBasis();
        for (int i = 0; i < 3; ++i)
            row[i] = Load(m[i]);
        const __m128 lo = _mm_unpacklo_ps(row[0], row[1]); // m00 m10 m01 m11
        const __m128 hi = _mm_unpackhi_ps(row[0], row[1]); // m02 m12 .. ..
        col[0] = _mm_shuffle_ps(lo, row[2], _MM_SHUFFLE(3, 0, 1, 0)); // m00 m10 m20
        col[1] = _mm_shuffle_ps(lo, row[2], _MM_SHUFFLE(3, 1, 3, 2)); // m01 m11 m21
        col[2] = _mm_shuffle_ps(hi, row[2], _MM_SHUFFLE(3, 2, 1, 0)); // m02 m12 m22
        origin = Load(t.getOrigin());
    }
};
// basis * v
[[gnu::always_inline]] inline __m128 Rotate(const Frame& f, __m128 v) {
    return Sum(f.col[0], f.col[1], f.col[2], v);
}
// t(v): basis * v + origin
[[gnu::always_inline]] inline __m128 Apply(const Frame& f, __m128 v) {
    return _mm_add_ps(Rotate(f, v), f.origin);
}
// t.invXform(v): the transposed basis times (v - origin)
[[gnu::always_inline]] inline __m128 InvApply(const Frame& f, __m128 v) {
    return Sum(f.row[0], f.row[1], f.row[2], _mm_sub_ps(v, f.origin));
}

// a * b for bases: row i of the product is b's rows weighted by row i of a.
inline btMatrix3x3 Multiply(const btMatrix3x3& a, const btMatrix3x3& b) {
    const __m128 b0 = Load(b[0]), b1 = Load(b[1]), b2 = Load(b[2]);
    btMatrix3x3 r;
    for (int i = 0; i < 3; ++i)
        Store(r[i], Sum(b0, b1, b2, Load(a[i])));
    return r;
}
// a * b, as btTransform's own product gives it.
inline btTransform Multiply(const btTransform& a, const btTransform& b) {
    const Frame fa(a);
    btTransform r;
    r.getBasis() = Multiply(a.getBasis(), b.getBasis());
    Store(r.getOrigin(), Apply(fa, Load(b.getOrigin())));
    return r;
}

} // namespace stampede::engine::lanes
