// Entities: the script-visible objects that live in the world.
#pragma once
#include "Core/PtrArray.h"
#include "Core/Vector.h"
#include "Script/Runtime/BaseClass.h"

#include <cstdint>

class cPhysObj;
class cZoneMan;
struct tCollPair;
struct tSphereQuery;

// Entity flags.
enum {
    ENTF_TARGET_ENTITY = 0x1,
    ENTF_NO_ZONES = 0x2,
    ENTF_DYING = 0x4,
    ENTF_SHIP = 0x8,
    ENTF_REMOVE = 0x10,
    ENTF_HIDDEN = 0x20,
    ENTF_ATTACHED = 0x40,
    ENTF_SIGNALING = 0x800,
    ENTF_INACTIVE = 0x1000,
    ENTF_FORCE_ACTIVE = 0x4000,
    ENTF_RADAR = 0x8000,
    ENTF_IN_RADAR = 0x10000,
};
enum { BRAIN_DAMAGED = 0x200, CTRL_PLAYER = 0x20, ENTUSE_SETAS_MISSION_CODE = 1024 };

// A sphere moving in a model's frame: the query of the physics manager's pair tests.
struct tSphereQuery {
    tVector3 start, end, move;
    float moveLenSq;
    float radius;
    int32_t flags;
    float t;
    tVector3* point;
    tVector3* normal;
};

// What the world uses of an entity's model; the mesh floor's model implements it.
class iEntityModel {
public:
    virtual ~iEntityModel() = default;
    virtual float Radius() = 0;
    virtual void SetLODDistance(float distSq) = 0;
    virtual int SphereColl(tSphereQuery& query) = 0;
    virtual int SphereLineColl(tSphereQuery& query) = 0;
    // The box in model space (min x, y, z, max x, y, z), or null when the model keeps none.
    virtual const float* Box() { return nullptr; }
    // Segment in model space; flags are the query flags. Outputs may be null.
    virtual int RayHit(const tVector3&, const tVector3&, int, int, tVector3*, tVector3*) { return 0; }
    // Draws in the renderer's current world matrix with a shader (-1: the model's own).
    virtual void Draw(int) {}
};

// An effect the entity carries: finished ones leave the list but stay readable by handle.
class iEntityFX {
public:
    virtual ~iEntityFX() = default;
    virtual int Finished() = 0;
    virtual void Update(float dt) = 0;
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
    void Spawn() override { AddPhysics(); }
    void Use(int code, int arg) override;
    void UpdateInactive(float dt) override;
    void SetAsSignaling(int on) override;
    int IsSignaling() override { return (m_flags & ENTF_SIGNALING) ? 1 : 0; }
    void SetTarget(cBaseClass* object) override;
    tVector3 GetPos() override { return m_pos; }
    virtual void UpdateModel(float) {}
    virtual void Notify() {}
    virtual const tVector3* GetAuxVector() { return &g_vecZero; }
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
    virtual void SetMass(float mass);
    // The effect's handle, which stays valid after a finished effect leaves the list.
    virtual int CreateFX(iEntityFX* fx);
    virtual float UpdateAIPair(void*) { return 100.0f; }
    virtual void SetMaxHull(float h) { m_hull = m_maxHull = h; }
    virtual void Activate() { ActivateObject(m_objectID); }
    virtual void CreatePhysObj(float mass, float x, float y, float z);
    virtual void PostCommand(const tCommand& c) { m_command = c; }
    virtual void SetForceActive() { m_flags |= ENTF_FORCE_ACTIVE; }
    virtual void ApplyViewMode() {}
    virtual int WillDie() { return (m_flags & ENTF_DYING) ? 1 : 0; }
    virtual void UpdateWorldMatrix();
    // Segment start-end against the entity; 1 with the hit point and normal written. Without a model: 0.
    virtual int RayHit(const tVector3& start, const tVector3& end, float length, int flags, tVector3* point,
                       tVector3* normal);
    // The world box a bullet is clipped against (min x, y, z, max x, y, z), or null for none.
    virtual const float* GetCustomAABB(int) { return m_zoneBox; }

    // Turns about the entity's own Y, X and Z axes; with a body the body turns and the axes follow at Update.
    void Pitch(float degrees);
    void Yaw(float degrees);
    void Roll(float degrees);
    // Roll about Z, then pitch about X, then yaw about Y, in degrees.
    void SetOrientation(float pitch, float yaw, float roll);
    // A torque for the body; nothing without one.
    void AddRot(float x, float y, float z);

    // Damping of the body; the getters answer -1 without one.
    void SetLinearDumping(float d);
    void SetAngularDumping(float d);
    float GetLinearDumping() const;
    float GetAngularDumping() const;
    // The speed at which damping balances the thrust; 0 without a body.
    float GetMaxSpeedByDamping() const;

    // Joins the location's zone table once it has a model; leaves it when dying.
    void UpdateZones();
    // Registers under the given keys (at most 8); leaves any earlier registration first.
    void EnterZones(cZoneMan* zones, const int* keys, int count, const float* box);
    // Leaves every bucket; safe to call when not registered.
    void LeaveZones();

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

    float m_pitchSpeed;
    float m_maxSpeed;
    uint32_t m_flags;
    uint32_t m_ctrlFlags;
    uint32_t m_brainFlags;
    int32_t m_lastAttackerID;
    uint32_t m_lastAttackerSerial;
    tVector3 m_targetPoint;
    tVector3 m_pos;
    float m_radius;
    float m_lastOrtho;
    tMatrix4 m_world;
    tVector3 m_axisZ, m_axisY, m_axisX;
    cPhysObj* m_phys;
    iEntityModel* m_model;
    float m_hull, m_maxHull;
    tCommand m_command;
    float m_nextInactiveCheck;
    float m_nextLOD;
    int32_t m_deathCountdown;
    cPtrArray<iEntityFX>* m_fxList;  // effects still updated, owned through m_fxAll
    cPtrArray<iEntityFX>* m_fxAll;   // every effect ever made, by handle; owned
    int32_t m_zoneKeys[8];
    int32_t m_zoneKeyCount;
    const float* m_zoneBox;  // min x, y, z, max x, y, z; owned by the model
    cZoneMan* m_zones;       // the table the entity is registered in, or null
};

// The ancestry test of the camera and the location: a ship by class, or by flag outside the table.
int IsShipEntity(cBaseEntity* e);
// The entity with that object ID, or null when none or not an entity.
cBaseEntity* EntityByID(int objectID);

extern cPtrArray<cBaseEntity>* g_radarList;
extern cBaseEntity* g_player;
