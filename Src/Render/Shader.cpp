/*
 * Construction, texture precaching and animation of shader stages and shaders. A stage keeps a
 * list of texture indices into the shader manager. Advance turns the shared clock g_shaderTime
 * into a frame index, at most once per value of g_frameCounter. RestartAnimation rewinds every
 * stage once the first has finished. A shader owns its stages and its name and frees them when
 * destroyed.
 */
#include "Render/Shader.h"

#include <cmath>

#include "Core/Timer.h"
#include "Render/Render.h"
#include "Render/ShaderManager.h"
#include "Render/Texture.h"

// A stage starts finished, with currentFrame -1 until a texture is added; lastFrameNumber starts
// at INT32_MIN so the first Advance is not taken for the same frame.
cStage::cStage()
    : flags(STAGE_FINISHED), frameTime(0.0f), startTime(0.0f), length(0.0f), currentFrame(-1), textures(1, 1),
      lastFrameNumber(INT32_MIN), colorOp(1), alphaOp(1), colorArg1(2), colorArg2(1), alphaArg1(0), alphaArg2(1),
      texCoordIndex(0), borderColor(0), minFilter(1), magFilter(1), mipFilter(0), maxMipLevel(0), addressU(1),
      addressV(1)
{
}

cStage::~cStage() {}

void cStage::LoadTextures()
{
    if (!g_shaderManager)
        return;
    for (int i = 0; i < textures.Count(); ++i)
        if (cTexture* texture = g_shaderManager->GetTexture(TextureAt(i)))
            texture->LoadOnUse();
}

void cStage::Advance()
{
    if (!(flags & STAGE_ANIMATED) || lastFrameNumber == g_frameCounter || currentFrame < 0)
        return;
    lastFrameNumber = g_frameCounter;
    int count = textures.Count();
    float t = g_shaderTime - startTime;
    if ((flags & STAGE_LOOP) && length > 0.0f)
        t = std::fmod(t, length);
    // Example: 4 textures, frameTime 0.25, looping with length 1.0. A clock of 2.6 wraps to 0.6,
    // giving frame 2.4 and index 2.
    float frame = frameTime > 0.0f ? t / frameTime : 0.0f;
    // A clock before the start (or a bad speed) shows the first texture, never a negative index.
    currentFrame = frame > 0.0f && std::isfinite(frame) ? (frame < (float)count ? (int32_t)frame : count) : 0;
    // Without looping, a clock past the last frame holds the last texture and marks the stage
    // finished, which RestartAnimation checks on stage 0.
    if (currentFrame >= count) {
        currentFrame = count - 1;
        if (!(flags & STAGE_LOOP))
            flags |= STAGE_FINISHED;
    }
}

cShader::cShader()
    : stageCount(0), id(-1), stages{nullptr, nullptr, nullptr}, content(0), culling(2), zFunc(2), alphaFunc(5),
      srcBlend(2), dstBlend(1), blendOp(1), alphaRef(0), zWrite(1), alphaTest(0), alphaBlend(0), lighting(1),
      vertexColour(1), fog(1), diffuse(0xFFFFFFFF), ambient(0xFFFFFFFF), specularPacked(0), emissivePacked(0),
      specular{0, 0, 0, 0}, emissive{0, 0, 0, 0}, power(0.0f), name(nullptr)
{
}

cShader::~cShader()
{
    for (int i = 0; i < stageCount; ++i)
        delete stages[i];
    delete[] name;
}

void cShader::LoadTextures()
{
    for (int i = 0; i < stageCount; ++i)
        stages[i]->LoadTextures();
}

void cShader::SetName(const char* newName)
{
    ReplaceName(&name, newName);
}

void cShader::RestartAnimation()
{
    // Only the first stage's finished flag decides; while it is still running, no stage is
    // rewound.
    if (stageCount < 1 || !(stages[0]->flags & STAGE_FINISHED))
        return;
    for (int i = 0; i < stageCount; ++i) {
        stages[i]->flags &= ~STAGE_FINISHED;
        // An empty stage goes back to -1 so Advance keeps skipping it.
        stages[i]->currentFrame = stages[i]->TextureCount() > 0 ? 0 : -1;
        stages[i]->startTime = g_shaderTime;
    }
}
