// The player's ship and its turret: the game's own native script classes.
#pragma once
#include "HUDPDA.h"

#include "Ships/Ships.h"
#include "World/Targets.h"

#include <string>

class cMeshEntDummy;
class cProfile;

// Bits of cObjPlayer::playerFlags.
enum { PLAYER_AFB_EFFECTS = 0x1, PLAYER_MATCH_SPEED = 0x2 };
// Status bits the player adds to the interface data for the indicator.
enum { PLAYER_ST_MATCH = 0x1, PLAYER_ST_FIREMODE0 = 0x2, PLAYER_ST_LOCKED = 0x4 };
// Notify codes: a jump has ended, a jump begins.
enum { PLAYER_NOTIFY_JUMPED = 1, PLAYER_NOTIFY_WILLJUMP = 2 };

class cObjPlayer : public cObjShip {
    DECLARE_REPLICATOR()
public:
    cObjPlayer();
    ~cObjPlayer() override;
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;
    void Update(float dt) override;
    void Draw() override;
    void Precache() override;
    void Spawn() override { cBaseEntity::Spawn(); }
    int PostSignal(tSignalMsg* message) override;
    void Notify(int code) override;
    const tVector3* GetAuxVector() override { return &jumpOffset; }
    void SetModel(const char* meshName) override;
    void GetInterfaceData() override;
    void PostLoad() override;
    void InflictDamage(float damage, cBaseEntity* attacker, const tVector3* point, const tVector3* normal) override;
    void SetParam(int which, int a, int b, cBaseEntity* value) override;
    void Record(int kind) override;
    void FinalRemove() override;
    void PostCommand(const tShipCommand& c) override;
    void FirePrimary() override;
    void FireSecondary() override;

    virtual void SelectNextTarget();
    virtual void SelectFrontTarget();
    virtual void SelectNextEnemy();
    virtual void MatchSpeed() { playerFlags ^= PLAYER_MATCH_SPEED; }
    virtual void ProcessSignals();
    virtual void OnJump();
    virtual void OnWillJump();

    void SetHUDMode();
    // The texts of the signals still waiting for an answer, put up again in HUDs rebuilt
    // without them; an index into the old HUDs is dropped either way.
    void ShowSignalTexts();
    // Whether the faction's fighter register holds this ship.
    bool ListedInFaction(int f) const;
    const tVector3& GetJumpOffset() const { return jumpOffset; }

    tEntityRef missionEntity;  // held by ID: a removed entity reads as none
    cProfile* profile = nullptr;
    cHUDPDA pda;
    tSignalMsg signalSlots[2] = {};
    float nextSignalPoll = 0.0f;
    tVector3 jumpOffset = {0, 0, 0};
    cModel* cockpitModel = nullptr;
    int32_t ffPrimary = -1, ffSecondary = -1, ffAfterburner = -1, ffAfterburnerStart = -1;
    uint32_t playerFlags = 0;

protected:
    // Answers the signal slots the command's bits match (not while dying).
    void AnswerSignals(const tShipCommand& c);
    // The target, PDA and match-speed bits of a command.
    void CommandKeys(const tShipCommand& c);
    // The slot's text in the HUDs, centred at 70 % of the screen height, for the signal's time left.
    void ShowSignalText(int slot);
    // After a selection: a new target starts its lock over and sounds the HUD.
    void TargetChanged(cBaseEntity* before);

private:
    tPilotCounters shownCounters;
};

class cPlayerTurret : public cObjPlayer {
    DECLARE_REPLICATOR()
public:
    cPlayerTurret();
    ~cPlayerTurret() override;
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;
    void Draw() override;
    void UpdateModel(float dt) override;
    // Reads the dummy's property block: three counted names (skipped), then eight floats.
    int Download(void* data, int size) override;
    void PostCommand(const tShipCommand& c) override;
    void UpdateWorldMatrix() override;
    // Once a frame: the seat's mesh reaches its entity both when it updates and when it draws.
    void Update(float dt) override;
    // Mounts the turret on its host ship's first free "BePlayer" dummy.
    void PostLoad() override;

    virtual void SetBaseEnt(const char* name);
    virtual void SetBaseModel(const char* meshName);
    virtual void SetSupportModel(const char* meshName);

    // The host's "BePlayer" seat that holds the given entity (null: the first free one).
    static cMeshEntDummy* Seat(cBaseEntity* ship, const cBaseClass* taker);

    // The block's words; 1 when all of them were there.
    int ReadBlock(const uint8_t* data, int size);

    cModel* baseModel = nullptr;
    cModel* supportModel = nullptr;
    std::string baseEntityName;
    float turretParams[8] = {};  // inert (no turn factor, no limits) until a block arrives
    tVector3 restUp = {0, 0, 0};
    tVector3 yawForward = {0, 0, 0}, yawRight = {0, 0, 0};
    tVector3 restForward = {0, 0, 0}, restRight = {0, 0, 0};
    float yawAngle = 0.0f, pitchAngle = 0.0f;

    // The host carries the mounted turret: its dummy updates and draws it in the host's frame.
    tEntityRef host;
    bool mounted = false;
    int32_t updatedFrame = -1, drawnFrame = -1;

private:
    // The host's world matrix; the last one seen once the host is gone.
    const tMatrix4* Parent();
    tMatrix4 lastParent = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
};

// The game's registrar: hand it to RegisterNativeClasses before the runtime starts.
void RegisterGameClasses();
