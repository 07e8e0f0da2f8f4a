// What the GL device draws, read back and compared with small CPU references. Needs a display
// (Xvfb with Mesa's software rasteriser does).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Gfx/Gfx.h"
#include "Platform/Gfx/GfxMath.h"
#include "Platform/Window.h"
#include "Support/XDisplay.h"

namespace {

// This renderer gives a deleted object's name to the next new one only when asked (other GLs always
// may): the rows on deleted objects need it. Set before the process makes its first GL context; a value
// the environment already holds is kept (a run may turn reuse off), so a skip says the one in force.
const char* const NAMES_REUSE = "force_gl_names_reuse";
const std::string g_namesReuse = [] {
    setenv(NAMES_REUSE, "true", 0);
    const char* value = std::getenv(NAMES_REUSE);
    return std::string(value ? value : "");
}();

const int W = 64, H = 48;

long NoProc(const tWndMsg* msg)
{
    return WndDefProc(msg);
}

struct tRgb {
    int r, g, b;
};

tRgb Rgb(uint32_t argb)
{
    return {(int)((argb >> 16) & 0xFF), (int)((argb >> 8) & 0xFF), (int)(argb & 0xFF)};
}

struct tVertexC {
    float x, y, z;
    uint32_t colour;
};
struct tVertexN {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
};
struct tVertexT {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

const uint32_t FVF_C = GFXFVF_XYZ | GFXFVF_DIFFUSE;
const uint32_t FVF_N = GFXFVF_XYZ | GFXFVF_NORMAL | GFXFVF_DIFFUSE;
const uint32_t FVF_T = GFXFVF_XYZRHW | GFXFVF_DIFFUSE | (1 << GFXFVF_TEXCOUNT_SHIFT);

class Pixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XDisplayAnswers())
            GTEST_SKIP() << "no display";
        tWndClass wc = {0, &NoProc, nullptr, nullptr, "PixelTest"};
        if (!WndRegisterClass(&wc))
            GTEST_SKIP() << "no window system";
        window = WndCreate("PixelTest", "pixels", WNDS_CAPTION, W, H, nullptr);
        ASSERT_NE(window, 0u);
        system = GfxCreateSystemGL();
        ASSERT_NE(system, nullptr);
        tGfxPresentParams p;
        std::memset(&p, 0, sizeof p);
        p.backBufferWidth = W;
        p.backBufferHeight = H;
        p.backBufferFormat = GFXFMT_A8R8G8B8;
        p.backBufferCount = 1;
        p.swapEffect = GFXSWAPEFFECT_COPY;
        p.deviceWindow = window;
        p.windowed = 1;
        p.enableAutoDepthStencil = 1;
        p.autoDepthStencilFormat = GFXFMT_D24S8;
        ASSERT_EQ(system->CreateDevice(0, GFXDEVTYPE_HAL, window, GFXCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
                  GFX_OK);
        float m[16];
        GfxMatrixIdentity(m);
        device->SetTransform(GFXTS_WORLD, m);
        device->SetTransform(GFXTS_VIEW, m);
        // x and y from -1 to 1 cover the target; z from 0 to 10.
        GfxMatrixOrthoLH(m, 2, 2, 0, 10);
        device->SetTransform(GFXTS_PROJECTION, m);
        device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
    void TearDown() override
    {
        if (device)
            device->Release();
        if (system)
            system->Release();
        if (window)
            WndDestroy(window);
    }
    void Unlit()
    {
        device->SetRenderState(GFXRS_LIGHTING, 0);
        device->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    }
    void Read()
    {
        cGfxSurface* back = nullptr;
        ASSERT_EQ(device->GetBackBuffer(&back), GFX_OK);
        pixels.assign(W * H, 0);
        ASSERT_EQ(back->ReadPixels(pixels.data(), W * H), GFX_OK);
        back->Release();
    }
    uint32_t At(int x, int y) { return pixels[y * W + x]; }
    // A white pre-transformed quad at depth 0.5 between screen corners, the texture over it whole.
    void ScreenQuad(float x0, float y0, float x1, float y1)
    {
        const tVertexT v[4] = {{x0, y0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                               {x1, y0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                               {x1, y1, 0.5f, 1, 0xFFFFFFFF, 1, 1},
                               {x0, y1, 0.5f, 1, 0xFFFFFFFF, 0, 1}};
        device->SetVertexShader(FVF_T);
        device->DrawPrimitiveUP(GFXPT_TRIANGLEFAN, 2, v, sizeof *v);
    }
    // A texture of one texel; null when the device refused it.
    cGfxTexture* Texel(uint32_t argb)
    {
        cGfxTexture* t = nullptr;
        if (device->CreateTexture(1, 1, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &t) != GFX_OK)
            return nullptr;
        tGfxLockedRect rect;
        t->LockRect(0, &rect, 0);
        *static_cast<uint32_t*>(rect.bits) = argb;
        t->UnlockRect(0);
        return t;
    }
    // A pixel's centre in the orthographic frame.
    static float X(int px) { return (px + 0.5f) / W * 2 - 1; }
    static float Y(int py) { return 1 - (py + 0.5f) / H * 2; }
    void Triangle(const tVertexC* v) { device->SetVertexShader(FVF_C), device->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 1, v, sizeof *v); }
    void Quad(float x0, float y0, float x1, float y1, float z, uint32_t colour)
    {
        const tVertexC v[6] = {{x0, y0, z, colour}, {x1, y0, z, colour}, {x1, y1, z, colour},
                               {x0, y0, z, colour}, {x1, y1, z, colour}, {x0, y1, z, colour}};
        device->SetVertexShader(FVF_C);
        device->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 2, v, sizeof *v);
    }
    void ExpectNear(uint32_t got, tRgb want, int tolerance, const std::string& what)
    {
        tRgb g = Rgb(got);
        EXPECT_TRUE(std::abs(g.r - want.r) <= tolerance && std::abs(g.g - want.g) <= tolerance &&
                    std::abs(g.b - want.b) <= tolerance)
            << what << ": got " << g.r << "," << g.g << "," << g.b << " want " << want.r << "," << want.g << ","
            << want.b;
    }

    tWndHandle window = 0;
    cGfxSystem* system = nullptr;
    cGfxDevice* device = nullptr;
    std::vector<uint32_t> pixels;
};

TEST_F(Pixels, LitTriangleWithVertexColours)
{
    // Light 0 shines along +z onto a triangle facing the viewer; the diffuse colour comes from
    // the vertices, the ambient from the material.
    const tVertexN v[3] = {{-1, -1, 1, 0, 0, -1, 0xFFFF0000}, {0, 1, 1, 0, 0, -1, 0xFF00FF00}, {1, -1, 1, 0, 0, -1, 0xFF0000FF}};
    tGfxLight light;
    std::memset(&light, 0, sizeof light);
    light.type = GFXLIGHT_DIRECTIONAL;
    light.diffuse = {0.5f, 0.5f, 0.5f, 1};
    light.direction[2] = 1;
    device->SetLight(0, &light);
    device->LightEnable(0, 1);
    tGfxMaterial material;
    std::memset(&material, 0, sizeof material);
    material.ambient = {1, 1, 1, 1};
    device->SetMaterial(&material);
    device->SetRenderState(GFXRS_AMBIENT, 0xFF202020);
    device->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    device->SetVertexShader(FVF_N);
    device->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 1, v, sizeof *v);
    Read();
    const int probes[][2] = {{32, 30}, {20, 40}, {44, 40}, {32, 12}};
    for (const auto& p : probes) {
        // Barycentric weights of the pixel centre: Gouraud colours, lit, plus the ambient.
        float x = X(p[0]), y = Y(p[1]);
        float d = (v[1].y - v[2].y) * (v[0].x - v[2].x) + (v[2].x - v[1].x) * (v[0].y - v[2].y);
        float a = ((v[1].y - v[2].y) * (x - v[2].x) + (v[2].x - v[1].x) * (y - v[2].y)) / d;
        float b = ((v[2].y - v[0].y) * (x - v[2].x) + (v[0].x - v[2].x) * (y - v[2].y)) / d;
        float c = 1 - a - b;
        ASSERT_TRUE(a > 0 && b > 0 && c > 0);
        auto channel = [](float lit) { return (int)std::lround(std::min(1.0f, lit * 0.5f + 32 / 255.0f) * 255); };
        ExpectNear(At(p[0], p[1]), {channel(a), channel(b), channel(c)}, 3, "probe");
    }
    ExpectNear(At(2, 2), {0, 0, 0}, 0, "outside");
}

