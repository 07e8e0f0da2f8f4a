// A menu script compiled from source and run as the game runs it, on the real GL device, driven by
// mouse events injected into the window system (needs a display: Xvfb with Mesa does). Leaves
// menu_main.png, menu_options.png and menu_dragged.png in the working directory for looking at.
#include "MenuScreenFixture.h"

#include "Engine/Console.h"
#include "Engine/ExportTables.h"
#include "Input/Input.h"
#include "Input/InputNatives.h"
#include "Interface/Menu.h"
#include "Support/BlockFont.h"
#include "Support/GLScreen.h"
#include "Support/PrivateDisplay.h"
#include "Support/Screenshot.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kMenuScript[] = R"(
void MenuSetup()
{
    int mainVis;
    int options;
    int box;
    int track;
    int knob;
    int cursor;

    MenuAddShader("flat");
    mainVis = MenuAddVisual(VISUAL_TIP_ANIM);
    AddQuadToVisual(VQUAD_TIP_QUAD, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0);
    SetAnimFlags(VISUAL_FANIM_BLENDIN + VISUAL_FANIM_BLENDOUT);
    SetAnimParam(VISUAL_PANIM_SCALE, 0.2, 1.0, 0.0);
    options = MenuAddVisual(VISUAL_TIP_ANIM);
    AddQuadToVisual(VQUAD_TIP_QUAD, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0);
    SetAnimFlags(VISUAL_FANIM_BLENDIN + VISUAL_FANIM_BLENDOUT);
    SetAnimParam(VISUAL_PANIM_SCALE, 0.2, 1.0, 0.0);
    box = MenuAddVisual(VISUAL_TIP_MULTI);
    AddQuadToVisual(VQUAD_TIP_QUAD, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0);
    track = MenuAddVisual(VISUAL_TIP_MULTI);
    AddQuadToVisual(VQUAD_TIP_QUAD, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0);
    knob = MenuAddVisual(VISUAL_TIP_MULTI);
    AddQuadToVisual(VQUAD_TIP_QUAD, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0);
    cursor = MenuAddVisual(VISUAL_TIP_SINGLE);
    AddQuadToVisual(VQUAD_TIP_TPLF, 12.0, 12.0, 0.0, 0.0, 1.0, 1.0, 0);
    mouseID = cursor;

    CreateMenuPage("", 0, mainVis, 0.0, 0.0, 640.0, 480.0);
    SetItemParam2(2105440, 255, 0);
    CreateMenuText("MAIN", -1, 2.0, 320.0, 100.0, 16777215, MENU_TXTFLAG_CENTER);
    CreateMenuButton("OPTIONS", 10, box, box, 220.0, 200.0, 200.0, 40.0);
    SetItemParam2(0, 16711680, 65280);
    SetItemCommand("ActivateElement(1);");

    CreateMenuPage("", 1, options, 0.0, 0.0, 640.0, 480.0);
    SetItemParam2(2121760, 255, 0);
    CreateMenuText("VOLUME", -1, 1.0, 170.0, 180.0, 16777215, 0);
    CreateMenuSlider("", 20, track, knob, 170.0, 200.0, 300.0, 30.0);
    SetItemParam1(1.0, 1.0, 30.0);
    SetItemParam1(0.0, 0.0, 0.0);
    SetItemParam2(4210752, 255, 0);
    LinkToVariabile("fGlVar1");
    CreateMenuButton("BACK", 21, box, box, 220.0, 300.0, 200.0, 40.0);
    SetItemParam2(0, 16711680, 65280);
    SetItemCommand("CloseCurrent();");

    SetMenuFlag(MENU_FLAG_NODEBRIEF);
}
)";

class MenuScreenTest : public MenuScreenFixture {
protected:
    void SetUp() override
    {
        if (!OpenScreen(640, 480))
            GTEST_SKIP() << "needs Xvfb (test.sh installs it)";
        fGlVar1 = 0.0f;
        Start({{"menu.prs", "menu.src\n"}, {"menu.src", kMenuScript}});
        ASSERT_EQ(Load("menu.prs"), 1) << Scripter();
        StartDevices();
        g_shaderManager->AddShader(new cFlatShader(false), "flat");
        g_boldFont = &font;
        InitGameMenu();
        g_boldFont = savedFont;
    }
    void MoveBy(int dx, int dy) { InpInjectMouseMotion(dx, dy); }
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return pixels[size_t(y) * 640 + size_t(x)] & 0xFFFFFF;
    }

    tSavedConfig saved;
    cBlockFont font;
};

TEST_F(MenuScreenTest, AButtonSwapsPagesAndASliderSetsItsVariable)
{
    ASSERT_NE(g_gameMenu, nullptr);
    ASSERT_EQ(g_gameMenu->pages.size(), 2u) << Scripter();
    g_gameMenu->Open();
    std::vector<uint32_t> main = Frames(10);
    WriteScreenshot("menu_main.png", main, 640, 480);
    EXPECT_EQ(TopPageId(), 0);
    EXPECT_EQ(At(main, 20, 20), 0x202060u);   // the page
    EXPECT_EQ(At(main, 225, 205), 0xFFFFFFu); // the button's box
    EXPECT_EQ(At(main, 2, 2), 0xFFFFFFu);     // the cursor at the top-left corner

    // Over the button, press and release: its command reaches the console, which swaps the pages.
    MoveBy(320, 220);
    Frame();
    EXPECT_EQ(g_input->cursor[0], 320);
    EXPECT_EQ(g_input->cursor[1], 220);
    InpInjectMouseButton(0, 1);
    Frame();
    InpInjectMouseButton(0, 0);
    Frame();
    EXPECT_EQ(g_gameMenu->pageStack, (std::vector<int>{1, 0})); // the main page hides first
    std::vector<uint32_t> options = Frames(20);
    EXPECT_EQ(TopPageId(), 1);
    WriteScreenshot("menu_options.png", options, 640, 480);
    EXPECT_EQ(At(options, 20, 20), 0x206020u);
    EXPECT_EQ(At(options, 300, 215), 0x404040u); // the slider's track
    EXPECT_EQ(At(options, 185, 215), 0xFFFFFFu); // its knob at 0

    // Take the knob 5 pixels in and drag it 150 further along a 270-pixel track.
    MoveBy(175 - 320, 215 - 220);
    Frame();
    InpInjectMouseButton(0, 1);
    Frame();
    MoveBy(150, 0);
    Frame();
    InpInjectMouseButton(0, 0);
    std::vector<uint32_t> dragged = Frame();
    EXPECT_NEAR(fGlVar1, 150.0f / 270.0f, 1e-5f);
    dragged = Frame();
    WriteScreenshot("menu_dragged.png", dragged, 640, 480);
    EXPECT_EQ(At(dragged, 185, 215), 0x404040u);
    EXPECT_EQ(At(dragged, 335, 215), 0xFFFFFFu); // the knob from 320 to 350

    // The variable leads the slider too.
    fGlVar1 = 1.0f;
    Frame();
    EXPECT_EQ(At(Frame(), 455, 215), 0xFFFFFFu);

    // Back: the options page closes and the main page returns.
    MoveBy(320 - 325, 320 - 215);
    Frame();
    InpInjectMouseButton(0, 1);
    Frame();
    InpInjectMouseButton(0, 0);
    Frames(20);
    EXPECT_EQ(g_gameMenu->pageStack, (std::vector<int>{0}));
}

} // namespace
