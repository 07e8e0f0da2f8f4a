// The GLSL programs of the GL device: a key of the states that shape a draw, and the program
// generated from it.
#pragma once
#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Platform/Gfx/Gfx.h"

struct tStageKey {
    uint8_t colourOp, colourArg0, colourArg1, colourArg2;
    uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
    uint8_t texCoord;
    uint8_t hasTexture; // a stage without a texture reads opaque white
};

// Compared and hashed as bytes: always made zeroed by MakeProgramKey.
struct tProgramKey {
    uint8_t rhw, normal, diffuse, specular, texCount;
    uint8_t lighting, light0, specularEnable, colourVertex;
    uint8_t diffuseSource, ambientSource, specularSource, emissiveSource;
    uint8_t fog, rangeFog, alphaFunc, clipMask;
    uint8_t stageCount;
    tStageKey stages[GFX_MAX_STAGES];

    bool operator==(const tProgramKey& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

struct tProgramKeyHash {
    size_t operator()(const tProgramKey& k) const
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&k);
        size_t h = 1469598103934665603ull;
        for (size_t i = 0; i < sizeof k; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
        return h;
    }
};

// The uniform values a program was last given (GL keeps them per program).
struct tUniformValues {
    float world[16], view[16], proj[16], screen[4], clip[GFX_MAX_CLIPPLANES][4];
    tGfxColourValue matDiffuse, matAmbient, matSpecular, matEmissive;
    float matPower;
    uint32_t ambient;
    float lightDir[3];
    tGfxColourValue lightDiffuse, lightSpecular, lightAmbient;
    float fog[2];
    uint32_t fogColour, tfactor, alphaRef;
};

struct tProgramGL {
    GLuint program;
    GLint world, view, proj, screen, clip[GFX_MAX_CLIPPLANES];
    GLint matDiffuse, matAmbient, matSpecular, matEmissive, matPower, ambient;
    GLint lightDir, lightDiffuse, lightSpecular, lightAmbient;
    GLint fog, fogColour, tfactor, alphaRef;
    bool uniformsSet; // false until the first draw gives every uniform
    tUniformValues last;
};

void MakeProgramKey(uint32_t fvf, const uint32_t* renderStates, const uint32_t (*stageStates)[GFXTSS_COUNT],
                    int light0Enabled, uint32_t textureMask, tProgramKey* key);
// The program for the key; its program name is 0 when GL refused it (logged).
tProgramGL* BuildProgramGL(const tProgramKey& key);
