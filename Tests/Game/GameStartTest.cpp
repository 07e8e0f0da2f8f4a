// The game's start and stop as a whole, and the video-mode fallbacks of the application's start.
#include <gtest/gtest.h>

#include "GameMain.h"
#include "MainApp.h"

#include "Engine/Config.h"
#include "Engine/Services.h"
#include "Render/RenderSettings.h"
#include "Support/DataTree.h"
#include "Support/FakeRender.h"
#include "Support/LogCapture.h"
#include "Support/PrivateDisplay.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A renderer that takes only the modes the test allows and whose frames run.
class cModeRender : public cFakeRender {
public:
    int Init(tWndHandle w, int) override
    {
        shown = w;
        return 1;
    }
    int Select() override
    {
        tried.push_back(std::to_string(XRes) + "x" + std::to_string(YRes) + "x" + std::to_string(BPP) + "/" +
                        std::to_string(ZBPP));
        selected = std::to_string(XRes) + "x" + std::to_string(YRes) + (Windowed ? " windowed" : " full screen");
        return accept(*this);
    }
    int Restart() override
    {
        ready = 1;
        // Without a window manager the focus follows the pointer: the game window gets it here.
        if (shown)
            WndInjectSystemEvent(shown, WNDSYS_FOCUS_GAINED);
        return 1;
    }
    tWndHandle shown = 0;
    int StartFrame() override { return 1; }
    std::vector<std::string> tried;
    int (*accept)(cModeRender&) = [](cModeRender&) { return 1; };
    static std::string selected;
};
std::string cModeRender::selected;

struct tModeConfig {
    int x = XRes, y = YRes, bpp = BPP, z = ZBPP, windowed = Windowed;
    ~tModeConfig()
    {
        XRes = x;
        YRes = y;
        BPP = bpp;
        ZBPP = z;
        Windowed = windowed;
    }
};

bool HasDisplay()
{
    return std::getenv("DISPLAY") != nullptr;
}

TEST(GameStart, AVideoModeTheDeviceLacksFallsBackStepByStep)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs a display for the window";
    struct {
        int (*accept)(cModeRender&);
        int result;
        std::vector<std::string> tried;
    } cases[] = {
        {[](cModeRender&) { return 1; }, 1, {"1024x768x32/24"}},
        {[](cModeRender&) { return XRes == 640 ? 1 : 0; }, 1, {"1024x768x32/24", "640x480x32/24"}},
        {[](cModeRender&) { return ZBPP == 16 ? 1 : 0; },
         1,
         {"1024x768x32/24", "640x480x32/24", "640x480x16/24", "640x480x16/16"}},
        {[](cModeRender&) { return 0; },
         0,
         {"1024x768x32/24", "640x480x32/24", "640x480x16/24", "640x480x16/16"}},
    };
    for (const auto& c : cases) {
        tModeConfig keep;
        cLogCapture log;
        XRes = 1024, YRes = 768, BPP = 32, ZBPP = 24, Windowed = 1;
        cModeRender render;
        render.accept = c.accept;
        cMainApp app;
        EXPECT_EQ(app.Init(nullptr, 0, nullptr), c.result);
        EXPECT_EQ(render.tried, c.tried);
        std::string text = log.FileText();
        EXPECT_EQ(text.find("Trying to autoconfigure") != std::string::npos, c.tried.size() > 1) << text;
        EXPECT_EQ(text.find("Unable to find a good video mode !") != std::string::npos, c.result == 0) << text;
        // The values of the step that succeeded stay.
        if (c.result)
            EXPECT_EQ(render.tried.back(),
                      std::to_string(XRes) + "x" + std::to_string(YRes) + "x" + std::to_string(BPP) + "/" +
                          std::to_string(ZBPP));
    }
}

// Each line, in this order, in the log.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t next = text.find(line, at);
        ASSERT_NE(next, std::string::npos) << "missing or out of order: " << line << "\n" << text;
        at = next + line.size();
    }
}

// Runs the whole game in tree/Bin over tree/Data with the test's renderer, as a fresh process
// would start (no map asked for, intro and legal screen off unless the data says otherwise);
// GameMain's result and the log it wrote.
int RunGameIn(const cDataTree& tree, std::string* logText)
{
    tModeConfig keep;
    int intro = ShowIntro, legal = ShowLegalScreen;
    cRender* (*savedMaker)() = g_makeRender;
    g_makeRender = []() -> cRender* { return new cModeRender; };
    ShowIntro = 0;
    ShowLegalScreen = 0;
    g_mapName[0] = 0;
    int code;
    {
        // A display of its own: another test's window taking the focus would make the game wait,
        // inactive, for a message that never comes.
        WndShutdown();
        cPrivateDisplay display;
        EXPECT_TRUE(display.Up());
        cWorkDir here(tree.Path("Bin"));
        code = GameMain(nullptr);
        WndShutdown();
    }
    g_makeRender = savedMaker;
    ShowIntro = intro;
    ShowLegalScreen = legal;
    *logText = ReadWholeFile(tree.Path("Bin/game.dbg"));
    return code;
}

