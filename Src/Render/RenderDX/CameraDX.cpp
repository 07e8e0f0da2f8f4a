/*
 * A camera for the graphics device: it keeps projection and view matrices, hands them to the
 * device with SetTransform, and builds six frustum planes from a slightly widened near-plane
 * rectangle. The setters rely on one another: SetProjParams uses the viewport height stored by
 * SetViewportParams, and SetViewParams uses the near half sizes and depths stored by
 * SetProjParams, so the order is viewport, projection, view. Device calls need SetDevice first;
 * without a device the apply and viewport calls log a message and change nothing on the device.
 */
#include "Render/RenderDX/CameraDX.h"

#include <cmath>
#include <cstring>

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Platform/Gfx/Gfx.h"
#include "Platform/Gfx/GfxMath.h"

static const char* const s_file = "cCameraDX";

cCameraDX::cCameraDX() : device(nullptr)
{
    GfxMatrixIdentity(projMatrix);
    GfxMatrixIdentity(viewMatrix);
}

void cCameraDX::SetDevice(cGfxDevice* d)
{
    device = d;
}

void cCameraDX::SetProjParams(float fovY, float aspectRatio, float n, float f, int ortho)
{
    TRACE_BEGIN("cCameraDX::SetProjParams");
    aspect = aspectRatio;
    zNear = n;
    zFar = f;
    // n must not be 0, because farOverNear divides by it.
    farOverNear = f / n;
    orthographic = ortho != 0;
    // The orthographic branch leaves fov, the near half sizes and focalLength as they were.
    if (orthographic) {
        GfxMatrixOrthoLH(projMatrix, fovY, aspectRatio, n, f);
    } else {
        fov = fovY;
        // Example: fovY = pi/2 gives t = 1. With n = 1 and aspect 4/3, the near rectangle reaches
        // 1 up and 1.333 sideways from its centre, and a 480-pixel viewport gives focalLength 240.
        float t = std::tan(fovY * 0.5f);
        nearHalfHeight = t * n;
        nearHalfWidth = t * n * aspectRatio;
        // Needs the viewport first: 0 before.
        focalLength = viewportHeight * 0.5f / t;
        GfxMatrixPerspectiveFovLH(projMatrix, fovY, aspectRatio, n, f);
    }
    ApplyProj();
    TRACE_END;
}

void cCameraDX::SetViewportParams(int x, int y, int width, int height)
{
    TRACE_BEGIN("cCameraDX::SetViewportParams");
    // The base class stores the viewport even when no device is set.
    cCamera::SetViewportParams(x, y, width, height);
    if (!device) {
        g_log.Print(LOG_RENDER, "D3D8Device NULL at line %i, file: %s", 105, s_file);
        return;
    }
    // Depth covers the full 0..1 range.
    tGfxViewport vp = {(uint32_t)x, (uint32_t)y, (uint32_t)width, (uint32_t)height, 0.0f, 1.0f};
    if (GfxFailed(device->SetViewport(&vp)))
        g_log.Print(LOG_RENDER, "Error in SetViewport at line %i, file: %s", 116, s_file);
    TRACE_END;
}

static tFrustumPlane SidePlane(const tVector3& eye, const tVector3& p1, const tVector3& p2)
{
    tFrustumPlane plane;
    // The normal is the cross product of the eye-to-p1 edge and the p1-to-p2 edge, so the corner
    // order decides which side it faces; d puts the plane through p1, and the eye lies on it too.
    plane.normal = Vec3Cross(Vec3Sub(p1, eye), Vec3Sub(p2, p1));
    Vec3Normalize(plane.normal);
    plane.d = Vec3Dot(plane.normal, p1);
    plane.signCode = 0;
    return plane;
}

