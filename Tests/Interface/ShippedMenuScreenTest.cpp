// The menu the data folder ships, built by its own script over its own shaders, atlas and bold
// font on the real GL device, and clicked through with injected mouse events (needs a display:
// Xvfb with Mesa does). Leaves shipped_menu_main.png and shipped_menu_options.png in the working
// directory for looking at.
#include "MenuScreenFixture.h"

#include "Render/ShaderManager.h"

#include <algorithm>

namespace {

const int kW = 640, kH = 480;

class ShippedMenuScreenTest : public MenuScreenFixture {
protected:
    void SetUp() override
    {
        if (!OpenScreen(kW, kH))
            GTEST_SKIP() << "needs Xvfb (test.sh installs it)";
        // What the menu reads of the data folder the build assembles.
        std::map<std::string, std::string> files;
        for (const char* f : {"Scripts/menu/menu.prs", "Scripts/menu/menusetup.scr", "Shaders/shaders.shp",
                              "Shaders/base.scr", "Shaders/game.scr", "Textures/Menu/menu.png", "Fonts/fontBld.zdf",
                              "Fonts/fontBld.tga"}) {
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
    static float Lit(const std::vector<uint32_t>& pixels, int x0, int y0, int x1, int y1, uint32_t level = 0)
    {
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint32_t p = pixels[size_t(y) * kW + x];
                lit += std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}) > level;
            }
        return float(lit) / float((x1 - x0) * (y1 - y0));
    }

    std::unique_ptr<cFont> bold;
};

TEST_F(ShippedMenuScreenTest, TheMainPageOpensFirstAndOptionsAndBackWork)
{
    ASSERT_NE(g_gameMenu, nullptr);
    // Main, briefing, restart, pause, debriefing, options, campaign complete, single missions.
    ASSERT_EQ(g_gameMenu->pages.size(), 8u) << Scripter();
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

}  // namespace
