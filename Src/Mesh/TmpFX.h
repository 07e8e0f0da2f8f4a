// Temporary effect objects: one particle system at a fixed place in the world, made by bullet
// hits and rocket impacts, removed when the system has finished.
#pragma once
#include "Core/Vector.h"
#include "Script/Runtime/BaseClass.h"

class cBaseFX;

// The number of live temporary effect objects; bullet hits make none while 32 or more live.
extern int g_tmpFXCount;

// An object whose effect has not finished after this long is removed all the same: a system
// that emits for ever would otherwise hold one of the hit-effect places for the whole level.
const float TMPFX_MAX_LIFE = 30.0f;

class cObjTmpFX : public cBaseClass {
    DECLARE_REPLICATOR()
public:
    cObjTmpFX();
    ~cObjTmpFX() override;
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;
    void Update(float dt) override;
    void Draw() override;
    virtual void CreateFX(const char* name);
    virtual void BuildMatrix();

    tVector3 position = g_vecZero, forward = g_vecAxisZ, up = g_vecAxisY, right = g_vecAxisX;
    tMatrix4 matrix;
    cBaseFX* effect = nullptr;
    float age = 0.0f;
};
