// The menu the data folder ships, built by its own script over its own shaders, atlas and bold
// font on the real GL device, and clicked through with injected mouse events (needs a display:
// Xvfb with Mesa does). Leaves shipped_menu_main.png and shipped_menu_options.png in the working
// directory for looking at.
#include "MenuScreenFixture.h"

#include "Interface/MenuText.h"
#include "Render/ShaderManager.h"

#include <algorithm>
#include <array>

namespace {

const int kW = 640, kH = 480;

class ShippedMenuScreenTest : public MenuScreenFixture {
protected:
    void SetUp() override
    {
        if (!OpenScreen(startW, startH, screen))
            GTEST_SKIP() << "needs Xvfb (test.sh installs it)";
        // What the menu reads of the data folder the build assembles.
        std::map<std::string, std::string> files;
        for (const char* f : {"Scripts/menu/menu.prs", "Scripts/menu/menusetup.scr", "Shaders/shaders.shp",
                              "Shaders/base.scr", "Shaders/game.scr", "Textures/Menu/menu.png", "Fonts/fontBld.zdf",
                              "Fonts/fontBld.tga", "Fonts/NormalFont.zdf", "Fonts/NormalFont.tga",
                              "Textures/Screens/console.png"}) {
            files[f] = ReadWholeFile(std::string(ZD_BINARY_DIR "/Data/") + f);
            ASSERT_FALSE(files[f].empty()) << "the build assembles Data/" << f;
        }
        Start(files);
        ASSERT_EQ(Load("scripts\\menu\\menu.prs"), 1) << Scripter();
        StartDevices();
        ASSERT_EQ(g_shaderManager->LoadShaders("Shaders\\shaders.shp"), 1) << Scripter();
        bold.reset(cFont::LoadZDFont("fontBld.zdf"));
        ASSERT_NE(bold, nullptr);
        g_boldFont = bold.get();
        InitGameMenu();
    }
    void Click()
    {
        Frame();
        InpInjectMouseButton(0, 1);
        Frame();
        InpInjectMouseButton(0, 0);
        Frame();
    }
    void TearDown() override
    {
        // The menu draws with the font: both go before the device.
        DestroyGameMenu();
        g_boldFont = savedFont;
        bold.reset();
        MenuScreenFixture::TearDown();
    }
    // The share of a rectangle's pixels with a channel above the level: 0 finds whatever the
    // menu drew there, 160 finds text.
    static float Lit(const std::vector<uint32_t>& pixels, int x0, int y0, int x1, int y1, uint32_t level = 0,
                     int w = kW)
    {
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
                lit += std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}) > level;
            }
        return float(lit) / float((x1 - x0) * (y1 - y0));
    }

    // The marks in the corners of a box drawn with the atlas's text box (a bar 16 texels long, 2
    // high, 4 in from the top-left and bottom-right corners of its 256 x 64 cell), each with a pixel
    // of room around it: left, top, right and bottom on the screen.
    static std::array<std::array<int, 4>, 2> CornerMarks(int left, int top, float width, float height)
    {
        const float sx = width / 256.0f, sy = height / 64.0f;
        const int right = left + int(width), bottom = top + int(height);
        return {{{left + int(4 * sx) - 1, top + int(4 * sy) - 1, left + int(20 * sx) + 2, top + int(6 * sy) + 2},
                 {right - int(20 * sx) - 2, bottom - int(6 * sy) - 2, right - int(4 * sx) + 1,
                  bottom - int(4 * sy) + 1}}};
    }

    // The elements of a page of one kind.
    template <class T>
    std::vector<T*> Elements(int page) const
    {
        std::vector<T*> found;
        for (cMenuPage* p : g_gameMenu->pages)
            if (p->id == page)
                for (cMenuItem* e : p->elements)
                    if (auto* t = dynamic_cast<T*>(e))
                        found.push_back(t);
        return found;
    }

    std::unique_ptr<cFont> bold;
    // The window the test starts with, on an Xvfb screen of this size.
    int startW = kW, startH = kH;
    const char* screen = "640x480x24";
};