TEST_F(Pixels, CullOrientation)
{
    // On screen (y down) the first triangle runs clockwise, the second counter-clockwise.
    const tVertexC cw[3] = {{-1, 1, 1, 0xFFFFFFFF}, {0, 1, 1, 0xFFFFFFFF}, {-1, 0, 1, 0xFFFFFFFF}};
    const tVertexC ccw[3] = {{1, 1, 1, 0xFFFFFFFF}, {0, 1, 1, 0xFFFFFFFF}, {1, 0, 1, 0xFFFFFFFF}};
    const struct {
        uint32_t mode;
        bool cwDrawn, ccwDrawn;
    } cases[] = {{0, true, false} /* the default culls counter-clockwise */, {GFXCULL_CW, false, true},
                 {GFXCULL_CCW, true, false}, {GFXCULL_NONE, true, true}};
    device->SetRenderState(GFXRS_LIGHTING, 0);
    for (const auto& c : cases) {
        device->Clear(GFXCLEAR_TARGET, 0xFF000000, 1, 0);
        if (c.mode)
            device->SetRenderState(GFXRS_CULLMODE, c.mode);
        Triangle(cw);
        Triangle(ccw);
        Read();
        EXPECT_EQ(At(4, 4) == 0xFFFFFFFF, c.cwDrawn) << "mode " << c.mode;
        EXPECT_EQ(At(W - 5, 4) == 0xFFFFFFFF, c.ccwDrawn) << "mode " << c.mode;
    }
}

