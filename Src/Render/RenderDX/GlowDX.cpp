/*
 * Restore borrows the renderer's screen-copy texture and makes two render targets, and Process
 * does nothing until all three surfaces exist. Each frame Process sets fixed-function state.
 * BlurBackBuffer then copies the back buffer into the screen copy, and BlurSubtract draws it at
 * half size into target A, less the threshold and times four. BlurAxis halves and blurs it
 * vertically from A into B, then horizontally from B into A's top-left quarter. Finally that
 * quarter is stretched over the back buffer, scaled by the modulation colour and added.
 * PlanBlurPasses splits each direction's taps over as many draws as the device's texture stages
 * need.
 */
#include "Render/RenderDX/GlowDX.h"

#include <algorithm>
#include <cstring>

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Render/RenderDX/RenderDX.h"
#include "Render/RenderDX/TextureDX.h"
#include "Render/RenderSettings.h"

namespace {

// Vertex colours by first tap: the tap's weight in red, green and blue, the running alpha the
// next tap is weighted by in alpha. TFACTOR's alpha 0x80 halves it after every even tap.
const uint32_t s_tapColour[GLOW_MAX_TAPS] = {0x80FFFFFF, 0x80808080, 0x40808080, 0x40404040, 0x20404040,
                                             0x20202020, 0x10202020, 0x10101010, 0xFF101010};
const uint32_t s_tapFactor = 0x80FFFFFF;

// Layouts drawn through cQuadVertices(0, 1) and cQuadVertices(1, 1): screen-space x, y, z, rhw and
// one coordinate pair, the second with a diffuse colour between them.
const uint32_t FVF_COMPOSITE = GFXFVF_XYZRHW | (1 << GFXFVF_TEXCOUNT_SHIFT);
const uint32_t FVF_SUBTRACT = GFXFVF_XYZRHW | GFXFVF_DIFFUSE | (1 << GFXFVF_TEXCOUNT_SHIFT);

// A fan of two triangles from x, y, z, rhw, an optional diffuse colour and texture coordinates.
class cQuadVertices {
public:
    // Bytes per vertex: 16 for x, y, z and rhw, 4 for a diffuse colour, 8 per coordinate pair;
    // diffuse with 3 pairs gives 44. coords must not exceed GFX_MAX_STAGES, or the four vertices
    // overrun bytes.
    explicit cQuadVertices(int diffuse, int coords) : stride(16 + (diffuse ? 4 : 0) + 8 * coords) {}
    uint8_t* Vertex(int i) { return bytes + i * stride; }
    void Put(int i, int offset, const void* value, size_t size) { std::memcpy(Vertex(i) + offset, value, size); }
    // Writes z 0 and rhw 1, so x and y are used as pixel positions that are already transformed.
    void Position(int i, float x, float y)
    {
        const float p[4] = {x, y, 0.0f, 1.0f};
        Put(i, 0, p, sizeof p);
    }
    // Sends all four vertices from memory as a two-triangle fan; fvf must describe the same layout
    // as stride, or the device reads each field at the wrong offset.
    void Draw(cGfxDevice* device, uint32_t fvf)
    {
        device->SetVertexShader(fvf);
        device->DrawPrimitiveUP(GFXPT_TRIANGLEFAN, 2, bytes, (uint32_t)stride);
    }
    int stride;

private:
    // Room for four vertices of the largest layout, diffuse plus a pair for every stage; zeroed,
    // so unwritten fields read as 0.
    uint8_t bytes[4 * (20 + 8 * GFX_MAX_STAGES)] = {};
};

// Corner order of every glow quad: (0, 0), (0, d), (c, d), (c, 0).
void CornerCoords(const tGlowCoords& t, float u[4], float v[4])
{
    u[0] = u[1] = t.uMin;
    u[2] = u[3] = t.uMax;
    v[0] = v[3] = t.vMin;
    v[1] = v[2] = t.vMax;
}

// Nulls the pointer after releasing it, so a second call, as from a repeated DestroyPlatformData,
// does nothing.
void Release(cGfxSurface*& s)
{
    if (s)
        s->Release();
    s = nullptr;
}

void Release(cGfxTexture*& t)
{
    if (t)
        t->Release();
    t = nullptr;
}

} // namespace

// Odd taps go left of the centre and even taps right: tap 7 gives -(8 / 2) = -4, tap 8 gives 8 / 2
// = 4, so taps 1 .. 2k hold k mirrored pairs.
int BlurTapOffset(int tap)
{
    return tap & 1 ? -(tap + 1) / 2 : tap / 2;
}

