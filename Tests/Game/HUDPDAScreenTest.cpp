// The status window opened on the real GL device (needs a display). Leaves pda.png in the working
// directory for looking at.
#include <gtest/gtest.h>

#include "HUDPDA.h"
#include "Interface/HUD.h"
#include "Interface/Visual.h"
#include "Render/RenderSettings.h"
#include "Support/BlockFont.h"
#include "Support/GLScreen.h"

namespace {

using PDAScreen = cGLScreenTest;

TEST_F(PDAScreen, OpenWindowShowsTheCounters)
{
    ASSERT_GE(StartFlat2D(), 0);
    cBlockFont font;
    font.cellWidth = 24;
    font.height = 40;
    g_boldFont = &font;
    const int drawHUD = rdrawhud;
    rdrawhud = 1;
    InitHUD();
    g_HUDFont = &font;
    cHUDBase::SetHUDShader("flat");
    const int v = cHUDBase::HUDAddVisual(VISUAL_TIP_ANIM);
    cHUDBase::AddQuadToVisual(VQUAD_TIP_QUAD, 1, 1, 0, 0, 1, 1, 0);
    g_visualKeeper->GetVisual(v)->SetColor(0xFF404040);
    ASSERT_GE(cHUDPDA::HUDAddPDA(v, 100, 50, 400, 300, int(QT_FLG_IGNORECOL)), 0);
    cHUDPDA::HUDPDAProps(10, 10, 20, 40, 360, 240);
    g_activeHUD->Update(0.0f);

    tPilotCounters counters;
    counters.level[0] = 3;
    cHUDPDA pda;
    pda.counters = &counters;
    pda.Toggle();
    for (int i = 0; i < 60 && !g_visualKeeper->GetVisual(v)->IsShown(); ++i)
        g_activeHUD->Update(0.1f);
    ASSERT_TRUE(g_visualKeeper->GetVisual(v)->IsShown());
    for (int i = 0; i < 30; ++i)
        g_activeHUD->Update(0.1f); // past the fade-in

    std::vector<uint32_t> pixels = DrawFrame2D([] { g_activeHUD->Draw(); });
    ASSERT_EQ(pixels.size(), 640u * 480u);
    WritePng("pda.png", pixels, 640, 480);
    auto at = [&](int x, int y) { return pixels[size_t(y) * 640 + size_t(x)] & 0xFFFFFF; };
    EXPECT_EQ(at(105, 345), 0x404040u); // the window's box
    // The first counter line: blocks of 8 x 14 from (120, 104).
    int lit = 0;
    for (int x = 120; x < 300; ++x)
        lit += at(x, 108) != 0x404040u;
    EXPECT_GT(lit, 50);

    DestroyHUD();
    g_HUDFont = nullptr;
    g_boldFont = nullptr;
    g_pdaIndex = -1;
    rdrawhud = drawHUD;
}

}  // namespace
