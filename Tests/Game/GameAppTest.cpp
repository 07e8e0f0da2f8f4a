// The game application headless: the state machine and its clock, the key table over scripted
// device states, campaigns and the profile.
#include <gtest/gtest.h>

#include "GameScriptFixture.h"
#include "KeyTable.h"
#include "MainApp.h"

#include "Core/FileManager.h"
#include "Engine/Config.h"
#include "Engine/Console.h"
#include "Input/Input.h"
#include "Input/InputNatives.h"
#include "Interface/Menu.h"
#include "Ships/Ships.h"
#include "Support/DataTree.h"
#include "Support/FakeClock.h"
#include "Support/FakeInput.h"
#include "Support/FakeRender.h"
#include "Support/LogCapture.h"
#include "World/Location.h"

#include <string>
#include <vector>

namespace {

// A player that keeps the commands it is given and counts its draws and updates.
class cCommandRecorder : public cBaseEntity {
public:
    void PostCommand(const tCommand& c) override { commands.push_back(c); }
    void Draw() override { ++draws; }
    void Update(float) override { ++updates; }
    std::vector<tCommand> commands;
    int draws = 0, updates = 0;
};

// A world to draw: a location, whose camera the dust is drawn with, and a class manager holding the
// player (also the view entity) and one other object.
struct tDrawnWorld {
    tDrawnWorld()
    {
        g_location = &location;
        g_classManager = &manager;
        for (cCommandRecorder* o : {pilot, other}) {
            cObjRecord* r = cObjRecord::GetObjRecord(0);
            r->native = o;
            manager.InsertObject(r);
            o->m_objectID = r->objectID;
        }
        g_player = g_viewEntity = pilot;
    }
    ~tDrawnWorld()
    {
        g_player = g_viewEntity = nullptr;
        g_classManager = savedManager;
        g_location = nullptr;
    }
    cClassManager* savedManager = g_classManager;
    cLocation location;
    cClassManager manager;  // its records own the objects
    cCommandRecorder* pilot = new cCommandRecorder;
    cCommandRecorder* other = new cCommandRecorder;
};

// A menu and a HUD that count their updates and draws.
template <class tBase>
class cCounted : public tBase {
public:
    void Update(float) override { ++updates; }
    void Draw() override { ++draws; }
    int updates = 0, draws = 0;
};

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The application with a recording renderer, a clock the test moves and scripted devices.
class GameAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = g_inputConfig;
        g_inputConfig = {&useJoystick, &useForceFB, &XRes, &YRes};
        sys = new cFakeInpSystem;
        sys->controllers.push_back({"Stick", true, INP_CAPS_ATTACHED});
        cFakeInpSystem::Install(sys);
        g_input = new cInput;
        ASSERT_EQ(g_input->Init(nullptr, nullptr), 1);
        ASSERT_NE(sys->joystick, nullptr);
        for (uint32_t& p : sys->joystick->joy.povs)
            p = INP_POV_CENTRED;
        g_mainApp = &app;
        ResetKeyLatches();
        g_gameFlags = 0;
        invMouse = 1;
        invSlide = 0;
        savedShow[0] = ShowIntro;
        savedShow[1] = ShowLegalScreen;
        g_legalScreenMs = 0;
    }
    void TearDown() override
    {
        g_player = nullptr;
        g_viewEntity = nullptr;
        delete g_gameMenu;
        g_gameMenu = nullptr;
        DoneInput();
        cFakeInpSystem::Uninstall();
        g_inputConfig = saved;
        g_gameFlags = 0;
        g_mapName[0] = 0;
        ShowIntro = savedShow[0];
        ShowLegalScreen = savedShow[1];
        g_legalScreenMs = 5000;
    }

    // One input step with the keys given down (scan codes or other input indices) and the rest up.
    void Frame(std::vector<int> down = {}, float twist = 0.0f)
    {
        for (int code = 0; code < 256; ++code) {
            bool d = std::find(down.begin(), down.end(), code) != down.end();
            if (bool(g_input->buttons[code] & 0x80) != d)
                sys->keyboard->Key(code, d);
        }
        for (int b = 0; b < 16; ++b) {
            bool d = std::find(down.begin(), down.end(), INPUT_JOY_BUTTON0 + b) != down.end();
            sys->joystick->joy.buttons[b] = d ? 0x80 : 0;
        }
        sys->joystick->joy.axes[5] = int(twist * 1000.0f);
        app.UpdateInput();
    }
    uint32_t LastBits() const { return player.commands.empty() ? 0 : player.commands.back().bits; }

    cLogCapture log;
    cFrameRender render;
    cFakeClock clock{1000000};  // before the application's timer reads it
    cMainApp app;
    cCommandRecorder player;
    cFakeInpSystem* sys = nullptr;
    int useJoystick = 1, useForceFB = 0;
    tInputConfig saved{};
    int savedShow[2] = {};
};

