// Planets: models of the sky drawn at one hundredth of their distance from the eye, along
// the same line of sight, with a halo ring that is brighter on the side the light falls on.
#pragma once
#include "World/Entity.h"

class cObjPlanet : public cBaseEntity {
    DECLARE_REPLICATOR()
public:
    enum { PLANET_LAST = 1, PLANET_AXES_SET = 2 };
    enum { HALO_STEPS = 46 };

    cObjPlanet();
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;
    void Update(float dt) override;
    void Draw() override;
    void Spawn() override {}
    virtual void SetAnchor(const tVector3& anchor) { this->anchor = anchor; }
    void SetShader(const char* name);

    tVector3 anchor;
    tVector3 viewDir;
    tVector3 eye;
    tVector3 storedZ, storedY, storedX;
    float scaledDist;
    float radius;
    float rotationSpeed;
    float haloWidth;
    int32_t haloColour;
    int32_t haloShader;
    int32_t surfaceShader;
    int32_t planetFlags;

private:
    // Eye, view direction, position and scaled distance from the current camera; 0 when the
    // eye is at the anchor and there is no direction to take.
    int Place();
    void DrawHalo();
};
