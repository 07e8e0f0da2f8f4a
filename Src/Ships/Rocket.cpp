/*
 * Implements the guided rocket. The constructor makes a physics body that starts with collisions
 * off, and InitSound starts an engine sound through the ship hooks. Update ages the rocket and
 * turns collisions on after 0.1 s. It then steers toward the target point, or toward a point 1000
 * units ahead when there is no target entity, and pushes the rocket along its nose. OnCollision
 * plays the bullet type's impact sound and effect, damages what was hit in the owner's name, and
 * kills the rocket. The destructor stops the engine sound if it is still playing.
 */
#include "Ships/Rocket.h"
#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Mesh/TmpFX.h"
#include "Script/Runtime/ClassManager.h"
#include "Ships/Ships.h"
#include "Ships/Turn.h"
#include "World/Bullets.h"
#include "World/Location.h"
#include "World/Phys.h"

#include <algorithm>
#include <cmath>
#include <new>

IMPLEMENT_REPLICATOR(cObjRocket, cBaseEntity)
EXPORT_PARENT_ONLY(cObjRocket, cBaseEntity)

cObjRocket::cObjRocket()
{
    m_turnTuning = 0.0f;
    // The rocket cannot collide until Update clears PHYSF_NOCOLL, which keeps it out of its
    // launcher.
    CreatePhysObj(1.0f, 10.0f, 7.5f, 15.0f);
    if (m_phys)
        m_phys->flags |= PHYSF_NOCOLL | PHYSF_ALWAYSTEST;
    // Turn limit in degrees per second; Update converts it to radians with 0.017453292.
    m_pitchSpeed = 950.0f;
}

cObjRocket::~cObjRocket()
{
    if (m_enginePlaying >= 0 && g_shipHooks.stopSound)
        g_shipHooks.stopSound(m_enginePlaying);
}

void cObjRocket::InitSound()
{
    if (!g_shipHooks.create3DSound)
        return;
    m_engineSound = g_shipHooks.create3DSound("Sounds\\Engines\\rocket.wav", 2, 75.0f, 7500.0f, 1);
    if (m_engineSound >= 0 && g_shipHooks.playSound)
        m_enginePlaying = g_shipHooks.playSound(m_engineSound);
}

void cObjRocket::Update(float dt)
{
    TRACE_BEGIN("cObjRocket::Update");
    cBaseEntity::Update(dt);
    if (m_flags & ENTF_DYING)
        return;
    // A dying owner is dropped, so the damage and the Record call in OnCollision are not credited
    // to it.
    if (cBaseEntity* owner = m_owner.Get(); !owner || (owner->m_flags & ENTF_DYING))
        m_owner.Clear();
    if (m_lifeTime > m_lifeSpan) {
        Die(nullptr);
        return;
    }
    // From 0.1 s on the rocket is clear of its launcher and may hit things.
    if (m_lifeTime > 0.1f && m_phys)
        m_phys->flags &= ~PHYSF_NOCOLL;
    if (!GetTargetEntity())
        SetTargetPoint(Vec3Add(m_pos, Vec3Scale(m_axisZ, 1000.0f)));

    tVector3 d = UnitOrZeroVec(Vec3Sub(m_targetPoint, m_pos));
    tVector3 right, up, f;
    CurrentAxes(this, right, up, f);
    float c = Vec3Dot(d, f);
    // A cosine of 0.99999 or more counts as aligned, so there is no turn. Near c = -1 the cross
    // product of f and d vanishes, so right + up is used as the turn axis instead.
    if (c < 0.99999f) {
        tVector3 axis = c >= 0.0f || -c < 0.99999f ? Vec3Cross(f, d) : Vec3Add(right, up);
        axis = UnitOrZeroVec(axis);
        // Clamping keeps rounding from pushing the cosine outside [-1, 1], where acos gives NaN.
        float a = std::acos(std::min(1.0f, std::max(-1.0f, c)));
        // For example, dt 0.02 at 950 degrees per second caps the turn at 19 degrees, about 0.332
        // rad.
        float maxTurn = dt * m_pitchSpeed * 0.017453292f;
        if (a > maxTurn)
            a = maxTurn;
        // The share of the capped angle grows by 1.3 each frame from 0.1 (0.1, 0.13, 0.169, ...)
        // up to 0.9. It is never reset, so the rocket's turning firms up over time.
        m_turnTuning = std::max(0.1f, m_turnTuning * 1.3f);
        if (m_turnTuning >= 0.9f)
            m_turnTuning = 0.9f;
        TurnEntity(this, axis, m_turnTuning * a);
    }
    // Thrust acts along the nose as it was before this frame's turn.
    if (m_phys)
        m_phys->AddForce(Vec3Scale(f, m_speed));
    if (m_enginePlaying >= 0) {
        // A hook that is missing, or that returns 0, means nothing plays under the index, so it is
        // dropped and the destructor will not stop it.
        if (!g_shipHooks.placePlaying || !g_shipHooks.placePlaying(m_enginePlaying, m_pos))
            m_enginePlaying = -1;
    }
    TRACE_END;
}

void cObjRocket::OnCollision(cBaseEntity* other)
{
    // A rocket explodes once, even when a step reports several contacts.
    if (m_flags & ENTF_DYING)
        return;
    cBaseEntity* owner = m_owner.Get();
    tVector3 right, up, f;
    CurrentAxes(this, right, up, f);
    // Without a bullet manager or type there is no sound, effect or owner record, but damage below
    // is still dealt.
    if (const tBulletType* t = g_bulletManager ? g_bulletManager->GetType(m_bulletType) : nullptr) {
        if (t->impactSound >= 0 && g_shipHooks.playSound) {
            int playing = g_shipHooks.playSound(t->impactSound);
            if (playing >= 0 && g_shipHooks.placePlaying)
                g_shipHooks.placePlaying(playing, m_pos);
        }
        if (owner)
            owner->Record(2);
        int id = g_classManager ? g_classManager->CreateInstance("cObjTmpFX", 1, 1) : -1;
        cObjRecord* r = id >= 0 ? g_classManager->GetObject(id) : nullptr;
        if (auto* fx = r ? dynamic_cast<cObjTmpFX*>(r->ResolveNative()) : nullptr) {
            fx->position = m_pos;
            fx->forward = f;
            fx->up = up;
            fx->right = right;
            // The effect takes the pose set just above, so these assignments must come before
            // CreateFX.
            fx->CreateFX(t->impactFX);
        }
    }
    if (other) {
        // The hit normal passed along is the reverse of the rocket's nose.
        tVector3 back = Vec3Negate(f);
        other->InflictDamage(m_damage, owner, &m_pos, &back);
    }
    // Collisions are turned off so no further contacts arrive before the rocket is gone.
    if (m_phys)
        m_phys->flags |= PHYSF_NOCOLL;
    Die(nullptr);
}

void cObjRocket::DrawAIDebug()
{
    if (!g_location)
        return;
    g_location->ExtendDebugExtent(m_pos);
    g_location->DrawDebugObject(m_pos, m_axisZ, int(0xFFFFFFFF), 1.0f, 3);
}
