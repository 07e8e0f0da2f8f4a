// Camera numbers and the frustum box test.
#include <gtest/gtest.h>

#include <cmath>

#include "Render/RenderDX/CameraDX.h"

namespace {

cCameraDX Looking(const tVector3& target, const tVector3& up = {0, 1, 0})
{
    cCameraDX camera;
    camera.SetViewportParams(0, 0, 100, 100);
    camera.SetProjParams(3.14159265f / 2, 1.0f, 1.0f, 100.0f, 0);
    camera.SetViewParams({0, 0, 0}, target, up);
    return camera;
}

TEST(Camera, NearAndFarPlanesAndTheWidenedNearRectangle)
{
    cCameraDX c = Looking({0, 0, 10});
    const tFrustumPlane& n = c.planes[FRUSTUM_NEAR];
    const tFrustumPlane& f = c.planes[FRUSTUM_FAR];
    EXPECT_FLOAT_EQ(n.normal.z, 1.0f);
    EXPECT_FLOAT_EQ(n.d, 1.0f);
    EXPECT_FLOAT_EQ(f.normal.z, -1.0f);
    EXPECT_FLOAT_EQ(f.d, -100.0f);
    EXPECT_EQ(f.signCode, 4);
    EXPECT_FLOAT_EQ(c.nearTopLeft.y, 1.0f) << "the top edge is not widened";
    EXPECT_FLOAT_EQ(c.nearBottomLeft.y, -1.01f);
    EXPECT_FLOAT_EQ(c.nearTopLeft.x, -1.01f);
    EXPECT_FLOAT_EQ(c.nearTopRight.x, 1.01f);
    EXPECT_FLOAT_EQ(c.right.x, 1.0f);
    EXPECT_FLOAT_EQ(c.focalLength, 50.0f);
    EXPECT_FLOAT_EQ(c.billboardUp.y, -1.0f);
    // Every side plane points inwards: the axis point (0,0,50) is inside all of them.
    for (const tFrustumPlane& p : c.planes)
        EXPECT_GE(p.normal.z * 50.0f, p.d);
}

TEST(Camera, LookingStraightUpTakesTheSecondBillboardCandidate)
{
    cCameraDX c = Looking({0, 10, 0}, {0, 0, 1});
    EXPECT_FLOAT_EQ(c.billboardRight.x, -1.0f);
    EXPECT_FLOAT_EQ(c.billboardRight.y, 0.0f);
    EXPECT_FLOAT_EQ(c.billboardRight.z, 0.0f);
}

TEST(Camera, FocalLengthNeedsTheViewportFirst)
{
    cCameraDX c;
    c.SetProjParams(1.0f, 1.0f, 1.0f, 10.0f, 0);
    EXPECT_EQ(c.focalLength, 0.0f);
    cCameraDX o;
    o.SetProjParams(200.0f, 100.0f, 1.0f, 10.0f, 1);
    EXPECT_EQ(o.fov, 0.0f) << "orthographic keeps the perspective values";
    EXPECT_FLOAT_EQ(o.projMatrix[0], 0.01f);
}

TEST(Camera, BoxesAgainstTheFrustum)
{
    cCameraDX c = Looking({0, 0, 10});
    const struct {
        const char* what;
        float box[6];
        int outside;
    } boxes[] = {
        {"in front", {-1, -1, 10, 1, 1, 12}, 0},
        {"behind the eye", {-1, -1, -5, 1, 1, -2}, 1},
        {"beyond the far plane", {-1, -1, 101, 1, 1, 105}, 1},
        {"left, beyond the margin", {-30, -1, 19, -20.5f, 1, 20}, 1},
        // The left plane at z=20 passes x = -20.2; a box 0.05 past it still counts as in.
        {"left, within the margin", {-30, -1, 19.9f, -20.25f, 1, 20}, 0},
        {"straddling", {-25, -1, 19, -15, 1, 20}, 0},
    };
    for (const auto& b : boxes)
        EXPECT_EQ(c.BoxOutside(b.box), b.outside) << b.what;
    float inside[6] = {-1, -1, 10, 1, 1, 12};
    for (const tFrustumPlane& p : c.planes)
        EXPECT_EQ(BoxInsidePlane(p, inside), 1);
    float straddle[6] = {-1, -1, 0, 1, 1, 12};
    EXPECT_EQ(BoxInsidePlane(c.planes[FRUSTUM_NEAR], straddle), 0);
}

TEST(Camera, ScreenCoverOfCameraFacingSquares)
{
    // 90 degrees and square: at depth z the screen is 2z wide and high.
    cCameraDX c = Looking({0, 0, 10});
    struct {
        const char* what;
        tVector3 centre;
        float half, cover;
    } rows[] = {
        {"a quarter of the width at depth 10", {0, 0, 10}, 2.5f, 0.0625f},
        {"larger than the screen", {0, 0, 10}, 30.0f, 1.0f},
        {"half off the right edge", {10, 0, 10}, 5.0f, 0.125f},
        {"wholly off to the side", {40, 0, 10}, 5.0f, 0.0f},
        {"through the eye", {0, 0, 2}, 5.0f, 1.0f},
        {"behind the eye", {0, 0, -8}, 5.0f, 0.0f},
        {"within the near distance", {0, 0, 0.5f}, 0.1f, 1.0f},
    };
    for (const auto& r : rows)
        EXPECT_NEAR(c.ScreenCover(r.centre, r.half), r.cover, 1e-5) << r.what;
    // No larger than the share of the half-height; nothing before the near plane.
    EXPECT_FLOAT_EQ(c.LimitHalfSide({0, 0, 20}, 50.0f, 0.5f), 10.0f);
    EXPECT_FLOAT_EQ(c.LimitHalfSide({0, 0, 20}, 3.0f, 0.5f), 3.0f);
    EXPECT_EQ(c.LimitHalfSide({0, 0, 0.5f}, 3.0f, 0.5f), 0.0f);
    // Without a perspective sizes are left alone and no cover is reported: an orthographic camera
    // keeps the angle of the perspective set before it, but must not use it.
    cCameraDX flat = Looking({0, 0, 10}), unset;
    flat.SetProjParams(200.0f, 100.0f, 1.0f, 100.0f, 1);
    for (const cCameraDX* o : {&flat, &unset}) {
        const char* what = o == &flat ? "orthographic after a perspective" : "no projection set";
        EXPECT_EQ(o->ScreenCover({0, 0, 10}, 100.0f), 0.0f) << what;
        EXPECT_EQ(o->LimitHalfSide({0, 0, 10}, 100.0f, 0.5f), 100.0f) << what;
        EXPECT_EQ(o->LimitHalfSide({0, 0, 0.5f}, 3.0f, 0.5f), 3.0f) << what;
    }
}

TEST(Camera, SignCodesAndCornerTables)
{
    EXPECT_EQ(PlaneSignCode({1, 1, 1}), 0);
    EXPECT_EQ(PlaneSignCode({-1, 0, 2}), 1);
    EXPECT_EQ(PlaneSignCode({0, -0.5f, -1}), 6);
    EXPECT_EQ(PlaneSignCode({NAN, 1, 1}), 1);
    for (int code = 0; code < 8; ++code)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(g_boxFarCorner[code][axis] + g_boxNearCorner[code][axis], 2 * axis + 3) << code;
}

} // namespace
