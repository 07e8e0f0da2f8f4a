/*
 * Free functions on the vector and matrix types: component arithmetic, dot and cross products,
 * length scaling, row-by-column matrix products and the closed-form intercept time.
 */
#include "Core/Vector.h"

#include <cmath>

constexpr tVector3 g_vecZero = {0.0f, 0.0f, 0.0f};
constexpr tVector3 g_vecAxisX = {1.0f, 0.0f, 0.0f};
constexpr tVector3 g_vecAxisY = {0.0f, 1.0f, 0.0f};
constexpr tVector3 g_vecAxisZ = {0.0f, 0.0f, 1.0f};
// Constant-initialised from the axes, so it is ready before any other initialiser reads it.
constexpr tVector3 g_vecNegAxes[6] = {
    {-g_vecAxisX.x, -g_vecAxisX.y, -g_vecAxisX.z}, {-g_vecAxisY.x, -g_vecAxisY.y, -g_vecAxisY.z},
    {-g_vecAxisZ.x, -g_vecAxisZ.y, -g_vecAxisZ.z}, g_vecAxisX, g_vecAxisY, g_vecAxisZ,
};

tVector3 Vec3Add(const tVector3& a, const tVector3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

tVector3 Vec3Sub(const tVector3& a, const tVector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

tVector3 Vec3Scale(const tVector3& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}

tVector3 Vec3Negate(const tVector3& v)
{
    return {-v.x, -v.y, -v.z};
}

// Updates a in place and also returns the new value, as Vec3SubFrom and Vec3ScaleBy do.
tVector3 Vec3AddTo(tVector3& a, const tVector3& b)
{
    a = Vec3Add(a, b);
    return a;
}

tVector3 Vec3SubFrom(tVector3& a, const tVector3& b)
{
    a = Vec3Sub(a, b);
    return a;
}

tVector3 Vec3ScaleBy(tVector3& v, float s)
{
    v = Vec3Scale(v, s);
    return v;
}

void Vec3Set(tVector3& v, float x, float y, float z)
{
    v = {x, y, z};
}

float Vec3Dot(const tVector3& a, const tVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float Vec3LengthSq(const tVector3& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

void Vec3Normalize(tVector3& v)
{
    float len = std::sqrt(Vec3LengthSq(v));
    if (len > 0.0f)
        v = {v.x / len, v.y / len, v.z / len};
}

void Vec3SetLength(tVector3& v, float length)
{
    float len = std::sqrt(Vec3LengthSq(v));
    // A zero vector has no direction to scale, so it keeps its value.
    if (len > 0.0f)
        v = Vec3Scale(v, length / len);
}

tVector3 Vec3Cross(const tVector3& a, const tVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

tMatrix3 Mat3MulTo(tMatrix3& a, const tMatrix3& b)
{
    tMatrix3 r;
    // Entry (i, j) is row i of a times column j of b, so with row vectors v·(a·b) applies a first.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k)
                s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    a = r;
    return a;
}

tMatrix4& Mat4Mul(const tMatrix4& a, const tMatrix4& b, tMatrix4& out)
{
    tMatrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    out = r;
    return out;
}

float GetInterceptTime(const tVector3& direction, const tVector3& target, const tVector3& shooter, float targetSpeed,
                       float projectileSpeed)
{
    const float kNone = 9999999.0f;
    // Meeting needs |d + direction·targetSpeed·t| = projectileSpeed·t. Squaring gives a·t² + 2b·t
    // + l = 0 with the a, b and l below, whose roots are (−b ± √(b² − a·l)) / a.
    tVector3 d = Vec3Sub(target, shooter);
    float l = Vec3Dot(d, d);
    float a = targetSpeed * targetSpeed - projectileSpeed * projectileSpeed;
    float b = targetSpeed * Vec3Dot(d, direction);
    float disc = b * b - l * a;
    // Equal speeds leave no quadratic: both roots would be infinite or undefined.
    if (disc <= 0.0f || a == 0.0f)
        return 0.0f;
    float r = std::sqrt(disc);
    float t1 = (r - b) / a;
    float t2 = (-b - r) / a;
    // The smaller positive root wins, and kNone marks that none was found; a disc of exactly 0
    // also gives 0. Example: a target 10 units along X, still (targetSpeed 0), projectile speed
    // 10: a = −100, b = 0, disc = 10000, t1 = −1, t2 = 1, so 1 is returned.
    float t = kNone;
    if (t1 > 0.0f)
        t = t1;
    if (t2 > 0.0f && t2 < t)
        t = t2;
    return t < kNone ? t : 0.0f;
}
