// Frames per second of a game-like scene through the renderer on the GL device: 50 lit meshes
// of 2,000 triangles, 2,000 camera-facing quads, 300 lines and 200 glyph quads at 800x600,
// with the frame time split into submission (batching, flushes and GL calls) and present
// (where the rasteriser finishes the frame). Needs a display; Xvfb with Mesa's llvmpipe does.
// With "glow" the glow post-process runs after the world, before the text, as in the game.
//
//   render_bench [frames] [glow]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/Config.h"
#include "Platform/Gfx/Gfx.h"
#include "Platform/Window.h"
#include "Render/Camera.h"
#include "Render/PProcess.h"
#include "Render/RenderDX/RenderDX.h"
#include "Render/ShaderManager.h"

namespace {

// Window procedure that hands every message to the default handler.
long Proc(const tWndMsg* msg)
{
    return WndDefProc(msg);
}

// Lit, textureless, back faces culled: what a ship's hull shader sets.
class cLitShader : public cShader {
public:
    // The material is zeroed and then given white diffuse and ambient, so lit colour comes from
    // the lights set in main. It returns 1.
    int SetShader() override
    {
        cGfxDevice* d = g_render->GetDevice();
        d->SetRenderState(GFXRS_LIGHTING, 1);
        d->SetRenderState(GFXRS_CULLMODE, GFXCULL_CCW);
        d->SetRenderState(GFXRS_ZWRITEENABLE, 1);
        d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
        d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
        tGfxMaterial m;
        std::memset(&m, 0, sizeof m);
        m.diffuse = m.ambient = {1, 1, 1, 1};
        d->SetMaterial(&m);
        return 1;
    }
};

// Unlit and additive: particles, lines and text.
class cFlatShader : public cShader {
public:
    // SRCALPHA/ONE adds the source, scaled by its alpha, onto the frame. With z-writes off,
    // overlapping quads don't hide one another, and with no culling a quad shows with either
    // winding.
    int SetShader() override
    {
        cGfxDevice* d = g_render->GetDevice();
        d->SetRenderState(GFXRS_LIGHTING, 0);
        d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
        d->SetRenderState(GFXRS_ZWRITEENABLE, 0);
        d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
        d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_SRCALPHA);
        d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_ONE);
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
        d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
        return 1;
    }
};

// Six floats, a 32-bit colour and two floats make 36 bytes, which is the stride passed to CreateVB
// and DrawIndexBuffer.
struct tMeshVertex {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};

// A sphere of 25 x 40 quads: 2,000 triangles.
void MakeSphere(cRender* render, cVBuffer** vb, cVIndex** vi, int* triangles)
{
    const int rings = 25, segments = 40;
    // 26 x 41 = 1,066 vertices. Each pole and the seam column are repeated so every quad can index
    // its neighbours directly, and 1,066 stays within 16-bit indices.
    const int vertices = (rings + 1) * (segments + 1);
    *vb = render->CreateVB(vertices, 0x152, 36);
    *vi = render->CreateVI(rings * segments * 6, 1);
    void* p;
    (*vb)->LockAll(&p);
    tMeshVertex* v = static_cast<tMeshVertex*>(p);
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            // Theta runs from 0 to pi from pole to pole and phi from 0 to 2pi around. On a unit
            // sphere the position is its own normal.
            float theta = 3.14159265f * r / rings, phi = 6.2831853f * s / segments;
            float x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
            *v++ = {x, y, z, x, y, z, 0xFF8090A0, 0, 0};
        }
    (*vb)->UnLock();
    (*vb)->used = vertices * 36;
    (*vi)->LockAll(&p);
    uint16_t* i = static_cast<uint16_t*>(p);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // a is vertex (r, s) and b is the same segment one ring down. For r = 0 and s = 0 the
            // triangles are 0, 41, 1 and 1, 41, 42.
            uint16_t a = (uint16_t)(r * (segments + 1) + s), b = (uint16_t)(a + segments + 1);
            const uint16_t quad[6] = {a, b, (uint16_t)(a + 1), (uint16_t)(a + 1), b, (uint16_t)(b + 1)};
            std::memcpy(i, quad, sizeof quad);
            i += 6;
        }
    (*vi)->UnLock();
    *triangles = rings * segments * 2;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