TEST(GameStart, ServicesStartInOrderAndCloseInReverse)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs a display for the window";
    cDataTree tree("gamestart");
    tree.Folder("Bin");
    // The configuration asks for a map that builds no location: the game quits by itself.
    tree.File("Data/Scripts/linker.slk", ReadWholeFile(ZD_BINARY_DIR "/Data/Scripts/linker.slk"));
    tree.File("Data/config.cfg", "cfg\\start.scr\n");
    tree.File("Data/cfg/start.scr", "void Settup() { Windowed = 1; ShowIntro = 0; ShowLegalScreen = 0; map(\"Void\"); }\n");
    tree.File("Data/Void.prs", "void.scr\n");
    tree.File("Data/void.scr", "void PlayerSetup() { AddDebugString(\"no location here\"); }\n");
    std::string text;
    EXPECT_EQ(RunGameIn(tree, &text), 0);
    ExpectInOrder(text, {"Initializing file system to .\\..\\Data",
                         "[SCRIPTER]: Creating scripter !",
                         "[SCRIPTER]: MSREP cObjPlayer",
                         "Initializing configuration from cfg\\setup.prs",
                         "Initializing configuration from config.cfg",
                         "Initializing render (api ID: 0)",
                         "Render initialized...!",
                         "Initializing Phys Manager",
                         "Initializing application...!",
                         "Loading campaigns...!",
                         "Initializing sound !",
                         "Initializing input",
                         "Missing data file: shaders\\shaders.shp",
                         "Loading shaders from shaders\\shaders.shp",
                         "Initializing global font to NormalFont.zdf",
                         "Initializing console with shader ConsoleShader",
                         "Initializing FX Manager",
                         "Initializing screen effects",
                         "Unable to load menu scripts !",
                         "[SCRIPTER]: no location here",
                         "Closing loading screen!",
                         "Closing screen effects !",
                         "Destroing FX Manager",
                         "[SCRIPTER]: Destroying scripter !",
                         "Destroing Phys Manager",
                         "Closing file system !",
                         "--** Ended Logging **"});
}

// The game's own settings, then the shared ones, then the setup tool's saved choice: each runs
// its own "Settup", and a later one overrides an earlier one. "-windowed" beats the saved mode.
TEST(GameStart, ConfigurationRunsTheGamesThenTheSharedThenTheSavedChoice)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs a display for the window";
    cDataTree tree("gamestart_config");
    tree.Folder("Bin");
    tree.File("Data/Scripts/linker.slk", ReadWholeFile(ZD_BINARY_DIR "/Data/Scripts/linker.slk"));
    tree.File("Data/cfg/setup.prs", "cfg\\game.scr\n");
    tree.File("Data/cfg/game.scr", "void Settup() { AddDebugString(\"game settings\"); XRes = 320; YRes = 240; "
                                   "map(\"Void\"); }\n");
    tree.File("Data/config.cfg", "cfg\\shared.scr\ncfg\\saved.scr\n");
    tree.File("Data/cfg/shared.scr", "void Settup() { AddDebugString(\"shared settings\"); XRes = 400; }\n");
    tree.File("Data/cfg/saved.scr", "void SetupQV() { AddDebugString(\"saved choice\"); YRes = 300; Windowed = 0; }\n");
    tree.File("Data/Void.prs", "void.scr\n");
    tree.File("Data/void.scr", "void PlayerSetup() { }\n");
    // The saved choice asks for full screen; the command line's "-windowed" keeps the window.
    g_startWindowed = 1;
    cModeRender::selected.clear();
    std::string text;
    EXPECT_EQ(RunGameIn(tree, &text), 0);
    g_startWindowed = 0;
    ExpectInOrder(text, {"Initializing configuration from cfg\\setup.prs", "[SCRIPTER]: game settings",
                         "Initializing configuration from config.cfg", "[SCRIPTER]: shared settings",
                         "[SCRIPTER]: saved choice", "Initializing render"});
    EXPECT_EQ(cModeRender::selected, "400x300 windowed");
}

TEST(GameStart, ABrokenConfigurationIsNamedInTheLogAndWithoutAStartMapTheGameEnds)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs a display for the window";
    cDataTree tree("gamestart_broken");
    tree.Folder("Bin");
    tree.File("Data/Scripts/linker.slk", ReadWholeFile(ZD_BINARY_DIR "/Data/Scripts/linker.slk"));
    tree.File("Data/config.cfg", "cfg\\broken.scr\n");
    tree.File("Data/cfg/broken.scr", "void Settup()\n{\n    Windowed = 1\n    map(\"MapMenu\");\n}\n");
    tree.File("Data/MapMenu.prs", "menu.scr\n");
    tree.File("Data/menu.scr", "void PlayerSetup() { AddDebugString(\"must not load\"); }\n");
    std::string text;
    EXPECT_EQ(RunGameIn(tree, &text), 0);
    ExpectInOrder(text, {"[SCRIPTER]: Parsing file: cfg\\broken.scr", "line : 4", "Broken data file: config.cfg",
                         "No start map",
                         "Closing file system !"});
    EXPECT_EQ(text.find("must not load"), std::string::npos) << "no project is opened for an empty map name";
}

TEST(GameStart, WithoutTheDeclarationFileTheGameSaysSoAndEnds)
{
    cDataTree tree("gamestart_bare");
    tree.Folder("Bin");
    tree.Folder("Data");
    std::string text;
    EXPECT_EQ(RunGameIn(tree, &text), 0);
    ExpectInOrder(text, {"Missing data file: Scripts\\linker.slk", "Closing file system !"});
    EXPECT_EQ(text.find("Initializing application"), std::string::npos);
}

}  // namespace
