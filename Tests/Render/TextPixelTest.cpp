// Text and a textured, shaded quad drawn through the renderer on the GL device, read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Support/Screenshot.h"

#include "RenderFixture.h"
#include "Engine/Services.h"
#include "Render/Font.h"
#include "Support/DataTree.h"
#include "Support/ImageBuilder.h"
#include "Support/LogCapture.h"
#include "Support/XDisplay.h"

namespace {

// Window procedure for the test's window class; every message goes to the default handler.
long Proc(const tWndMsg* msg)
{
    return WndDefProc(msg);
}

// Screen-space drawing as the data's overlay shaders do it, with one textured stage.
int OverlayShader(const char* name, const char* texture, bool blend)
{
    // Builds one shader through the manager's static calls, from BeginShader to the final
    // EndStage; blending is switched on only when asked, as it is for the two fonts.
    cShaderManager::BeginShader(name);
    cShaderManager::SetCulling(1);
    cShaderManager::SetZFunc(8);
    cShaderManager::ZWriteDisable();
    cShaderManager::LightDisable();
    if (blend) {
        cShaderManager::EnableAlphaBlend();
        cShaderManager::SrcBlend(5);
        cShaderManager::DstBlend(6);
    }
    cShaderManager::AddStage();
    cShaderManager::AddTexture(texture);
    cShaderManager::SetProps(4, 4); // alpha: texture times diffuse
    cShaderManager::SetProps(5, 2);
    cShaderManager::EndStage();
    // The id is read from the global current shader before that global is cleared.
    int id = g_curShader->id;
    g_curShader = nullptr;
    return id;
}

TEST(TextPixels, TextLandsWhereItsMeasureSaysAndQuadsAreTextured)
{
    // Skipped, not failed, where no X display or window system answers.
    if (!XDisplayAnswers())
        GTEST_SKIP() << "no display";
    tWndClass wc = {0, &Proc, nullptr, nullptr, "TextPixelTest"};
    if (!WndRegisterClass(&wc))
        GTEST_SKIP() << "no window system";
    tSavedConfig saved;
    // Windowed 640x480 with 32-bit colour and a 24-bit depth buffer; every pixel index below
    // assumes this 640-wide frame.
    Windowed = 1;
    XRes = 640;
    YRes = 480;
    BPP = 32;
    ZBPP = 24;
    cDataTree data("textpixels");
    // The font files are copied from the build's data directory into the tree that InitFileSystem
    // mounts further down.
    data.File("Fonts/NormalFont.zdf", ReadWholeFile(ZD_BINARY_DIR "/Data/Fonts/NormalFont.zdf"));
    data.File("Fonts/NormalFont.tga", ReadWholeFile(ZD_BINARY_DIR "/Data/Fonts/NormalFont.tga"));
    data.File("Fonts/fontBld.zdf", ReadWholeFile(ZD_BINARY_DIR "/Data/Fonts/fontBld.zdf"));
    data.File("Fonts/fontBld.tga", ReadWholeFile(ZD_BINARY_DIR "/Data/Fonts/fontBld.tga"));
    std::vector<uint32_t> checker(16 * 16);
    // i / 16 is the row and i % 16 the column, so each 8x8 quarter is one colour: i = 8 (row 0,
    // column 8) gives (0 + 1) & 1 = 1, white, while i = 0 and i = 136 (row 8, column 8) give
    // black, so the top-left and bottom-right quarters are black.
    for (int i = 0; i < 256; ++i)
        checker[i] = ((i / 16 / 8 + i % 16 / 8) & 1) ? 0xFFFFFFFF : 0xFF000000;
    data.File("checker.tga", TgaFile(16, 16, checker));
    // A compressed texture: sampled as blocks where the GL has S3TC, decoded where not.
    data.File("red.dds", DdsFile(GFXFMT_DXT1, 4, 4, 1, std::string("\x00\xF8\x00\xF8\x00\x00\x00\x00", 8)));
    InitFileSystem(data.Path().c_str());
    tWndHandle window = WndCreate("TextPixelTest", "text", WNDS_CAPTION, 640, 480, nullptr);
    ASSERT_NE(window, 0u);
    cRenderDX* render = new cRenderDX;
    g_render = render;
    // Init, Select and Restart must each return 1 before any shader or font is made.
    ASSERT_EQ(render->Init(window, 0), 1);
    ASSERT_EQ(render->Select(), 1);
    ASSERT_EQ(render->Restart(), 1);

    // The font shaders are built before the fonts are loaded; only the quad and red ids are kept,
    // for shader2D.
    OverlayShader("FontNormal", "Fonts\\NormalFont.tga", true);
    OverlayShader("FontBold", "Fonts\\fontBld.tga", true);
    int quad = OverlayShader("Quad", "checker.tga", false);
    int red = OverlayShader("Red", "red.dds", false);
    cFont* font = cFont::LoadZDFont("NormalFont.zdf");
    ASSERT_NE(font, nullptr);
    g_globalFont = font;
    g_boldFont = cFont::LoadZDFont("fontBld.zdf");
    ASSERT_NE(g_boldFont, nullptr);
    // The bold font's spacing is set to a fifth of its space character's width before any of its
    // text is drawn or measured.
    g_boldFont->SetSpacing(0.2f * g_boldFont->GetCharDim(' '));

    ASSERT_EQ(render->StartFrame(), 1);
    render->Clear(0xFF000000, 1);
    render->shader2D = quad;
    // A 128-pixel quad, the checker's halves each 64 pixels, shaded by a yellow diffuse.
    const float x0 = 400, y0 = 200, x1 = 528, y1 = 328;
    // The two triangles share the diagonal from (x1,y0) to (x0,y1) and span UVs 0 to 1, so each
    // checker quarter covers 64 by 64 pixels.
    render->DrawTriangle2D({x0, y0}, {0, 0}, {x1, y0}, {1, 0}, {x0, y1}, {0, 1}, 0xFFFFFF00, 0.5f);
    render->DrawTriangle2D({x0, y1}, {0, 1}, {x1, y0}, {1, 0}, {x1, y1}, {1, 1}, 0xFFFFFF00, 0.5f);
    // Flushed here, before shader2D changes, so the checker quad is drawn with the quad shader and
    // not the red one.
    render->Flush2D();
    render->shader2D = red;
    render->DrawTriangle2D({560, 200}, {0, 0}, {600, 200}, {1, 0}, {560, 240}, {0, 1}, 0xFFFFFFFF, 0.5f);
    const char* text = "Zorvan Drift 1234";
    const int tx = 20, ty = 40;
    const float scale = 2.0f;
    font->DrawString(tx, ty, text, 0xFF40FF40, scale);
    // The proportional bold font, below the quad: its own flush.
    const char* bold = "Wide and narrow: WWW iii";
    float boldEnd = g_boldFont->DrawString(tx, 400, bold, 0xFFFFFFFF, 1.0f);
    g_boldFont->FlushBuffer();
    // The back buffer is taken before EndFrame and read after it.
    cGfxSurface* back = render->GetBackBuffer();
    ASSERT_EQ(render->EndFrame(), 1);

    std::vector<uint32_t> pixels(640 * 480);
    ASSERT_EQ(back->ReadPixels(pixels.data(), (uint32_t)pixels.size()), GFX_OK);
    // The alpha byte is masked off, so every check compares RGB only.
    auto at = [&](int x, int y) { return pixels[y * 640 + x] & 0xFFFFFF; };
    int minX = 640, maxX = -1, minY = 480, maxY = -1, lit = 0;
    // Only rows above 180 are scanned: the quad starts at y 200 and the bold line at 400, so only
    // the green text counts, found by a green channel above 0x60.
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 640; ++x)
            if (((at(x, y) >> 8) & 0xFF) > 0x60) {
                ++lit;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    float width = font->GetStringDim(text) * scale;
    EXPECT_GT(lit, 200) << "the text drew";
    // Lit pixels must be fewer than half their bounding box, which a string drawn as solid cells
    // would exceed.
    EXPECT_LT(lit, (maxX - minX + 1) * (maxY - minY + 1) / 2) << "glyph shapes, not filled cells";
    EXPECT_GE(minX, tx);
    EXPECT_LE(maxX, tx + (int)width);
    // The rightmost lit pixel must lie within three scaled cell widths of the measured end.
    EXPECT_GT(maxX, tx + (int)width - 3 * font->cellWidth * scale) << "the last characters are there";
    EXPECT_GE(minY, ty);
    EXPECT_LE(maxY, ty + (int)(font->height * scale));

    int boldMax = -1;
    // The bold rows are scanned for a packed RGB above 0x808080, which the white text meets.
    for (int y = 400; y < 400 + (int)g_boldFont->height; ++y)
        for (int x = 0; x < 640; ++x)
            if (at(x, y) > 0x808080)
                boldMax = std::max(boldMax, x);
    EXPECT_GT(boldMax, (int)boldEnd - 12);
    EXPECT_LE(boldMax, (int)boldEnd);
    // DrawString returns tx plus the measured string width, so the rightmost bright pixel lies at
    // most 12 pixels left of it and never past it.
    EXPECT_FLOAT_EQ(boldEnd - tx, g_boldFont->GetStringDim(bold));

    // At (430,230) the offset into the quad is (30,30), the black top-left quarter; (500,230) is
    // at (100,30), white times yellow; (430,300) is at (30,100), the white bottom-left quarter.
    EXPECT_EQ(at(430, 230), 0x000000u) << "the checker's dark quarter";
    EXPECT_EQ(at(500, 230), 0xFFFF00u) << "white texel times the yellow diffuse";
    EXPECT_EQ(at(430, 300), 0xFFFF00u);
    EXPECT_EQ(at(380, 230), 0x000000u) << "outside the quad";
    EXPECT_EQ(at(565, 205), 0xFF0000u) << "the DXT1 texture";

    WriteScreenshot("text.png", pixels, 640, 480);

    // Teardown runs opposite to setup: fonts first, then the renderer, then the window and last
    // the file system.
    DoneGlobalFonts();
    g_render = nullptr;
    delete render;
    WndDestroy(window);
    DoneFileSystem();
}

} // namespace
