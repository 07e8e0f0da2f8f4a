/*
 * A fixture that opens a real window and a cRenderDX on it, for tests that read back the pixels
 * drawn. SetUp skips the test when there is no display or window class. Otherwise it sets the mode
 * configuration, which the saved member restores, creates the window and renderer, and makes the
 * renderer g_render. A test then starts the renderer through StartFlat2D or StartOnData, draws a
 * frame and reads its back buffer. TearDown clears g_render before deleting the renderer.
 */
#include "Support/GLScreen.h"

#include "Support/Screenshot.h"
#include "Support/XDisplay.h"

#include <cstdlib>
#include <cstring>

namespace {

// Passes every window message to the default handling.
long Proc(const tWndMsg* msg)
{
    return WndDefProc(msg);
}

} // namespace

int cFlatShader::SetShader()
{
    cGfxDevice* d = g_render->GetDevice();
    // Lighting is off and no faces are culled, so either winding draws. Colour comes straight from
    // the vertex diffuse colour.
    d->SetRenderState(GFXRS_LIGHTING, 0);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    if (blend)
        BlendByDiffuseAlpha(d);
    return 1;
}

void BlendByDiffuseAlpha(cGfxDevice* d)
{
    // The result is source times source alpha plus destination times one minus source alpha. For
    // example, red at alpha 0x80 over black gives about half-intensity red.
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_SRCALPHA);
    d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_INVSRCALPHA);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_DIFFUSE);
}

int cLitShader::SetShader()
{
    cGfxDevice* d = g_render->GetDevice();
    d->SetRenderState(GFXRS_LIGHTING, 1);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_CCW);
    d->SetRenderState(GFXRS_ZWRITEENABLE, 1);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    // Every material field other than diffuse and ambient stays zero.
    tGfxMaterial m;
    std::memset(&m, 0, sizeof m);
    m.diffuse = diffuse;
    m.ambient = ambient;
    d->SetMaterial(&m);
    return 1;
}

void cGLScreenTest::SetUp()
{
    // The test skips before anything is created, so TearDown finds render null and window 0 and
    // frees nothing.
    if (!XDisplayAnswers())
        GTEST_SKIP() << "no display";
    tWndClass wc = {0, &Proc, nullptr, nullptr, "GLScreenTest"};
    if (!WndRegisterClass(&wc))
        GTEST_SKIP() << "no window system";
    // These values are restored by the saved member, which was built from the old values before
    // SetUp ran.
    Windowed = 1;
    XRes = 640;
    YRes = 480;
    BPP = 32;
    ZBPP = 24;
    // The window takes the fixture's width and height, while the mode stays at 640 x 480.
    window = WndCreate("GLScreenTest", "screen", WNDS_CAPTION, width, height, nullptr);
    ASSERT_NE(window, 0u);
    render = new cRenderDX;
    g_render = render;
}

int cGLScreenTest::StartFlat2D()
{
    // Init, Select and Restart run in that order, and the first one that fails stops the others.
    if (render->Init(window, 0) != 1 || render->Select() != 1 || render->Restart() != 1) {
        ADD_FAILURE() << "the renderer did not start";
        return -1;
    }
    // The same blending shader serves both plain and textured 2D.
    const int flat = g_shaderManager->AddShader(new cFlatShader(true), "flat");
    render->shader2D = flat;
    render->texShader2D = flat;
    return flat;
}

int cGLScreenTest::StartOnData(cFileManager& files, const char* folder,
                               const std::vector<std::pair<const char*, cShader*>>& shaders)
{
    files.AddDir(folder);
    // The files become the global file manager before the renderer is started.
    g_fileManager = &files;
    if (render->Init(window, 0) != 1 || render->Select() != 1 || render->Restart() != 1) {
        ADD_FAILURE() << "the renderer did not start";
        return 0;
    }
    for (const auto& [name, shader] : shaders)
        g_shaderManager->AddShader(shader, name);
    // The light direction has a negative y, so the light falls from above.
    render->SetGlobalLight(0xFFFFFFFF, 0xFFFFFFFF, 0xFF404040, {0.3f, -1, 0.6f});
    return 1;
}

void cGLScreenTest::TearDown()
{
    // g_render is cleared before the renderer is deleted, so nothing can reach it through the
    // global afterwards.
    g_render = nullptr;
    delete render;
    if (window)
        WndDestroy(window);
}

std::vector<uint32_t> cGLScreenTest::DrawFrame2D(void (*draw)())
{
    // An empty vector marks a failed frame; callers check for it before indexing.
    if (render->StartFrame() != 1)
        return {};
    render->Clear(0xFF000000, 1);
    draw();
    render->Flush2D();
    // The back buffer is taken before EndFrame and read after it.
    cGfxSurface* back = render->GetBackBuffer();
    if (render->EndFrame() != 1)
        return {};
    return Read(back);
}

std::vector<uint32_t> cGLScreenTest::Read(cGfxSurface* back) const
{
    // The size follows the mode, not the window: 640 x 480 gives 307200 words.
    std::vector<uint32_t> pixels(size_t(XRes) * size_t(YRes));
    EXPECT_EQ(back->ReadPixels(pixels.data(), (uint32_t)pixels.size()), GFX_OK);
    return pixels;
}

void cGLScreenTest::WritePng(const char* path, const std::vector<uint32_t>& pixels, int w, int h)
{
    WriteScreenshot(path, pixels, w, h);
}