enum { KEY_ESC = 0x01, KEY_W = 0x11, KEY_S = 0x1F, KEY_T = 0x14, KEY_F10 = 0x44, KEY_GRAVE = 0x29 };

TEST_F(GameAppTest, KeyTableTurnsDeviceStatesIntoCommands)
{
    g_player = &player;
    Frame({KEY_W, KEY_S});
    ASSERT_EQ(player.commands.size(), 1u);
    EXPECT_EQ(LastBits() & (SHIPCMD_THROTTLE_UP | SHIPCMD_THROTTLE_DOWN), SHIPCMD_THROTTLE_UP | SHIPCMD_THROTTLE_DOWN);
    EXPECT_EQ(player.commands.back().axes[SHIPCMD_THROTTLE], 0.0f);
    Frame({KEY_W});
    EXPECT_EQ(player.commands.back().axes[SHIPCMD_THROTTLE], 1.0f);

    // T held across frames, then the controller's button 3 while T is still down: one target.
    int targets = 0;
    for (auto keys : std::vector<std::vector<int>>{{KEY_T}, {KEY_T}, {KEY_T, INPUT_JOY_BUTTON0 + 3},
                                                   {INPUT_JOY_BUTTON0 + 3}, {}, {KEY_T}}) {
        Frame(keys);
        targets += (LastBits() & SHIPCMD_NEXT_TARGET) ? 1 : 0;
    }
    EXPECT_EQ(targets, 2) << "one per press, the second after both were up";

    // A twist of exactly the threshold rolls nothing; past it, it rolls.
    Frame({}, 0.4f);
    EXPECT_EQ(LastBits() & (SHIPCMD_ROLL_POS | SHIPCMD_ROLL_NEG), 0u);
    Frame({}, 0.5f);
    EXPECT_EQ(LastBits() & SHIPCMD_ROLL_POS, uint32_t(SHIPCMD_ROLL_POS));
    Frame({}, -0.5f);
    EXPECT_EQ(LastBits() & SHIPCMD_ROLL_NEG, uint32_t(SHIPCMD_ROLL_NEG));
}

TEST_F(GameAppTest, NoCommandInTheThreeFramesAfterALoadNorWithoutAPlayer)
{
    g_player = &player;
    app.inputHoldOff = 3;
    for (int i = 0; i < 3; ++i)
        Frame({KEY_W});
    EXPECT_TRUE(player.commands.empty());
    Frame({KEY_W});
    EXPECT_EQ(player.commands.size(), 1u);

    // Without a player nothing is posted and F10 does not quit; nothing is dereferenced.
    g_player = nullptr;
    Frame({KEY_F10});
    Frame();
    EXPECT_EQ(player.commands.size(), 1u);
}

TEST_F(GameAppTest, EscapeOpensThePausePageOnReleaseAndAScriptCloseResumes)
{
    g_player = &player;
    cLocation location;
    g_location = &location;
    g_gameMenu = new cMenuBase;
    Frame({KEY_ESC});
    EXPECT_FALSE(g_gameMenu->IsOpen()) << "acts on release";
    EXPECT_EQ(app.appFlags & APP_PAUSED, 0);
    Frame();
    EXPECT_TRUE(g_gameMenu->IsOpen());
    EXPECT_EQ(app.appFlags & APP_PAUSED, APP_PAUSED);
    EXPECT_EQ(g_gameFlags & GAME_ESCMENU, GAME_ESCMENU);
    size_t posted = player.commands.size();
    Frame({KEY_W});
    EXPECT_EQ(player.commands.size(), posted) << "no command while the menu shows";

    // Escape again closes and resumes, unless the level holds the menu open.
    location.levelFlags = 1;
    Frame({KEY_ESC});
    Frame();
    EXPECT_TRUE(g_gameMenu->IsOpen());
    location.levelFlags = 0;
    Frame({KEY_ESC});
    Frame();
    EXPECT_FALSE(g_gameMenu->IsOpen());
    EXPECT_EQ(app.appFlags & APP_PAUSED, 0);

    // A "Resume" button closes the menu by script: the game goes on as well.
    Frame({KEY_ESC});
    Frame();
    ASSERT_EQ(app.appFlags & APP_PAUSED, APP_PAUSED);
    cMenuBase::CloseMenu();
    Frame();
    EXPECT_EQ(app.appFlags & APP_PAUSED, 0);
    EXPECT_EQ(g_gameFlags & GAME_ESCMENU, 0);
    g_location = nullptr;
}

