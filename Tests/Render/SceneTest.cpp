// The renderer on the real GL device and SDL's display (needs a display: Xvfb does).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Support/Screenshot.h"

#include "RenderFixture.h"
#include "Render/Camera.h"

namespace {

// Window procedure for the test's window class; it hands every message to the default handler, so
// the window has no behaviour of its own.
long Proc(const tWndMsg* msg)
{
    return WndDefProc(msg);
}

// A shader that draws flat and unlit, as the HUD's and lines' shaders do.
class cFlatShader : public cShader {
public:
    // Lighting and culling are turned off and stage 0's colour is taken from the vertex diffuse
    // colour alone, so each pixel gets exactly the colour given to the draw call that the pixel
    // checks expect.
    int SetShader() override
    {
        cGfxDevice* d = g_render->GetDevice();
        d->SetRenderState(GFXRS_LIGHTING, 0);
        d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
        d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
        return 1;
    }
};

// Fixture for tests that need a real window and the GL renderer; SetUp skips rather than fails
// when no display or window class is available.
class Scene : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without DISPLAY no X server can be reached, so the whole test is skipped.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        tWndClass wc = {0, &Proc, nullptr, nullptr, "SceneTest"};
        if (!WndRegisterClass(&wc))
            GTEST_SKIP() << "no window system";
        Windowed = 1;
        XRes = 640;
        YRes = 480;
        BPP = 32;
        ZBPP = 24;
        // BatchesReachTheScreen asserts that renderTarget is non-null after Restart with this set
        // to 1.
        r_useRenderTarget = 1;
        // A window of another size: the back buffer keeps the mode's size and present scales it.
        window = WndCreate("SceneTest", "scene", WNDS_CAPTION, 800, 600, nullptr);
        // A handle of 0 is failure; the assertion ends SetUp here, and TearDown only destroys a
        // non-zero handle.
        ASSERT_NE(window, 0u);
        render = new cRenderDX;
        // Code that reaches the renderer through the global, such as cFlatShader::SetShader, must
        // find this instance.
        g_render = render;
    }
    void TearDown() override
    {
        // The global is cleared before the delete so it never points at a freed renderer.
        g_render = nullptr;
        delete render;
        if (window)
            WndDestroy(window);
    }
    tSavedConfig saved;
    tWndHandle window = 0;
    cRenderDX* render = nullptr;
};

TEST_F(Scene, DisplayModesListTheUsualSizesInBothDepths)
{
    ASSERT_EQ(render->Init(window, 0), 1);
    std::string rows;
    // Each mode index is turned into text and joined with a trailing space, e.g. "640x480x16
    // 640x480x32 ", so a search with a trailing space matches whole entries only.
    for (int i = 0; i < render->GetAvailableModes(); ++i) {
        char text[32];
        int length = sizeof text;
        ASSERT_EQ(render->FillModeText(i, text, &length), 1);
        rows += std::string(text) + " ";
    }
    // Position 0 means 640x480x16 must be the very first mode listed.
    EXPECT_EQ(rows.find("640x480x16 "), 0u) << rows;
    EXPECT_NE(rows.find("640x480x32 "), std::string::npos) << rows;
    // The last "x16 " lies before the first "x32 ", so all 16-bit modes precede all 32-bit ones.
    EXPECT_LT(rows.rfind("x16 "), rows.find("x32 ")) << "16-bit rows come first";
    // The first device of the first adapter must offer at least two texture stages at once.
    EXPECT_GE(render->adapters->Get(0)->devices.Get(0)->caps.maxSimultaneousTextures, 2u);
    EXPECT_EQ(SelectVideoMode(render), 1);
}

TEST_F(Scene, BatchesReachTheScreen)
{
    ASSERT_EQ(render->Init(window, 0), 1);
    ASSERT_EQ(render->Select(), 1);
    ASSERT_EQ(render->Restart(), 1);
    // The back buffer keeps the 640-wide mode even though the window is 800 wide.
    EXPECT_EQ(render->backBufferDesc.width, 640u);
    ASSERT_NE(render->renderTarget, nullptr) << "the screen copy";
    // The flat shader also serves as the 2D and line shader, so no primitive's colour is changed
    // by lighting or texture.
    int flat = g_shaderManager->AddShader(new cFlatShader, "flat");
    render->shader2D = flat;
    render->lineShader = flat;

    ASSERT_EQ(render->StartFrame(), 1);
    render->Clear(0xFF102040, 1);
    // Eye five units back on -z looking at the origin with y up.
    render->GetCurCamera()->SetViewParams({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    render->GetCurCamera()->ApplyView();
    render->SelectShader(flat);
    // The triangle spans (-1,-1), (0,1) and (1,-1) around the origin, so pixel (320,260), just
    // below the screen centre, lies inside it.
    render->DrawTriangle({-1, -1, 0}, {0, 0}, {0, 1, 0}, {0, 0}, {1, -1, 0}, {0, 0}, 0xFFFFC000);
    render->SelectLShader(flat);
    // Add4PointToLBuffer returns the index of the first of the four vertices, and the quad is then
    // drawn by the indices first to first+3.
    int first = render->Add4PointToLBuffer({1.5f, -1, 0}, {0, 0}, {2.5f, -1, 0}, {0, 0}, {2.5f, 0, 0}, {0, 0},
                                           {1.5f, 0, 0}, {0, 0}, 0xFF00C0FF);
    render->DrawIndexQuadL(first, first + 1, first + 2, first + 3);
    render->DrawLine3D({-2, 1.2f, 0}, {2, 1.2f, 0}, 0xFFFF0000, 0xFF00FF00);
    render->FlushLines3D();
    // The 2D triangle uses screen pixels (10,10), (60,10) and (10,40); pixel (20,15) lies inside
    // it.
    render->DrawTriangle2D({10, 10}, {0, 0}, {60, 10}, {0, 0}, {10, 40}, {0, 0}, 0xFFFFFFFF, 0.5f);
    render->DrawLine2D({10, 200}, {300, 200}, 0xFFFFFF00, 1.0f);
    // The back buffer is fetched before EndFrame and read only after it.
    cGfxSurface* back = render->GetBackBuffer();
    ASSERT_EQ(render->EndFrame(), 1);

    // One 32-bit word per pixel, 640 * 480 = 307200 in all, indexed y * 640 + x.
    std::vector<uint32_t> pixels(640 * 480);
    ASSERT_EQ(back->ReadPixels(pixels.data(), (uint32_t)pixels.size()), GFX_OK);
    // The top byte is masked off so only RGB is compared.
    auto at = [&](int x, int y) { return pixels[y * 640 + x] & 0xFFFFFF; };
    EXPECT_EQ(at(320, 260), 0xFFC000u) << "the world triangle in the middle";
    EXPECT_EQ(at(20, 15), 0xFFFFFFu) << "the 2D triangle";
    EXPECT_EQ(at(150, 200), 0xFFFF00u) << "the 2D line";
    EXPECT_EQ(at(5, 470), 0x102040u) << "the clear colour";
    // The quad's pixels are counted by exact colour instead of probing one spot; more than 100
    // matches shows it was drawn.
    int blue = 0;
    for (uint32_t p : pixels)
        blue += (p & 0xFFFFFF) == 0x00C0FF;
    EXPECT_GT(blue, 100) << "the L quad";

    // For looking at: the frame as a picture in the working directory.
    WriteScreenshot("scene.png", pixels, 640, 480);
}

} // namespace
