/*
 * Camera controllers that, each frame, turn an entity's world pose into the eye position, view
 * direction, right and up vectors and look-at point, which SetCamera hands to a cCamera. Make
 * picks the subclass for a mode number, and TakeOver carries the entity, eye, distances and shake
 * across a mode change. Each Update rebuilds the frame, AppEffects then tilts it by any running
 * shake, and BuildMatrix packs it into rows. Without an entity, the base, follow, fix, slide and
 * rotate Updates leave the frame untouched, so a caller may write the fields directly and have
 * them kept.
 */
#include "World/CameraControl.h"

#include "Core/Random.h"
#include "Render/Camera.h"
#include "World/Entity.h"
#include "World/Location.h"
#include "World/Phys.h"
#include "World/WorldHooks.h"
#include "World/ZoneMan.h"

#include <cmath>
#include <new>

namespace {

tVector3 Row(const tMatrix4& m, int i)
{
    // Update reads row 3 of an entity's world matrix as its position and rows 0 to 2 as its right,
    // up and forward axes.
    return {m.m[i][0], m.m[i][1], m.m[i][2]};
}

tVector3 Normalized(tVector3 v)
{
    Vec3Normalize(v);
    return v;
}

}  // namespace

cCameraControl::cCameraControl()
    : entity(nullptr),
      position(g_vecZero),
      direction(g_vecAxisZ),
      lookAt(g_vecAxisZ),
      right(g_vecAxisX),
      up(g_vecAxisY),
      matrix{},
      nearDist(50.0f),
      farDist(70.0f),
      shake(0.0f),
      shakePeak(0.0f),
      flags(0)
{
}

cCameraControl::~cCameraControl() = default;

// Nothrow new gives the caller null instead of an exception when allocation fails. CAM_THIRD
// builds the turret controller, which adds a wall test to the third-person view; CAM_FIRST and
// unknown numbers get the base controller.
cCameraControl* cCameraControl::Make(int mode)
{
    switch (mode) {
    case CAM_FOLLOW:
        return new (std::nothrow) cCameraFollow;
    case CAM_THIRD:
        return new (std::nothrow) cCameraTurret;
    case CAM_FIX:
        return new (std::nothrow) cCameraFix;
    case CAM_SLIDE:
        return new (std::nothrow) cCameraSlide;
    case CAM_ROTATE:
        return new (std::nothrow) cCameraRotate;
    default:
        return new (std::nothrow) cCameraControl;
    }
}

// Direction, right, matrix and flags are not copied: the next Update rebuilds the frame, and the
// new controller keeps its own flags.
void cCameraControl::TakeOver(const cCameraControl& old)
{
    entity = old.entity;
    position = old.position;
    lookAt = old.lookAt;
    up = old.up;
    nearDist = old.nearDist;
    farDist = old.farDist;
    shake = old.shake;
    shakePeak = old.shakePeak;
}

void cCameraControl::SetEntity(cBaseEntity* e)
{
    // cObjCamera sets this lock while a sequence runs, so other callers cannot re-attach the
    // camera.
    if (flags & CAMF_LOCKED)
        return;
    entity = e;
    if (!e)
        return;
    // For a non-ship, only the ship bit is cleared, so a shake in progress goes on.
    if (IsShipEntity(e))
        flags = CAMF_SHIP;  // also ends a running shake
    else
        flags &= ~CAMF_SHIP;
}

void cCameraControl::SetCamera(cCamera* camera)
{
    if (camera)
        camera->SetViewParams(position, lookAt, up);
}

void cCameraControl::BuildMatrix()
{
    // With the eye in the last row and a 1 in its last column, a row vector (x, y, z, 1) times
    // this matrix gives x·right + y·up + z·direction + position: camera space to world space.
    matrix = tMatrix4{{{right.x, right.y, right.z, 0},
                       {up.x, up.y, up.z, 0},
                       {direction.x, direction.y, direction.z, 0},
                       {position.x, position.y, position.z, 1}}};
}

void cCameraControl::Shake(float amount)
{
    // Only the call that starts a shake sets the peak; later calls during it can only raise the
    // current value.
    if (amount > shake)
        shake = amount;
    if (!(flags & CAMF_SHAKING)) {
        shakePeak = amount;
        flags |= CAMF_SHAKING;
    }
}

void cCameraControl::Update(float)
{
    if (!entity)
        return;
    const tMatrix4& w = entity->m_world;
    position = Row(w, 3);
    up = Row(w, 1);
    direction = Row(w, 2);
    right = Vec3Cross(up, direction);
    lookAt = Vec3Add(position, direction);
}

