// A shader: how a batch is drawn (culling, depth, alpha test and blending, lighting, fog, a
// material and up to three texture stages). Applying it writes its states into the device.
#pragma once
#include <cstdint>

#include "Core/PtrArray.h"

enum { STAGE_ANIMATED = 1, STAGE_LOOP = 2, STAGE_FINISHED = 4 };
enum { SHADER_MAX_STAGES = 3 };

// One texture stage: its texture list (animated when it has several) and its stage states.
class cStage {
public:
    cStage();
    virtual ~cStage();
    cStage(const cStage&) = delete;
    cStage& operator=(const cStage&) = delete;
    // Loads every texture of the list that is not loaded yet.
    virtual void LoadTextures();
    int TextureCount() const { return textures.Count(); }
    int TextureAt(int i) const { return (int)(intptr_t)textures.Get(i); }
    void AddTextureIndex(int index) { textures.Append(reinterpret_cast<void*>((intptr_t)index)); }
    // The frame of the animation at the shader clock, advanced at most once per frame.
    void Advance();

    uint16_t flags;
    float frameTime;
    float startTime;
    float length;
    int32_t currentFrame; // -1 while the list is empty
    cPtrArray<void> textures; // texture indices
    int32_t lastFrameNumber;
    uint32_t colorOp, alphaOp, colorArg1, colorArg2, alphaArg1, alphaArg2, texCoordIndex, borderColor, minFilter,
        magFilter, mipFilter, maxMipLevel, addressU, addressV;
};

class cShader {
public:
    cShader();
    virtual ~cShader();
    cShader(const cShader&) = delete;
    cShader& operator=(const cShader&) = delete;
    // 1 when applied; 0 makes the renderer skip the batch.
    virtual int SetShader() { return 0; }
    // Loads every texture of every stage now, so a later draw does not stall.
    virtual void LoadTextures();
    void SetName(const char* newName);
    // Restarts the stage animations when the first stage's animation has finished.
    void RestartAnimation();

    int8_t stageCount;
    int32_t id;
    cStage* stages[SHADER_MAX_STAGES];
    int32_t content;
    uint32_t culling, zFunc, alphaFunc, srcBlend, dstBlend, blendOp;
    int8_t alphaRef;
    int32_t zWrite, alphaTest, alphaBlend, lighting, vertexColour, fog;
    uint32_t diffuse, ambient;
    uint32_t specularPacked, emissivePacked;
    float specular[4]; // alpha, red, green, blue
    float emissive[4];
    float power;
    char* name;
};

// The shader on the 3D device.
class cShaderDX : public cShader {
public:
    int SetShader() override;
};