TEST_F(Pixels, PreTransformedQuadHitsExactPixelsAndTexelsLandOneToOne)
{
    Unlit();
    // A 4x4 texture whose texel (x, y) has red 64x, green 64y.
    cGfxTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &texture), GFX_OK);
    tGfxLockedRect rect;
    ASSERT_EQ(texture->LockRect(0, &rect, 0), GFX_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.bits) + y * rect.pitch)[x] =
                0xFF000000 | (64 * x) << 16 | (64 * y) << 8 | 0x10;
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    // Corners half a pixel off the centres: pixels 10..13 by 20..23 exactly.
    ScreenQuad(9.5f, 19.5f, 13.5f, 23.5f);
    Read();
    for (int y = 18; y < 26; ++y)
        for (int x = 8; x < 16; ++x) {
            bool inside = x >= 10 && x <= 13 && y >= 20 && y <= 23;
            uint32_t want = inside ? 0xFF000000 | (64 * (x - 10)) << 16 | (64 * (y - 20)) << 8 | 0x10 : 0xFF000000;
            EXPECT_EQ(At(x, y), want) << x << "," << y;
        }
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(Pixels, LinearFogOnViewDepth)
{
    Unlit();
    device->SetRenderState(GFXRS_FOGENABLE, 1);
    device->SetRenderState(GFXRS_FOGVERTEXMODE, GFXFOG_LINEAR);
    device->SetRenderState(GFXRS_FOGCOLOR, 0xFF0000FF);
    float start = 2, end = 6;
    uint32_t s, e;
    std::memcpy(&s, &start, 4);
    std::memcpy(&e, &end, 4);
    device->SetRenderState(GFXRS_FOGSTART, s);
    device->SetRenderState(GFXRS_FOGEND, e);
    Quad(-1, 1, 0, -1, 5, 0xFFFF0000); // z 5: fog factor (6 - 5) / 4
    Quad(0, 1, 1, -1, 1, 0xFFFF0000);  // nearer than the start: no fog
    Read();
    ExpectNear(At(10, 20), {64, 0, 191}, 2, "far");
    ExpectNear(At(50, 20), {255, 0, 0}, 0, "near");
}