tVector3 cCameraControl::FrameRight(const tVector3& ld) const
{
    // When the view is within about 11.5 degrees of the entity's Y axis, the cross with Y is near
    // zero, so the entity's X axis is used instead. The entity must be non-null.
    if (std::fabs(Vec3Dot(entity->m_axisY, ld)) > 0.98f)
        return Normalized(Vec3Cross(entity->m_axisX, ld));
    return Normalized(Vec3Cross(entity->m_axisY, ld));
}

void cCameraControl::LookFrame(const tVector3& point)
{
    tVector3 ld = Normalized(Vec3Sub(point, position));
    right = FrameRight(ld);
    up = Vec3Cross(ld, right);
    direction = ld;
    lookAt = Vec3Add(position, ld);
}

void cCameraControl::AppEffects(float dt)
{
    if (!(flags & CAMF_SHAKING))
        return;
    if (shake <= 0.0f) {
        flags &= ~CAMF_SHAKING;
        return;
    }
    // k is the shake left as a fraction of its peak, and e = 0.5 − |0.5 − k| is a tent over it: k
    // = 1 gives 0, k = 0.5 gives 0.5 and k = 0.25 gives 0.25, so the tilt is widest halfway
    // through.
    float k = shakePeak != 0.0f ? shake / shakePeak : 0.0f;
    float e = 0.5f - std::fabs(0.5f - k);
    float ax = float(Random15() - 16383) * e * 9.155553e-7f;
    float ay = float(Random15() - 16383) * e * 9.155553e-7f;
    // m's rows are orthonormal, a rotation by ax and ay, so the three axes stay perpendicular
    // after the random tilt.
    float cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay);
    const tMatrix3 m = {{{cy, sx * sy, -cx * sy}, {0, cx, sx}, {sy, -sx * cy, cx * cy}}};
    up = RowsDot(m, up);
    right = RowsDot(m, right);
    direction = RowsDot(m, direction);
    lookAt = Vec3Add(position, direction);
    float next = shake - dt;
    // The shake first loses dt. Above half its peak it is also scaled by 1 − 0.4·dt; below half it
    // is scaled up a little, which slows the fall. For example, shake 0.5, peak 2 and dt 0.1 give
    // 0.4 × 1.0909 ≈ 0.436. Once it reaches zero, the next call clears the flag.
    shake = k < 0.5f ? next * (1.0f + 0.909091f * dt) : next * (1.0f - 0.4f * dt);
}

void cCameraFollow::SetParam1(const tVector3& v)
{
    farDist = v.x;
    nearDist = v.y;
}

void cCameraFollow::Update(float dt)
{
    if (!entity)
        return cCameraControl::Update(dt);
    tVector3 v = Vec3Sub(Row(entity->m_world, 3), position);
    float d = std::sqrt(Vec3LengthSq(v));
    // On top of the entity there is no direction to it: keep looking where we looked.
    tVector3 n = d < 0.0001f ? Normalized(lookAt) : Vec3Scale(v, 1.0f / d);
    // The eye moves only as far as it must to bring the distance back into [nearDist, farDist].
    // With 50 and 70, an entity 100 away pulls the eye 30 closer, and one 20 away pushes it 30
    // back.
    if (d > farDist)
        Vec3AddTo(position, Vec3Scale(n, d - farDist));
    else if (d < nearDist)
        Vec3AddTo(position, Vec3Scale(n, d - nearDist));
    tVector3 u = Row(entity->m_world, 1), e = Row(entity->m_world, 0);
    right = Normalized(std::fabs(Vec3Dot(u, n)) > 0.98f ? Vec3Cross(e, n) : Vec3Cross(u, n));
    up = Vec3Cross(n, right);
    direction = n;
    lookAt = Vec3Add(position, n);
}

cCameraThird::cCameraThird() : lagX(0.0f), lagY(1.0f), focusDist(100.0f), mouseX(0.0f), mouseY(0.0f)
{
    // A third-person camera starts with both limits at the near distance.
    farDist = nearDist;
}

void cCameraThird::SetParam3(const tVector3& v)
{
    mouseX += v.x;
    mouseY += v.y;
}

