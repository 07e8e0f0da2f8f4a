// Capital ships: carriers and stations with turrets, a docking signal, landing pads and gates,
// cut-scenes and the warp.
#pragma once
#include "Ships/Ships.h"

class cLandingGate;
class cLandingPad;
class cMeshDummy;
class iEntityFX;

enum : uint32_t { CPS_FLAGS_CANDOCK = 0x1, CPS_FLAGS_NOSIGNAL = 0x2, CPS_FLAGS_CLIP = 0x4 };
enum {
    CSHIP_USE_LAUNCH = 1,
    CSHIP_USE_LAND = 2,
    CSHIP_USE_SIGNAL_OFF = 3,
    CSHIP_USE_SIGNAL_ON = 4,
    CSHIP_USE_DOCK = 5,
    CSHIP_USE_WARP = 6,
    CSHIP_USE_CAMERA1 = 7,
    CSHIP_USE_ATTACH1 = 8,
    CSHIP_USE_ATTACH5 = 12,
};
// Control flag of sub-entities whose carrier is being removed.
enum : uint32_t { CTRL_PARENT_REMOVED = 0x100000 };

class cObjCapitalShip : public cObjShip {
    DECLARE_REPLICATOR()
public:
    cObjCapitalShip();
    ~cObjCapitalShip() override;
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;
    void Update(float dt) override;
    void Draw() override;
    void Spawn() override;
    void Use(int code, int objectID) override;
    void DoSignal(cBaseClass* entity) override;
    void SetModel(const char* name) override;
    void LoadCSModel(cModel** model, int id) override;
    void PrepareToRemove() override;
    void UpdateDead(float dt) override;
    void FinalRemove() override;
    void UpdateBrain(float dt) override;
    float UpdateAIPair(void* pair) override;
    void SetFaction(int faction, int registerIt) override;

    virtual void SetSigText(const char* text);
    // Docking asked for after the native Spawn registers the signal then.
    virtual void SetCapFlag(int bits);
    virtual void SetSignal(int code) { m_signal = code; }
    virtual void SetSigRange(float range) { m_sigRange = range; }
    // Warp: the jump to a teleport target behind the teleport effect and its clip plane.
    // Index of the nearest gate to the world point, or -1.
    virtual int SearchGate(const tVector3& point);
    // Pads and gates from the model's skeleton; once per model.
    virtual void InitLanding();
    virtual void OnWarpIn();
    virtual void OnWarp();
    virtual void OnWarpOut();
    virtual void DoWarpFX(int arriving);

    // Index of the first gate whose dummy has the name, or -1.
    int SearchGate(const char* name);
    // A dummy's point in world space.
    tVector3 DummyWorldPos(const cMeshDummy* dummy) const;
    void StartAFBSound();
    void StartAFBLoop();
    void StopAFBSound();
    void ApplyFXSize();
    void StartWarpFX() { m_warpScale = 0.0f; }

    std::vector<cLandingPad*>* m_pads = nullptr;    // owned, with the pads
    std::vector<cLandingGate*>* m_gates = nullptr;  // owned, with the gates
    iEntityFX* m_warpFX = nullptr;                  // owned
    int32_t m_explosions = 0;
    int32_t m_warpPhase = 0;
    tVector3 m_warpFXSize = {1, 1, 1};
    float m_warpScale = 0.0f;
    uint32_t m_capFlags = 0;
    float m_csTime = -1.0f;
    float m_nextSignal = 0.0f;
    int32_t m_csEvent = 0;
    int32_t m_signal = 2;
    float m_sigRange = 150.0f;
    char* m_sigText = nullptr;  // owned
    char m_shipAnim[10] = {};
    char m_camAnim[10] = {};
    tVector3 m_warpDest = {0, 0, 0};
    tVector3 m_warpStart = {0, 0, 0};
    float m_clipPlane[4] = {0, 0, 0, 0};
    // The running cut-scene plays on the cut-scene model (launch and landing), not the model.
    bool m_csOnModel2 = false;
    // The camera of the running cut-scene, none when cleared: ended when its animation is missing,
    // when the ship dies or goes, when a new model takes the dummy it rides, and with the animation
    // of a camera cut-scene. Held by ID and serial: a camera the player skipped is gone, and its
    // ID may pass to another object.
    tEntityRef m_csCamera;

private:
    void WarpStep(float dt);
    void CutSceneStep();
    // The cut-scene camera on the named dummy of the model or the cut-scene model.
    // Null when the camera cannot be made.
    cBaseEntity* StartCamera(int useCS);
    void EndCutSceneCamera();
    // Frees the pads and gates, which point into the model's skeleton.
    void ClearLanding();
    // A warp without its effect: the ship is at the destination at once and takes up its path.
    void WarpAtOnce();
    // The jump itself: the ship's path and afterburner end, and it stands at the destination.
    void MoveToWarpDest();
    // The sound at the ship's position at full volume; its playing index or -1.
    int PlayHere(int sound);
};
