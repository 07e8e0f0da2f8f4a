// The location: the level object that runs the per-frame work of the world.
#pragma once
#include "Core/IndexHeap.h"
#include "Core/PtrArray.h"
#include "Core/Vector.h"
#include "Render/SkyBox.h"
#include "Script/Runtime/BaseClass.h"

#include <cstdint>

class cBaseEntity;
class cCameraControl;
class cFile;
class cInfoNode;
class cLensFlare;
class cObjTrigger;
class cTriggerMsg;
template <class T>
class cPriorityQueue;
class cZoneMan;
class iWorldFaction;
class iWorldGroup;

enum { LATENT_EVENT = 3 };
enum { FAC_ST_FRIENDS = 0, FAC_ST_ENEMY = 1 };
enum { CAM_FLAG_INHPOS = 1, CAM_FLAG_INHTIP = 2, CAM_FLAG_INHDST = 4, CAM_FLAG_INHSPD = 8, CAM_FLAG_INHENT = 16 };
enum { AIPAIR_CAPITAL_A = 1, AIPAIR_CAPITAL_B = 2 };

struct tAIPair {
    cBaseEntity* a;
    cBaseEntity* b;
    float distSq;
    float nextTime;
    uint8_t flags;
};

// One trigger and one ship that may touch it; the ship is held by ID and serial too, so a
// ship removed without dying drops its pairs instead of leaving a dangling pointer.
struct tTriggerPair {
    cObjTrigger* trigger;
    cBaseEntity* ship;
    int32_t shipID;
    uint32_t shipSerial;
    float distSq;
    float nextTime;
};

// The HUD's view of the player ship: 26 four-byte fields, in this order. HUD items link to them
// by name (GetParameter), so the order may change without breaking a link.
struct _tInterfaceData {
    float engine, maxEngine;
    float energy, maxEnergy;
    float speed, minSpeed, maxSpeed, abSpeed;
    float hull, maxHull;
    float targetHull, targetMaxHull;
    float primaryType, secondaryType;
    float primary, secondary;
    float ammo[7];
    int32_t status;
    uint32_t selected;  // entity words (PtrToWord): the block's fields are four bytes each
    uint32_t mission;
};

class cLocation : public cBaseClass {
    DECLARE_REPLICATOR()
public:
    cLocation();
    ~cLocation() override;
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;

    void Update(float) override {}
    void Draw() override;
    void DrawAIDebug() override;
    void Spawn() override;
    void AddLifeTime(float dt) override;  // the per-frame tick
    int LatentCare() override;

    virtual void SetSkyShaders(const char* f0, const char* f1, const char* f2, const char* f3, const char* f4,
                               const char* f5);
    virtual void SetSpawn(float x, float y, float z);
    virtual void SetFullSpawn(const tVector3& position, const tVector3& orientation);
    virtual void SetSun(float x, float y, float z);
    virtual void AddPlanet(float x, float y, float z, float radius, int haloColour, float haloWidth, const char* cls,
                           const char* model, const char* haloShader, const char* surfaceShader);
    virtual void SetLensShader(const char* name);
    virtual void UpdateCam(float dt);
    virtual void UpdateAI(float dt);
    virtual void UpdateTriggers(float dt);
    virtual void ChangeCam(int mode, float x, float y, float z, float a, float b, float c, float speed, int targetID,
                           int flags);
    virtual void PostDraw();
    virtual void BeforePlayerDraw();
    virtual void DrawSun() {}
    virtual void WaitForEvent(int mask);
    virtual void AddLens(float position, float halfWidth, float halfHeight, float uMin, float vMin, float uMax,
                         float vMax, float alpha, int flags, int colour);
    virtual cBaseEntity* GetNextTarget(cBaseEntity* current);
    virtual int LoadInfoNodes(const char* file);
    virtual int SetNodSpawn(const char* node);
    virtual int SetIDSpawn(int node);

    void CreateLensFlare();

    // Info nodes (InfoNodes.cpp).
    int LoadInfo(cFile* file);
    void ResetInfoNodes();
    int GetNodeID(const char* name);
    cInfoNode* FindNode(const char* name);
    // The node at an index, null when the index is outside the list.
    cInfoNode* NodeAt(int index) const;
    int NodeCount() const;

