// Ships, capital ships, turrets, rockets and asteroid fields.
#pragma once
#include "Ships/Items.h"
#include "World/Entity.h"
#include "World/WorldHooks.h"

#include <cstdint>
#include <string>
#include <vector>

// The command record a ship reacts to: the entity's stored command, read through these names.
using tShipCommand = tCommand;
enum { SHIPCMD_YAW = 0, SHIPCMD_PITCH = 1, SHIPCMD_THROTTLE = 2, SHIPCMD_SPEEDCHANGE = 3 };
enum : uint32_t {
    SHIPCMD_THROTTLE_UP = 0x10,
    SHIPCMD_THROTTLE_DOWN = 0x20,
    SHIPCMD_ROLL_POS = 0x40,
    SHIPCMD_ROLL_NEG = 0x80,
    SHIPCMD_FIRE_PRIMARY = 0x100,
    SHIPCMD_FIRE_SECONDARY = 0x200,
    SHIPCMD_AFTERBURNER = 0x400,
    SHIPCMD_SLIDE_DOWN = 0x800,
    SHIPCMD_SLIDE_UP = 0x1000,
    SHIPCMD_SLIDE_RIGHT = 0x2000,
    SHIPCMD_SLIDE_LEFT = 0x4000,
    SHIPCMD_NEXT_FIRE_MODE = 0x8000,
    SHIPCMD_NEXT_TARGET = 0x10000,
    SHIPCMD_AUX = 0x20000,
    SHIPCMD_FRONT_TARGET = 0x40000,
    SHIPCMD_NEXT_ENEMY = 0x80000,
    SHIPCMD_TOGGLE_PDA = 0x100000,
    SHIPCMD_MATCH_SPEED = 0x200000,
};

// Control flags of the ships (the steering's own are in World/Entity.h).
enum : uint32_t {
    SHIPCTRL_FACE = 0x1,
    SHIPCTRL_MOVE = 0x2,
    SHIPCTRL_ATTACKING = 0x4,
    SHIPCTRL_EVADING = 0x8,
    SHIPCTRL_PATH = 0x10,
    SHIPCTRL_PLAYER = 0x20,
    SHIPCTRL_LOCK_CONE = 0x40,
    SHIPCTRL_AFTERBURNER = 0x80,
    SHIPCTRL_FIREMODE_LATCH = 0x100,
    SHIPCTRL_MATCH_LEADER = 0x200,
    SHIPCTRL_TO_SLOT = 0x800,
    SHIPCTRL_DESIGNATED = 0x4000,
    SHIPCTRL_AUTOPILOT = 0x8000,
    SHIPCTRL_HURRY = 0x10000,
    SHIPCTRL_ROLL_LEADER = 0x20000,
    SHIPCTRL_SLIDING = 0x40000,
    SHIPCTRL_AFTERBURNER_LOCKED = 0x80000,
};
// Brain flags of the ships.
enum : uint32_t {
    SHIPBRAIN_ALIGNED = 0x2,
    SHIPBRAIN_REACHED = 0x4,
    SHIPBRAIN_IN_FORMATION = 0x40,
    SHIPBRAIN_REENTER = 0x80,
    SHIPBRAIN_NO_ENERGY = 0x100,
    SHIPBRAIN_PRIMARY_FIRED = 0x400,
    SHIPBRAIN_SECONDARY_FIRED = 0x800,
};
// What the brain is doing.
enum { AIMODE_NONE = 0, AIMODE_PATROL = 1, AIMODE_PATH = 2, AIMODE_ATTACK = 3, AIMODE_FORMATION = 4 };
enum { SHP_SOUND_AFBSTART = 1, SHP_SOUND_AFBLOOP = 2, SHP_SOUND_AFBSTOP = 3, SHP_SOUND_ENGINE = 4 };
enum { SHP_FX_EXPLODE = 0, SHP_FX_ERING = 1, SHP_FX_DAMAGEBLOW = 2 };
enum { SHP_ANIM_FIGHT = 1, SHP_ANIM_FIRE = 2, SHP_ANIM_DIE = 3 };
enum { ITM_WEAPON_LASER = 1, ITM_WEAPON_LAUNCHER = 2 };
enum { SHPUSE_FLYON_PATH = 100 };
enum { SHIP_WEAPON_SLOTS = 7 };

// What ships need of the floors beside and above them; each may be null, and the ship goes without.
struct tShipHooks {
    const int* debug;     // log each ship's pose every frame
    const int* invSlide;  // 1 inverts the slide inputs
    // A sound index for the file, or -1; null without a sound manager.
    int (*createSound)(const char* file);
    // A sound of the class (or -1 for no class) with the buffer flags, or -1.
    int (*createSoundAs)(const char* file, int soundClass, int flags);
    // A 3D sound, looping when asked, or -1.
    int (*create3DSound)(const char* file, int soundClass, float minDistance, float maxDistance, int loop);
    // A playing index, or -1.
    int (*playSound)(int sound);
    // Moves a playing sound; 0 when nothing plays under that index.
    int (*placePlaying)(int playing, const tVector3& position);
    // Sets a playing sound's own volume (0 to 1).
    void (*setPlayingVolume)(int playing, float volume);
    void (*stopSound)(int playing);
    // The HUD animation of that name, or -1; plays one (1: its sound only).
    int (*hudAnim)(const char* name);
    void (*playHUDAnim)(int index, int soundOnly);
    const int* aiDisable;  // AI ships take no new decisions while non-zero
};
extern tShipHooks g_shipHooks;

