// Applying a shader: every render and stage state each time, the material only when it changed.
#include <cstring>

#include "Platform/Gfx/Gfx.h"
#include "Render/RenderDX/TextureDX.h"
#include "Render/Render.h"
#include "Render/Shader.h"
#include "Render/ShaderManager.h"

// Unlike ColourValue in the frame code, this keeps alpha. k is about 1/255, so 0x80FF0000 becomes
// red 1, green 0, blue 0, alpha about 0.502.
static tGfxColourValue Unpack(uint32_t argb)
{
    const float k = 0.003921569f;
    return {((argb >> 16) & 0xFF) * k, ((argb >> 8) & 0xFF) * k, (argb & 0xFF) * k, (argb >> 24) * k};
}

// The stored floats are alpha, red, green, blue.
static tGfxColourValue FromFloats(const float v[4])
{
    return {v[1], v[2], v[3], v[0]};
}

// The last material sent is cached in the renderer, and the device is touched only when one of the
// five values differs. Specular and emissive are compared in packed form but sent from their float
// arrays.
static void SetMaterial(cRender* r, cGfxDevice* device, const cShader* s)
{
    if (r->lastDiffuse == s->diffuse && r->lastAmbient == s->ambient && r->lastSpecular == s->specularPacked &&
        r->lastEmissive == s->emissivePacked && r->lastPower == s->power)
        return;
    r->lastDiffuse = s->diffuse;
    r->lastAmbient = s->ambient;
    r->lastSpecular = s->specularPacked;
    r->lastEmissive = s->emissivePacked;
    r->lastPower = s->power;
    // Specular is switched on only when some red, green or blue bit is set; alpha is ignored, so
    // 0xFF000000 turns it off.
    if (s->specularPacked & 0xFFFFFF) {
        device->SetRenderState(GFXRS_SPECULARENABLE, 1);
        device->SetRenderState(GFXRS_SPECULARMATERIALSOURCE, GFXMCS_MATERIAL);
    } else {
        device->SetRenderState(GFXRS_SPECULARENABLE, 0);
    }
    tGfxMaterial m;
    m.diffuse = Unpack(s->diffuse);
    m.ambient = Unpack(s->ambient);
    m.specular = FromFloats(s->specular);
    m.emissive = FromFloats(s->emissive);
    m.power = s->power;
    device->SetMaterial(&m);
}

// A negative currentFrame leaves the stage's texture binding untouched. Otherwise the animation
// advances, the texture for the new frame is loaded on first use and then bound. All 14 stage
// states are written on every call.
static void ApplyStage(cGfxDevice* device, uint32_t i, cStage* st)
{
    if (st->currentFrame >= 0) {
        st->Advance();
        cTexture* texture = g_shaderManager ? g_shaderManager->GetTexture(st->TextureAt(st->currentFrame)) : nullptr;
        if (texture) {
            texture->LoadOnUse();
            device->SetTexture(i, static_cast<cTextureDX*>(texture)->texture);
        }
    }
    const struct {
        int state;
        uint32_t value;
    } states[] = {{GFXTSS_COLOROP, st->colorOp},     {GFXTSS_COLORARG1, st->colorArg1},
                  {GFXTSS_COLORARG2, st->colorArg2}, {GFXTSS_ALPHAOP, st->alphaOp},
                  {GFXTSS_ALPHAARG1, st->alphaArg1}, {GFXTSS_ALPHAARG2, st->alphaArg2},
                  {GFXTSS_TEXCOORDINDEX, st->texCoordIndex}, {GFXTSS_BORDERCOLOR, st->borderColor},
                  {GFXTSS_MINFILTER, st->minFilter}, {GFXTSS_MAGFILTER, st->magFilter},
                  {GFXTSS_MIPFILTER, st->mipFilter}, {GFXTSS_MAXMIPLEVEL, st->maxMipLevel},
                  {GFXTSS_ADDRESSU, st->addressU},   {GFXTSS_ADDRESSV, st->addressV}};
    for (const auto& s : states)
        device->SetTextureStageState(i, s.state, s.value);
}

// Returns 1 even when there is no device. Every render state is written on every call; only the
// material is skipped when unchanged.
int cShaderDX::SetShader()
{
    cGfxDevice* device = g_render ? g_render->GetDevice() : nullptr;
    if (!device)
        return 1;
    device->SetRenderState(GFXRS_CULLMODE, culling);
    device->SetRenderState(GFXRS_ZFUNC, zFunc);
    device->SetRenderState(GFXRS_ZWRITEENABLE, zWrite ? 1 : 0);
    if (alphaTest) {
        device->SetRenderState(GFXRS_ALPHATESTENABLE, 1);
        // The reference is a byte: 128 to 255 must not reach the device as negative numbers.
        device->SetRenderState(GFXRS_ALPHAREF, (uint8_t)alphaRef);
        device->SetRenderState(GFXRS_ALPHAFUNC, alphaFunc);
    } else {
        device->SetRenderState(GFXRS_ALPHATESTENABLE, 0);
    }
    if (alphaBlend) {
        device->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(GFXRS_BLENDOP, blendOp);
        device->SetRenderState(GFXRS_SRCBLEND, srcBlend);
        device->SetRenderState(GFXRS_DESTBLEND, dstBlend);
    } else {
        device->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    }
    device->SetRenderState(GFXRS_LIGHTING, lighting ? 1 : 0);
    if (vertexColour) {
        device->SetRenderState(GFXRS_COLORVERTEX, 1);
        device->SetRenderState(GFXRS_DIFFUSEMATERIALSOURCE, GFXMCS_COLOR1);
    } else {
        device->SetRenderState(GFXRS_COLORVERTEX, 0);
    }
    // Fog needs both the shader's fog flag and the renderer-wide fogEnabled.
    device->SetRenderState(GFXRS_FOGENABLE, fog && g_render->fogEnabled ? 1 : 0);
    SetMaterial(g_render, device, this);
    for (int i = 0; i < stageCount; ++i)
        ApplyStage(device, (uint32_t)i, stages[i]);
    // Disabling the colour operation at the first unused stage ends the fixed-function stage
    // chain, so stages left over from an earlier shader are not used.
    device->SetTextureStageState((uint32_t)stageCount, GFXTSS_COLOROP, GFXTOP_DISABLE);
    return 1;
}
