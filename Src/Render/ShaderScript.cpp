// The natives of the shader scripts: they build the shader begun last and its open stage.
#include <algorithm>
#include <cmath>

#include "Core/Log.h"
#include "Platform/Gfx/Gfx.h"
#include "Render/Render.h"
#include "Render/ShaderManager.h"

namespace {

// Values reach the device's state tables: one outside the platform's range is refused.
bool InRange(const char* native, int value, int low, int high)
{
    // Bounds are inclusive. A refused value only logs, and the caller leaves the field unchanged.
    if (value >= low && value <= high)
        return true;
    g_log.Print(LOG_RENDER, "%s: value %d out of range\n", native, value);
    return false;
}

int ClampByte(int v)
{
    // Channels saturate: -5 becomes 0 and 300 becomes 255.
    return std::min(255, std::max(0, v));
}

uint32_t PackBytes(int a, int r, int g, int b)
{
    // Alpha goes to the top byte, then red, green and blue: (255, 128, 0, 64) packs to 0xFF800040.
    return ((uint32_t)ClampByte(a) << 24) | ((uint32_t)ClampByte(r) << 16) | ((uint32_t)ClampByte(g) << 8) |
           (uint32_t)ClampByte(b);
}

// A sum of the scaled channels: values above 1 carry into the next byte.
uint32_t PackFloats(const float v[4])
{
    // Each step shifts the sum up one byte and adds the next scaled channel, truncated, with
    // non-finite ones counting 0; the result keeps the low 32 bits. Example: {0, 1, 2, 0} scales
    // to 0, 255, 510, 0 and packs to 0x0100FE00, green's overflow carrying through red into alpha.
    int64_t packed = 0;
    for (int i = 0; i < 4; ++i) {
        float scaled = v[i] * 255.0f;
        int64_t part = std::isfinite(scaled) ? (int64_t)std::max(-2.0e9f, std::min(2.0e9f, scaled)) : 0;
        packed = packed * 256 + part;
    }
    return (uint32_t)packed;
}

bool ValidArgument(int v)
{
    // The value may set only the select field and the complement and alpha-replicate bits, and its
    // select part must not exceed GFXTA_TEMP.
    return (v & ~(GFXTA_SELECTMASK | GFXTA_COMPLEMENT | GFXTA_ALPHAREPLICATE)) == 0 &&
           (v & GFXTA_SELECTMASK) <= GFXTA_TEMP;
}

} // namespace

void cShaderManager::BeginShader(const char* name)
{
    // When no shader can be made, g_curShader keeps its previous value.
    if (!g_shaderManager || !g_render)
        return;
    cShader* shader = g_render->CreateShader();
    if (!shader)
        return;
    // The shader is registered before it is filled in; the later setters change it in place
    // through g_curShader.
    g_shaderManager->AddShader(shader, name);
    // g_curStage is not cleared here, so a stage left open stays the target of the stage setters
    // until AddStage or EndStage.
    g_curShader = shader;
}

// Nothing to finish: the shader stays current until the next BeginShader.
void cShaderManager::EndShader() {}

void cShaderManager::AddStage()
{
    cShader* s = g_curShader;
    if (!s)
        return;
    // A stage beyond the third is refused and g_curStage is cleared, so the stage setters that
    // follow are ignored rather than altering the previous stage.
    if (s->stageCount >= SHADER_MAX_STAGES) {
        g_curStage = nullptr;
        return;
    }
    cStage* stage = new cStage;
    // Only the first stage gets modulate colour and select-arg1 alpha; later stages keep the
    // values from cStage's constructor.
    if (s->stageCount == 0) {
        stage->colorOp = GFXTOP_MODULATE;
        stage->alphaOp = GFXTOP_SELECTARG1;
    }
    s->stages[s->stageCount++] = stage;
    g_curStage = stage;
}

void cShaderManager::EndStage()
{
    g_curStage = nullptr;
}