// Cuts the n = 2 × size + 1 taps into runs of s, one per pass. With 4 stages and size 4: n = 9 and
// s = 4, so passes start at taps 0, 4 and 8 with 4, 4 and 1 taps, and 3 is returned. A stage for
// an even tap multiplies the running alpha by TFACTOR's, and a stage for an odd tap keeps it. So
// the mirrored taps 2k - 1 and 2k get the same weight, and each pair gets half the weight of the
// pair before it.
int PlanBlurPasses(int stages, int size, tBlurPass passes[GLOW_MAX_TAPS])
{
    // Clamping keeps n within 1 .. GLOW_MAX_TAPS, which is the size of passes.
    int n = 2 * std::clamp(size, 0, (int)GLOW_MAX_SIZE) + 1;
    // s never exceeds n, so passes[0].taps equals s and the first pass uses the most stages.
    int s = std::min(std::clamp(stages, 1, (int)GFX_MAX_STAGES), n);
    int count = 0;
    for (int t0 = 0; t0 < n; t0 += s) {
        tBlurPass& p = passes[count++];
        p.firstTap = t0;
        p.taps = std::min(s, n - t0);
        p.diffuse = s_tapColour[t0];
        p.alphaOp[0] = GFXTOP_SELECTARG1;
        // Entries at or past taps are DISABLE; BlurAxis applies only the ones below taps and
        // disables stage taps itself.
        for (int j = 1; j < GFX_MAX_STAGES; ++j)
            p.alphaOp[j] = j >= p.taps ? GFXTOP_DISABLE : (t0 + j) & 1 ? GFXTOP_SELECTARG1 : GFXTOP_MODULATE;
    }
    return count;
}

// Normalised coordinates: the minimum is texel coordinate 1 over e, and the maximum is set so
// that, interpolated over c pixels, pixel c - 1 lands on texel coordinate a - 1. For BlurSubtract
// at 800 x 600 (a = e = 800, c = 400): uMin = 1 / 800 and uMax = (798 × 400 / 399 + 1) / 800 = 801
// / 800, so pixel 399 gets 1 + 800 × 399 / 400 = 799. c - 1 and d - 1 are divisors, hence the
// minimum of 2.
tGlowCoords GlowTexCoords(int a, int b, int c, int d, int e, int f)
{
    tGlowCoords t;
    t.uMin = 1.0f / (float)e;
    t.vMin = 1.0f / (float)f;
    t.uMax = ((float)((a - 2) * c) / (float)(c - 1) + 1.0f) / (float)e;
    t.vMax = ((float)((b - 2) * d) / (float)(d - 1) + 1.0f) / (float)f;
    return t;
}

// Examples: 0.5 gives 127 (127.5 truncated) in all four bytes and 2 gives 255, while a negative
// value or NaN fails v > 0 and gives 0.
uint32_t GlowColour(float v)
{
    // A script may set any value; outside 0..1 a channel would wrap into its neighbour.
    uint32_t byte = v > 0.0f ? (uint32_t)(std::min(v, 1.0f) * 255.0f) : 0u;
    return byte << 24 | byte << 16 | byte << 8 | byte;
}

// Restore builds the targets only if the renderer's screen copy already exists; otherwise the glow
// stays idle until the next Restore.
cGlowDX::cGlowDX(cRenderDX* r) : render(r)
{
    Restore();
}

cGlowDX::~cGlowDX()
{
    // The renderer must not keep a deleted post-process in its list.
    if (g_render == render && render)
        render->RemPProcess(this);
    DestroyPlatformData();
}

// Releases both targets and the reference to the screen-copy surface, but only forgets the
// screen-copy texture, which belongs to the renderer.
void cGlowDX::DestroyPlatformData()
{
    Release(screenSurface);
    screenCopy = nullptr;
    Release(surfaceA);
    Release(targetA);
    Release(surfaceB);
    Release(targetB);
}

