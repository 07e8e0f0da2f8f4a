// 3-vectors, 3x3 and 4x4 matrices (row after row; 4x4 in the row-vector layout with the
// translation in the fourth row) and the lead-time solver. Results are computed into a
// temporary first, so an output may also be an operand.
#pragma once

struct tVector3 {
    float x, y, z;
};

struct tMatrix3 {
    float m[3][3];
};

struct tMatrix4 {
    float m[4][4];
};

extern const tVector3 g_vecZero;
extern const tVector3 g_vecAxisX;
extern const tVector3 g_vecAxisY;
extern const tVector3 g_vecAxisZ;
// Face normals of a box: -X, -Y, -Z, +X, +Y, +Z.
extern const tVector3 g_vecNegAxes[6];

tVector3 Vec3Add(const tVector3& a, const tVector3& b);
tVector3 Vec3Sub(const tVector3& a, const tVector3& b);
tVector3 Vec3Scale(const tVector3& v, float s);
tVector3 Vec3Negate(const tVector3& v);
tVector3 Vec3AddTo(tVector3& a, const tVector3& b);
tVector3 Vec3SubFrom(tVector3& a, const tVector3& b);
tVector3 Vec3ScaleBy(tVector3& v, float s);
void Vec3Set(tVector3& v, float x, float y, float z);
float Vec3Dot(const tVector3& a, const tVector3& b);
float Vec3LengthSq(const tVector3& v);
// The zero vector keeps its value.
void Vec3Normalize(tVector3& v);
void Vec3SetLength(tVector3& v, float length);
tVector3 Vec3Cross(const tVector3& a, const tVector3& b);

tMatrix3 Mat3MulTo(tMatrix3& a, const tMatrix3& b);
tMatrix4& Mat4Mul(const tMatrix4& a, const tMatrix4& b, tMatrix4& out);

// Flight time after which a projectile fired now from the shooter at the given speed meets the
// target moving from its position along the unit direction; 0 when there is none.
float GetInterceptTime(const tVector3& direction, const tVector3& target, const tVector3& shooter, float targetSpeed,
                       float projectileSpeed);
