// The camera entity: a level's cut-scene. Once used, it moves its eye along one chain of
// info nodes and its look-at point along another, writing the pose straight into the
// location's camera controller, until its timer runs out, a path ends or the player skips.
#pragma once
#include "World/Entity.h"
#include "World/Targets.h"

enum { CAMERA_USE_ACTIVATE = 1, CAMERA_USE_DEACTIVATE = 2, CAMERA_USE_SIMPLE = 3 };

class cObjCamera : public cBaseEntity {
    DECLARE_REPLICATOR()
public:
    enum {
        CAMF_ACTIVE = 0x1,
        CAMF_END_ON_TARGET = 0x2,
        CAMF_SPLASH_SHOWN = 0x4,
        CAMF_HIDE_HUD = 0x8,
        CAMF_SIMPLE = 0x10,
        CAMF_REMOVE_AT_END = 0x20,  // the camera goes when its sequence ends
        CAMF_LETTERBOX = 0x40,
        CAMF_SKIPPED = 0x40000000,
    };
    enum { FADE_NONE = 0, FADE_LAST_SEGMENT = 1, FADE_NOW = 2 };

    cObjCamera();
    ~cObjCamera() override;
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;
    void Update(float dt) override;
    void Use(int code, int activator) override;
    void UpdateInactive(float dt) override;

    virtual void SetCamTimer(float seconds) { timer = seconds; }
    virtual void SetEndOnTarget() { camFlags |= CAMF_END_ON_TARGET; }
    virtual void SetDisableHUD() { camFlags |= CAMF_HIDE_HUD; }
    virtual void SetDoWide() { camFlags |= CAMF_LETTERBOX; }
    virtual void SetCamPath(int node) { camPath = node; }
    virtual void SetEndTrigger(const char* target, int event, const char* message);
    virtual void SetSplashText(float time, const char* text, int colour);
    virtual void SetSpeed(float s) { speed = s; }
    virtual void SetTrgSpeed(float s) { trgSpeed = s; }

    cTriggerDef endTrigger;
    tVector3 camStart, camDir;
    tVector3 trgStart, trgDir;
    int32_t savedMode;
    int32_t trgNode;
    int32_t camNode;
    int32_t splash[2];
    int32_t camPath;
    float speed, trgSpeed;
    float trgLength, camLength;
    float camDist, trgDist;
    float elapsed;
    float timer;
    float splashTime;
    float skipEnd;
    char* splashText;
    uint32_t splashColour;
    uint32_t camFlags;
    int32_t hudWasHidden;
    int32_t fadeState;

private:
    // Not the entity's own Activate, which wakes an object that was inactivated.
    void StartSequence();
    void ActivateSimple();
    void Wake();
    void Deactivate();
    void TakeView(const tVector3& lookAt);
    void HideHUD();
    void GetNextNode();
    void GetCamNode();
    void ShowSplash();
};