// Every exit before the end leaves width and height unchanged and at least one of the three
// surfaces null, which Process checks before it draws.
void cGlowDX::Restore()
{
    TRACE_BEGIN("cGlowDX::Restore");
    // A second restore without a release in between makes the targets once.
    DestroyPlatformData();
    if (!r_useRenderTarget || !render)
        return;
    cGfxDevice* device = render->GetDevice();
    // The renderer's render target is taken as a cTextureDX; its texture is the screen copy that
    // the back buffer is copied into each frame.
    cTextureDX* copy = static_cast<cTextureDX*>(render->renderTarget);
    if (!device || !copy || !copy->texture)
        return;
    if (GfxFailed(copy->texture->GetSurfaceLevel(0, &screenSurface))) {
        screenSurface = nullptr;
        return;
    }
    screenCopy = copy->texture;
    // The quarter-size target must have two pixels each way for the coordinate rule.
    int w = XRes, h = YRes;
    if (w < 8 || h < 8)
        return;
    // The targets share the back buffer's format, which must be usable as a render-target texture
    // with the current display format.
    uint32_t format = cRenderDX::GetBBFormat();
    D3DAdapterInfo* adapter = render->adapters ? render->adapters->Get(render->adapterIdx) : nullptr;
    D3DDeviceInfo* info = adapter ? adapter->devices.Get(render->deviceIdx) : nullptr;
    cGfxSystem* gfx = render->GetD3D();
    if (!gfx || !info ||
        GfxFailed(gfx->CheckDeviceFormat((uint32_t)render->adapterIdx, info->deviceType, render->displayFormat,
                                         GFXUSAGE_RENDERTARGET, GFXRTYPE_TEXTURE, format)))
        return;
    // Nulls whichever pointer failed. A texture whose surface fails stays in the member and is
    // released by the next DestroyPlatformData.
    auto make = [&](uint32_t tw, uint32_t th, cGfxTexture** texture, cGfxSurface** surface) {
        if (GfxFailed(device->CreateTexture(tw, th, 1, GFXUSAGE_RENDERTARGET, format, GFXPOOL_DEFAULT, texture))) {
            *texture = nullptr;
            return false;
        }
        if (GfxFailed((*texture)->GetSurfaceLevel(0, surface))) {
            *surface = nullptr;
            return false;
        }
        return true;
    };
    // Target A is half size each way; target B keeps half the width but only a quarter of the
    // height, which is the output of the vertical pass.
    if (!make((uint32_t)w / 2, (uint32_t)h / 2, &targetA, &surfaceA))
        return;
    if (!make((uint32_t)w / 2, (uint32_t)h / 4, &targetB, &surfaceB))
        return;
    // Set only once both targets exist; the blur and the composite use these values, not the
    // current resolution.
    width = w;
    height = h;
    TRACE_END;
}

// Reads r_glowTsh and r_glowMod on every call, so a change shows on the next frame.
void cGlowDX::Process()
{
    TRACE_BEGIN("cGlowDX::Process");
    if (!surfaceA || !surfaceB || !screenSurface || !r_useRenderTarget || !r_glowEnabled)
        return;
    cGfxDevice* device = render->GetDevice();
    if (!device || !render->GetBackBuffer())
        return;
    uint32_t threshold = GlowColour(r_glowTsh);
    uint32_t modulation = GlowColour(r_glowMod);
    render->FlushAll(1);

    // Each draw below replaces the blend factors set here. The other states hold for all four
    // draws: no depth test or write, and no stencil, fog, lighting or culling.
    static const int renderStates[][2] = {
        {GFXRS_STENCILENABLE, 0},
        {GFXRS_FILLMODE, GFXFILL_SOLID},
        {GFXRS_FOGENABLE, 0},
        {GFXRS_LIGHTING, 0},
        {GFXRS_CULLMODE, GFXCULL_NONE},
        {GFXRS_ZFUNC, GFXCMP_ALWAYS},
        {GFXRS_ZWRITEENABLE, 0},
        {GFXRS_ALPHATESTENABLE, 0},
        {GFXRS_ALPHABLENDENABLE, 1},
        {GFXRS_BLENDOP, GFXBLENDOP_ADD}, // a shader may have left another operation
        {GFXRS_SRCBLEND, GFXBLEND_SRCALPHA},
        {GFXRS_DESTBLEND, GFXBLEND_INVSRCALPHA},
    };
    for (const auto& rs : renderStates)
        device->SetRenderState(rs[0], (uint32_t)rs[1]);
    device->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_DISABLE);
    device->SetTextureStageState(1, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    device->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    device->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    device->SetTextureStageState(0, GFXTSS_TEXTURETRANSFORMFLAGS, 0);
    device->SetTextureStageState(0, GFXTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, GFXTSS_ADDRESSU, GFXTADDRESS_CLAMP);
    device->SetTextureStageState(0, GFXTSS_ADDRESSV, GFXTADDRESS_CLAMP);
    device->SetTextureStageState(0, GFXTSS_ADDRESSW, GFXTADDRESS_CLAMP);
    device->SetTexture(1, nullptr);
    device->SetPixelShader(0);

    // Puts the back buffer and depth surface back as the render target, so the composite below
    // lands on the frame.
    BlurBackBuffer(device, threshold, r_glowSize);

    // Composite: the blurred quarter of target A stretched over the screen, added.
    cQuadVertices quad(0, 1);
    const float x[4] = {0, 0, (float)width, (float)width}, y[4] = {0, (float)height, (float)height, 0};
    // The blur's result fills only the top-left quarter of target A, hence coordinates 0 .. 0.5.
    const float uv[4][2] = {{0, 0}, {0, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}};
    for (int i = 0; i < 4; ++i) {
        quad.Position(i, x[i], y[i]);
        quad.Put(i, 16, uv[i], sizeof uv[i]);
    }
    device->SetTexture(0, targetA);
    device->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
    device->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    device->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_TFACTOR);
    device->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_DISABLE);
    device->SetTextureStageState(1, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    device->SetRenderState(GFXRS_TEXTUREFACTOR, modulation);
    // ONE, ONE adds the modulated glow to what the frame already holds.
    device->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_ONE);
    device->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_ONE);
    quad.Draw(device, FVF_COMPOSITE);
    // The blur's stages let go of the targets, so none is bound while it is drawn into next frame.
    for (uint32_t stage = 1; stage < GFX_MAX_STAGES; ++stage)
        device->SetTexture(stage, nullptr);
    TRACE_END;
}