void cShaderManager::SetCulling(int v)
{
    if (g_curShader && InRange("SetCulling", v, GFXCULL_NONE, GFXCULL_CCW))
        g_curShader->culling = (uint32_t)v;
}

void cShaderManager::ZWriteDisable()
{
    if (g_curShader)
        g_curShader->zWrite = 0;
}

void cShaderManager::DisableFog()
{
    if (g_curShader)
        g_curShader->fog = 0;
}

void cShaderManager::EnableAlphaTest()
{
    if (g_curShader)
        g_curShader->alphaTest = 1;
}

void cShaderManager::EnableAlphaBlend()
{
    if (g_curShader)
        g_curShader->alphaBlend = 1;
}

void cShaderManager::LightDisable()
{
    if (g_curShader)
        g_curShader->lighting = 0;
}

void cShaderManager::SetZFunc(int v)
{
    if (g_curShader && InRange("SetZFunc", v, GFXCMP_NEVER, GFXCMP_ALWAYS))
        g_curShader->zFunc = (uint32_t)v;
}

void cShaderManager::SetAlphaFunc(int v)
{
    if (g_curShader && InRange("SetAlphaFunc", v, GFXCMP_NEVER, GFXCMP_ALWAYS))
        g_curShader->alphaFunc = (uint32_t)v;
}

void cShaderManager::SetAlphaRef(int v)
{
    // Only the low byte is kept: 300 stores 44, and 200 reads back as -56 in the signed field.
    if (g_curShader)
        g_curShader->alphaRef = (int8_t)(v & 0xFF);
}

void cShaderManager::SrcBlend(int v)
{
    if (g_curShader && InRange("SrcBlend", v, GFXBLEND_ZERO, GFXBLEND_BOTHINVSRCALPHA))
        g_curShader->srcBlend = (uint32_t)v;
}

void cShaderManager::DstBlend(int v)
{
    if (g_curShader && InRange("DstBlend", v, GFXBLEND_ZERO, GFXBLEND_BOTHINVSRCALPHA))
        g_curShader->dstBlend = (uint32_t)v;
}

void cShaderManager::SetBlendOp(int v)
{
    if (g_curShader && InRange("SetBlendOp", v, GFXBLENDOP_ADD, GFXBLENDOP_MAX))
        g_curShader->blendOp = (uint32_t)v;
}

void cShaderManager::SetContent(int v)
{
    if (g_curShader)
        g_curShader->content = v;
}

void cShaderManager::SetFlags(int v)
{
    // Replaces every flag, STAGE_FINISHED and STAGE_ANIMATED included, with the low 16 bits of the
    // value.
    if (g_curStage)
        g_curStage->flags = (uint16_t)(v & 0xFFFF);
}

void cShaderManager::AddFlag(int v)
{
    if (g_curStage)
        g_curStage->flags |= (uint16_t)v;
}

void cShaderManager::RemFlag(int v)
{
    if (g_curStage)
        g_curStage->flags &= (uint16_t)~v;
}

void cShaderManager::AddTexture(const char* name)
{
    if (!g_curStage || !g_shaderManager)
        return;
    int index = g_shaderManager->InsertTexture(name);
    if (index < 0)
        return;
    g_curStage->AddTextureIndex(index);
    // The first texture moves currentFrame from -1 to 0; later textures leave an advanced frame
    // alone.
    if (g_curStage->currentFrame < 1)
        g_curStage->currentFrame = 0;
}

void cShaderManager::SetAnimSpeed(int framesPerSecond)
{
    cStage* st = g_curStage;
    // Needs two textures already added, so AddTexture calls must come first. A speed of 0 gives an
    // infinite frame time, and Advance then stays on the first texture, as it does for a negative
    // speed.
    if (!st || st->TextureCount() < 2)
        return;
    st->frameTime = 1.0f / (float)framesPerSecond;
    // Example: 4 textures at 8 frames per second give frameTime 0.125 and a length of 0.5 seconds.
    st->length = (float)st->TextureCount() * st->frameTime;
    // This switches animation on; wrapping still needs STAGE_LOOP from AddFlag or SetFlags.
    st->flags |= STAGE_ANIMATED;
}

