// Targets, triggers and signalers: the invisible markers of a level. A target is a named
// point that can teleport an entity; a trigger is a sphere that fires a trigger event when
// an eligible ship touches it; a signaler sends a signal message to entities inside it.
#pragma once
#include "Core/Vector.h"
#include "Script/Runtime/BaseClass.h"

#include <cstdint>

class cBaseEntity;

// The event a trigger, signaler, group, camera or timer fires: target name, message text
// (the activator text) and event code. Texts are owned heap copies.
class cTriggerDef {
public:
    cTriggerDef() = default;
    virtual ~cTriggerDef();
    cTriggerDef(const cTriggerDef&) = delete;
    cTriggerDef& operator=(const cTriggerDef&) = delete;
    virtual void SetTargetName(const char* text);
    virtual void SetActivator(const char* text);

    char* targetName = nullptr;
    char* activator = nullptr;
    int32_t event = 0;
};

// A posted trigger: fires at fireTime on the game clock.
class cTriggerMsg : public cTriggerDef {
public:
    int32_t activatorID = -1;
    float fireTime = 0.0f;
    uint32_t order = 0;  // posting order: equal fire times fire first-posted first
};

enum {
    TRG_FLAG_ALL = 1,
    TRG_FLAG_PLAYER = 2,
    TRG_FLAG_FACTION = 4,
    TRG_FLAG_ACTIVATOR = 8,
    TRG_FLAG_ONCE = 16,
    TRG_FLAG_DISABLED = 32,
    TRG_FLAG_INVACTIVATOR = 64,
    TRG_FLAG_CUTSCENE = 128,
    TRG_FLAG_HITEXIT = 256,
    TRG_FLAG_ENTMOBILE = 512,
    TRG_FIRED = 0x2000000,
};

enum {
    TRGEV_HUD_MESSAGE = -1,
    TRGEV_HUD_BIGMESSAGE = -2,
    TRGEV_HUD_STATICSCR = -3,
    TRGEV_HUD_WINGAME = -4,
    TRGEV_HUD_LOOSEGAME = -5,
    TRGEV_SCRIPT_BY_TARGET = -6,
};

enum {
    ENTUSE_TRIGGER_ACTIVATE = 1024,
    ENTUSE_TRIGGER_TOUCH = 1025,
    ENTUSE_TRIGGER_REUSE = 1026,
    ENTUSE_TELEPORT = 1027,
    ENTUSE_SEND_DESTINATION = 1028,
};

// The message a signaler hands to an entity's PostSignal (168 bytes).
struct tSignalMsg {
    uint32_t sender;  // the sending object as a script word (PtrToWord)
    int32_t senderID;
    int32_t event;
    int32_t priority;
    float expiry;
    int32_t flags;
    char text[128];
    tVector3 position;
    int32_t last;
};
static_assert(sizeof(tSignalMsg) == 168, "the signal record is 168 bytes");

class cObjTarget : public cBaseClass {
    DECLARE_REPLICATOR()
public:
    cObjTarget();
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;

    void Update(float dt) override;
    void Spawn() override {}
    void Use(int code, int objectID) override;
    tVector3 GetPos() override { return position; }
    virtual void SetOrientation(float pitch, float yaw, float roll);
    virtual void SetPos(float x, float y, float z) { SetPos(tVector3{x, y, z}); }
    virtual void SetPos(const tVector3& p) { position = p; }
    virtual void SetNodTarget(int node) { this->node = node; }
    void ResetStatus();

    static void s_CreateTarget(const char* cls, const char* name, float x, float y, float z, float pitch, float yaw,
                               float roll, int node);

    tMatrix4 world;
    tVector3 position;
    tVector3 forward, up, right;
    tVector3 teleportOffset;
    int32_t teleportState;  // 0 idle, 1 fade-out requested, 2 waiting to move
    cBaseEntity* teleportEntity;
    int32_t teleportID;
    int32_t node;
};

class cObjTrigger : public cObjTarget {
    DECLARE_REPLICATOR()
public:
    cObjTrigger() = default;
    ~cObjTrigger() override;
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;

    void Spawn() override;
    void Use(int code, int objectID) override;
    virtual void DrawDebug();
    virtual int IsActivator(cBaseEntity* ship);
    virtual void SetFlags(int f) { flags = f; }
    virtual void SetFaction(int f) { faction = f; }
    virtual void SetActivator(const char* name);
    virtual void SetActivationCode(int code) { activationCode = code; }
    virtual void SetMobName(const char*) {}
    virtual float Speed() { return 0.0f; }

    static void s_CreateTrigger(const char* cls, const char* name, float radius, const char* target, int event,
                                int flags, int faction, const char* activator, float x, float y, float z,
                                const char* message, const char* unused);

    cTriggerDef def;
    float radius = 0.0f;
    int32_t activationCode = ENTUSE_TRIGGER_ACTIVATE;
    int32_t flags = 0;
    int32_t savedFlags = 0;
    int32_t faction = -1;
    int32_t hitEntityID = -1;  // -1: nobody recorded (object 0 is a valid ship)
    char* activatorName = nullptr;
};

class cObjMobTrigger : public cObjTrigger {
    DECLARE_REPLICATOR()
public:
    ~cObjMobTrigger() override;
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;

    void Update(float dt) override;
    void SetMobName(const char* name) override;
    float Speed() override;

    char* mobName = nullptr;
    // The followed ship, held by ID and serial and looked up on each use.
    int32_t followID = -1;
    uint32_t followSerial = 0;
    float nextLookup = 0.0f;

    cBaseEntity* Followed() const;
};

class cObjSignaler : public cObjTarget {
    DECLARE_REPLICATOR()
public:
    ~cObjSignaler() override;
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;

    void Spawn() override;
    void Use(int code, int objectID) override;
    void DoSignal(cBaseClass* entity) override;

    static void s_CreateSignaler(const char* cls, const char* name, float radius, const char* target, int event,
                                 int unused, float x, float y, float z, const char* message);

    cTriggerDef def;
    float radius = 0.0f;
    float radiusSq = 0.0f;
    float nextSignal = 0.0f;
    // Used (the call was answered): quiet until the receiver has left the sphere.
    bool answered = false;
};
