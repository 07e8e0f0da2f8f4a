// The root of every native class that scripts can see, create and extend.
// Subclasses keep the order of the virtual operations below and override what they need.
#pragma once
#include "Core/Vector.h"
#include "Platform/LowHeap.h"
#include "Script/Runtime/Replicator.h"

#include <cstdint>

class cExportInf;
struct tSignalMsg;

// Latent wait kinds of the base class; subclasses number theirs from 3 up.
enum { LATENT_PAUSE = 1, LATENT_TARGET = 2 };

// Base-function IDs: positions in the root export table.
enum {
    BASEFNC_UPDATE = 0,
    BASEFNC_DRAW,
    BASEFNC_BEGIN,
    BASEFNC_END,
    BASEFNC_PAUSE,
    BASEFNC_INIT,
    BASEFNC_SPAWN,
    BASEFNC_PRECACHE,
    BASEFNC_WAITFORTARGET,
    BASEFNC_USE,
    BASEFNC_SETNAME,
    BASEFNC_COUNT
};

class cObjClass {
public:
    cObjClass();
    virtual ~cObjClass();
};

class cBaseClass : public cObjClass {
public:
    cBaseClass();
    ~cBaseClass() override;
    cBaseClass(const cBaseClass&) = delete;
    cBaseClass& operator=(const cBaseClass&) = delete;

    virtual cClassReplicator* GetReplicator();
    virtual void DestroyClass();
    virtual cExportInf* ScrExport();
    virtual const char* GetClassName();
    virtual int IsClassOf(const char* name);
    virtual void Update(float frameTime);
    virtual void Draw();
    virtual void Begin();
    virtual void End();
    virtual void Precache();
    virtual void Spawn();
    virtual void Init();
    virtual void Use(int code, int activator);
    virtual void SetName(const char* name);
    virtual void Pause(float seconds);
    virtual void WaitForTarget(int objectID);
    virtual void Freeze();
    virtual void UnFreeze();
    virtual void DrawAIDebug();
    virtual void UpdateInactive(float frameTime);
    virtual void DoSignal(cBaseClass* object);
    virtual int PostSignal(tSignalMsg* signal);
    virtual void SetAsSignaling(int flag);
    virtual int IsSignaling();
    virtual void AddLifeTime(float frameTime);
    virtual void SetTarget(cBaseClass* object);
    virtual tVector3 GetPos();
    virtual void LatentKill();
    virtual int LatentCare();

    static cBaseClass* Create();
    static cClassReplicator s_replicator;

    // The held target, or null when there is none or it has left the object table.
    cBaseClass* GetTarget() const;
    int GetTargetID() const { return m_targetID; }
    const char* GetName() const { return m_name; }
    uint32_t GetSerial() const { return m_serial; }

    float m_lifeTime;
    float m_latentDuration;
    float m_latentStart;
    int32_t m_objectID;
    int32_t m_classID;
    int32_t m_latentActive;
    int8_t m_latentKind;
    char* m_name;

private:
    // The target is held by object ID and serial, never by pointer: it may be removed
    // while held, and its ID may pass to a newer object.
    int32_t m_targetID;
    uint32_t m_targetSerial;
    uint32_t m_serial;
};

// The highest base-function ID exported so far; -1 before the root table exists.
extern int32_t g_lastBaseFunctionID;
// Calls base function id on the object through its handler in the root export table,
// with the argument words; 0 when there is no such handler or no object.
int CallBaseFunction(cBaseClass* object, int id, const tWord* args);