TEST_F(GameAppTest, FireDuringACameraSequenceAsksToSkipIt)
{
    g_player = &player;
    cLocation location;
    g_location = &location;
    g_gameMenu = new cMenuBase;
    g_gameFlags = GAME_CAMSEQUENCE;
    Frame({KEY_ESC});
    Frame();
    EXPECT_FALSE(g_gameMenu->IsOpen()) << "Escape does nothing during a sequence";
    Frame({INPUT_JOY_BUTTON0});
    EXPECT_EQ(g_gameFlags & GAME_SKIPREQUEST, GAME_SKIPREQUEST);
    EXPECT_TRUE(player.commands.empty());
    g_gameFlags = 0;
    Frame();
    EXPECT_EQ(g_gameFlags & GAME_SKIPREQUEST, 0);
    g_location = nullptr;
}

// The state machine under a clock the test moves: each turn, the time given.
class GameStateTest : public GameAppTest {
protected:
    void Turn(float seconds)
    {
        clock.counter += int64_t(seconds * 1000000.0);
        clock.milliseconds += uint64_t(seconds * 1000.0);
        app.MainLoop();
    }
};

TEST_F(GameStateTest, StartRunsTheIntroAndTheLegalScreenOnce)
{
    struct {
        int intro, legal;
        std::vector<int> states;
        int legalScreens, intros;
    } cases[] = {
        {1, 1, {STATE_INTRO, STATE_LOAD, STATE_GAME}, 1, 1},
        {0, 1, {STATE_LOAD, STATE_GAME, STATE_GAME}, 1, 0},
    };
    for (const auto& c : cases) {
        cLogCapture capture;
        cMainApp fresh;
        g_mainApp = &fresh;
        // The menu map, which this data lacks: the game would quit, but not before its first frame.
        StoreMapName("MapMenu");
        ShowIntro = c.intro;
        ShowLegalScreen = c.legal;
        fresh.timer.Start();
        std::vector<int> states;
        for (int i = 0; i < 3; ++i) {
            clock.counter += 10000;
            fresh.MainLoop();
            states.push_back(fresh.state);
        }
        EXPECT_EQ(states, c.states) << c.intro;
        std::string text = capture.FileText();
        EXPECT_EQ(Count(text, "HERE SOULD BE INTO !"), c.intros) << text;
        EXPECT_EQ(ShowLegalScreen, 0);
        EXPECT_EQ(ShowIntro, 0);
    }
    g_mainApp = &app;
}

TEST_F(GameStateTest, AStallReachesTheWorldAsHalfASecondAndATurnOfZeroDoesNothing)
{
    app.timer.Start();
    app.state = STATE_GAME;
    Turn(2.3f);
    EXPECT_FLOAT_EQ(app.frameTime, 0.5f);
    Turn(0.02f);
    EXPECT_NEAR(app.frameTime, 0.02f, 1e-5f);
    int frames = g_frameCounter;
    app.MainLoop();  // no time passed
    EXPECT_EQ(g_frameCounter, frames);
}

TEST_F(GameStateTest, AMapAskedForTwiceInOneFrameLoadsTheLastAndTooLongANameIsRefused)
{
    app.state = STATE_GAME;
    StoreMapName("MapMenu");
    cMainApp::SetMap("Level1");
    cMainApp::SetMap("Level2");
    EXPECT_EQ(app.state, STATE_MAPCHANGE);
    EXPECT_STREQ(g_mapName, "Level2");
    cMainApp::SetMap("");
    EXPECT_STREQ(g_mapName, "Level2") << "an empty name reloads the current map";

    std::string longName(MAP_NAME_SIZE, 'x');
    app.state = STATE_GAME;
    cMainApp::SetMap(longName.c_str());
    EXPECT_STREQ(g_mapName, "Level2");
    EXPECT_EQ(app.state, STATE_GAME) << "a refused name asks for no change";
    EXPECT_NE(log.FileText().find("Map name too long"), std::string::npos);
    longName.pop_back();
    cMainApp::SetMap(longName.c_str());
    EXPECT_EQ(std::string(g_mapName), longName);
}

