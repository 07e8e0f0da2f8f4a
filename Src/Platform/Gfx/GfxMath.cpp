/*
 * Builds 4x4 matrices in row-vector layout, with translation in elements 12 to 14: identity,
 * left-handed perspective and orthographic projections, and a left-handed look-at view.
 */
#include "Platform/Gfx/GfxMath.h"

#include <cmath>
#include <cstring>

void GfxMatrixIdentity(float out[16])
{
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = out[5] = out[10] = out[15] = 1.0f;
}

void GfxMatrixPerspectiveFovLH(float out[16], float fovY, float aspect, float zNear, float zFar)
{
    float yScale = 1.0f / std::tan(fovY * 0.5f);
    float xScale = yScale / aspect;
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = xScale;
    out[5] = yScale;
    out[10] = zFar / (zFar - zNear);
    // Element 11 copies view z into w for the perspective divide. The depth row maps zNear to 0
    // and zFar to 1.
    out[11] = 1.0f;
    out[14] = -zNear * zFar / (zFar - zNear);
}

void GfxMatrixOrthoLH(float out[16], float width, float height, float zNear, float zFar)
{
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = 2.0f / width;
    out[5] = 2.0f / height;
    out[10] = 1.0f / (zFar - zNear);
    // Depth maps zNear to 0 and zFar to 1: z = zNear gives zNear/(zFar-zNear) + zNear/(zNear-zFar)
    // = 0.
    out[14] = zNear / (zNear - zFar);
    out[15] = 1.0f;
}

static void Normalize(float v[3])
{
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector is left as it is instead of being divided by zero.
    if (l > 0.0f) {
        v[0] /= l;
        v[1] /= l;
        v[2] /= l;
    }
}

static void Cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

static float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void GfxMatrixLookAtLH(float out[16], const float eye[3], const float at[3], const float up[3])
{
    float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    Normalize(z);
    float x[3];
    Cross(up, z, x);
    Normalize(x);
    float y[3];
    // y needs no normalising, since z and x are unit length and perpendicular.
    Cross(z, x, y);
    const float m[16] = {x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, x[2], y[2], z[2], 0,
                         -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1};
    std::memcpy(out, m, sizeof(m));
}
