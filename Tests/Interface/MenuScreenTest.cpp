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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kMenuScript[] = R"(
int AnimVisual()
{
    int v;
    v = MenuAddVisual(VISUAL_TIP_ANIM);
    AddQuadToVisual(VQUAD_TIP_QUAD, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0);
    SetAnimFlags(VISUAL_FANIM_BLENDIN + VISUAL_FANIM_BLENDOUT);
    SetAnimParam(VISUAL_PANIM_SCALE, 0.2, 1.0, 0.0);
    return v;
}

int BoxVisual()
{
    int v;
    v = MenuAddVisual(VISUAL_TIP_MULTI);
    AddQuadToVisual(VQUAD_TIP_QUAD, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0);
    return v;
}

void Button(string title, int id, int box, float x, float y, float w, string command)
{
    CreateMenuButton(title, id, box, box, x, y, w, 40.0);
    SetItemParam2(0, 16711680, 65280);
    SetItemCommand(command);
}

void Page(int id, int colour)
{
    CreateMenuPage("", id, AnimVisual(), 0.0, 0.0, 640.0, 480.0);
    SetItemParam2(colour, 255, 0);
}

void MenuSetup()
{
    int box;
    int track;
    int knob;
    int panel;

    MenuAddShader("flat");
    box = BoxVisual();
    track = BoxVisual();
    knob = BoxVisual();
    panel = BoxVisual();
    mouseID = MenuAddVisual(VISUAL_TIP_SINGLE);
    AddQuadToVisual(VQUAD_TIP_TPLF, 12.0, 12.0, 0.0, 0.0, 1.0, 1.0, 0);

    Page(0, 2105440);
    CreateMenuText("MAIN", -1, 2.0, 320.0, 100.0, 16777215, MENU_TXTFLAG_CENTER);
    Button("OPTIONS", 10, box, 220.0, 200.0, 200.0, "ActivateElement(1);");
    Button("DISPLAY", 11, box, 220.0, 260.0, 200.0, "ActivateElement(2);");

    Page(1, 2121760);
    CreateMenuText("VOLUME", -1, 1.0, 170.0, 180.0, 16777215, 0);
    CreateMenuSlider("", 20, track, knob, 170.0, 200.0, 300.0, 30.0);
    SetItemParam1(1.0, 1.0, 30.0);
    SetItemParam1(0.0, 0.0, 0.0);
    SetItemParam2(4210752, 255, 0);
    LinkToVariabile("fGlVar1");
    Button("BACK", 21, box, 220.0, 300.0, 200.0, "CloseCurrent();");

    Page(2, 6299680);
    CreateMenuList("", 30, panel, MENU_LISTOPT_RENDERM, 170.0, 40.0, 300.0, 320.0);
    SetItemParam1(1.0, 1.0, 1.5);
    SetItemParam1(10.0, 10.0, 10.0);
    SetItemParam2(0, 255, 0);
    LinkToVariabile("renderMode");
    Button("APPLY", 31, box, 170.0, 400.0, 140.0, "ApplyAll();");
    Button("BACK", 32, box, 330.0, 400.0, 140.0, "CloseCurrent();");

    SetMenuFlag(MENU_FLAG_NODEBRIEF);
}
)";

class MenuScreenTest : public MenuScreenFixture {
protected:
    void SetUp() override
    {
        if (!OpenScreen(640, 480, "1024x768x24")) // room for bigger modes
            GTEST_SKIP() << "needs Xvfb (test.sh installs it)";
        fGlVar1 = 0.0f;
        Start({{"menu.prs", "menu.src\n"}, {"menu.src", kMenuScript}});
        ASSERT_EQ(Load("menu.prs"), 1) << Scripter();
        StartDevices();
        g_shaderManager->AddShader(new cFlatShader(false), "flat");
        g_boldFont = &font; // also for the menu a reload makes
        InitGameMenu();
    }
    void MoveBy(int dx, int dy) { InpInjectMouseMotion(dx, dy); }
    // Moves the cursor to (x, y) and clicks there.
    void ClickAt(int x, int y)
    {
        MoveBy(x - g_input->cursor[0], y - g_input->cursor[1]);
        Frame();
        InpInjectMouseButton(0, 1);
        Frame();
        InpInjectMouseButton(0, 0);
        Frame();
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return pixels[size_t(y) * size_t(XRes) + size_t(x)] & 0xFFFFFF;
    }

    tSavedConfig saved;
    cBlockFont font;
};

TEST_F(MenuScreenTest, AButtonSwapsPagesAndASliderSetsItsVariable)
{
    ASSERT_NE(g_gameMenu, nullptr);
    ASSERT_EQ(g_gameMenu->pages.size(), 3u) << Scripter();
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

TEST_F(MenuScreenTest, ApplyingABiggerModeShowsTheSamePageAgainReadyForTheMouse)
{
    ASSERT_NE(g_gameMenu, nullptr);
    g_gameMenu->Open();
    Frames(10);
    ClickAt(320, 280);
    Frames(20);
    ASSERT_EQ(TopPageId(), 2);
    auto* list = dynamic_cast<cMenuList*>(g_gameMenu->SearchItem(30));
    ASSERT_NE(list, nullptr);
    const auto row = std::find(list->rows.begin(), list->rows.end(), "800x600x32");
    ASSERT_NE(row, list->rows.end());
    const int mode = int(row - list->rows.begin());
    ASSERT_LT(mode, list->visibleLines);

    // Choose the mode in the list and press APPLY: the renderer restarts at 800 x 600 and the menu
    // is made again for it.
    ClickAt(200, 50 + int((float(mode) + 0.5f) * list->lineHeight));
    EXPECT_EQ(renderMode, mode);
    const cMenuBase* before = g_gameMenu;
    ClickAt(240, 420);
    ASSERT_EQ(XRes, 800);
    ASSERT_EQ(YRes, 600);
    EXPECT_NE(g_gameMenu, before);
    EXPECT_EQ(g_gameMenu->pageStack, (std::vector<int>{0, 2}));
    std::vector<uint32_t> shown = Frames(20);
    WriteScreenshot("menu_applied.png", shown, 800, 600);
    EXPECT_EQ(TopPageId(), 2);
    EXPECT_EQ(At(shown, 20, 20), 0x602020u);   // the page shows
    EXPECT_EQ(At(shown, 300, 435), 0xFFFFFFu); // and its buttons

    // It takes the mouse: BACK returns to the main page.
    ClickAt(400, 420);
    Frames(20);
    EXPECT_EQ(g_gameMenu->pageStack, (std::vector<int>{0}));
}

} // namespace