class cObjShip : public cBaseEntity, public iWorldShip {
    DECLARE_REPLICATOR()
public:
    cObjShip();
    ~cObjShip() override;
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;
    void Update(float dt) override;
    void Draw() override;
    void Use(int code, int arg) override { cBaseEntity::Use(code, arg); }
    void DrawAIDebug() override;
    void UpdateInactive(float dt) override;
    void GetInterfaceData() override;
    void InflictDamage(float damage, cBaseEntity* attacker, const tVector3* point, const tVector3* normal) override;
    void PrepareToRemove() override;
    void UpdateDead(float dt) override;
    int RemovePair(int id) override;
    void Die(cBaseEntity* killer) override;
    void UpdateBrain(float dt) override;
    float UpdateAIPair(void* pair) override;
    void SetMaxSpeed(float s) override;
    void SetNodTarget(int index) override;
    void PostCommand(const tShipCommand& c) override;

    virtual void FlyShip(float dt);
    virtual void SetShipSound(int kind, const char* file);
    virtual void SetShipAnim(int kind, const char* name);
    virtual void FirePrimary();
    virtual void FireSecondary();
    virtual void NextFireMode();
    virtual void FaceTarget(float dt);
    virtual void MoveTo(float dt);
    virtual void SetPathTarget(float x, float y, float z);
    virtual void AddPathPath(const tVector3& point);
    virtual void AddToGroup(int index);
    virtual void StartAttack();
    virtual void StartFormation(cObjShip* leader);
    virtual void DoPathFrom(const char* nodeName);
    virtual void DesignateTarget(cBaseEntity* entity);
    virtual void AbortTarget();
    virtual void StopFormation();
    virtual int InSight(cBaseEntity* entity);
    virtual int GetATarget();
    virtual void SetTrgReach(float v) { trgReach = v; }
    virtual void SetMaxMag(float v) { maxMag = v; }
    virtual void SetPower(float v) { power = v; }
    virtual void SetEngPower(float v) { engPower = v; }
    virtual void SetMaxEnergy(float v) { energy = maxEnergy = v; }
    virtual void SetMaxEngine(float v) { engine = maxEngine = v; }
    virtual void AddItem(cBaseItem* item, const char* slotName, int slotIndex);
    virtual void AddWeapon(int kind, float reload, float value, int bulletType, const char* slotName, int slotIndex);
    virtual void SetNrPrimary(int count);
    virtual void SetFaction(int faction, int registerIt) override;
    virtual const tBulletType* GetWeaponDef();
    virtual float GetWeaponLock();

    // The ship as the world sees it.
    int FactionNumber() override { return faction; }
    int FactionIndex() override { return factionIndex; }
    int IsCapital() override { return isCapital; }
    void AddPair(int id) override;
    float UpdateAIPair(tAIPair* pair) override { return UpdateAIPair(static_cast<void*>(pair)); }
    void GetSteering(float& hValue, float& hLag, float& vValue, float& vLag) override;

    int AnimCount() const { return int(animNames.size()); }
    const char* AnimName(int i) const { return i >= 0 && i < AnimCount() ? animNames[i].c_str() : nullptr; }
    int ItemCount() const { return int(items.size()); }
    // The effect the mesh names for the kind (SHP_FX_*), made at the point; its handle or -1.
    int SpawnMeshFX(int kind, const tVector3& pos, const tVector3& dir, float scale, int scaleFlags);
    void PlayFightAnim();
    // The explosion sound at the ship's position.
    void PlayExplosionSound();
    // Once the explosions were tried: hidden when the last has emitted, removed when it is
    // over; without one the ship goes at once.
    void FollowExplosion();
    // The player's lock-on: the lock cone flag and the lock timer.
    void UpdateLock(float dt);
    void GenerateRandomPath();
    // The leader while it lives; a leader that is gone is let go of here.
    cObjShip* Leader();
    // Leaves the location's AI pairs and the faction's register: dying or removed, nothing points here.
    void DropPairs();
    void LeaveFaction();
    // Sets the faction; a ship that changes sides leaves the old side's register and the pairs
    // it has no more. True when the ship stays listed with that faction.
    bool ChangeSides(int faction);
    // SetFaction's body: a capital ship registers as its faction's capital, any other as a fighter.
    void JoinFaction(int faction, int registerIt, bool capital);
    // The brain's formation step and its target upkeep.
    void FlyFormation(cObjShip* lead);
    void KeepTarget();