void cCameraThird::Update(float dt)
{
    if (!entity)
        return cCameraControl::Update(dt);
    const tMatrix4& w = entity->m_world;
    tVector3 r = Row(w, 0), u = Row(w, 1), f = Row(w, 2), p = Row(w, 3);
    right = r;
    float wanted = focusDist;
    // A ship camera with a target pushes the look point out to the target's distance, capped at
    // 1000.
    if (cBaseEntity* target = entity->GetTargetEntity(); target && (flags & CAMF_SHIP))
        wanted = std::sqrt(Vec3LengthSq(Vec3Sub(target->m_pos, p)));
    if (wanted > 1000.0f)
        wanted = 1000.0f;
    float most = 200.0f * dt;
    // focusDist moves toward wanted by at most 200 per second: from 100 toward 500 with dt 0.5, it
    // becomes 200.
    if (std::fabs(wanted - focusDist) <= most)
        focusDist = wanted;
    else
        focusDist += wanted > focusDist ? most : -most;
    tVector3 focus = Vec3Add(p, Vec3Scale(f, focusDist));
    // Only a ship keeps steering lag; anything else is followed straight behind and level.
    lagX = lagY = 0.0f;
    if (iWorldShip* ship = dynamic_cast<iWorldShip*>(entity)) {
        float hv, hl, vv, vl;
        ship->GetSteering(hv, hl, vv, vl);
        lagX = hv + hl;
        lagY = vv + vl;
    }
    // The eye sits nearDist behind the entity, moved 18 units sideways per unit of horizontal
    // steering and 10 up per unit of vertical, then looks at the focus point.
    position = Vec3Add(Vec3Add(Vec3Sub(p, Vec3Scale(f, nearDist)), Vec3Scale(r, 18.0f * lagX)),
                       Vec3Scale(u, 10.0f * lagY));
    tVector3 ld = Normalized(Vec3Sub(focus, position));
    up = Vec3Cross(ld, right);
    direction = ld;
    lookAt = Vec3Add(position, ld);
}

void cCameraTurret::Update(float dt)
{
    cCameraThird::Update(dt);
    if (!g_location || !g_location->zones)
        return;
    // Whatever stands between the near point and the camera pulls the camera in front of it.
    tVector3 from = Vec3Add(position, Vec3Scale(direction, nearDist));
    tZoneQuery q{};
    // The ray runs back from the near point toward the eye for nearDist; on a mesh hit, the eye
    // moves to 2 units in front of the hit and keeps its direction.
    if (g_location->zones->RayHit(from, Vec3Negate(direction), q, nearDist, ZONERAY_MESH)) {
        position = Vec3Add(q.point, Vec3Scale(direction, 2.0f));
        lookAt = Vec3Add(position, direction);
    }
}

void cCameraFix::Update(float dt)
{
    if (!entity)
        return cCameraControl::Update(dt);
    // accum grows by step once per call, not per second, until it reaches limit.
    if (accum < limit)
        accum += step;
    tVector3 ld = Normalized(Vec3Sub(entity->m_pos, position));
    tVector3 r = FrameRight(ld);
    up = Vec3Cross(ld, r);
    right = Vec3Cross(up, ld);
    direction = ld;
    lookAt = Vec3Add(position, ld);
}

void cCameraSlide::Update(float dt)
{
    if (!entity)
        return cCameraControl::Update(dt);
    tVector3 to = Vec3Sub(destination, position);
    float d = std::sqrt(Vec3LengthSq(to));
    // Within 1 unit of the destination, the slide posts location event 1 on each call and leaves
    // the view as it was.
    if (d < 1.0f) {
        cLocation::PostEvent(1);
        return;
    }
    tVector3 n = Vec3Scale(to, 1.0f / d);
    Vec3AddTo(position, Vec3Scale(n, dt * speed));
    tVector3 ld = Normalized(Vec3Sub(entity->m_pos, position));
    // Up is taken across the motion and the view, so the horizon follows the slide, unless the two
    // are nearly parallel.
    if (std::fabs(Vec3Dot(n, ld)) <= 0.98f) {
        up = Normalized(Vec3Cross(n, ld));
    } else {
        right = FrameRight(ld);
        up = Vec3Cross(ld, right);
    }
    direction = ld;
    lookAt = Vec3Add(position, ld);
}

void cCameraRotate::Update(float dt)
{
    if (!entity)
        return cCameraControl::Update(dt);
    // The factor is pi/180, so angSpeed is read as degrees per unit of dt; m is the axis-angle
    // rotation about the entity's Y axis by that angle.
    float a = dt * angSpeed * 0.017453292f;
    float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    tVector3 u = entity->m_axisY;
    const tMatrix3 m = {{{t * u.x * u.x + c, t * u.x * u.y + s * u.z, t * u.x * u.z - s * u.y},
                           {t * u.x * u.y - s * u.z, t * u.y * u.y + c, t * u.y * u.z + s * u.x},
                           {t * u.x * u.z + s * u.y, t * u.y * u.z - s * u.x, t * u.z * u.z + c}}};
    tVector3 o = Vec3Sub(position, entity->m_pos);
    // Rotating the eye's offset keeps its distance from the entity; LookFrame then turns the view
    // back toward the entity.
    position = Vec3Add(entity->m_pos, RowsDot(m, o));
    LookFrame(entity->m_pos);
}