TEST_F(Pixels, ClipPlaneCutsInWorldSpace)
{
    Unlit();
    // Keep x >= 0.5 of the world; the world moves everything 0.5 to the left first.
    const float plane[4] = {1, 0, 0, -0.5f};
    device->SetClipPlane(0, plane);
    device->SetRenderState(GFXRS_CLIPPLANEENABLE, 1);
    float world[16];
    GfxMatrixIdentity(world);
    world[12] = -0.5f;
    device->SetTransform(GFXTS_WORLD, world);
    Quad(-1, 1, 1.5f, -1, 1, 0xFF00FF00);
    Read();
    // World x = view x here: x >= 0.5 is pixels 48 and on.
    ExpectNear(At(46, 20), {0, 0, 0}, 0, "cut");
    ExpectNear(At(49, 20), {0, 255, 0}, 0, "kept");
    device->SetRenderState(GFXRS_CLIPPLANEENABLE, 0);
    Quad(-1, 1, 1, -1, 0.5f, 0xFFFF0000);
    Read();
    ExpectNear(At(10, 20), {255, 0, 0}, 0, "no planes");
}

TEST_F(Pixels, AlphaTestAgainstTheReference)
{
    Unlit();
    device->SetRenderState(GFXRS_ALPHATESTENABLE, 1);
    device->SetRenderState(GFXRS_ALPHAREF, 0x80);
    device->SetRenderState(GFXRS_ALPHAFUNC, GFXCMP_GREATER);
    device->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    device->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    device->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_DIFFUSE);
    Quad(-1, 1, -0.5f, -1, 1, 0x40FF0000);
    Quad(-0.5f, 1, 0, -1, 1, 0x80FF0000); // equal: not greater
    Quad(0, 1, 1, -1, 1, 0xC1FF0000);
    Read();
    ExpectNear(At(4, 20), {0, 0, 0}, 0, "below");
    ExpectNear(At(20, 20), {0, 0, 0}, 0, "equal");
    ExpectNear(At(40, 20), {255, 0, 0}, 0, "above");
}

// The texture-stage operations on a two-stage cascade: stage 0 runs the operation on the
// texture and the diffuse colour, stage 1 halves the result through the texture factor, so a
// stage that does not saturate shows.
struct tColour {
    float r, g, b, a;
};

tColour Unpack(uint32_t argb)
{
    return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f};
}

const uint32_t kTexel = 0x80C04020, kDiffuse = 0xC0306090, kFactor = 0x80808080;

float Reference(int op, float a1, float a2, float a0, const tColour& t, const tColour& d, const tColour& arg1)
{
    switch (op) {
    case GFXTOP_SELECTARG1: return a1;
    case GFXTOP_SELECTARG2: return a2;
    case GFXTOP_MODULATE: return a1 * a2;
    case GFXTOP_MODULATE2X: return 2 * a1 * a2;
    case GFXTOP_MODULATE4X: return 4 * a1 * a2;
    case GFXTOP_ADD: return a1 + a2;
    case GFXTOP_ADDSIGNED: return a1 + a2 - 0.5f;
    case GFXTOP_ADDSIGNED2X: return 2 * (a1 + a2 - 0.5f);
    case GFXTOP_SUBTRACT: return a1 - a2;
    case GFXTOP_ADDSMOOTH: return a1 + a2 - a1 * a2;
    case GFXTOP_BLENDDIFFUSEALPHA: return a1 * d.a + a2 * (1 - d.a);
    case GFXTOP_BLENDTEXTUREALPHA: return a1 * t.a + a2 * (1 - t.a);
    case GFXTOP_BLENDFACTORALPHA: return a1 * Unpack(kFactor).a + a2 * (1 - Unpack(kFactor).a);
    case GFXTOP_BLENDTEXTUREALPHAPM: return a1 + a2 * (1 - t.a);
    case GFXTOP_BLENDCURRENTALPHA: return a1 * d.a + a2 * (1 - d.a); // the current colour is the diffuse at stage 0
    case GFXTOP_MODULATEALPHA_ADDCOLOR: return a1 + arg1.a * a2;
    case GFXTOP_MODULATECOLOR_ADDALPHA: return a1 * a2 + arg1.a;
    case GFXTOP_MODULATEINVALPHA_ADDCOLOR: return (1 - arg1.a) * a2 + a1;
    case GFXTOP_MODULATEINVCOLOR_ADDALPHA: return (1 - a1) * a2 + arg1.a;
    case GFXTOP_MULTIPLYADD: return a0 + a1 * a2;
    case GFXTOP_LERP: return a0 * a1 + (1 - a0) * a2;
    default: return a0; // passes the current colour on
    }
}