TEST_F(ShippedMenuScreenTest, TheMainPageOpensFirstAndOptionsAndBackWork)
{
    ASSERT_NE(g_gameMenu, nullptr);
    // Main, the campaign's and a new campaign's briefings, restart, pause, debriefing, options,
    // campaign complete, single missions and Beacon Run's briefing.
    ASSERT_EQ(g_gameMenu->pages.size(), 10u) << Scripter();
    g_gameMenu->Open();
    std::vector<uint32_t> main = Frames(20);
    WriteScreenshot("shipped_menu_main.png", main, kW, kH);
    EXPECT_EQ(TopPageId(), 0);
    // Pages stand in the middle of the screen: the main page from (170, 70) to (470, 410).
    EXPECT_GT(Lit(main, 180, 80, 460, 400), 0.9f) << "the main page's panel";
    EXPECT_LT(Lit(main, 40, 40, 160, 110), 0.05f) << "nothing beside the page";

    // "Options": the button at (30, 230) on the page, 240 x 32.
    InpInjectMouseMotion(320, 316);
    Click();
    std::vector<uint32_t> options = Frames(20);
    EXPECT_EQ(TopPageId(), 400);
    WriteScreenshot("shipped_menu_options.png", options, kW, kH);
    EXPECT_GT(Lit(options, 30, 20, 610, 460), 0.9f) << "the options page's panel, from (20, 10)";

    // "Invert mouse" flips the variable through its console command; the box follows it.
    int inverted = invMouse;
    InpInjectMouseMotion(360 - 320, 220 - 316);
    Click();
    Frames(2);
    EXPECT_EQ(invMouse, 1 - inverted);

    // "Back" closes the options page and the main page returns.
    InpInjectMouseMotion(320 - 360, 446 - 220);
    Click();
    Frames(20);
    EXPECT_EQ(g_gameMenu->pageStack, (std::vector<int>{0}));
    invMouse = inverted;
}

// The debriefing as the game fills it: the level's text wrapped in the box, its slider beside.
TEST_F(ShippedMenuScreenTest, TheDebriefingShowsTheTextTheGameGivesItsBox)
{
    ASSERT_NE(g_gameMenu, nullptr);
    g_gameMenu->OpenTo(MENU_DEBRIEF_PAGE);
    Frames(20);
    cMenuItem* box = g_gameMenu->SearchItem(301);
    ASSERT_NE(box, nullptr);
    box->SetParams3(-1, "BUOY REACHED|You reached the buoy in time. The controllers log your flight and clear you "
                        "for patrol duty.", 0);
    std::vector<uint32_t> shown = Frames(2);
    WriteScreenshot("shipped_menu_debriefing.png", shown, kW, kH);
    // The page from (70, 30); the box from (90, 90) to (528, 330): text on its first lines only.
    EXPECT_GT(Lit(shown, 100, 98, 500, 150, 160), 0.05f);
    EXPECT_EQ(Lit(shown, 100, 200, 500, 320, 160), 0.0f);
}

// The text boxes share one visual, whose colour the last element made with it gives: the mode
// list's leaves them half see-through, the menu map showing behind the briefings' text. A box made
// after the list would make every box opaque.
TEST_F(ShippedMenuScreenTest, EveryTextBoxIsHalfSeeThrough)
{
    ASSERT_NE(g_gameMenu, nullptr);
    for (int id : {21, 31, 611, 301}) {
        cMenuItem* box = g_gameMenu->SearchItem(id);
        ASSERT_NE(box, nullptr) << id;
        auto* visual = dynamic_cast<cVisualMulti*>(box->visual);
        ASSERT_TRUE(visual && !visual->quads.empty()) << id;
        EXPECT_EQ(visual->quads[0]->color >> 24, 0x80u) << id;
    }
}

// A text that fills the debriefing's box keeps clear of the marks in the corners of the box's
// frame, whichever lines are scrolled into view.
TEST_F(ShippedMenuScreenTest, TheTextKeepsClearOfTheBoxsCornerMarks)
{
    ASSERT_NE(g_gameMenu, nullptr);
    g_gameMenu->OpenTo(MENU_DEBRIEF_PAGE);
    Frames(20);
    auto* box = dynamic_cast<cMenuText*>(g_gameMenu->SearchItem(301));
    ASSERT_NE(box, nullptr);
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "Wide words fill every line ";
    box->SetParams3(-1, text.c_str(), int(box->left - box->x));
    ASSERT_GT(box->LineCount(), box->visibleLines);
    // The box from (90, 90) on the page at (70, 30).
    const int left = 90, top = 90, right = left + int(box->width), bottom = top + int(box->height);
    for (float scroll : {0.0f, 1.0f}) {
        box->SetValue(scroll);
        std::vector<uint32_t> shown = Frames(2);
        if (scroll == 0.0f)
            WriteScreenshot("shipped_menu_full_box.png", shown, kW, kH);
        EXPECT_GT(Lit(shown, left + 10, bottom - 70, right - 10, bottom - 40, 160), 0.05f) << "lines down the box";
        for (const auto& m : CornerMarks(left, top, box->width, box->height))
            EXPECT_EQ(Lit(shown, m[0], m[1], m[2], m[3], 160), 0.0f)
                << "text over the mark at " << m[0] << ", " << m[1] << ", scroll " << scroll;
    }
}