void cGlowDX::BlurBackBuffer(cGfxDevice* device, uint32_t threshold, int size)
{
    TRACE_BEGIN("cGlowDX::BlurBackBuffer");
    int w = width, h = height;
    // The subtract samples the texture behind screenSurface, so the frame has to be copied before
    // it runs.
    device->CopyRects(render->GetBackBuffer(), screenSurface);
    BlurSubtract(device, threshold);
    // The vertical pass reads all of A (w/2 × h/2) into B at w/2 × h/4. The horizontal pass then
    // reads all of B into w/4 × h/4 at A's top-left, over the subtract result, which is no longer
    // needed.
    BlurAxis(device, targetA, w / 2, h / 2, w / 2, h / 2, surfaceB, w / 2, h / 4, 0, 1, size);
    BlurAxis(device, targetB, w / 2, h / 4, w / 2, h / 4, surfaceA, w / 4, h / 4, 1, 0, size);
    device->SetRenderTarget(render->GetBackBuffer(), render->GetDepthSurface());
    TRACE_END;
}

void cGlowDX::BlurSubtract(cGfxDevice* device, uint32_t threshold)
{
    TRACE_BEGIN("cGlowDX::BlurSubtract");
    device->SetRenderTarget(surfaceA, nullptr);
    device->SetTexture(0, screenCopy);
    // Stage 0 subtracts the threshold colour from the frame and stage 1 multiplies by the white
    // diffuse four times, so a channel at threshold + 0.1 comes out at 0.4 and channels at or
    // below the threshold go to black.
    device->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SUBTRACT);
    device->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    device->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_TFACTOR);
    device->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_MODULATE4X);
    device->SetTextureStageState(1, GFXTSS_COLORARG1, GFXTA_CURRENT);
    device->SetTextureStageState(1, GFXTSS_COLORARG2, GFXTA_DIFFUSE);
    device->SetTextureStageState(2, GFXTSS_COLOROP, GFXTOP_DISABLE);
    // Magnification too, so the composite does not depend on the filter the last shader left.
    int stages = std::clamp(render->maxTextureStages, 1, (int)GFX_MAX_STAGES);
    for (int s = 0; s < stages; ++s) {
        device->SetTextureStageState((uint32_t)s, GFXTSS_MINFILTER, GFXTEXF_LINEAR);
        device->SetTextureStageState((uint32_t)s, GFXTSS_MAGFILTER, GFXTEXF_LINEAR);
        device->SetTextureStageState((uint32_t)s, GFXTSS_ADDRESSU, GFXTADDRESS_CLAMP);
        device->SetTextureStageState((uint32_t)s, GFXTSS_ADDRESSV, GFXTADDRESS_CLAMP);
    }
    int w = width, h = height;
    float u[4], v[4];
    // A full-screen source into a half-size quad; linear filtering then averages 2 × 2 texels per
    // pixel, as GlowTexCoords arranges.
    CornerCoords(GlowTexCoords(w, h, w / 2, h / 2, w, h), u, v);
    const float x[4] = {0, 0, (float)(w / 2), (float)(w / 2)}, y[4] = {0, (float)(h / 2), (float)(h / 2), 0};
    cQuadVertices quad(1, 1);
    const uint32_t white = 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i) {
        quad.Position(i, x[i], y[i]);
        quad.Put(i, 16, &white, 4);
        const float t[2] = {u[i], v[i]};
        quad.Put(i, 20, t, sizeof t);
    }
    device->SetRenderState(GFXRS_TEXTUREFACTOR, threshold);
    device->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_ONE);
    // ONE, ZERO overwrites target A instead of blending with what it held before.
    device->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_ZERO);
    quad.Draw(device, FVF_SUBTRACT);
    TRACE_END;
}

