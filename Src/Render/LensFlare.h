// Lens flares: camera-facing sprites along the line from the sun's place on the screen through
// its centre, fading with the angle between the view and the sun, hidden when the world blocks
// the sun.
#pragma once
#include <cstdint>

#include "Core/PtrArray.h"
#include "Core/Vector.h"

enum {
    LENSF_ATMOSPHERIC = 1, // drawn in the post pass instead of the main pass
    LENSF_FADEBYDOT = 2,
    LENSF_SCALEBYDOT = 4,
    LENSF_FADEBYPOW = 8,
    LENSF_SCALEBYPOW = 16,
    LENSF_ONLYPLAYER = 32, // drawn only in the before-player pass
};

enum { LENS_PASS_MAIN = 0, LENS_PASS_BEFORE_PLAYER = 1, LENS_PASS_POST = 2 };

struct tLens {
    float uMin, vMin, uMax, vMax;
    float halfWidth, halfHeight;
    float position; // 0 at the sun, 1 at the screen centre, beyond it on the far side
    float alpha;    // 0..1
    int32_t flags;
    uint32_t colour;
};

// What the renderer asks of the world to know whether the sun is hidden; null members and
// nothing occludes.
struct tLensOcclusion {
    // 1 when the segment from start along the unit direction for length hits an entity. Flag 1
    // asks for a mesh test; with flag 2 the entity `skip` is passed through.
    int (*rayHit)(const tVector3& start, const tVector3& direction, float length, int flags, void* skip);
    // The entity the view sits in when the view is first-person (so it never hides the sun), else null.
    void* (*firstPersonViewer)();
};
extern tLensOcclusion g_lensOcclusion;

class cLensFlare {
public:
    cLensFlare();
    virtual ~cLensFlare();
    cLensFlare(const cLensFlare&) = delete;
    cLensFlare& operator=(const cLensFlare&) = delete;

    // The shader by name, 0 when no shader has it; precaches its textures.
    virtual void SetShader(const char* name);
    virtual void Draw(int pass);
    virtual void AddLens(float position, float halfWidth, float halfHeight, float uMin, float vMin, float uMax,
                         float vMax, float alpha, int flags, int colour);

    cPtrArray<tLens>* lenses = nullptr; // owned, with its records
    tVector3 sun;                       // world space
    int shader = -1;
    tMatrix4 world;
    // Scales the lenses flagged LENSF_FADEBYPOW and LENSF_SCALEBYPOW.
    float power = 1.0f;
};