// The options' mode list lies in the same box: its rows keep clear of the corner marks, scrolled
// to either end, and the "Screen resolution" label above it keeps clear of its top edge.
TEST_F(ShippedMenuScreenTest, TheModeListKeepsClearOfItsBoxsCornerMarksAndItsLabel)
{
    ASSERT_NE(g_gameMenu, nullptr);
    std::vector<cMenuList*> lists = Elements<cMenuList>(400);
    ASSERT_EQ(lists.size(), 1u);
    cMenuList* modes = lists[0];
    while (modes->RowCount() < modes->visibleLines + 3)
        modes->AddElement("1024x768x32");
    g_gameMenu->OpenTo(400);
    Frames(20);
    // The list from (40, 90): at (20, 80) on the page at (20, 10).
    const int left = 40, top = 90;
    for (float scroll : {0.0f, 1.0f}) {
        modes->SetValue(scroll);
        std::vector<uint32_t> shown = Frames(2);
        if (scroll == 0.0f)
            WriteScreenshot("shipped_menu_mode_list.png", shown, kW, kH);
        EXPECT_GT(Lit(shown, left + 8, top + 30, left + 100, top + 60, 160), 0.05f) << "the rows are drawn";
        for (const auto& m : CornerMarks(left, top, modes->width, modes->height))
            EXPECT_EQ(Lit(shown, m[0], m[1], m[2], m[3], 160), 0.0f)
                << "a row over the mark at " << m[0] << ", " << m[1] << ", scroll " << scroll;
        EXPECT_GT(Lit(shown, left, top - 24, left + 240, top - 8, 160), 0.05f) << "the label above the list";
        EXPECT_EQ(Lit(shown, left, top - 4, left + 240, top, 160), 0.0f) << "the label clear of the box's edge";
    }
}

// Every mode of the options' list can be reached: its scroll bar's foot shows the last rows.
TEST_F(ShippedMenuScreenTest, TheScrollBarReachesEveryModeOfTheList)
{
    ASSERT_NE(g_gameMenu, nullptr);
    std::vector<cMenuList*> lists = Elements<cMenuList>(400);
    ASSERT_EQ(lists.size(), 1u);
    cMenuList* modes = lists[0];
    auto* bar = dynamic_cast<cMenuSlider*>(modes->linkedItem);
    ASSERT_NE(bar, nullptr) << "the list has a scroll bar";
    // As on a display that offers ten modes: three more than the list shows.
    while (modes->RowCount() < modes->visibleLines + 3)
        modes->AddElement("1x1x16");
    g_gameMenu->OpenTo(400);
    Frames(20);
    // The page stands at (20, 10); the bar's foot is below the end of its track.
    InpInjectMouseMotion(int(20 + bar->x + bar->width / 2), int(10 + bar->y + bar->height - 2));
    Click();
    Frames(2);
    EXPECT_FLOAT_EQ(modes->scroll, 1.0f);
    EXPECT_EQ(modes->FirstShown() + std::min(modes->RowCount(), modes->visibleLines), modes->RowCount());
}

// The scroll bars stand upright with their knob's track inside their box, beside the page's text.
TEST_F(ShippedMenuScreenTest, TheScrollBarsKnobsRunInsideTheirBars)
{
    ASSERT_NE(g_gameMenu, nullptr);
    int bars = 0;
    for (int page : {2, int(MENU_DEBRIEF_PAGE), 400})
        for (cMenuSlider* s : Elements<cMenuSlider>(page)) {
            if (!s->linkedItem)
                continue;
            ++bars;
            EXPECT_EQ(s->horizontal, 0) << page;
            EXPECT_GE(s->trackStart, s->y) << page;
            EXPECT_LE(s->trackEnd + s->knobSize, s->y + s->height) << page;
        }
    EXPECT_EQ(bars, 3);
}

// The console over the main page: a dark panel the page shows through, the typed text on it.
TEST_F(ShippedMenuScreenTest, TheConsoleIsADarkPanelWithItsTextOnIt)
{
    ASSERT_NE(g_gameMenu, nullptr);
    std::unique_ptr<cFont> normal(cFont::LoadZDFont("NormalFont.zdf"));
    ASSERT_NE(normal, nullptr);
    cFont* savedGlobal = g_globalFont;
    g_globalFont = normal.get();
    console->font = normal.get();
    console->shader = g_shaderManager->GetShaderID("ConsoleShader");
    g_gameMenu->Open();
    std::vector<uint32_t> before = Frames(20);
    console->AddConsoleString("console line", 0);
    console->Toggle();
    std::vector<uint32_t> shown = Frames(2);
    WriteScreenshot("shipped_menu_console.png", shown, kW, kH);
    g_globalFont = savedGlobal;

    // The page's panel (from (170, 120)) under the console's lower half: dimmer, still there.
    const float page = Lit(before, 180, 130, 460, 200), dimmed = Lit(shown, 180, 130, 460, 200);
    EXPECT_GT(page, 0.9f);
    EXPECT_GT(dimmed, 0.5f) << "the page shows through";
    EXPECT_LT(Lit(shown, 180, 130, 460, 200, 160), 0.05f) << "no bright panel";
    // The echoed line, white, two lines above the console's foot (240).
    const int h = int(normal->height);
    EXPECT_GT(Lit(shown, 2, 240 - 2 * h, 120, 240 - h, 160), 0.03f) << "the line's text";
}

}  // namespace

