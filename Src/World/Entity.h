// Entities: the script-visible objects that live in the world.
#pragma once
#include "Core/PtrArray.h"
#include "Core/Vector.h"
#include "Mesh/Model.h"
#include "Script/Runtime/BaseClass.h"

#include <cstdint>
#include <vector>

class cBaseEntity;
class cMeshDummy;
class cPhysObj;
class cZoneMan;
struct tCollPair;
struct tFrustumPlane;

// The sphere query of the physics manager's pair tests is the mesh's collision query.
using tSphereQuery = tCollQuery;

// Entity flags.
enum {
    ENTF_TARGET_ENTITY = 0x1,
    ENTF_NO_ZONES = 0x2,
    ENTF_DYING = 0x4,
    ENTF_SHIP = 0x8,
    ENTF_REMOVE = 0x10,
    ENTF_HIDDEN = 0x20,
    ENTF_ATTACHED = 0x40,
    ENTF_POSED = 0x80,
    ENTF_ON_MODEL2 = 0x100,
    ENTF_MODEL2_CHILDREN = 0x200,
    ENTF_HAS_MODEL2 = 0x400,
    ENTF_SIGNALING = 0x800,
    ENTF_INACTIVE = 0x1000,
    ENTF_CULLED = 0x2000,
    ENTF_FORCE_ACTIVE = 0x4000,
    ENTF_RADAR = 0x8000,
    ENTF_IN_RADAR = 0x10000,
};
// Brain flags.
enum {
    BRAIN_PATH_ENDED = 0x1,
    BRAIN_LEG_NOW = 0x4,
    BRAIN_LEG_8 = 0x8,
    BRAIN_NEXT_LEG = 0x20,
    BRAIN_DAMAGED = 0x200,
    BRAIN_FLAGS_NOBANCK = 0x1000,
    BRAIN_FLAGS_NOALLIGNAX = 0x2000,
};
// Control flags shared with the ship's steering.
enum {
    CTRL_LEG_1 = 0x1,
    CTRL_LEG_2 = 0x2,
    CTRL_PATH_10 = 0x10,
    CTRL_PLAYER = 0x20,
    CTRL_LEG_800 = 0x800,
    CTRL_PATH_RELEASE = 0x1000,
    CTRL_PATH_8000 = 0x8000,
    CTRL_LEG_20000 = 0x20000,
};
enum { ENTUSE_SETAS_MISSION_CODE = 1024 };
// The wait of WaitForPath; 1 and 2 are the base class's.
enum { LATENT_PATH = 4 };
// Scale flags of CreateFX.
enum { FXSCALE_SIZE = 0x1, FXSCALE_LIFE = 0x2, FXSCALE_SPEED = 0x4 };
// From this mass on a body never moves.
constexpr float kImmovableMass = 4999999.0f;

// An effect the entity carries: finished ones leave the list but stay readable by handle.
class iEntityFX {
public:
    virtual ~iEntityFX() = default;
    virtual int Finished() = 0;
    // Emission is over (the effect may still show its last particles).
    virtual int EmitOver() { return Finished(); }
    virtual void Update(float dt) = 0;
    virtual void Draw() {}
    virtual void SetPos(const tVector3&) {}
    virtual void Move(const tVector3&) {}
    virtual void SetDir(const tVector3&) {}
    // Emission starts over: the emission-over and finished bits cleared, the emission time full.
    virtual void Start() {}
    // Multiplies sizes (FXSCALE_SIZE), lives (FXSCALE_LIFE) and speeds (FXSCALE_SPEED).
    virtual void Scale(float, int) {}
    // The size vector: base size, size range and end size.
    virtual tVector3 GetSize() { return {1, 1, 1}; }
    virtual void SetSize(const tVector3&) {}
};

// The effect manager as entities see it: a new effect of the prototype name (the caller's), or
// null. Filled by the floor that owns effects; null means no effects.
extern iEntityFX* (*g_entityFXMaker)(const char* name);

// An AI task as the entity sees it; the task class implements it beside its script class.
class iEntityTask {
public:
    virtual ~iEntityTask() = default;
    virtual void SetParent(cBaseEntity* entity) = 0;
};

// The 20-byte command record posted to an entity.
struct tCommand {
    uint32_t bits;
    float axes[4];
};
void ClearCommand(tCommand& c);

class cBaseEntity : public cBaseClass {
    DECLARE_REPLICATOR()
public:
    cBaseEntity();
    ~cBaseEntity() override;
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;