TEST_F(Pixels, TextureStageOperationsOnTwoStages)
{
    Unlit();
    cGfxTexture* texture = Texel(kTexel);
    ASSERT_NE(texture, nullptr);
    device->SetTexture(0, texture);
    device->SetRenderState(GFXRS_TEXTUREFACTOR, kFactor);
    device->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_MODULATE);
    device->SetTextureStageState(1, GFXTSS_COLORARG1, GFXTA_CURRENT);
    device->SetTextureStageState(1, GFXTSS_COLORARG2, GFXTA_TFACTOR);
    device->SetTextureStageState(1, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
    device->SetTextureStageState(1, GFXTSS_ALPHAARG1, GFXTA_CURRENT);

    const struct {
        int op;
        int arg1, arg2;
    } rows[] = {
        {GFXTOP_SELECTARG1, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_SELECTARG2, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_MODULATE, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_MODULATE2X, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_MODULATE4X, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_ADD, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_ADDSIGNED, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_ADDSIGNED2X, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_SUBTRACT, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_SUBTRACT, GFXTA_DIFFUSE, GFXTA_TEXTURE},
        {GFXTOP_ADDSMOOTH, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_BLENDDIFFUSEALPHA, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_BLENDTEXTUREALPHA, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_BLENDFACTORALPHA, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_BLENDTEXTUREALPHAPM, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_BLENDCURRENTALPHA, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_PREMODULATE, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_MODULATEALPHA_ADDCOLOR, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_MODULATECOLOR_ADDALPHA, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_MODULATEINVALPHA_ADDCOLOR, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_MODULATEINVCOLOR_ADDALPHA, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_BUMPENVMAP, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_MULTIPLYADD, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_LERP, GFXTA_TEXTURE, GFXTA_DIFFUSE},
        {GFXTOP_MODULATE, GFXTA_TEXTURE | GFXTA_COMPLEMENT, GFXTA_DIFFUSE},
        {GFXTOP_MODULATE, GFXTA_TEXTURE | GFXTA_ALPHAREPLICATE, GFXTA_DIFFUSE},
        {GFXTOP_ADD, GFXTA_TFACTOR, GFXTA_DIFFUSE | GFXTA_COMPLEMENT},
    };
    const tColour t = Unpack(kTexel), d = Unpack(kDiffuse), f = Unpack(kFactor);
    auto argument = [&](int a) {
        tColour c = (a & GFXTA_SELECTMASK) == GFXTA_TEXTURE ? t : (a & GFXTA_SELECTMASK) == GFXTA_TFACTOR ? f : d;
        if (a & GFXTA_COMPLEMENT)
            c = {1 - c.r, 1 - c.g, 1 - c.b, 1 - c.a};
        if (a & GFXTA_ALPHAREPLICATE)
            c = {c.a, c.a, c.a, c.a};
        return c;
    };
    for (const auto& row : rows) {
        device->SetTextureStageState(0, GFXTSS_COLOROP, row.op);
        device->SetTextureStageState(0, GFXTSS_COLORARG1, row.arg1);
        device->SetTextureStageState(0, GFXTSS_COLORARG2, row.arg2);
        device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        const tVertexT v[4] = {{0, 0, 0.5f, 1, kDiffuse, 0, 0},
                               {8, 0, 0.5f, 1, kDiffuse, 1, 0},
                               {8, 8, 0.5f, 1, kDiffuse, 1, 1},
                               {0, 8, 0.5f, 1, kDiffuse, 0, 1}};
        device->SetVertexShader(FVF_T);
        device->DrawPrimitiveUP(GFXPT_TRIANGLEFAN, 2, v, sizeof *v);
        Read();
        tColour a1 = argument(row.arg1), a2 = argument(row.arg2);
        auto channel = [&](float x1, float x2, float x0) {
            float stage0 = std::clamp(Reference(row.op, x1, x2, x0, t, d, a1), 0.0f, 1.0f);
            return (int)std::lround(stage0 * f.r * 255);
        };
        tRgb want = {channel(a1.r, a2.r, d.r), channel(a1.g, a2.g, d.g), channel(a1.b, a2.b, d.b)};
        ExpectNear(At(4, 4), want, 2, "operation " + std::to_string(row.op) + " args " + std::to_string(row.arg1) +
                                          "," + std::to_string(row.arg2));
    }
    // The dot product goes to every channel.
    device->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_DOTPRODUCT3);
    device->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    device->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_DIFFUSE);
    const tVertexT v[4] = {{0, 0, 0.5f, 1, kDiffuse, 0, 0}, {8, 0, 0.5f, 1, kDiffuse, 1, 0},
                           {8, 8, 0.5f, 1, kDiffuse, 1, 1}, {0, 8, 0.5f, 1, kDiffuse, 0, 1}};
    device->DrawPrimitiveUP(GFXPT_TRIANGLEFAN, 2, v, sizeof *v);
    Read();
    float dot = std::clamp(4 * ((t.r - 0.5f) * (d.r - 0.5f) + (t.g - 0.5f) * (d.g - 0.5f) + (t.b - 0.5f) * (d.b - 0.5f)),
                           0.0f, 1.0f);
    int c = (int)std::lround(dot * f.r * 255);
    ExpectNear(At(4, 4), {c, c, c}, 2, "dot product");
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(Pixels, RenderTargetTakesDrawingAndCopies)
{
    Unlit();
    cGfxTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(W, H, 1, GFXUSAGE_RENDERTARGET, GFXFMT_A8R8G8B8, GFXPOOL_DEFAULT, &texture), GFX_OK);
    cGfxSurface *surface = nullptr, *back = nullptr, *depth = nullptr;
    texture->GetSurfaceLevel(0, &surface);
    device->GetBackBuffer(&back);
    device->GetDepthStencilSurface(&depth);
    tGfxViewport small = {0, 0, 8, 8, 0, 1};
    device->SetViewport(&small);
    device->SetRenderTarget(surface, nullptr);
    tGfxViewport vp;
    device->GetViewport(&vp);
    EXPECT_EQ(vp.width, (uint32_t)W) << "a new target resets the viewport";
    device->Clear(GFXCLEAR_TARGET, 0xFF00FF00, 1, 0);
    device->SetRenderTarget(back, depth);
    Quad(-1, 1, 1, -1, 1, 0xFFFF0000);
    device->CopyRects(back, surface);
    std::vector<uint32_t> copy(W * H);
    ASSERT_EQ(surface->ReadPixels(copy.data(), W * H), GFX_OK);
    EXPECT_EQ(copy[5 * W + 5], 0xFFFF0000u);
    surface->Release();
    back->Release();
    depth->Release();
    texture->Release();
}

