// Cameras: view, projection, viewport, billboard axes and the six frustum planes through
// which boxes are culled.
#pragma once
#include <cstdint>

#include "Core/Vector.h"

// A frustum plane: points p with normal . p >= d lie inside; the sign code has bit 0, 1, 2 set
// when the normal's x, y, z is not >= 0.
struct tFrustumPlane {
    tVector3 normal;
    float d;
    int32_t signCode;
};

// Corner indices into a box of six floats (min x, y, z, max x, y, z) by sign code: the corner
// farthest along the normal, and the nearest.
extern const int g_boxFarCorner[8][3];
extern const int g_boxNearCorner[8][3];

int PlaneSignCode(const tVector3& normal);
// 1 when the box lies outside the plane by more than the 0.1 margin.
int BoxOutsidePlane(const tFrustumPlane& plane, const float box[6]);
// 1 when the whole box lies on the inner side.
int BoxInsidePlane(const tFrustumPlane& plane, const float box[6]);

enum { FRUSTUM_LEFT, FRUSTUM_RIGHT, FRUSTUM_TOP, FRUSTUM_BOTTOM, FRUSTUM_FAR, FRUSTUM_NEAR, FRUSTUM_PLANES };

class cCamera {
public:
    cCamera();
    virtual ~cCamera() {}
    virtual void SetProjParams(float fov, float aspect, float zNear, float zFar, int orthographic) {}
    virtual void SetViewportParams(int x, int y, int width, int height);
    virtual void SetViewParams(const tVector3& eye, const tVector3& target, const tVector3& up) {}
    virtual void ApplyProj() {}
    virtual void ApplyView() {}
    virtual void RecalcBillboard();

    // 1 when the box is outside any frustum plane.
    int BoxOutside(const float box[6]) const;
    // The share of the viewport (0 to 1) that a square of the half side, centred at the world
    // point and facing the camera, covers; 1 when it may reach the eye. 0 without a perspective
    // (never set, or an orthographic projection).
    float ScreenCover(const tVector3& centre, float halfSide) const;
    // The half side, no larger than makes a camera-facing square at the world point reach the
    // share of the screen's half-height; 0 when the point lies before the near plane (a square
    // facing the camera there is clipped whole). Unchanged without a perspective.
    float LimitHalfSide(const tVector3& centre, float halfSide, float share) const;

    tVector3 nearTopLeft, nearTopRight, nearBottomRight, nearBottomLeft;
    tVector3 eye;
    tVector3 direction;
    tVector3 up;
    tVector3 right;
    tVector3 billboardRight, billboardUp;
    tFrustumPlane planes[FRUSTUM_PLANES];
    float fov, aspect, zNear, zFar, farOverNear;
    // The last projection was orthographic: fov and the half sizes are an earlier perspective's.
    bool orthographic;
    float nearHalfWidth, nearHalfHeight;
    float focalLength; // pixels
    int32_t viewportX, viewportY, viewportWidth, viewportHeight;

private:
    // A perspective projection is set, with the values the screen bounds need.
    bool Perspective() const;
};