    void Update(float dt) override;
    void Draw() override;
    void Spawn() override { AddPhysics(); }
    void Use(int code, int arg) override;
    void UpdateInactive(float dt) override;
    void SetAsSignaling(int on) override;
    int IsSignaling() override { return (m_flags & ENTF_SIGNALING) ? 1 : 0; }
    void SetTarget(cBaseClass* object) override;
    tVector3 GetPos() override { return m_pos; }
    int LatentCare() override;
    virtual void UpdateModel(float dt);
    virtual void Notify(int) {}
    virtual const tVector3* GetAuxVector() { return &g_vecZero; }
    // The model of the mesh file; a second call releases the model held before.
    virtual void SetModel(const char* meshName);
    // Fills *model with the mesh named by the model's extra-data record id (type 0); a model
    // held there before is released.
    virtual void LoadCSModel(cModel** model, int id);
    virtual void GetInterfaceData() {}
    virtual void PostLoad() {}
    virtual void InflictDamage(float damage, cBaseEntity* attacker, const tVector3* point, const tVector3* normal);
    virtual void OnCollision(cBaseEntity*) {}
    virtual void PrepareToRemove() {}
    virtual void UpdateDead(float dt);
    virtual void SetParam(int, int, int, cBaseEntity*) {}
    virtual void Record(int) {}
    virtual int RemovePair(int id);
    virtual void FinalRemove();
    virtual void Die(cBaseEntity* killer);
    virtual void UpdateBrain(float) {}
    virtual void AddPhysics();
    virtual void RemPhysics();
    virtual void SetPos(float x, float y, float z);
    virtual void SetPos(const tVector3& p);
    virtual int TestHeavyCol(tSphereQuery&, tCollPair*) { return 0; }
    virtual int TestHeavyStaticCol(tSphereQuery&, tCollPair*) { return 0; }
    // Whether this entity's body never touches the other's (both are asked).
    virtual bool PassesThrough(const cBaseEntity*) const { return false; }
    virtual void SetMass(float mass);
    // The new effect's handle (0 for the first), or -1; the handle stays valid after a finished
    // effect leaves the list.
    virtual int CreateFX(const char* name, const tVector3& pos, const tVector3& dir, float scale, int scaleFlags);
    virtual int AddTask(int objectID);
    virtual void RemoveTask(int index);
    virtual float UpdateAIPair(void*) { return 100.0f; }
    virtual void ScrAddBRFlag(int bits) { m_brainFlags |= uint32_t(bits); }
    virtual int IsPathEnded() { return (m_brainFlags & BRAIN_PATH_ENDED) ? 1 : 0; }
    virtual float GetAnimProgress();
    virtual void SetPitchSpd(float s) { m_pitchSpeed = s; }
    virtual void SetMaxHull(float h) { m_hull = m_maxHull = h; }
    // Damping of the body; the getters answer -1 without one.
    virtual void SetLinearDumping(float d);
    virtual void SetAngularDumping(float d);
    virtual float GetLinearDumping();
    // The speed at which damping balances the thrust; 0 without a body.
    virtual float GetMaxSpeedByDamping();
    virtual float GetAngularDumping();
    virtual void SetMaxSpeed(float s) { m_maxSpeed = s; }
    virtual void Activate() { ActivateObject(m_objectID); }
    virtual int SetTargetID(int objectID);
    virtual void CreatePhysObj(float mass, float x, float y, float z);
    // A torque for the body; nothing without one.
    virtual void AddRot(float x, float y, float z);
    virtual int Download(void*, int) { return 0; }
    virtual int Load(void*) { return 0; }
    virtual void SetNodTarget(int index) { m_nodTarget = index; }
    virtual void AbortPath();
    // Latent: the script waits until the path ends. A path that has already ended does not
    // release it: only the next AbortPath does.
    virtual void WaitForPath();
    virtual void ForcePhys();
    virtual void PostCommand(const tCommand& c) { m_command = c; }
    // Roll about Z, then pitch about X, then yaw about Y, in degrees.
    virtual void SetOrientation(float pitch, float yaw, float roll);
    virtual void Attach(cBaseEntity* child, cMeshDummy* dummy, int onModel2);
    virtual void Attach(cBaseEntity* child, const char* dummyName, int onModel2);
    virtual void UpdateAttach(float dt);
    virtual void Detach();
    virtual void RemChild(cBaseEntity* child);
    virtual void SetForceActive() { m_flags |= ENTF_FORCE_ACTIVE; }
    virtual void ApplyViewMode() {}
    virtual int WillDie() { return (m_flags & ENTF_DYING) ? 1 : 0; }
    virtual void UpdateWorldMatrix();
    // The box of the bullet test: min x, y, z, max x, y, z.
    virtual const float* GetCustomAABB(int) { return m_box; }
    virtual void SetTargetPoint(const tVector3& p);
    // Segment start-end against the model in the entity's frame; 1 with the hit point and normal
    // written. Without a model: 0, the outputs untouched.
    virtual int RayHit(const tVector3& start, const tVector3& end, float length, int flags, tVector3* point,
                       tVector3* normal);
    virtual void FlyOnPath();

