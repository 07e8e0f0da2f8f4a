// A HUD built the way a level's HUD script builds one, drawn on the real GL device (needs a
// display: Xvfb with Mesa does). Leaves hud_set.png in the working directory for looking at.
#include <gtest/gtest.h>

#include "Interface/HUD.h"
#include "Interface/HUDText.h"
#include "Render/RenderSettings.h"
#include "Support/GLScreen.h"
#include "World/Location.h"

#include "Support/BlockFont.h"

namespace {

using HUDScreen = cGLScreenTest;

TEST_F(HUDScreen, GaugesFrameAndMessagesReachThePixels)
{
    const int flat = StartFlat2D();
    ASSERT_GE(flat, 0);

    cBlockFont font;
    font.cellWidth = 24; // message lines are drawn at 0.35: blocks of 8 x 13
    font.height = 40;
    g_boldFont = &font;
    _tInterfaceData data = {};
    _tInterfaceData* savedData = g_interfaceData;
    g_interfaceData = &data;
    const int drawHUD = rdrawhud;
    rdrawhud = 1;
    m_msgBoxXDim = 300;
    g_gameTime = 0;
    InitHUD();

    cHUDBase::SetHUDShader("flat");
    // A grey frame behind the message lines.
    const int v = cHUDBase::HUDAddVisual(VISUAL_TIP_ANIM);
    cHUDBase::AddQuadToVisual(VQUAD_TIP_QUAD, 1, 1, 0, 0, 1, 1, 0);
    const int frame = cHUDBase::HUDAddItem(v, 10, 10, 320, 60, int(QT_FLG_IGNORECOL));
    g_visualKeeper->GetVisual(v)->SetColor(0xFF404040);
    cHUDBase::SetHUDMsgID(frame);
    // Speed as a green bar, hull as a colour gauge: red to green.
    const int speed = cHUDBase::HUDAddStatic(200, 20, 400, 420, 0, 0, 1, 1,
                                             int(QT_POS_GAUGE | QT_POS_LEFTTP | QT_FLG_GAUGELR));
    cHUDBase::LinkHUDItem(speed, HUD_ELEM_VALUE, HLK_PAR_SPEED);
    cHUDBase::LinkHUDItem(speed, HUD_ELEM_MAXVAL, HLK_PAR_MXSPEED);
    const int hull = cHUDBase::HUDAddStatic(200, 20, 400, 450, 0, 0, 1, 1,
                                            int(QT_POS_COLGAUGE | QT_POS_GAUGE | QT_POS_LEFTTP | QT_FLG_GAUGELR));
    cHUDBase::LinkHUDItem(hull, HUD_ELEM_VALUE, HLK_PAR_HULL);
    cHUDBase::LinkHUDItem(hull, HUD_ELEM_MAXVAL, HLK_PAR_MXHULL);
    cHUDBase::HUDAddMessage("Wing two: form up on me");
    cHUDBase::HUDAddColMessage("Enemy fighters inbound", int(0xFFFF4040));
    cHUDBase::HUDPostMessage("Later", nullptr, 0, 5.0f, 0, -1);
    data.speed = 75, data.maxSpeed = 100;
    data.hull = 20, data.maxHull = 100;
    for (int frameNo = 0; frameNo < 3; ++frameNo)
        g_activeHUD->Update(0.1f);

    std::vector<uint32_t> pixels = DrawFrame2D([] { g_activeHUD->Draw(); });
    ASSERT_EQ(pixels.size(), 640u * 480u);
    auto at = [&](int x, int y) { return pixels[size_t(y) * 640 + size_t(x)] & 0xFFFFFF; };

    EXPECT_EQ(at(12, 68), 0x404040u);   // the frame
    EXPECT_EQ(at(27, 20), 0x00C800u);   // first line, in the HUD colour, from y 15
    EXPECT_EQ(at(27, 35), 0xFF4040u);   // second line 40 x 0.35 lower
    EXPECT_EQ(at(420, 430), 0x00C800u); // speed bar to 3/4 of 200
    EXPECT_EQ(at(548, 430), 0x00C800u);
    EXPECT_EQ(at(552, 430), 0u);
    const uint32_t low = at(410, 460);  // a fifth of the hull: mostly red
    EXPECT_GT(low >> 16, 200u);
    EXPECT_LT((low >> 8) & 0xFF, 120u);
    EXPECT_EQ(at(560, 460), 0u);

    WritePng("hud_set.png", pixels, 640, 480);
    DestroyHUD();
    g_boldFont = nullptr;
    g_HUDFont = nullptr;
    g_HUDShaderList->clear();
    rdrawhud = drawHUD;
    g_interfaceData = savedData;
}

} // namespace