TEST_F(GameStateTest, WithoutAStartMapTheGameQuitsInsteadOfLoadingAnything)
{
    ShowIntro = 0;
    ShowLegalScreen = 0;
    g_mapName[0] = 0;
    app.timer.Start();
    Turn(0.01f);
    Turn(0.01f);
    EXPECT_NE(app.state, STATE_GAME);
    std::string text = log.FileText();
    EXPECT_NE(text.find("No start map"), std::string::npos) << text;
    EXPECT_EQ(text.find("Closing loading screen"), std::string::npos) << text;
    EXPECT_TRUE(QuitPosted());
}

TEST_F(GameStateTest, PausedFramesRunInputMenuAndTheWholeDrawButNotTheWorld)
{
    tDrawnWorld world;
    world.pilot->m_pos = {1, 2, 3};
    auto* menu = new cCounted<cMenuBase>;  // the fixture deletes it
    g_gameMenu = menu;
    cCounted<cHUDBase> hud;
    g_activeHUD = &hud;
    const int savedMode = cthirdperson;
    cthirdperson = CAM_THIRD;
    app.state = STATE_GAME;
    app.timer.Start();
    // An unpaused frame beside the paused one: the same draw, and the world steps.
    for (bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        app.SetPause(paused);
        app.spaceDust.lastPos = g_vecZero;  // the dust's first step learns the view entity's place
        world.pilot->draws = world.other->draws = world.pilot->updates = world.other->updates = 0;
        menu->updates = menu->draws = hud.updates = hud.draws = 0;
        const int frames = g_frameCounter;
        const size_t commands = world.pilot->commands.size();
        Turn(0.02f);
        EXPECT_EQ(g_frameCounter, frames + 1);
        EXPECT_EQ(world.pilot->commands.size(), commands + 1) << "input runs";
        EXPECT_EQ(menu->updates, 1);
        EXPECT_EQ(menu->draws, 1);
        EXPECT_EQ(hud.draws, 1);
        EXPECT_EQ(world.other->draws, 1);
        EXPECT_EQ(world.pilot->draws, 1);
        EXPECT_EQ(render.lines3D.size(), size_t(cLineDebris::STREAKS)) << "the dust";
        EXPECT_EQ(world.other->updates, paused ? 0 : 1);
        EXPECT_EQ(world.pilot->updates, paused ? 0 : 1);
        EXPECT_EQ(hud.updates, paused ? 0 : 1);
        EXPECT_EQ(app.spaceDust.lastPos.z, paused ? 0.0f : 3.0f) << "the dust steps";
    }
    g_activeHUD = nullptr;
    cthirdperson = savedMode;
}

TEST_F(GameAppTest, ThirdPersonModesDecideWhatOfThePlayerAndTheDustIsDrawn)
{
    tDrawnWorld world;
    const int saved = cthirdperson;
    // The player is left out of the others' draw and drawn after them in modes 0 to 5; the dust
    // in every mode but 5.
    const struct {
        int mode, playerDraws;
        bool dust;
    } cases[] = {{-1, 0, true}, {CAM_FIRST, 1, true}, {CAM_THIRD, 1, true},
                 {CAM_SLIDE, 1, true}, {CAM_ROTATE, 1, false}, {CAM_ROTATE + 1, 0, true}};
    for (const auto& c : cases) {
        cthirdperson = c.mode;
        // A player without a record (never in the class manager) and none at all: neither is drawn.
        for (cCommandRecorder* p : {world.pilot, &player, static_cast<cCommandRecorder*>(nullptr)}) {
            g_player = p;
            world.other->draws = world.pilot->draws = player.draws = 0;
            app.RenderFrame();
            const bool recorded = p == world.pilot;
            EXPECT_EQ(world.other->draws, 1) << c.mode;
            if (p) {
                EXPECT_EQ(p->draws, recorded ? c.playerDraws : 0) << c.mode;
            }
            EXPECT_EQ(render.lines3D.size(), recorded && c.dust ? size_t(cLineDebris::STREAKS) : 0u) << c.mode;
        }
    }
    cthirdperson = saved;
}

}  // namespace
