/*
 * Culls axis-aligned boxes against a camera's frustum planes and estimates how much of the screen
 * a camera-facing square covers. A plane's sign code picks, from the corner tables, the box corner
 * farthest along its normal and the nearest one, so each plane test costs one dot product.
 * BoxOutside runs the outside test over all six planes. ScreenCover and LimitHalfSide answer only
 * once a perspective projection is set, measuring depth along direction.
 */
#include "Render/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Example: a normal (-1, 0.5, -0.2) has sign code 1 | 4 = 5, so its far corner is {0, 4, 2} (min
// x, max y, min z) and its near corner {3, 1, 5}, the opposite one.
const int g_boxFarCorner[8][3] = {{3, 4, 5}, {0, 4, 5}, {3, 1, 5}, {0, 1, 5},
                                  {3, 4, 2}, {0, 4, 2}, {3, 1, 2}, {0, 1, 2}};
const int g_boxNearCorner[8][3] = {{0, 1, 2}, {3, 1, 2}, {0, 4, 2}, {3, 4, 2},
                                   {0, 1, 5}, {3, 1, 5}, {0, 4, 5}, {3, 4, 5}};

int PlaneSignCode(const tVector3& n)
{
    // A NaN component counts as negative.
    return (!(n.x >= 0.0f) ? 1 : 0) | (!(n.y >= 0.0f) ? 2 : 0) | (!(n.z >= 0.0f) ? 4 : 0);
}

static float CornerDot(const tFrustumPlane& plane, const float box[6], const int corner[3])
{
    return plane.normal.x * box[corner[0]] + plane.normal.y * box[corner[1]] + plane.normal.z * box[corner[2]];
}

int BoxOutsidePlane(const tFrustumPlane& plane, const float box[6])
{
    int code = plane.signCode & 7;
    return CornerDot(plane, box, g_boxFarCorner[code]) - plane.d < -0.1f ? 1 : 0;
}

int BoxInsidePlane(const tFrustumPlane& plane, const float box[6])
{
    int code = plane.signCode & 7;
    return CornerDot(plane, box, g_boxNearCorner[code]) >= plane.d ? 1 : 0;
}

cCamera::cCamera()
{
    std::memset(&nearTopLeft, 0, sizeof(tVector3) * 4);
    eye = direction = up = right = g_vecZero;
    billboardRight = g_vecAxisX;
    billboardUp = g_vecAxisY;
    // Zeroed planes give 0 - 0 in BoxOutsidePlane, never below -0.1, so nothing is culled until
    // the planes are set.
    std::memset(planes, 0, sizeof(planes));
    fov = aspect = zNear = zFar = farOverNear = 0.0f;
    orthographic = false;
    nearHalfWidth = nearHalfHeight = focalLength = 0.0f;
    viewportX = viewportY = viewportWidth = viewportHeight = 0;
}

void cCamera::SetViewportParams(int x, int y, int width, int height)
{
    viewportX = x;
    viewportY = y;
    viewportWidth = width;
    viewportHeight = height;
}

void cCamera::RecalcBillboard()
{
    billboardRight = Vec3Cross(g_vecAxisY, direction);
    // A direction nearly parallel to world Y gives a near-zero cross product, so Z and then X are
    // tried instead.
    if (Vec3LengthSq(billboardRight) < 0.001f) {
        billboardRight = Vec3Cross(g_vecAxisZ, direction);
        if (Vec3LengthSq(billboardRight) < 0.001f)
            billboardRight = Vec3Cross(g_vecAxisX, direction);
    }
    Vec3Normalize(billboardRight);
    // billboardUp is not normalised: it has unit length only when direction does.
    billboardUp = Vec3Cross(billboardRight, direction);
}

int cCamera::BoxOutside(const float box[6]) const
{
    for (const tFrustumPlane& plane : planes)
        if (BoxOutsidePlane(plane, box))
            return 1;
    return 0;
}

bool cCamera::Perspective() const
{
    return !orthographic && fov > 0.0f && zNear > 0.0f && aspect > 0.0f;
}

float cCamera::ScreenCover(const tVector3& centre, float halfSide) const
{
    if (!Perspective())
        return 0.0f;
    tVector3 d = Vec3Sub(centre, eye);
    float z = Vec3Dot(d, direction);
    if (z <= -halfSide)
        return 0.0f;
    if (z <= std::max(halfSide, zNear))
        return 1.0f;
    // In halves of the screen's width and height: the screen is -1 to 1 both ways.
    float t = std::tan(fov * 0.5f);
    // ky turns view-space units at depth z into screen halves. Example: fov 90 degrees (t = 1),
    // aspect 1, z 10 and half side 5 at the centre give extents of -0.5 to 0.5, w = h = 1 and a
    // share of 0.25.
    float ky = 1.0f / (z * t), kx = ky / aspect;
    float cx = Vec3Dot(d, right) * kx, cy = Vec3Dot(d, Vec3Cross(direction, right)) * ky;
    float w = std::min(cx + halfSide * kx, 1.0f) - std::max(cx - halfSide * kx, -1.0f);
    float h = std::min(cy + halfSide * ky, 1.0f) - std::max(cy - halfSide * ky, -1.0f);
    return w > 0.0f && h > 0.0f ? w * h * 0.25f : 0.0f;
}

float cCamera::LimitHalfSide(const tVector3& centre, float halfSide, float share) const
{
    if (!Perspective())
        return halfSide;
    float z = Vec3Dot(Vec3Sub(centre, eye), direction);
    if (!(z > zNear))
        return 0.0f;
    // At depth z half the screen height spans z * tan(fov/2) world units: fov 90, z 20 and share
    // 0.5 give a limit of 10.
    return std::min(halfSide, share * z * std::tan(fov * 0.5f));
}