// The device sends GL only what changed since the last draw; whatever GL itself changes or forgets
// in between (a clear's colour and depth masks, a deleted buffer's or texture's name made again, the
// binding an upload makes) must still reach the next draw, as must a matrix set while another program drew.
TEST_F(Pixels, StateKeptBetweenDrawsFollowsWhatGLForgets)
{
    Unlit();
    auto column = [&](int px) { return Rgb(At(px, H / 2)); };
    // Colour writes off, then a clear (which writes with every channel), then off again.
    device->SetRenderState(GFXRS_COLORWRITEENABLE, 0);
    Quad(-1, 1, 1, -1, 1, 0xFFFF0000);
    device->Clear(GFXCLEAR_TARGET, 0xFF000000, 1, 0);
    Quad(-1, 1, 1, -1, 1, 0xFFFF0000);
    device->SetRenderState(GFXRS_COLORWRITEENABLE, 0xF);
    Read();
    EXPECT_EQ(column(W / 2).r, 0) << "colour writes stay off after a clear";

    // Depth writes off, then a depth clear (which writes depth), then a near quad and a far one over it.
    device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    device->SetRenderState(GFXRS_ZWRITEENABLE, 0);
    Quad(-1, 1, 1, -1, 1, 0xFF000040);
    device->Clear(GFXCLEAR_ZBUFFER, 0, 1, 0);
    Quad(-1, 1, 1, -1, 1, 0xFFFF0000);
    Quad(-1, 1, 1, -1, 5, 0xFF00FF00);
    device->SetRenderState(GFXRS_ZWRITEENABLE, 1);
    Read();
    EXPECT_EQ(column(W / 2).g, 255) << "depth writes stay off after a depth clear: the far quad shows";
    device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1, 0);

    // The name GL gave an object, read from the binding its upload left.
    auto bound = [](GLenum binding) {
        GLint name = 0;
        glGetIntegerv(binding, &name);
        return GLuint(name);
    };
    // A vertex buffer drawn, released, and a new one of the same layout under the same name.
    auto bufferQuad = [&](uint32_t colour) {
        cGfxVertexBuffer* vb = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(6 * sizeof(tVertexC), 0, FVF_C, GFXPOOL_MANAGED, &vb), GFX_OK);
        void* p = nullptr;
        vb->Lock(0, 0, &p, 0);
        const tVertexC v[6] = {{-1, 1, 1, colour}, {0, 1, 1, colour}, {0, -1, 1, colour},
                               {-1, 1, 1, colour}, {0, -1, 1, colour}, {-1, -1, 1, colour}};
        std::memcpy(p, v, sizeof v);
        vb->Unlock();
        const GLuint name = bound(GL_ARRAY_BUFFER_BINDING);
        device->SetVertexShader(FVF_C);
        device->SetStreamSource(0, vb, sizeof(tVertexC));
        device->DrawPrimitive(GFXPT_TRIANGLELIST, 0, 2);
        device->SetStreamSource(0, nullptr, 0);
        vb->Release();
        return name;
    };
    const GLuint firstBuffer = bufferQuad(0xFFFF0000);
    const bool bufferNameAgain = bufferQuad(0xFF00FF00) == firstBuffer;
    Read();
    EXPECT_EQ(column(W / 4).g, 255) << "the second buffer's vertices";
    EXPECT_EQ(column(W / 4).r, 0);

    // A texture in stage 1, released, and a new one drawn there in its place under the same name.
    device->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    device->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    device->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    device->SetTextureStageState(1, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    auto textured = [&](uint32_t texel) {
        cGfxTexture* t = Texel(texel);
        EXPECT_NE(t, nullptr);
        if (!t)
            return 0u;
        const GLuint name = bound(GL_TEXTURE_BINDING_2D);
        device->SetTexture(1, t);
        ScreenQuad(W / 2 - 0.5f, -0.5f, W - 0.5f, H - 0.5f);
        device->SetTexture(1, nullptr);
        t->Release();
        return name;
    };
    const GLuint firstTexture = textured(0xFFFF0000);
    const bool textureNameAgain = textured(0xFF0000FF) == firstTexture;
    Read();
    EXPECT_EQ(column(3 * W / 4).b, 255) << "the second texture in stage 1";
    EXPECT_EQ(column(3 * W / 4).r, 0);

    // Uploads bind on unit 0 between draws: a texture made, or one updated, leaves what the next draw
    // samples; and an upload while the last draw left unit 1 active leaves stage 1's texture.
    device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    device->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    device->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_DISABLE);
    cGfxTexture* red = Texel(0xFFFF0000);
    cGfxTexture* blue = Texel(0xFF0000FF);
    ASSERT_TRUE(red && blue);
    device->SetTexture(0, red);
    ScreenQuad(-0.5f, -0.5f, 15.5f, H - 0.5f);
    cGfxTexture* made = Texel(0xFF00FF00);
    ASSERT_NE(made, nullptr);
    ScreenQuad(15.5f, -0.5f, 31.5f, H - 0.5f);
    tGfxLockedRect rect;
    ASSERT_EQ(made->LockRect(0, &rect, 0), GFX_OK);
    *static_cast<uint32_t*>(rect.bits) = 0xFFFFFF00;
    made->UnlockRect(0);
    ScreenQuad(31.5f, -0.5f, 47.5f, H - 0.5f);
    device->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    device->SetTexture(1, blue);
    ScreenQuad(-0.5f, -0.5f, 0.5f, 0.5f); // binds stage 0, then stage 1, which stays the active unit
    ASSERT_EQ(made->LockRect(0, &rect, 0), GFX_OK);
    *static_cast<uint32_t*>(rect.bits) = 0xFF00FF00;
    made->UnlockRect(0);
    ScreenQuad(47.5f, -0.5f, W - 0.5f, H - 0.5f);
    device->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_DISABLE);
    device->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    made->Release();
    red->Release();
    blue->Release();
    Read();
    EXPECT_EQ(At(8, H / 2), 0xFFFF0000u) << "drawn before the upload";
    EXPECT_EQ(At(24, H / 2), 0xFFFF0000u) << "drawn after a texture was made";
    EXPECT_EQ(At(40, H / 2), 0xFFFF0000u) << "drawn after a texture was updated";
    EXPECT_EQ(At(56, H / 2), 0xFF0000FFu) << "stage 1 after an upload with unit 1 active";

    // A world matrix changed while another program drew reaches the first program too.
    device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    float m[16];
    GfxMatrixIdentity(m);
    device->SetTransform(GFXTS_WORLD, m);
    Quad(-1, 1, -0.5f, -1, 1, 0xFF400000);
    m[12] = 1.5f; // one and a half units right
    device->SetTransform(GFXTS_WORLD, m);
    device->SetRenderState(GFXRS_FOGENABLE, 1); // another program, fogged to nothing up to 10
    device->SetRenderState(GFXRS_FOGSTART, 0);
    float end = 100.0f;
    uint32_t bits;
    std::memcpy(&bits, &end, 4);
    device->SetRenderState(GFXRS_FOGEND, bits);
    Quad(-1, 1, -0.5f, -1, 1, 0xFF004000);
    device->SetRenderState(GFXRS_FOGENABLE, 0);
    Quad(-1, 1, -0.5f, -1, 1, 0xFF000040);
    GfxMatrixIdentity(m);
    device->SetTransform(GFXTS_WORLD, m);
    Read();
    EXPECT_EQ(column(W / 16).r, 0x40) << "the first quad stays on the left";
    EXPECT_EQ(column(W - W / 16).b, 0x40) << "the first program drew with the moved matrix";
    EXPECT_EQ(column(W - W / 16).r, 0);

    if (!bufferNameAgain || !textureNameAgain) {
        std::string kinds = bufferNameAgain ? "" : "buffer";
        if (!textureNameAgain)
            kinds += kinds.empty() ? "texture" : " and texture";
        GTEST_SKIP() << "this GL gave the name of a deleted " << kinds << " to no new one, with " << NAMES_REUSE
                     << (g_namesReuse.empty() ? " unset" : "=" + g_namesReuse)
                     << ": the rows on deleted objects prove nothing here";
    }
}

} // namespace