    // Triggers and trigger events (TriggerPairs.cpp).
    void CreateTriggerPairs();
    void AddTrigger(cObjTrigger* trigger);
    void RemoveTrigger(cObjTrigger* trigger);
    void RemoveTriggers(cBaseEntity* ship);
    int IsTrgPair(cObjTrigger* trigger, cBaseEntity* ship);
    void AddShipTriggerPairs(cBaseEntity* ship);
    void TriggerObj(const char* target, int event, int activatorID, const char* message);
    void DoPostTrigger(const char* target, int event, int activatorID, const char* message, float delay);
    void DeleteTriggerData();

    void SetNrFactions(int n);
    void SetNrGroups(int n);
    void SetFactionStatus(int a, int b, int status);
    int GetFactionStatus(int a, int b) const;
    void AddFaction(iWorldFaction* faction);
    void AddFighter(int faction, cBaseEntity* ship);
    void AddCapital(int faction, cBaseEntity* ship);
    iWorldGroup* AddGroup(const char* name, int ships, const char* target, int event, int flag, const char* activator);
    int AddToGroup(int group, cBaseEntity* ship);
    iWorldGroup* GetGroup(const char* name);
    iWorldGroup* GetGroup(int index);
    cBaseEntity* GetShip(const char* name);
    void CreatePairs(cBaseEntity* ship);
    int IsPair(cBaseEntity* a, cBaseEntity* b);
    int RemovePair(int id);
    void AddSignalEnt(cBaseClass* object);
    void RemSignalEnt(cBaseClass* object);
    void ProcessSignals(cBaseEntity* entity);
    // The AI debug map: entities draw themselves on it through these.
    void DrawDebugObject(const tVector3& position, const tVector3& direction, int colour, float size, int kind);
    void DrawDebugDart(const tVector3& from, const tVector3& to, int colour);
    void ExtendDebugExtent(const tVector3& p);
    void DoSpeak(cBaseEntity* speaker, const char* text, const char* sound, int colour, float delay, int flags,
                 int extra);

    static void PostEvent(int mask);
    static void SetLevelFlag(int bits);
    static void CamDist(float d);
    static int GetElement(const char* name);
    static int GetObject(const char* name);
    static void Speak(const char* speaker, const char* text, const char* sound, int colour, float delay, int flags,
                      int extra);
    static void TriggerEvent(const char* target, int event, int activatorID, const char* message);
    static void PostTrigger(const char* target, int event, int activatorID, const char* message, float delay);

    tVector3 debugMin, debugMax;
    tVector3 debugCentre;
    float debugScale;
    float debugRect[4];
    cSkyBox sky;
    cLensFlare* lensFlare;  // owned; made by the first SetSun, SetLensShader or AddLens
    cCameraControl* camera;
    int camMode;
    int eventMask;
    tVector3 spawnPos;
    tVector3 spawnRot;
    cPtrArray<tAIPair>* aiPairs;
    cIndexHeap* freeAIPairs;
    cPtrArray<cBaseClass>* signals;
    cPtrArray<iWorldGroup>* groups;
    uint8_t nrGroups;
    cPtrArray<iWorldFaction>* factions;
    uint8_t nrFactions;
    uint8_t* factionStatus;
    int levelFlags;
    cZoneMan* zones;  // owned; what a ray through the world hits
    cPtrArray<cInfoNode>* nodes;  // owned, with the nodes
    cPtrArray<cObjTrigger>* triggers;
    cPtrArray<tTriggerPair>* trgPairs;  // owned pairs; a removed pair leaves a null slot
    cIndexHeap* freeTrgPairs;
    cPriorityQueue<cTriggerMsg>* posted;  // owns its records
    uint32_t postCount;
    int32_t lastPlanetID;  // the planet added last, which clears the depth buffer

private:
    int NewTrgPair(cObjTrigger* trigger, cBaseEntity* ship);
    void FreeTrgPair(int id);
};

extern cLocation* g_location;
extern int gEventFlags;
extern float g_gameTime;
extern cBaseEntity* g_viewEntity;
extern _tInterfaceData* g_interfaceData;
// Configuration variables the world reads: the camera mode and the AI debug switch.
extern int cthirdperson, aidebug;