    float deathTimer = 0.0f;
    tVector3 deathSpin = {0, 0, 0};
    float rollRate = 0.0f;
    float lastDt = 0.0f;
    cBaseItem* weapons[SHIP_WEAPON_SLOTS] = {};
    std::vector<cBaseItem*> items;  // owned
    std::vector<int32_t> pairs;  // IDs of the location's pairs, which pass 32767 in a large battle
    std::vector<std::string> animNames;
    int32_t fightAnims = 0, fireAnims = 0, dieAnims = 0;
    float nextAnimTime = 0.0f;
    int32_t nrPrimary = 0;
    int32_t lastPrimary = -1;
    int32_t primaryShots = 0;  // guns the last FirePrimary fired: a salvo is several shots
    int32_t secondarySlot = -1;
    float lockTimer = 9999999.0f;
    float maxMag = 16.0f;
    float energyNeeded = 0.0f;
    int32_t afbStartSound = -1, afbLoopSound = -1, afbStopSound = -1;
    int32_t afbLoopPlaying = -1;
    int32_t engineSound = -1;
    int32_t enginePlaying = -1;
    int32_t groupIndex = -1;
    bool destroying = false;  // set by the destructor: the group then only lets go of the ship
    cObjShip* leader = nullptr;
    tEntityRef leaderRef;  // tells a live leader from one that is gone
    tVector3 formationOffset = {0, 0, 0};
    float evadeDist = 750.0f;
    float attackRangeSq = 2250000.0f;
    float formationRangeSq = 6250000.0f;
    float trgReach = 20.0f;
    float targetDistSq = 9999999.0f;
    tEntityRef attackTarget;
    float nextObstacleCheck = 0.0f;
    float targetDist = 0.0f;
    float slideUp = 0.0f, slideRight = 0.0f;
    uint8_t faction = 0;
    uint8_t factionIndex = 255;
    uint8_t aiMode = 0;
    uint8_t isCapital = 0;
    float leanRight = 0.0f, leanUp = 1.0f, leanYaw = 0.0f, leanPitch = 0.0f;
    float thrust;
    float power = 20.0f;
    float engine = 100.0f, maxEngine = 100.0f;
    float engPower = 3.0f;
    float boostCost = 10.5f;
    float energy = 100.0f, maxEnergy = 100.0f;
    float forwardSpeed = 0.0f;
    float setSpeed = 0.0f;
    float maxSpeed = 100.0f;
    float boostMaxSpeed = 115.0f;
    int32_t explosionFx = -1;
    // The death effects were tried: a mesh without an explosion ends its death without one.
    bool explosionTried = false;
};

class cFile;
class cModel;

// A gun turret of a capital ship or station, spawned by an entity dummy of the carrier's mesh,
// which hands it the dummy's property block: three model names and eight parameters. Its pose
// reads in the carrier model's frame.
class cObjTurret : public cBaseEntity {
    DECLARE_REPLICATOR()
public:
    cObjTurret();
    ~cObjTurret() override;
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;
    void Update(float dt) override;
    void Draw() override;
    void SetTarget(cBaseClass* object) override;
    float UpdateAIPair(void* pair) override;
    // 1 always; a block that does not parse leaves the turret inert (no range, no guns).
    int Download(void* block, int size) override;
    // The block from a file: 1 when all of it was read, 0 on a short read or an overlong name
    // (nothing is then applied).
    int Load(void* file) override;
    void UpdateWorldMatrix() override;
    virtual void FirePrimary();
    // 1 when the world point lies within the yaw and pitch limits.
    virtual int InSight(const tVector3& point);
    virtual void SetBaseModel(const char* name);
    virtual void SetSupportModel(const char* name);

    // The target while it exists; one that went is let go of here.
    cBaseEntity* LiveTarget();
    // A world direction in the carrier model's frame.
    tVector3 ToParentFrame(const tVector3& v) const;
    // One limited yaw and pitch step toward the unit direction (carrier frame); drops a
    // target outside the limits, marks the turret aligned when neither step was cut.
    void Aim(const tVector3& direction, float dt);

    cModel* m_baseModel = nullptr;     // owned; turns with the aim
    cModel* m_supportModel = nullptr;  // owned; fixed at the rest orientation
    // Raw degrees, degrees per second and range until Download converts them.
    float m_yawLimits[2] = {0, 0};    // cos of the outer and inner limit
    float m_pitchLimits[2] = {0, 0};  // cos of the outer and inner limit from the rest up axis
    float m_turnRate = 0;             // radians per second
    int32_t m_gunBulletType = 0;
    float m_gunReload = 0;
    float m_rangeSq = 0;
    tVector3 m_restUp = {0, 0, 0};
    int32_t m_lastGun = -1;
    tVector3 m_restForward = {0, 0, 0}, m_restRight = {0, 0, 0};
    cObjWeapon* m_guns[2] = {nullptr, nullptr};  // owned; either may be missing
    tVector3 m_aimForward = {0, 0, 0}, m_aimRight = {0, 0, 0};
    float m_targetDistSq = 0;
    float m_pitch = 0, m_yaw = 0;  // radians
};

#include "Ships/Rocket.h"
#include "Ships/CapitalShip.h"