void cCameraDX::SetViewParams(const tVector3& newEye, const tVector3& target, const tVector3& newUp)
{
    TRACE_BEGIN("cCameraDX::SetViewParams");
    eye = newEye;
    direction = Vec3Sub(target, newEye);
    Vec3Normalize(direction);
    // up is stored as given, not made perpendicular to direction; right is the normalised cross of
    // up and direction.
    up = newUp;
    right = Vec3Cross(up, direction);
    Vec3Normalize(right);
    RecalcBillboard();

    tVector3 c = Vec3Add(eye, Vec3Scale(direction, zNear));
    float w = nearHalfWidth, h = nearHalfHeight;
    // Widened by 1% at both sides and the bottom; the top edge stays.
    nearTopRight = Vec3Add(Vec3Add(c, Vec3Scale(right, 1.01f * w)), Vec3Scale(up, h));
    nearBottomRight = Vec3Sub(Vec3Add(c, Vec3Scale(right, 1.01f * w)), Vec3Scale(up, 1.01f * h));
    nearTopLeft = Vec3Sub(nearTopRight, Vec3Scale(right, 2.02f * w));
    nearBottomLeft = Vec3Sub(nearBottomRight, Vec3Scale(right, 2.02f * w));

    // The near plane passes through the near rectangle. The far plane faces the other way and lies
    // zFar - zNear further along direction.
    planes[FRUSTUM_NEAR].normal = direction;
    planes[FRUSTUM_NEAR].d = Vec3Dot(direction, nearTopLeft);
    planes[FRUSTUM_FAR].normal = Vec3Negate(direction);
    planes[FRUSTUM_FAR].d = -Vec3Dot(direction, nearTopLeft) - (zFar - zNear);
    planes[FRUSTUM_LEFT] = SidePlane(eye, nearTopLeft, nearBottomLeft);
    planes[FRUSTUM_RIGHT] = SidePlane(eye, nearBottomRight, nearTopRight);
    planes[FRUSTUM_TOP] = SidePlane(eye, nearTopRight, nearTopLeft);
    planes[FRUSTUM_BOTTOM] = SidePlane(eye, nearBottomLeft, nearBottomRight);
    // Sign codes are taken only once all six normals are final.
    for (tFrustumPlane& plane : planes)
        plane.signCode = PlaneSignCode(plane.normal);

    const float e[3] = {newEye.x, newEye.y, newEye.z};
    const float t[3] = {target.x, target.y, target.z};
    const float u[3] = {newUp.x, newUp.y, newUp.z};
    // The view matrix is built from the raw inputs, not from the stored direction and right.
    GfxMatrixLookAtLH(viewMatrix, e, t, u);
    TRACE_END;
}

void cCameraDX::ApplyProj()
{
    TRACE_BEGIN("cCameraDX::ApplyProj");
    if (!device)
        g_log.Print(LOG_RENDER, "D3D8Device NULL at line %i, file: %s", 88, s_file);
    else if (GfxFailed(device->SetTransform(GFXTS_PROJECTION, projMatrix)))
        g_log.Print(LOG_RENDER, "Error in SetTransform at line %i, file: %s", 92, s_file);
    TRACE_END;
}

void cCameraDX::ApplyView()
{
    TRACE_BEGIN("cCameraDX::ApplyView");
    if (!device)
        g_log.Print(LOG_RENDER, "D3D8Device NULL at line %i, file: %s", 172, s_file);
    else if (GfxFailed(device->SetTransform(GFXTS_VIEW, viewMatrix)))
        g_log.Print(LOG_RENDER, "Error in SetTransform at line %i, file: %s", 176, s_file);
    TRACE_END;
}

void cCameraDX::SetDemoFrame()
{
    TRACE_BEGIN("cCameraDX::SetDemoFrame");
    if (!device)
        return;
    // A fixed frame, set on the device only: eye at the origin looking along +z with +y up, and an
    // identity world. viewMatrix is untouched, and without a device the call returns without
    // logging.
    const float e[3] = {0, 0, 0}, t[3] = {0, 0, 1}, u[3] = {0, 1, 0};
    float view[16], world[16];
    GfxMatrixLookAtLH(view, e, t, u);
    GfxMatrixIdentity(world);
    device->SetTransform(GFXTS_VIEW, view);
    device->SetTransform(GFXTS_WORLD, world);
    TRACE_END;
}
