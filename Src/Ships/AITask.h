// AI tasks: small script objects that steer their parent entity toward its target point. The
// class manager updates them like any object; the entity only binds them (AddTask).
#pragma once
#include "Script/Runtime/BaseClass.h"
#include "World/Entity.h"

#include <cstdint>

enum : uint32_t { AITASK_ACTIVE = 0x1 };

class cAITask : public cBaseClass, public iEntityTask {
    DECLARE_REPLICATOR()
public:
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;
    void Update(float) override {}

    virtual void Stop();
    virtual int MayStop() { return 1; }
    virtual int CanActivate() { return 1; }
    void SetParent(cBaseEntity* entity) override;

    int GetObjIdx() { return m_objectID; }
    int IsActive() const { return (m_taskFlags & AITASK_ACTIVE) != 0; }

    uint32_t m_taskFlags = 0;
    cBaseEntity* m_parent = nullptr;

protected:
    // Activates when the test passes; true when the task acts this update.
    bool Activated();
};

// Turns the parent until its nose points at its target point, gently at first.
class cTaskFace : public cAITask {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
    void Update(float dt) override;
    void Stop() override;
    int CanActivate() override { return m_parent ? 1 : 0; }

    float m_turnFactor = 0.1f;
};

// Pushes the parent along its nose until it is within 10 units of its target point.
class cTaskApproach : public cAITask {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
    void Update(float dt) override;
    int CanActivate() override;
};