int main(int argc, char** argv)
{
    // Clamping to one frame keeps the per-frame divisions in the report from dividing by zero.
    int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    if (frames < 1)
        frames = 1;
    const bool withGlow = argc > 2 && std::strcmp(argv[2], "glow") == 0;
    tWndClass wc = {0, &Proc, nullptr, nullptr, "RenderBench"};
    if (!WndRegisterClass(&wc)) {
        std::fprintf(stderr, "render_bench: no display\n");
        return 1;
    }
    Windowed = 1;
    XRes = 800;
    YRes = 600;
    BPP = 32;
    ZBPP = 24;
    // With vsync off, present time isn't held to the display refresh. A render target is used only
    // when glow is asked for.
    VSync = sVSync = 0;
    r_useRenderTarget = withGlow ? 1 : 0;
    GfxSetMessageBoxesOff(1);
    tWndHandle window = WndCreate("RenderBench", "render bench", WNDS_CAPTION, XRes, YRes, nullptr);
    WndShow(window, WND_SW_SHOW);
    cRenderDX* render = new cRenderDX;
    g_render = render;
    // Init, Select and Restart run in order, and the first failure ends the program.
    if (!window || !render->Init(window, 0) || !render->Select() || !render->Restart()) {
        std::fprintf(stderr, "render_bench: no device\n");
        return 1;
    }
    // The flat shader also serves 2D and line batches, so lines and glyphs draw unlit and
    // additive.
    const int lit = g_shaderManager->AddShader(new cLitShader, "lit");
    const int flat = g_shaderManager->AddShader(new cFlatShader, "flat");
    render->shader2D = flat;
    render->lineShader = flat;
    render->SetAmbientLight(0xFF202020);
    render->SetGlobalLight(0xFFB9B4A2, 0xFFFFFFFF, 0xFF7D665C, {0.5f, -1, 0.5f});

    // Without glow this stays null, and the delete at the end does nothing.
    cPProcess* glow = withGlow ? render->CreatePProcess(1) : nullptr;
    cVBuffer* sphere;
    cVIndex* sphereIndices;
    int sphereTriangles;
    MakeSphere(render, &sphere, &sphereIndices, &sphereTriangles);

    double submit = 0, present = 0;
    auto begin = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        // t0 to t1 is submission and t1 to t2 is EndFrame, reported as present.
        auto t0 = std::chrono::steady_clock::now();
        render->StartFrame();
        render->Clear(0xFF000010, 1);
        cCamera* camera = render->GetCurCamera();
        // The camera circles at radius 30 and height 8 by 0.01 radian per frame, so 300 frames
        // come to 3 radians, just under half a turn.
        float a = frame * 0.01f;
        camera->SetViewParams({30 * std::sin(a), 8, -30 * std::cos(a)}, {0, 0, 0}, {0, 1, 0});
        camera->ApplyView();
        // 50 meshes on a grid, each under its own world matrix.
        for (int m = 0; m < 50; ++m) {
            // The translation sits in the last row: a 10 x 5 grid at spacing 3. For m = 23, x = 3
            // * 3 - 13.5 = -4.5 and z = 2 * 3 - 6 = 0.
            tMatrix4 world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                               {(m % 10) * 3.0f - 13.5f, 0, (m / 10) * 3.0f - 6.0f, 1}}};
            render->SetWorldMat(world);
            render->DrawIndexBuffer(sphere, sphereIndices, 0, sphereTriangles, 0x152, 36, lit);
        }
        render->FlushGlobals();
        // 2,000 camera-facing quads in world space (sparks, particles).
        render->SelectLShader(flat);
        // The camera's billboard axes at 0.1 make each quad 0.2 units across, facing the camera.
        // Corners go c-r-u, c+r-u, c+r+u, c-r+u with UVs 0,0 to 0,1.
        const tVector3 right = Vec3Scale(camera->billboardRight, 0.1f), up = Vec3Scale(camera->billboardUp, 0.1f);
        for (int q = 0; q < 2000; ++q) {
            // There are 50 columns 0.6 apart (x from -15 to 14.4) and 40 rows rising 0.1 each. z
            // follows a sine of amplitude 8.
            tVector3 c = {(q % 50) * 0.6f - 15, 3 + (q / 50) * 0.1f, (float)std::sin(q * 0.37f) * 8};
            int first = render->Add4PointToLBuffer(Vec3Sub(Vec3Sub(c, right), up), {0, 0}, Vec3Sub(Vec3Add(c, right), up),
                                                   {1, 0}, Vec3Add(Vec3Add(c, right), up), {1, 1},
                                                   Vec3Add(Vec3Sub(c, right), up), {0, 1}, 0x80FF8020);
            // When adding fails (a negative index) or the draw returns false, the quad is added
            // and drawn once more, and that second result is not checked.
            if (first < 0 || !render->DrawIndexQuadL(first, first + 1, first + 2, first + 3)) {
                first = render->Add4PointToLBuffer(Vec3Sub(Vec3Sub(c, right), up), {0, 0},
                                                   Vec3Sub(Vec3Add(c, right), up), {1, 0},
                                                   Vec3Add(Vec3Add(c, right), up), {1, 1},
                                                   Vec3Add(Vec3Sub(c, right), up), {0, 1}, 0x80FF8020);
                render->DrawIndexQuadL(first, first + 1, first + 2, first + 3);
            }
        }
        // 300 lines (lasers, debug).
        for (int l = 0; l < 300; ++l)
            render->DrawLine3D({(l % 30) - 15.0f, -2, (l / 30) - 5.0f}, {(l % 30) - 14.0f, 4, (l / 30) - 5.0f},
                               0xFF00FF00, 0xFF0000FF);
        // The world's lines are submitted before the glow pass, and the glyphs are drawn after it.
        render->FlushLines3D();
        if (glow)
            glow->Process();
        // 200 glyph quads (a HUD's worth of text).
        for (int g = 0; g < 200; ++g) {
            // Fifty glyphs sit per row at 12-pixel steps in 16-pixel rows, giving four rows. Each
            // glyph is a 10 x 14 rectangle split into two triangles.
            float x = 10 + (g % 50) * 12.0f, y = 10 + (g / 50) * 16.0f;
            render->DrawTriangle2D({x, y}, {0, 0}, {x + 10, y}, {1, 0}, {x, y + 14}, {0, 1}, 0xFFFFFFFF, 0.0f);
            render->DrawTriangle2D({x + 10, y}, {1, 0}, {x + 10, y + 14}, {1, 1}, {x, y + 14}, {0, 1}, 0xFFFFFFFF, 0.0f);
        }
        // The remaining batches are flushed before t1 is taken, so their cost counts as
        // submission.
        render->FlushAll(1);
        render->Flush2D();
        render->FlushLines();
        auto t1 = std::chrono::steady_clock::now();
        render->EndFrame();
        auto t2 = std::chrono::steady_clock::now();
        submit += Seconds(t0, t1);
        present += Seconds(t1, t2);
        tWndMsg msg;
        // Window messages are pumped outside the timed spans, though still inside the total.
        while (WndPeekMessage(&msg))
            WndDispatchMessage(&msg);
    }
    // The total also covers message pumping and the timer calls, so the frame rate can fall below
    // 1 / (submission + present).
    double total = Seconds(begin, std::chrono::steady_clock::now());
    std::printf("render_bench: %d frames at %dx%d: %.1f frames per second\n", frames, XRes, YRes, frames / total);
    std::printf("  per frame: %.2f ms submission (batching, flushes, GL calls), %.2f ms present (rasterising, swap)\n",
                1000 * submit / frames, 1000 * present / frames);
    std::printf("  scene: 50 lit meshes x %d triangles, 2000 camera-facing quads, 300 lines, 200 glyph quads%s\n",
                sphereTriangles, glow ? ", glow" : "");
    // The post-process and buffers are deleted before the renderer, and g_render is cleared before
    // the renderer goes.
    delete glow;
    delete sphere;
    delete sphereIndices;
    g_render = nullptr;
    delete render;
    WndDestroy(window);
    return 0;
}