// a x b texels of an e x f source go into c x d destination pixels, and axisX or axisY picks the
// blur direction. Offsets are divided by c or d because, with a equal to e and b equal to f as
// both callers pass, one destination pixel spans 1 / c (or 1 / d) of the texture.
void cGlowDX::BlurAxis(cGfxDevice* device, cGfxTexture* source, int a, int b, int e, int f,
                       cGfxSurface* destination, int c, int d, int axisX, int axisY, int size)
{
    TRACE_BEGIN("cGlowDX::BlurAxis");
    device->SetRenderTarget(destination, nullptr);
    device->SetTexture(0, source);
    float u[4], v[4];
    CornerCoords(GlowTexCoords(a, b, c, d, e, f), u, v);
    const float x[4] = {0, 0, (float)c, (float)c}, y[4] = {0, (float)d, (float)d, 0};

    tBlurPass passes[GLOW_MAX_TAPS];
    int count = PlanBlurPasses(render->maxTextureStages, size, passes);
    // The first pass has the most taps, so stages 1 .. stages - 1 set up here serve every pass,
    // and each pass then sets only its alpha operations.
    int stages = passes[0].taps;
    device->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_ONE);
    device->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_ZERO);
    device->SetRenderState(GFXRS_TEXTUREFACTOR, s_tapFactor);
    device->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
    device->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    device->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_DIFFUSE);
    device->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
    device->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_DIFFUSE);
    for (int s = 1; s < stages; ++s) {
        device->SetTexture((uint32_t)s, source);
        // Each later stage adds its texture sample weighted by the alpha coming out of the stage
        // before it: current + current alpha × texture.
        device->SetTextureStageState((uint32_t)s, GFXTSS_COLOROP, GFXTOP_MODULATEALPHA_ADDCOLOR);
        device->SetTextureStageState((uint32_t)s, GFXTSS_COLORARG1, GFXTA_CURRENT);
        device->SetTextureStageState((uint32_t)s, GFXTSS_COLORARG2, GFXTA_TEXTURE);
        device->SetTextureStageState((uint32_t)s, GFXTSS_TEXCOORDINDEX, (uint32_t)s);
        device->SetTextureStageState((uint32_t)s, GFXTSS_ALPHAARG1, GFXTA_CURRENT);
        device->SetTextureStageState((uint32_t)s, GFXTSS_ALPHAARG2, GFXTA_TFACTOR);
    }
    for (int p = 0; p < count; ++p) {
        const tBlurPass& pass = passes[p];
        int m = pass.taps;
        for (int j = 1; j < m; ++j)
            device->SetTextureStageState((uint32_t)j, GFXTSS_ALPHAOP, pass.alphaOp[j]);
        // Stage m is disabled so that a shorter last pass ends its cascade there; when m equals
        // GFX_MAX_STAGES there is no stage left to disable.
        if (m < GFX_MAX_STAGES) {
            device->SetTextureStageState((uint32_t)m, GFXTSS_COLOROP, GFXTOP_DISABLE);
            device->SetTextureStageState((uint32_t)m, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
        }
        // The first pass overwrites the destination; from the second pass on, ONE, ONE adds each
        // pass's taps to it.
        if (p == 1)
            device->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_ONE);
        cQuadVertices quad(1, m);
        for (int i = 0; i < 4; ++i) {
            quad.Position(i, x[i], y[i]);
            quad.Put(i, 16, &pass.diffuse, 4);
            for (int j = 0; j < m; ++j) {
                float offset = (float)BlurTapOffset(pass.firstTap + j);
                // Each coordinate set is the corner's base coordinate plus the tap's offset, along
                // one axis only.
                const float t[2] = {u[i] + offset * (float)axisX / (float)c, v[i] + offset * (float)axisY / (float)d};
                quad.Put(i, 20 + 8 * j, t, sizeof t);
            }
        }
        quad.Draw(device, GFXFVF_XYZRHW | GFXFVF_DIFFUSE | ((uint32_t)m << GFXFVF_TEXCOUNT_SHIFT));
    }
    TRACE_END;
}
