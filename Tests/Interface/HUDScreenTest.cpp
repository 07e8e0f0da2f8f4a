// A HUD built the way a level's HUD script builds one, drawn on the real GL device (needs a
// display: Xvfb with Mesa does). Leaves hud_set.png in the working directory for looking at.
#include <gtest/gtest.h>

#include "ObjPlayer.h"
#include "Engine/Scripter.h"
#include "Engine/Services.h"
#include "Interface/HUD.h"
#include "Interface/HUDText.h"
#include "Render/Font.h"
#include "Render/RenderSettings.h"
#include "Support/GLScreen.h"
#include "World/Location.h"

#include "Support/BlockFont.h"
#include "Support/DataTree.h"
#include "Support/LogCapture.h"
#include "ScripterFixture.h"

#include <algorithm>
#include <filesystem>

namespace {

using HUDScreen = cGLScreenTest;

// The active HUD, drawn, over empty player data, with a message box of the width given; all put back
// when it goes.
struct tScreenHUD {
    explicit tScreenHUD(int messageBoxWidth)
    {
        g_interfaceData = &data;
        rdrawhud = 1;
        m_msgBoxXDim = messageBoxWidth;
        g_gameTime = 0;
        InitHUD();
    }
    ~tScreenHUD()
    {
        DestroyHUD();
        g_HUDFont = nullptr;
        g_HUDShaderList->clear();
        rdrawhud = drawHUD;
        g_interfaceData = savedData;
    }
    _tInterfaceData data = {};
    _tInterfaceData* savedData = g_interfaceData;
    int drawHUD = rdrawhud;
};

TEST_F(HUDScreen, GaugesFrameAndMessagesReachThePixels)
{
    const int flat = StartFlat2D();
    ASSERT_GE(flat, 0);

    cBlockFont font;
    font.cellWidth = 24; // message lines are drawn at 0.35: blocks of 8 x 13
    font.height = 40;
    g_boldFont = &font;
    tScreenHUD hud(300);
    _tInterfaceData& data = hud.data;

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
    g_boldFont = nullptr;
}

// The game's fonts and shaders as the build makes them, from its data folder.
class GameFontScreen : public cGLScreenTest {
protected:
    void SetUp() override
    {
        cGLScreenTest::SetUp();
        if (IsSkipped())
            return;
        RegisterNativeClasses(RegisterGameClasses); // the data's declarations name the game's classes
        // The built shaders and fonts, with declarations of this program's own exports: the data
        // folder's declaration file also names the game's, which this program does not have.
        for (const char* folder : {"Shaders", "Fonts"})
            for (const auto& entry : std::filesystem::directory_iterator(std::string(ZD_BINARY_DIR "/Data/") + folder))
                data.File(std::string(folder) + "/" + entry.path().filename().string(),
                          ReadWholeFile(entry.path().string()));
        data.File("Scripts/linker.slk", LinkerBytes());
        InitFileSystem(data.Path().c_str());
        ASSERT_EQ(InitScripter(nullptr, "Scripts\\linker.slk"), 1);
        booted = true;
        ASSERT_GE(StartFlat2D(), 0);
        LoadShaders("shaders\\shaders.shp");
        InitGlobalFonts("NormalFont.zdf");
        g_boldFont = cFont::LoadZDFont("fontBld.zdf");
        ASSERT_NE(g_globalFont, nullptr);
        ASSERT_NE(g_boldFont, nullptr);
        g_boldFont->SetSpacing(0.2f * g_boldFont->GetCharDim(' '));
    }
    void TearDown() override
    {
        DoneGlobalFonts();
        cGLScreenTest::TearDown();
        if (booted) {
            DoneScripter();
            DoneFileSystem();
        }
    }
    // Rows from y0 to y1 (not included) with a pixel brighter than the floor in any channel, over the
    // columns x0..x1.
    static int LitRows(const std::vector<uint32_t>& pixels, int x0, int x1, int y0, int y1, uint32_t floor = 0x80)
    {
        int rows = 0;
        for (int y = y0; y < y1; ++y) {
            bool lit = false;
            for (int x = x0; x < std::min(x1, 640) && !lit; ++x) {
                const uint32_t p = pixels[size_t(y) * 640 + size_t(x)];
                lit = (p & 0xFF) > floor || ((p >> 8) & 0xFF) > floor || ((p >> 16) & 0xFF) > floor;
            }
            rows += lit;
        }
        return rows;
    }
    bool booted = false;
    cDataTree data{"gamefonts"};
    cLogCapture log;
};

// Letters of x-height only, in both fonts at the scales the game draws with, one row a scale.
const char kLowLetters[] = "acemnorsuvwxz";
const float kScales[5] = {0.35f, 0.5f, 0.6f, 1.0f, 2.0f};
const int kProbeX[2] = {10, 230};
int ProbeY(int i)
{
    return 230 + 50 * i;
}

TEST_F(GameFontScreen, MessagesAreReadableAt640x480AndGlyphsTakeNothingFromTheirNeighbours)
{
    tScreenHUD hud(600);
    const int v = cHUDBase::HUDAddVisual(VISUAL_TIP_ANIM); // the message frame, not drawn
    cHUDBase::AddQuadToVisual(VQUAD_TIP_QUAD, 1, 1, 0, 0, 1, 1, 0);
    cHUDBase::SetHUDMsgID(cHUDBase::HUDAddItem(v, 10, 10, 620, 60, int(QT_FLG_INVISIBLE)));
    cHUDBase::HUDAddColMessage("HULL BREACH ON DECK 4", int(0xFFFFFFFF));
    cHUDBase::HUDBigMessage("MISSION FAILED", 0);
    for (int frame = 0; frame < 12; ++frame) // past the big message's fade-in
        g_activeHUD->Update(0.1f);

    std::vector<uint32_t> pixels = DrawFrame2D([] {
        g_activeHUD->Draw();
        for (int i = 0; i < 5; ++i) {
            g_globalFont->DrawString(kProbeX[0], ProbeY(i), kLowLetters, 0xFFFFFFFF, kScales[i]);
            g_boldFont->DrawString(kProbeX[1], ProbeY(i), kLowLetters, 0xFFFFFFFF, kScales[i]);
        }
        g_globalFont->FlushBuffer();
        g_boldFont->FlushBuffer();
    });
    ASSERT_EQ(pixels.size(), 640u * 480u);
    WritePng("hud_font.png", pixels, 640, 480);

    // Capitals of a message line (0.35) and of a big message (0.6), in screen rows.
    EXPECT_GE(LitRows(pixels, 10, 630, 10, 70), 8);
    const int big = int(480 * 0.35f);
    EXPECT_GE(LitRows(pixels, 0, 640, big, big + 60), 14);
    // Nothing above letters of x-height: a dot there came from the glyph above in the texture.
    cFont* fonts[2] = {g_globalFont, g_boldFont};
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 5; ++i) {
            const float scale = kScales[i];
            const int x1 = kProbeX[f] + int(fonts[f]->GetStringDim(kLowLetters) * scale);
            const int band = int(fonts[f]->height * scale * 0.25f);
            EXPECT_EQ(LitRows(pixels, kProbeX[f], x1, ProbeY(i), ProbeY(i) + band, 0x20), 0)
                << (f ? "bold" : "grid") << " font at " << scale;
        }
}

} // namespace