void cShaderManager::SetProps(int state, int v)
{
    cStage* st = g_curStage;
    if (!st)
        return;
    uint32_t* field = nullptr;
    bool valid = true;
    // Each stage state maps to one field and its accepted range. An unknown state is ignored
    // without a log, and the border colour takes any value.
    switch (state) {
    case GFXTSS_COLOROP: field = &st->colorOp; valid = v >= GFXTOP_DISABLE && v <= GFXTOP_LERP; break;
    case GFXTSS_ALPHAOP: field = &st->alphaOp; valid = v >= GFXTOP_DISABLE && v <= GFXTOP_LERP; break;
    case GFXTSS_COLORARG1: field = &st->colorArg1; valid = ValidArgument(v); break;
    case GFXTSS_COLORARG2: field = &st->colorArg2; valid = ValidArgument(v); break;
    case GFXTSS_ALPHAARG1: field = &st->alphaArg1; valid = ValidArgument(v); break;
    case GFXTSS_ALPHAARG2: field = &st->alphaArg2; valid = ValidArgument(v); break;
    case GFXTSS_TEXCOORDINDEX: field = &st->texCoordIndex; valid = v >= 0 && v < GFX_MAX_STAGES; break;
    case GFXTSS_ADDRESSU: field = &st->addressU; valid = v >= GFXTADDRESS_WRAP && v <= GFXTADDRESS_MIRRORONCE; break;
    case GFXTSS_ADDRESSV: field = &st->addressV; valid = v >= GFXTADDRESS_WRAP && v <= GFXTADDRESS_MIRRORONCE; break;
    case GFXTSS_BORDERCOLOR: field = &st->borderColor; break;
    case GFXTSS_MAGFILTER: field = &st->magFilter; valid = v >= 0 && v <= 5; break;
    case GFXTSS_MINFILTER: field = &st->minFilter; valid = v >= 0 && v <= 5; break;
    case GFXTSS_MIPFILTER: field = &st->mipFilter; valid = v >= 0 && v <= 5; break;
    case GFXTSS_MAXMIPLEVEL: field = &st->maxMipLevel; valid = v >= 0; break;
    default: return;
    }
    if (!valid) {
        g_log.Print(LOG_RENDER, "SetProps: value %d out of range for state %d\n", v, state);
        return;
    }
    *field = (uint32_t)v;
}

void cShaderManager::SetDiffuse(int a, int r, int g, int b)
{
    if (g_curShader)
        g_curShader->diffuse = PackBytes(a, r, g, b);
}

void cShaderManager::SetAmbient(int a, int r, int g, int b)
{
    if (g_curShader)
        g_curShader->ambient = PackBytes(a, r, g, b);
}

void cShaderManager::SetSpecular(float a, float r, float g, float b)
{
    cShader* s = g_curShader;
    if (!s)
        return;
    // The raw floats are stored unclamped beside their packed form, so channels above 1 carry when
    // packed.
    const float v[4] = {a, r, g, b};
    std::copy(v, v + 4, s->specular);
    s->specularPacked = PackFloats(v);
}

void cShaderManager::SetEmisive(float a, float r, float g, float b)
{
    cShader* s = g_curShader;
    if (!s)
        return;
    // A value that is not >= 0 (NaN included) becomes 0.
    auto unit = [](float x) { return x >= 0.0f ? std::min(x, 1.0f) : 0.0f; };
    // Unlike specular, emissive channels are clamped to 0..1 before storing and packing, so they
    // never carry: 1.5 becomes 1.0.
    const float v[4] = {unit(a), unit(r), unit(g), unit(b)};
    std::copy(v, v + 4, s->emissive);
    s->emissivePacked = PackFloats(v);
}

void cShaderManager::SetPower(float v)
{
    if (g_curShader)
        g_curShader->power = v;
}
