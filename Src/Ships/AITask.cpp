/*
 * Runs the steering tasks. Each Update first calls Activated, which sets the active flag the first
 * time CanActivate passes but still reports false, so a task acts from the following update on.
 * cTaskFace turns the parent toward its target point, and cTaskApproach pushes it along its nose;
 * both end through Stop, which MayStop can refuse.
 */
#include "Ships/AITask.h"
#include "Script/Runtime/NativeExport.h"
#include "Ships/Turn.h"
#include "World/Phys.h"

#include <cmath>
#include <new>

IMPLEMENT_REPLICATOR(cAITask, cBaseClass)
IMPLEMENT_REPLICATOR(cTaskFace, cAITask)
IMPLEMENT_REPLICATOR(cTaskApproach, cAITask)
EXPORT_PARENT_ONLY(cTaskFace, cAITask)
EXPORT_PARENT_ONLY(cTaskApproach, cAITask)

namespace {

constexpr float kAligned = 0.99999f;
constexpr float kApproachReach = 10.0f;

}  // namespace

cExportInf* cAITask::ScrExport()
{
    cExportInf* inf = NewClassExport("cBaseClass");
    if (!inf)
        return nullptr;
    if (cExportKey* k = ExportFnc<&cAITask::GetObjIdx>("GetObjIdx"))
        inf->AddFunction(k);
    return inf;
}

void cAITask::Stop()
{
    if (MayStop())
        m_taskFlags &= ~AITASK_ACTIVE;
}

void cAITask::SetParent(cBaseEntity* entity)
{
    m_parent = entity;
    // A task without a parent cannot act, so detaching it also deactivates it.
    if (!entity)
        m_taskFlags &= ~AITASK_ACTIVE;
}

bool cAITask::Activated()
{
    if (m_taskFlags & AITASK_ACTIVE)
        return true;
    if (CanActivate())
        m_taskFlags |= AITASK_ACTIVE;
    return false;
}

void cTaskFace::Stop()
{
    if (MayStop()) {
        m_taskFlags &= ~AITASK_ACTIVE;
        m_turnFactor = 0.1f;
    }
}

void cTaskFace::Update(float dt)
{
    if (!Activated() || !m_parent)
        return;
    cBaseEntity* p = m_parent;
    tVector3 dir = UnitOrZeroVec(Vec3Sub(p->m_targetPoint, p->m_pos));
    float dot = Vec3Dot(dir, p->m_axisZ);
    if (!p->m_phys)
        return;
    if (dot >= kAligned) {
        Stop();
        return;
    }
    // With the target straight behind, the cross product is near zero, so the turn goes about the
    // sum of the Y and X axes.
    tVector3 axis = dot <= -kAligned ? UnitOrZeroVec(Vec3Add(p->m_axisY, p->m_axisX))
                                     : UnitOrZeroVec(Vec3Cross(p->m_axisZ, dir));
    float angle = std::acos(Clamp1(dot));
    // The pitch speed is scaled by pi/180 into radians: 90 per second at dt 0.02 allows 1.8
    // degrees, about 0.0314.
    float most = p->m_pitchSpeed * dt * 0.017453292f;
    float turn = angle > most ? most : angle;
    // The factor grows 30% per update within 0.1..0.9: 0.1, 0.13, 0.169 and so on, reaching the
    // cap after nine updates.
    m_turnFactor *= 1.3f;
    m_turnFactor = m_turnFactor < 0.1f ? 0.1f : (m_turnFactor >= 0.9f ? 0.9f : m_turnFactor);
    if (Vec3LengthSq(axis) > 0.0f)
        TurnEntity(p, axis, turn * m_turnFactor);
}

int cTaskApproach::CanActivate()
{
    // 100 is the square of the 10-unit reach, so a parent already within reach never starts.
    return m_parent && Vec3LengthSq(Vec3Sub(m_parent->m_targetPoint, m_parent->m_pos)) >= 100.0f ? 1 : 0;
}

void cTaskApproach::Update(float)
{
    if (!Activated() || !m_parent)
        return;
    cBaseEntity* p = m_parent;
    tVector3 offset = Vec3Sub(p->m_targetPoint, p->m_pos);
    float dist = std::sqrt(Vec3LengthSq(offset));
    if (dist < kApproachReach) {
        Stop();
        return;
    }
    float dot = Vec3Dot(Vec3Scale(offset, 1.0f / dist), p->m_axisZ);
    if (!p->m_phys)
        return;
    p->m_phys->AddForce(p->m_axisZ);
    if (dot >= kAligned)
        Stop();
}