    // Turns about the entity's own Y, X and Z axes; with a body the body turns and the axes follow at Update.
    void Pitch(float degrees);
    void Yaw(float degrees);
    void Roll(float degrees);
    int GetObjIdx() { return m_objectID; }
    cModel* GetModel() const { return m_model; }

    // Joins the location's zone table once it has a model; leaves it when dying.
    void UpdateZones();
    // Registers under the given keys (at most 8); leaves any earlier registration first.
    void EnterZones(cZoneMan* zones, const int* keys, int count, const float* box);
    // Leaves every bucket of a table that still exists; safe to call when not registered.
    void LeaveZones();
    // 1 when the box lies wholly on the outer side of the plane (by more than 0.1).
    static int BoxOutsidePlane(const tFrustumPlane& plane, const float* box);

    // The path: points appended in order; FlyOnPath steers from one to the next.
    void AddPathPoint(const tVector3& p) { m_path.push_back(p); }
    int PathCount() const { return int(m_path.size()); }

    static void InactivateObject(int objectID);
    static void ActivateObject(int objectID);
    static void CreateRadarList();
    static void ClearRadarList();
    static void DeleteRadarList();

    // The target and the last attacker are held by object ID and looked up on each use.
    cBaseEntity* GetTargetEntity() const;
    cBaseEntity* GetLastAttacker() const;
    // An effect by the handle CreateFX gave, finished or not; null once the entity is gone.
    iEntityFX* GetFX(int handle) const;
    // Appends an effect the caller made (now the entity's); its handle, or -1 for null.
    int AddFX(iEntityFX* fx);
    // The task in a slot, or null for a hole, a bad index or a task that is gone.
    cBaseClass* GetTask(int index) const;
    int TaskCount() const { return m_tasks ? int(m_tasks->size()) : 0; }
    int ChildCount() const { return m_children ? m_children->last + 1 : 0; }
    cBaseEntity* Child(int i) const { return m_children && i >= 0 && i <= m_children->last ? m_children->items[i] : nullptr; }

    float m_pitchSpeed;
    float m_maxSpeed;
    const tMatrix4* m_parentMatrix;  // the parent's world matrix while attached
    uint32_t m_flags;
    uint32_t m_ctrlFlags;
    tVector3 m_toTarget;  // target point minus position, kept by the steering
    tVector3 m_nextLeg;   // unit direction of the leg after the current one
    uint32_t m_brainFlags;
    int32_t m_lastAttackerID;
    uint32_t m_lastAttackerSerial;
    tVector3 m_targetPoint;
    tVector3 m_legStart;
    tVector3 m_pos;
    float m_radius;
    int32_t m_nodTarget;
    float m_lastOrtho;
    tMatrix4 m_world;
    tVector3 m_axisZ, m_axisY, m_axisX;
    // Tasks by object ID and serial; a hole has ID -1.
    struct tTaskSlot {
        int32_t id;
        uint32_t serial;
    };
    std::vector<tTaskSlot>* m_tasks;
    std::vector<tVector3> m_path;
    int32_t m_pathIndex;
    cBaseEntity* m_parent;
    cPtrArray<cBaseEntity>* m_children;
    cMeshDummy* m_dummy;  // the parent's dummy this entity follows
    int32_t m_fireMode;
    int32_t m_fireCycle[3];
    cPhysObj* m_phys;
    cModel* m_model;
    cModel* m_model2;
    float m_hull, m_maxHull;
    tCommand m_command;
    int32_t m_zoneKeys[8];
    int32_t m_zoneKeyCount;
    const float* m_box;   // min x, y, z, max x, y, z: the own box or the model's
    float m_ownBox[6];
    float m_modelBox[6];  // the model's world box, copied after each of its updates
    float m_turnTuning;
    float m_nextInactiveCheck;
    float m_nextLOD;
    int32_t m_deathCountdown;
    cPtrArray<iEntityFX>* m_fxList;  // effects still updated, owned through m_fxAll
    cPtrArray<iEntityFX>* m_fxAll;   // every effect ever made, by handle; owned
    cZoneMan* m_zones;               // the table the entity is registered in, or null
    uint32_t m_zonesSerial;
};

// The ancestry test of the camera and the location: a ship by class, or by flag outside the table.
int IsShipEntity(cBaseEntity* e);
// The entity with that object ID, or null when none or not an entity.
cBaseEntity* EntityByID(int objectID);

extern cPtrArray<cBaseEntity>* g_radarList;
extern cBaseEntity* g_player;