namespace {

// The options page at 800 x 600 on a screen that holds a window of 1024 x 768.
class ShippedMenuModeTest : public ShippedMenuScreenTest {
protected:
    ShippedMenuModeTest()
    {
        startW = 800, startH = 600;
        screen = "1280x1024x24";
    }
    // The cursor onto a screen point.
    void Point(float x, float y)
    {
        InpInjectMouseMotion(int(x - g_gameMenu->cursorX), int(y - g_gameMenu->cursorY));
        Frame();
    }
    cMenuList* ModeList() const
    {
        std::vector<cMenuList*> lists = Elements<cMenuList>(400);
        return lists.size() == 1 ? lists[0] : nullptr;
    }
    // The mean of the brightest channel over a rectangle of a frame XRes wide.
    static float Mean(const std::vector<uint32_t>& pixels, int x0, int y0, int x1, int y1)
    {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint32_t p = pixels[size_t(y) * size_t(XRes) + size_t(x)];
                sum += std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF});
            }
        return float(sum / ((x1 - x0) * (y1 - y0)));
    }
};

// "Apply" of another mode builds the menu anew for it, and the options page shows again with its
// whole panel, though the frame after the change took half a second (the game's longest frame):
// from 800 x 600 to 1024 x 768 and back.
TEST_F(ShippedMenuModeTest, TheOptionsPanelShowsWholeAfterApplyOfAnotherMode)
{
    ASSERT_NE(g_gameMenu, nullptr);
    g_gameMenu->OpenTo(400);
    Frames(20);
    // The page (600 x 460) stands in the middle; an empty stretch of its panel below the check boxes.
    auto panel = [](const std::vector<uint32_t>& pixels, float* mean) {
        const int x = (XRes - 600) / 2 + 330, y = (YRes - 460) / 2 + 360;
        *mean = Mean(pixels, x, y, x + 250, y + 50);
        return Lit(pixels, x, y, x + 250, y + 50, 0, XRes);
    };
    float shownMean = 0;
    ASSERT_GT(panel(Frame(), &shownMean), 0.9f) << "the panel before any change";
    // The list opens at the current mode, and its scroll bar's knob with it.
    auto knobAtList = [this]() {
        cMenuList* list = ModeList();
        auto* bar = list ? dynamic_cast<cMenuSlider*>(list->linkedItem) : nullptr;
        return bar && bar->value == list->scroll;
    };
    EXPECT_TRUE(knobAtList());

    for (const char* mode : {"1024x768x32", "800x600x32"}) {
        cMenuList* list = ModeList();
        ASSERT_NE(list, nullptr);
        const auto row = std::find(list->rows.begin(), list->rows.end(), mode);
        ASSERT_NE(row, list->rows.end()) << mode << " is offered";
        // Scrolled into view, as its scroll bar would.
        const int index = int(row - list->rows.begin()), hidden = list->RowCount() - list->visibleLines;
        if (index < list->FirstShown() || index >= list->FirstShown() + list->visibleLines)
            list->SetValue(std::min(1.0f, float(index) / float(hidden)));
        const int k = index - list->FirstShown();
        ASSERT_TRUE(k >= 0 && k < list->visibleLines) << mode << " is shown";
        // The row, then "Apply" (30, 330 on the page, 240 x 32).
        const float px = float((XRes - 600) / 2), py = float((YRes - 460) / 2);
        Point(px + list->left + 20, py + list->top + (float(k) + 0.5f) * list->lineHeight);
        Click();
        ASSERT_EQ(renderMode, int(row - list->rows.begin()));
        Point(px + 150, py + 346);
        Click();
        ASSERT_EQ(std::to_string(XRes) + "x" + std::to_string(YRes) + "x32", mode);
        Frame(0.5f);
        std::vector<uint32_t> shown = Frames(20);
        ASSERT_EQ(TopPageId(), 400);
        WriteScreenshot("shipped_menu_options_" + std::to_string(XRes) + ".png", shown, XRes, YRes);
        float mean = 0;
        EXPECT_GT(panel(shown, &mean), 0.9f) << "the panel at " << mode;
        EXPECT_NEAR(mean, shownMean, 4.0f) << "the panel as dark as before, at " << mode;
        EXPECT_TRUE(knobAtList()) << mode;
    }
}

}  // namespace
