/*
 * Rigid-body stepping over the two-slot state of cPhysBase: Integrate fills the slot that is not
 * current from the current one and makes it current, so RestoreLastState can undo a step by
 * flipping the index back. For cPhysObj, ComputeForces first turns the pushed forces and torques,
 * plus damping, into force and torque, and the next Integrate consumes them. Integrate advances
 * position, orientation, velocity and angular momentum, then derives angular velocity through the
 * world inverse inertia. SetMass and SetDim both feed ComputeInertia, which needs a mass and all
 * three half extents.
 */
#include "World/Phys.h"

#include "Core/Log.h"
#include "World/CameraControl.h"
#include "World/Location.h"

#include <cmath>
#include <cstring>

namespace {

const tMatrix3 kIdentity3 = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// Row-by-column product, so the result is a times b.
tMatrix3 Mul(const tMatrix3& a, const tMatrix3& b)
{
    tMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

tMatrix3 Transpose(const tMatrix3& a)
{
    tMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[j][i];
    return r;
}

tVector3 Column(const tMatrix3& m, int j)
{
    return {m.m[0][j], m.m[1][j], m.m[2][j]};
}

void SetColumn(tMatrix3& m, int j, const tVector3& v)
{
    m.m[0][j] = v.x;
    m.m[1][j] = v.y;
    m.m[2][j] = v.z;
}

}  // namespace

tVector3 RowsDot(const tMatrix3& m, const tVector3& v)
{
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

tVector3 PhysCameraPos()
{
    if (g_location && g_location->camera)
        return g_location->camera->position;
    return g_vecZero;
}

void cVecList::Append(const tVector3& v)
{
    // Grows only when full; with capacity 2, last 0 still fits, while last 1 grows the array to 4
    // and stores at index 2.
    if (capacity - last < 2) {
        tVector3* bigger = new tVector3[capacity + grow];
        // last of -1 means the list is empty and there is nothing to copy.
        if (last >= 0)
            std::memcpy(bigger, items, sizeof(tVector3) * (last + 1));
        delete[] items;
        items = bigger;
        capacity += grow;
    }
    items[++last] = v;
}

tVector3 cVecList::Sum() const
{
    tVector3 s = g_vecZero;
    for (int i = 0; i <= last; ++i)
        Vec3AddTo(s, items[i]);
    return s;
}

cPhysBase::cPhysBase()
    : indexInOwner(0),
      halfExtents(g_vecZero),
      invMass(0.0f),
      maxSpeed(100.0f),
      position{g_vecZero, g_vecZero},
      angVelocity{g_vecZero, g_vecZero},
      linDamping(0.5f),
      speed(0.0f),
      velocity{g_vecZero, g_vecZero},
      current(0),
      orientation{kIdentity3, kIdentity3},
      invBodyInertia(kIdentity3),
      viewDistSq(0.0f),
      owner(nullptr),
      flags(0)
{
}

cPhysBase::~cPhysBase() = default;

void cPhysBase::SetMass(float mass)
{
    // The negated test also rejects NaN; a rejected mass leaves invMass and the inertia unchanged.
    if (!(mass >= 0.001f)) {
        g_log.Print(LOG_PHYS, "Mass too small for phys object !\n");
        return;
    }
    invMass = 1.0f / mass;
    ComputeInertia();
}

void cPhysBase::SetDim(float x, float y, float z)
{
    SetDim(tVector3{x, y, z});
}

void cPhysBase::SetDim(const tVector3& h)
{
    halfExtents = h;
    ComputeInertia();
}

void cPhysBase::ComputeInertia()
{
    const tVector3& h = halfExtents;
    // Without a mass or with a flat box, the previous inverse inertia (identity at first) stays.
    if (h.x < 0.0001f || h.y < 0.0001f || h.z < 0.0001f || invMass == 0.0f)
        return;
    float m = 1.0f / invMass;
    invBodyInertia = tMatrix3{};
    // Solid box: I = m(hy²+hz²)/3 for full sides of 2h, so its inverse is 3/(m(hy²+hz²)); m 2 and
    // h (1,1,1) give 0.75 on each axis.
    invBodyInertia.m[0][0] = 3.0f / (m * (h.y * h.y + h.z * h.z));
    invBodyInertia.m[1][1] = 3.0f / (m * (h.x * h.x + h.z * h.z));
    invBodyInertia.m[2][2] = 3.0f / (m * (h.x * h.x + h.y * h.y));
}

void cPhysBase::RestoreLastState()
{
    // The other slot still holds the state from before the last step, so one call undoes a step
    // and a second call restores it.
    current = 1 - current;
}

void cPhysBase::SetAxisX(const tVector3& v)
{
    // Writes row 0 of the current slot only; the other slot keeps its old axis until the next step
    // copies over it.
    std::memcpy(orientation[current].m[0], &v, sizeof v);
}
void cPhysBase::SetAxisY(const tVector3& v)
{
    std::memcpy(orientation[current].m[1], &v, sizeof v);
}
void cPhysBase::SetAxisZ(const tVector3& v)
{
    std::memcpy(orientation[current].m[2], &v, sizeof v);
}

void cPhysBase::ClampSpeed(tVector3& v)
{
    float s2 = Vec3LengthSq(v);
    // Velocities below this squared length are zeroed; speed then gets the squared value, not a
    // root.
    if (s2 < 0.001f) {
        v = g_vecZero;
        speed = s2;
        return;
    }
    if (s2 > maxSpeed * maxSpeed)
        Vec3SetLength(v, maxSpeed);
    speed = std::sqrt(s2);
}

void cPhysBase::UpdateViewDist(int state)
{
    // Measured for the given slot, which need not be current yet.
    viewDistSq = Vec3LengthSq(Vec3Sub(position[state], PhysCameraPos()));
}

void cPhysBase::Integrate(float dt)
{
    int c = current, n = 1 - c;
    current = n;
    // The entered state starts as a copy of the one left: a drifting body keeps its velocity,
    // orientation and spin in both states, so it moves every step and not every other.
    velocity[n] = velocity[c];
    orientation[n] = orientation[c];
    angVelocity[n] = angVelocity[c];
    // Uses the velocity from before the clamp, so a clamp takes effect only on the next step.
    position[n] = Vec3Add(position[c], Vec3Scale(velocity[n], dt));
    ClampSpeed(velocity[n]);
    UpdateViewDist(n);
}

cPhysObj::cPhysObj()
    : angDamping(50.0f),
      maxTurnRate(1.68f),
      angMomentum{g_vecZero, g_vecZero},
      force(g_vecZero),
      torque(g_vecZero),
      heldImpulse(g_vecZero),
      heldTurn(g_vecZero),
      invWorldInertia(kIdentity3),
      angSpeed(0.0f)
{
}

cPhysObj::~cPhysObj() = default;

void cPhysObj::ComputeForces()
{
    const float step = 0.01f;
    ComputeForces(step, step, step);
}

void cPhysObj::ComputeForces(float frameTime, float span, float stepped)
{
    int c = current;
    if (invMass == 0.0f) {
        // Never given a mass: no finite mass to scale by, so it takes no forces.
        force = torque = heldImpulse = heldTurn = g_vecZero;
    } else {
        // The pushes are spread evenly over the time still to simulate; the share of the time
        // carried over stays held for the next frame.
        Vec3AddTo(heldImpulse, Vec3Scale(forces.Sum(), frameTime));
        // A frame of 0.016 with carried 0.004 gives span 0.02 and stepped 0.02; a force of 10
        // leaves heldImpulse at 0.16, pushed at 8, and nothing held over afterwards.
        Vec3AddTo(heldTurn, Vec3Scale(torques.Sum(), frameTime));
        tVector3 pushed = g_vecZero, turned = g_vecZero;
        if (span > 0.0f) {
            pushed = Vec3Scale(heldImpulse, 1.0f / span);
            turned = Vec3Scale(heldTurn, 1.0f / span);
            heldImpulse = Vec3Sub(heldImpulse, Vec3Scale(pushed, stepped));
            heldTurn = Vec3Sub(heldTurn, Vec3Scale(turned, stepped));
        }
        float m = 1.0f / invMass;
        // Damping is scaled by mass, so its acceleration is -linDamping times velocity whatever
        // the mass.
        force = Vec3Add(Vec3Scale(Vec3Scale(velocity[c], -linDamping), m), pushed);
        torque = Vec3Add(Vec3Scale(Vec3Scale(angVelocity[c], -angDamping), m), turned);
    }
    // Emptied on every call, massless bodies included, so a push never counts twice.
    forces.Clear();
    torques.Clear();
}

void cPhysObj::Integrate(float dt)
{
    int c = current, n = 1 - c;
    position[n] = Vec3Add(position[c], Vec3Scale(velocity[c], dt));

    const tVector3& w = angVelocity[c];
    // Cross-product matrix of w: spin times orientation rotates each column by w, which gives the
    // explicit Euler update below.
    tMatrix3 spin = {{{0, -w.z, w.y}, {w.z, 0, -w.x}, {-w.y, w.x, 0}}};
    tMatrix3 turn = Mul(spin, orientation[c]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            orientation[n].m[i][j] = orientation[c].m[i][j] + dt * turn.m[i][j];

    velocity[n] = Vec3Add(velocity[c], Vec3Scale(force, dt * invMass));
    ClampSpeed(velocity[n]);
    angMomentum[n] = Vec3Add(angMomentum[c], Vec3Scale(torque, dt));

    tMatrix3& o = orientation[n];
    // Gram-Schmidt keeps column 0's direction, rebuilds 2 as 0×1 and then 1 as 2×0, so drift from
    // the Euler update cannot skew or scale the axes.
    tVector3 k0 = Column(o, 0);
    Vec3Normalize(k0);
    tVector3 k2 = Vec3Cross(k0, Column(o, 1));
    Vec3Normalize(k2);
    tVector3 k1 = Vec3Cross(k2, k0);
    Vec3Normalize(k1);
    SetColumn(o, 0, k0);
    SetColumn(o, 1, k1);
    SetColumn(o, 2, k2);

    // R·I⁻¹·Rᵀ; with the diagonal or identity body inverse set in this file the result is
    // symmetric.
    invWorldInertia = Mul(Mul(o, invBodyInertia), Transpose(o));
    const tVector3& L = angMomentum[n];
    tVector3& av = angVelocity[n];
    // L as a row vector times the matrix, which equals the matrix times L because the matrix is
    // symmetric.
    av.x = L.x * invWorldInertia.m[0][0] + L.y * invWorldInertia.m[1][0] + L.z * invWorldInertia.m[2][0];
    av.y = L.x * invWorldInertia.m[0][1] + L.y * invWorldInertia.m[1][1] + L.z * invWorldInertia.m[2][1];
    av.z = L.x * invWorldInertia.m[0][2] + L.y * invWorldInertia.m[1][2] + L.z * invWorldInertia.m[2][2];
    float a2 = Vec3LengthSq(av);
    if (a2 < 0.00001f) {
        av = g_vecZero;
        angSpeed = a2;
    } else {
        angSpeed = std::sqrt(a2);
    }
    UpdateViewDist(n);
    // The index flips only here, so the clamp and view distance above name slot n explicitly.
    current = n;
}

void cPhysObj::AddLinImpulse(const tVector3& impulse)
{
    // Scaled by inverse mass, so a body with no mass takes no change.
    Vec3AddTo(velocity[current], Vec3Scale(impulse, invMass));
}

void cPhysObj::AddRotImpulse(const tVector3& impulse)
{
    // Adds the orientation times the impulse straight to the angular velocity, with no inertia or
    // mass scaling.
    Vec3AddTo(angVelocity[current], RowsDot(orientation[current], impulse));
}
