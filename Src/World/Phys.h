// Rigid bodies: two complete copies of the moving state, so that a step can be undone
// by flipping the current-state index instead of copying.
#pragma once
#include "Core/Vector.h"

#include <cstdint>

class cBaseEntity;

// Physics flags of a body (the manager's pairing rules read them).
enum {
    PHYSF_NOCOLL = 0x1,
    PHYSF_IMMOVABLE = 0x2,
    PHYSF_STATIC = 0x4,
    PHYSF_ALWAYSTEST = 0x8,
    PHYSF_SHIP = 0x10,
    PHYSF_IN_MANAGER = 0x8000,  // set while the physics manager holds the body
};

// Forces and torques pushed during a frame, held by value; emptying keeps the storage.
class cVecList {
public:
    cVecList() : items(nullptr), capacity(2), last(-1), grow(2) { items = new tVector3[capacity]; }
    ~cVecList() { delete[] items; }
    cVecList(const cVecList&) = delete;
    cVecList& operator=(const cVecList&) = delete;
    void Append(const tVector3& v);
    void Clear() { last = -1; }
    tVector3 Sum() const;

    tVector3* items;
    int capacity;
    int last;
    int grow;
};

class cPhysBase {
public:
    cPhysBase();
    virtual ~cPhysBase();
    cPhysBase(const cPhysBase&) = delete;
    cPhysBase& operator=(const cPhysBase&) = delete;

    virtual void SetMass(float mass);
    virtual void ComputeForces() {}
    // The forces for a frame of frameTime that leaves span of time to simulate, of which
    // stepped runs now (whole sub-steps) and the rest is carried into the next frame.
    virtual void ComputeForces(float frameTime, float span, float stepped)
    {
        (void)frameTime, (void)span, (void)stepped;
        ComputeForces();
    }
    virtual void Integrate(float dt);
    virtual void SetDim(float x, float y, float z);
    virtual void SetDim(const tVector3& halfExtents);
    virtual void AddRotation(const tVector3&) {}
    virtual void AddForce(const tVector3&) {}
    virtual void AddLinImpulse(const tVector3&) {}
    virtual void AddRotImpulse(const tVector3&) {}
    virtual void RestoreLastState();
    virtual void ComputeInertia();

    void SetAxisX(const tVector3& v);
    void SetAxisY(const tVector3& v);
    void SetAxisZ(const tVector3& v);

    // A body whose mass was never accepted has inverse mass 0: it is treated as infinitely heavy.
    bool IsImmovable() const { return (flags & PHYSF_IMMOVABLE) || invMass == 0.0f; }
    tVector3& Pos() { return position[current]; }
    tVector3& Vel() { return velocity[current]; }
    tVector3& AngVel() { return angVelocity[current]; }
    tMatrix3& Orient() { return orientation[current]; }
    const tVector3& Pos() const { return position[current]; }

    int32_t indexInOwner;
    tVector3 halfExtents;
    float invMass;
    float maxSpeed;
    tVector3 position[2];
    tVector3 angVelocity[2];
    float linDamping;
    float speed;
    tVector3 velocity[2];
    int32_t current;
    tMatrix3 orientation[2];
    tMatrix3 invBodyInertia;
    float viewDistSq;
    cBaseEntity* owner;
    uint16_t flags;

protected:
    // The speed clamp of a step on the velocity of the state being entered; refreshes speed.
    void ClampSpeed(tVector3& v);
    void UpdateViewDist(int state);
};

class cPhysObj : public cPhysBase {
public:
    cPhysObj();
    ~cPhysObj() override;

    // The pushed forces act for one sub-step (a frame of 0.01 s that runs one).
    void ComputeForces() override;
    void ComputeForces(float frameTime, float span, float stepped) override;
    void Integrate(float dt) override;
    void AddRotation(const tVector3& torque) override { torques.Append(torque); }
    void AddForce(const tVector3& f) override { forces.Append(f); }
    void AddLinImpulse(const tVector3& impulse) override;
    void AddRotImpulse(const tVector3& impulse) override;

    float angDamping;
    float maxTurnRate;
    tVector3 angMomentum[2];
    tVector3 force;
    tVector3 torque;
    cVecList forces;
    cVecList torques;
    // Pushes (force times the frame they were pushed for) not yet simulated: a frame too short
    // for a sub-step hands its pushes on instead of losing them.
    tVector3 heldImpulse;
    tVector3 heldTurn;
    tMatrix3 invWorldInertia;
    float angSpeed;
};

// The matrix times a column vector: component i is row i dotted with the vector.
tVector3 RowsDot(const tMatrix3& m, const tVector3& v);

// Camera position the bodies measure their view distance to; the zero vector without a location.
tVector3 PhysCameraPos();
