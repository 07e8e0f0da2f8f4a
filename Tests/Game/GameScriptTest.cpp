// The game's scripts through the game's own exports: a level loaded headless, campaigns played
// by script, the declaration file's game block, the loading screens.
#include <gtest/gtest.h>

#include "HUDGameItems.h"
#include "HUDPDA.h"
#include "HUDTimer.h"
#include "MainApp.h"
#include "ObjPlayer.h"

#include "Core/FileManager.h"
#include "Engine/Config.h"
#include "Engine/ExportTables.h"
#include "Engine/Scripter.h"
#include "Engine/Services.h"
#include "Input/Input.h"
#include "Input/InputNatives.h"
#include "Interface/Menu.h"
#include "Interface/MenuItem.h"
#include "Interface/MenuText.h"
#include "Engine/Console.h"
#include "Platform/Gfx/Gfx.h"
#include "Interface/HUD.h"
#include "Interface/HUDText.h"
#include "Interface/Visual.h"
#include "Render/Shader.h"
#include "Render/ShaderManager.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Export.h"
#include "Script/Runtime/VMachine.h"
#include "Sound/SoundManager.h"
#include "Sound/SoundNatives.h"
#include "Ships/AIGroup.h"
#include "Ships/Rocket.h"
#include "Support/DataTree.h"
#include "Support/FakeInput.h"
#include "Support/FakeRender.h"
#include "Support/LogCapture.h"
#include "World/Bullets.h"
#include "World/CameraControl.h"
#include "World/EventHooks.h"
#include "World/DummyEntities.h"
#include "World/EntityFX.h"
#include "World/Location.h"
#include "World/Phys.h"
#include "World/PhysMan.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

// The campaign and its dogfight as shipped (below).
std::map<std::string, std::string> ShippedDogfightFiles();

namespace {

// The declaration file with the game's exports, as the build writes it.
const std::string& GameLinkerBytes()
{
    static std::string bytes;
    if (bytes.empty()) {
        std::string dir = MakeTempDir("gamelinker");
        {
            cWorkDir here(dir);
            mkdir("Scripts", 0777);
            RegisterNativeClasses(RegisterGameClasses);
            WriteDeclarationFile(&CustomExport, "Scripts\\linker.slk");
        }
        bytes = ReadWholeFile(dir + "/Scripts/linker.slk");
        std::remove((dir + "/Scripts/linker.slk").c_str());
        rmdir((dir + "/Scripts").c_str());
        rmdir(dir.c_str());
    }
    return bytes;
}

// A recording renderer whose frames start, so the whole draw pass runs.
class cFrameRender : public cFakeRender {
public:
    int StartFrame() override
    {
        cFakeRender::StartFrame();
        return 1;
    }
    // Counts the draws in one world matrix, the watched one.
    void SetWorldMat(const tMatrix4& m) override
    {
        cFakeRender::SetWorldMat(m);
        watchedDraws += watched && std::memcmp(&m, watched, sizeof m) == 0;
    }
    const tMatrix4* watched = nullptr;
    int watchedDraws = 0;
    // Makes the camera current, or none.
    void View(cCamera* c) { currentCamera = c; }
};

// A camera that takes its view as the device's camera does: what the HUD projects with follows
// the game's camera.
class cViewCamera : public cCamera {
public:
    void SetViewParams(const tVector3& from, const tVector3& at, const tVector3& upward) override
    {
        eye = from;
        direction = Vec3Sub(at, from);
        Vec3Normalize(direction);
        up = upward;
        right = Vec3Cross(up, direction);
        Vec3Normalize(right);
    }
};

bool QuitPosted()
{
    tWndMsg msg;
    bool quit = false;
    while (WndPeekMessage(&msg))
        quit = quit || msg.type == WNDMSG_QUIT;
    return quit;
}

class GameScriptTest : public ::testing::Test {
protected:
    void Start(const std::map<std::string, std::string>& files)
    {
        ASSERT_FALSE(GameLinkerBytes().empty());
        data.File("Scripts/linker.slk", GameLinkerBytes());
        for (const auto& f : files)
            data.File(f.first, f.second);
        Boot(data.Path().c_str());
    }
    // The game's services over a data folder.
    void Boot(const char* dataDir)
    {
        RegisterNativeClasses(RegisterGameClasses);
        InitFileSystem(dataDir);
        ASSERT_EQ(InitScripter(&CustomExport, "Scripts\\linker.slk"), 1);
        InitPhysManager();
        ConnectHUDToWorld();
        // What InitRender installs for the game: the seats of dummies, entity effects, ship hooks.
        InstallDummyEntityHooks();
        InstallEntityFXMaker();
        InstallShipHooks();
        g_mainApp = &app;
        ShowLegalScreen = 0;
        ShowIntro = 0;
        started = true;
    }
    // The shipped campaign begun, on its first level (the dogfight), with the AI groups the game
    // makes for the factions.
    void StartShippedCampaign()
    {
        Start(ShippedDogfightFiles());
        ASSERT_EQ(Run("Scripts\\Campaign.mps", "CreateCapaigns"), 1) << log.FileText();
        cMainApp::s_OnNewCampaign();
        ConnectGroupsToWorld();
        groupsConnected = true;
    }
    void TearDown() override
    {
        if (groupsConnected)
            g_worldHooks.makeGroup = nullptr;
        if (!started)
            return;
        g_player = nullptr;
        DoneScripter();
        EndPhysManager();
        DoneFileSystem();
        g_mapName[0] = 0;
        m_canCont = m_notCont = m_canSkip = m_win = m_loose = 0;
        m_offCampaign = 1;
        // A shipped HUD names its target items; the next test's HUD starts with none.
        HUDtrgImage = HUDtrgLock = HUDtrgBase = HUDtrgGauge = -1;
    }
    // Changes maps as the game does: the request, the map-change state (which makes the machine
    // anew, so nothing of the map before stays), then the load.
    void ChangeMap(const char* name)
    {
        cMainApp::SetMap(name);
        ASSERT_EQ(app.state, STATE_MAPCHANGE);
        app.Step();
        ASSERT_EQ(app.state, STATE_LOAD);
        app.Step();
        ASSERT_GE(g_classManager->StartFind("cLocation", 0), 0) << name << " built its location";
        EXPECT_LT(g_classManager->ContinueFind(), 0) << "only " << name << "'s location is left";
    }
    // The map loaded as the game loads a level, into fresh HUDs.
    void LoadLevel(const char* map)
    {
        InitHUD();
        StoreMapName(map);
        app.state = STATE_LOAD;
        app.Step();
    }
    int Run(const char* project, const char* function)
    {
        if (!g_scriptVM->SmartLoadPrj(project, CFG_CHUNK_MASK))
            return 0;
        return g_scriptVM->Execute(function);
    }

    cLogCapture log;
    cFrameRender render;
    cDataTree data{"gamescript"};
    cMainApp app;
    bool started = false, groupsConnected = false;
};

const char kTinyLevel[] = R"(
class Tiny based cLocation {
    void Spawn() { SetSpawn(10.0, 20.0, 30.0); }
}
void PlayerSetup() { SetPlayerClass("cObjPlayer"); }
void LocationSetup()
{
    ScrCreateClass("Tiny", 1);
    CreateNewHUD();
    iGlVar1 = GetPlayerID();
}
)";

TEST_F(GameScriptTest, ALevelLoadsWithThePlayerAtTheSpawnAndTheGameItemsInEveryHUD)
{
    Start({{"Tiny.prs", "tiny.scr\n"}, {"tiny.scr", kTinyLevel}});
    EXPECT_EQ(cMainApp::GetPlayerID(), -1) << "no player before a load";
    // The level's own Spawn stands in for the location's, which makes the HUDs.
    InitHUD();
    StoreMapName("Tiny");
    app.state = STATE_LOAD;
    app.Step();
    EXPECT_EQ(app.state, STATE_GAME);
    ASSERT_NE(g_player, nullptr) << log.FileText();
    EXPECT_GE(cMainApp::GetPlayerID(), 0);
    EXPECT_EQ(iGlVar1, cMainApp::GetPlayerID()) << "the player exists when the location is built";
    tVector3 at = g_player->GetPos();
    EXPECT_FLOAT_EQ(at.x, 10.0f);
    EXPECT_FLOAT_EQ(at.y, 20.0f);
    EXPECT_FLOAT_EQ(at.z, 30.0f);
    EXPECT_EQ(app.inputHoldOff, 3);
    ASSERT_NE(g_HUDList, nullptr);
    ASSERT_EQ(g_HUDList->size(), 2u);
    for (cHUDBase* hud : *g_HUDList) {
        int items = 0;
        for (int i = 0; i < hud->ItemCount(); ++i)
            items += hud->GetItem(i) ? 1 : 0;
        EXPECT_EQ(items, 4);
    }
    EXPECT_NE(g_hudTimer, nullptr);
    EXPECT_NE(log.FileText().find("Unable to load menu scripts !"), std::string::npos) << "no menu in this data";

    // The player record is drawn in the modes up to 5, never in those above.
    int saved = cthirdperson;
    cObjRecord* record = g_classManager->GetObject(g_player->GetObjIdx());
    for (int mode : {5, 7}) {
        cthirdperson = mode;
        size_t lines = render.lines3D.size();
        app.RenderFrame();
        EXPECT_EQ((record->flags & OBJF_NOT_DRAWN) != 0, mode > 5) << mode;
        EXPECT_EQ(render.lines3D.size() > lines, mode != 5) << "the dust, mode " << mode;
    }
    cthirdperson = saved;

    // The HUD is drawn unless the player is gone, Escape's menu shows or the level hides it.
    cFakeFont font{10, 16};
    cFont* savedFont = g_HUDFont;
    g_HUDFont = &font;
    cHUDTimer::StartHUDTimer(60.0f, TIMER_DOWN, 1);
    for (int bits : {0, int(GAME_PLAYERGONE), int(GAME_ESCMENU), int(GAME_LEVELFLAG)}) {
        g_gameFlags = bits;
        size_t texts = font.texts.size();
        app.RenderFrame();
        EXPECT_EQ(font.texts.size() > texts, bits == 0) << bits;
    }
    g_gameFlags = 0;
    g_HUDFont = savedFont;
}

// The next map (the menu's, which keeps the game paused) starts without the flight's streaks.
TEST_F(GameScriptTest, AMapChangeLeavesNoStreaksOfTheLastFlight)
{
    Start({});
    cBaseEntity ship;
    g_viewEntity = &ship;
    for (int i = 0; i < 10; ++i) {
        ship.m_pos = {1.0f, 2.0f, 3.0f + 5.0f * float(i)};
        ship.m_world.m[3][2] = ship.m_pos.z;
        app.spaceDust.SwapBuffers(0.02f);
    }
    g_viewEntity = nullptr;
    auto stretched = [&] {
        int n = 0;
        for (const auto& streak : app.spaceDust.streaks)
            n += streak[0].z != streak[1].z;
        return n;
    };
    ASSERT_GT(stretched(), 0);
    app.Reset("MapMenu");
    EXPECT_EQ(stretched(), 0);
}

TEST_F(GameScriptTest, ALevelWithoutALocationGoesBackToTheMenuMapAndOneWithoutAPlayerRunsWithout)
{
    Start({{"Bare.prs", "bare.scr\n"},
           {"bare.scr", "void PlayerSetup() { SetPlayerClass(\"NoSuchClass\"); }\n"},
           {"Lonely.prs", "lonely.scr\n"},
           {"lonely.scr", "class L based cLocation { }\nvoid PlayerSetup() { SetPlayerClass(\"NoSuchClass\"); }\n"
                          "void LocationSetup() { ScrCreateClass(\"L\", 1); }\n"}});
    QuitPosted();
    GfxSetMessageBoxesOff(1);
    StoreMapName("Bare");
    app.state = STATE_LOAD;
    app.Step();
    EXPECT_FALSE(QuitPosted()) << "a level that fails is no reason to quit";
    EXPECT_NE(log.FileText().find("Player entity is NULL !"), std::string::npos);
    EXPECT_EQ(app.state, STATE_MAPCHANGE);
    EXPECT_STREQ(g_mapName, "MapMenu");
    app.Step();
    app.Step();
    EXPECT_TRUE(QuitPosted()) << "without its menu map the game cannot go on";

    // A level without a player: the frame, the HUD and the input never reach for one.
    ChangeMap("Lonely");
    EXPECT_EQ(g_player, nullptr);
    EXPECT_NE(log.FileText().find("ERROR Creating player !"), std::string::npos);
    for (int i = 0; i < 3; ++i) {
        app.Update(0.02f);
        app.RenderFrame();
    }
    EXPECT_EQ(cMainApp::GetPlayerID(), -1);
}

TEST_F(GameScriptTest, APlayerThatIsNoShipFliesNothingAndEventsRunInEveryUnpausedFrame)
{
    Start({{"Odd.prs", "odd.scr\n"},
           {"odd.scr", "class L based cLocation { }\nvoid PlayerSetup() { SetPlayerClass(\"cBaseEntity\"); }\n"
                       "void LocationSetup() { ScrCreateClass(\"L\", 1); }\n"
                       "void ProcessEvents() { iGlVar2 = iGlVar2 + 1; }\n"}});
    StoreMapName("Odd");
    app.state = STATE_LOAD;
    app.Step();
    ASSERT_NE(g_player, nullptr);
    iGlVar2 = 0;
    gEventFlags = 0;
    app.Update(0.02f);
    EXPECT_EQ(iGlVar2, 0) << "no event, no call";
    gEventFlags = 4;
    for (int i = 0; i < 3; ++i) {
        app.Update(0.02f);
        app.RenderFrame();
    }
    EXPECT_EQ(iGlVar2, 3);
    app.SetPause(1);
    app.Update(0.02f);
    EXPECT_EQ(iGlVar2, 3) << "paused frames process no events";
    app.SetPause(0);
    gEventFlags = 0;
}

const char kCampaign[] = R"(
void CreateCapaigns()
{
    AddLevel("Orphan", 0, 0, 0);
    AddCampaign("Main");
    AddLevel("One", 0, 0, 0);
    AddLevel("Two", LEVEL_FLAG_NOTCRITICAL, 0, 0);
    AddLevel("Three", 0, 0, 0);
}
void Read() { iGlVar1 = HUDtrgImage; iGlVar2 = m_offCampaign; }
void NewGame() { OnNewCampaign(); }
void Won() { WinGame(); AdvanceLevel(); }
void Lost() { LooseGame(); TestFinal(); }
void Next() { AdvanceLevel(); }
)";

TEST_F(GameScriptTest, ACampaignPlayedByScriptMovesThroughItsLevels)
{
    Start({{"Scripts/Campaign.mps", "Scripts\\camp.scr\n"},
           {"Scripts/camp.scr", kCampaign},
           {"Scripts/Levels/One/info.gds", "Fly.<WIN>Won one.<LOOSE>Lost one."}});
    ASSERT_EQ(Run("Scripts\\Campaign.mps", "Read"), 1) << log.DebugText();
    EXPECT_EQ(iGlVar1, -1);
    EXPECT_EQ(iGlVar2, 1);
    g_scriptVM->Execute("CreateCapaigns");
    ASSERT_NE(app.Campaign(0), nullptr);
    EXPECT_EQ(app.Campaign(0)->LevelCount(), 3) << "a level before any campaign is dropped";
    EXPECT_STREQ(cMainApp::GetProfileMap(), "");
    EXPECT_STREQ(app.Campaign(0)->Level(0)->text, "Fly.");

    g_scriptVM->Execute("NewGame");
    EXPECT_EQ(m_canSkip, 0);
    EXPECT_EQ(m_offCampaign, 0);
    EXPECT_STREQ(cMainApp::GetProfileMap(), "One");
    app.profile.levelCounters[0] = 7;
    app.profile.levelCounters[4] = 2;

    g_scriptVM->Execute("Won");
    cCampaignStatus* status = app.profile.GetActiveCampaign();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->levelStatus[0] & LEVEL_STATUS_WON, LEVEL_STATUS_WON);
    EXPECT_EQ(m_canSkip, 1);
    EXPECT_STREQ(g_mapName, "MapMenu");
    EXPECT_EQ(app.profile.totals[0], 7);
    EXPECT_EQ(app.profile.totals[4], 2);
    EXPECT_EQ(app.profile.levelCounters[0], 0);

    g_scriptVM->Execute("Lost");
    EXPECT_EQ(m_canCont, 1);
    EXPECT_EQ(m_notCont, 0);
    g_scriptVM->Execute("Next");
    EXPECT_EQ(status->levelStatus[1] & LEVEL_STATUS_PASSED, LEVEL_STATUS_PASSED);
    EXPECT_STREQ(cMainApp::GetProfileMap(), "Three");

    g_scriptVM->Execute("Lost");
    EXPECT_EQ(m_canCont, 0);
    EXPECT_EQ(m_notCont, 1);
    EXPECT_NE(log.FileText().find("Critical level failed ! Campaign cannot continue."), std::string::npos);
    g_scriptVM->Execute("Next");
    EXPECT_EQ(status->currentLevel, 2) << "a lost critical level stays current";

    m_win = 1;
    g_scriptVM->Execute("Next");
    EXPECT_STREQ(cMainApp::GetProfileMap(), "");
    g_scriptVM->Execute("Next");
    EXPECT_EQ(status->currentLevel, 3) << "a finished campaign stays finished";

    m_offCampaign = 1;
    m_canCont = m_notCont = 1;
    g_scriptVM->Execute("Lost");
    EXPECT_EQ(m_canCont, 0);
    EXPECT_EQ(m_notCont, 0);
}

TEST(LevelInfo, TheDescriptionSplitsAtItsTagsInEitherOrder)
{
    struct {
        const char* file;
        const char* briefing;
        const char* win;
        const char* loose;
    } cases[] = {
        {"Brief<WIN>Win<LOOSE>Loose", "Brief", "Win", "Loose"},
        {"Brief<LOOSE>Loose<WIN>Win", "Brief", "Win", "Loose"},
        {"Brief only", "Brief only", nullptr, nullptr},
        {"<WIN>Win", "", "Win", nullptr},
        {"Brief<win>no tag<LOOSE>", "Brief<win>no tag", nullptr, ""},
    };
    for (const auto& c : cases) {
        cLevelInfo level;
        size_t n = std::strlen(c.file) + 1;
        level.text = new char[n];
        std::memcpy(level.text, c.file, n);
        level.SetDescription();
        EXPECT_STREQ(level.text, c.briefing) << c.file;
        EXPECT_STREQ(level.winText, c.win) << c.file;
        EXPECT_STREQ(level.looseText, c.loose) << c.file;
    }
}

TEST(LevelInfo, ANameTooLongForItsPathIsRefusedWithALogLine)
{
    cLogCapture log;
    cDataTree data("levelinfo");
    cFileManager files(".zip", ".get");
    files.AddDir(data.Path().c_str());
    g_fileManager = &files;
    cLevelInfo level;
    std::string name(250, 'n');
    level.SetName(name.c_str());
    level.ReadDescription();
    EXPECT_EQ(level.text, nullptr);
    EXPECT_NE(log.FileText().find("Level name too long"), std::string::npos);
    g_fileManager = nullptr;
}

TEST(GameExports, TheGameBlockFollowsTheEnginesInItsOrder)
{
    cLogCapture log;
    const std::string& decl = GameLinkerBytes();
    const char* const functions[] = {
        "SetPlayerClass", "GetPlayerID",     "LoadScript",      "map",           "sv_map",        "AddCampaign",
        "OnNewCampaign",  "TestFinal",       "AdvanceLevel",    "WinGame",       "LooseGame",     "FillLevelInfo",
        "FillDebriefing", "AddLevel",        "CurrentMap",      "ProfileMap",    "HUDSetTargetDir",
        "HUDSetMissionGlow", "HUDAddPDA",    "HUDPDAProps",     "HUDIndElement", "StartHUDTimer", "StopHUDTimer",
        "SetTimerTrigger"};
    const char* const variables[] = {
        "LEVEL_FLAG_NOTCRITICAL", "m_canCont", "m_notCont", "m_canSkip", "m_win", "m_loose", "m_offCampaign",
        "g_selFlags", "HUDtrgLock", "HUDtrgBase", "HUDtrgGauge", "HUDtrgImage", "HUD_SELECTION_USERING",
        "HUD_SELECTION_DRAWFX", "HUDradSize", "HUDradX", "HUDradY", "HUDIndArr", "HUDIndXS", "HUDIndYS",
        "HUDIndSX", "HUDIndSY", "HUDIndMX", "HUDIndMY", "HUDIndPY", "HUDtimerX", "HUDtimerY", "ShowLegalScreen",
        "ShowIntro"};
    // Each name appears in the file after the one before it, and after the engine's last entries.
    size_t at = decl.find("AddDebugString");
    ASSERT_NE(at, std::string::npos);
    for (const char* name : functions) {
        size_t next = decl.find(name, at);
        ASSERT_NE(next, std::string::npos) << name;
        at = next;
    }
    at = decl.find("iGlVar1");
    ASSERT_NE(at, std::string::npos);
    for (const char* name : variables) {
        size_t next = decl.find(name, at);
        ASSERT_NE(next, std::string::npos) << name;
        at = next;
    }
}

TEST(LoadingScreen, TheShaderFollowsTheKindAndTheMapName)
{
    cLogCapture log;
    cFrameRender render;
    cMainApp app;
    g_mainApp = &app;
    int savedX = XRes, savedY = YRes;
    XRes = 640;
    YRes = 480;
    int ids[5];
    const char* const names[] = {"LSDEMOS", "LSM", "LS", "LSANIM", "Level1"};
    for (int i = 0; i < 5; ++i)
        ids[i] = g_shaderManager->AddShader(new cShader, names[i]);
    struct {
        int kind;
        const char* map;
        std::vector<int> shaders;
        bool strip;
    } cases[] = {
        {LS_LEGAL, "", {ids[0]}, false},
        {LS_MENU, "mapmenu", {ids[1]}, false},
        {LS_LEVEL, "Level1", {ids[4], ids[3]}, true},
        {LS_LEVEL, "Level2", {ids[2], ids[3]}, true},
    };
    g_lsActive = 1;
    for (const auto& c : cases) {
        render.triangles.clear();
        app.lsKind = c.kind;
        StoreMapName(c.map);
        app.RenderLScreen();
        std::vector<int> used;
        for (const auto& t : render.triangles)
            if (used.empty() || used.back() != t.shader)
                used.push_back(t.shader);
        EXPECT_EQ(used, c.shaders) << c.map;
        ASSERT_EQ(render.triangles.size(), c.strip ? 4u : 2u) << c.map;
        EXPECT_FLOAT_EQ(render.triangles[1].points[2].x, 640.0f);
        EXPECT_FLOAT_EQ(render.triangles[1].points[2].y, 480.0f);
        if (c.strip) {
            EXPECT_FLOAT_EQ(render.triangles[2].points[0].x, 50.0f);
            EXPECT_FLOAT_EQ(render.triangles[2].points[0].y, 360.0f);
            EXPECT_FLOAT_EQ(render.triangles[3].points[2].x, 178.0f);
        }
    }
    g_lsActive = 0;
    g_mapName[0] = 0;
    XRes = savedX;
    YRes = savedY;
}

}  // namespace

// The devices of a whole-game test: keys and mouse buttons held and the mouse's move, set
// frame by frame through the fake input system, read by the game's own input step.
class cScriptedInput {
public:
    // With a force-feedback stick: a controller that has it, and both switched on.
    explicit cScriptedInput(bool forceStick = false)
    {
        sys = new cFakeInpSystem;
        if (forceStick) {
            sys->controllers.push_back({"Stick", true, INP_CAPS_ATTACHED | INP_CAPS_FORCEFEEDBACK});
            stick = forceFeedback = 1;
        }
        cFakeInpSystem::Install(sys);
        saved = g_inputConfig;
        g_inputConfig = {&stick, &forceFeedback, &XRes, &YRes};
        g_input = new cInput;
        ready = g_input->Init(nullptr, nullptr) == 1;
    }
    ~cScriptedInput()
    {
        DoneInput();
        cFakeInpSystem::Uninstall();
        g_inputConfig = saved;
        joyOn = savedJoy, ffOn = savedFF;
    }
    // Scan codes, or INPUT_MOUSE_BUTTON0 + k for mouse button k.
    void Hold(const std::vector<int>& down, int dx = 0, int dy = 0)
    {
        for (int code = 0; code < INPUT_MOUSE_BUTTON0 + INP_MOUSE_BUTTONS; ++code) {
            bool d = std::find(down.begin(), down.end(), code) != down.end();
            if (bool(g_input->buttons[code] & 0x80) == d)
                continue;
            if (code < 256)
                sys->keyboard->Key(code, d);
            else
                sys->mouse->Record(INP_MOUSE_BUTTON0 + (code - INPUT_MOUSE_BUTTON0), d ? 0x80 : 0);
        }
        if (dx)
            sys->mouse->Record(INP_MOUSE_X, dx);
        if (dy)
            sys->mouse->Record(INP_MOUSE_Y, dy);
    }

    cFakeInpSystem* sys;
    bool ready = false;

private:
    tInputConfig saved;
    int stick = 0, forceFeedback = 0;
    int savedJoy = joyOn, savedFF = ffOn;
};

// The level's player loads its force-feedback effects as it is made, on a controller that has them.
TEST_F(GameScriptTest, ThePlayersForceFeedbackEffectsLoadWithIt)
{
    Start({{"Tiny.prs", "tiny.scr\n"}, {"tiny.scr", kTinyLevel}});
    cScriptedInput input(true);
    ASSERT_TRUE(input.ready);
    LoadLevel("Tiny");
    auto* pilot = dynamic_cast<cObjPlayer*>(g_player);
    ASSERT_NE(pilot, nullptr) << log.FileText();
    for (int id : {pilot->ffPrimary, pilot->ffSecondary, pilot->ffAfterburner, pilot->ffAfterburnerStart})
        EXPECT_GE(id, 0) << log.DebugText();
}

// The pilot's seat of a level played through the game frame: scripted devices behind the input,
// a menu, a HUD font and the god switch, all given back when the test ends.
struct tPilotSeat {
    explicit tPilotSeat(int godMode)
    {
        g_gameMenu = menu;
        g_HUDFont = &font;
        cthirdperson = 0;
        god = godMode;
    }
    ~tPilotSeat()
    {
        god = savedGod;
        g_HUDFont = savedFont;
        g_gameMenu = nullptr;
        delete menu;
        g_gameFlags = 0;
        cthirdperson = 0;
    }
    cScriptedInput input;
    cMenuBase* menu = new cMenuBase;
    cFakeFont font{10, 16};
    cFont* savedFont = g_HUDFont;
    int savedGod = god;
};

// The fight from the pilot's seat through the game frame: T targets the one enemy, its kill is
// counted for the PDA; the pilot's own death shows the big message and, once the wreck is
// removed, the menu at page 100.
class cSide : public iWorldFaction {
public:
    void SetNumber(int) override {}
    cPtrArray<cBaseEntity>* Fighters() override { return &fighters; }
    cPtrArray<cBaseEntity>* Capitals() override { return &capitals; }
    void AddFighter(cBaseEntity* s) override { fighters.Append(s); }
    void AddCapital(cBaseEntity* s) override { capitals.Append(s); }
    cBaseEntity* FindShip(const char*) override { return nullptr; }
    cPtrArray<cBaseEntity> fighters{4, 4}, capitals{4, 4};
};

// A player's guns: two lasers of a fifth of a second's reload at the mesh's two gun places, the
// energy to fire them, and (in the level's PlayerSetup) their bolt.
std::string Guns(const char* left, const char* right)
{
    return std::string("        SetMaxEnergy(100.0);\n        SetPower(20.0);\n        SetMaxHull(100.0);\n"
                       "        SetNrPrimary(2);\n") +
           "        AddWeapon(ITM_WEAPON_LASER, 0.2, 5.0, 0, \"" + left + "\", -1);\n" +
           "        AddWeapon(ITM_WEAPON_LASER, 0.2, 5.0, 0, \"" + right + "\", -1);\n    }\n}\n";
}
const char kBolt[] = "    AddBulletType(0, \"laser\", 2.0, 400.0, 0.6, 1.0, 10.0, 2.0, -16736001, 0, \"\", \"\", \"\", \"\", \"\", \"\");\n";

const std::string kDuelLevel = R"(
class Arena based cLocation {
    void Spawn() { SetNrFactions(2); SetFactionStatus(0, 1, FAC_ST_ENEMY); SetSpawn(0.0, 0.0, 0.0); }
}
class Pilot based cObjPlayer {
    void Spawn()
    {
        cObjPlayer.Spawn();
        SetModel("Meshes\Ships\lancer.zdm");
)" + Guns("GunL", "GunR") + R"(
class Raider based cObjShip {
    void Spawn()
    {
        cObjShip.Spawn();
        SetModel("Meshes\Ships\raider.zdm");
        SetMaxHull(30.0);
    }
}
void PlayerSetup()
{
)" + kBolt + R"(    SetPlayerClass("Pilot");
}
void LocationSetup()
{
    ScrCreateClass("Arena", 1);
    CreateNewHUD();
    iGlVar1 = ScrCreateClass("Raider", 1);
}
)";

// A shipped mesh of the build's data folder, for levels that fly real ships.
std::string ShippedMesh(const char* rel)
{
    return ReadWholeFile(std::string(ZD_BINARY_DIR "/Data/") + rel);
}

TEST_F(GameScriptTest, ThePilotTargetsAndKillsAnEnemyAndItsOwnDeathOpensTheMenu)
{
    Start({{"Duel.prs", "duel.scr\n"},
           {"duel.scr", kDuelLevel},
           {"Meshes/Ships/lancer.zdm", ShippedMesh("Meshes/Ships/lancer.zdm")},
           {"Meshes/Ships/raider.zdm", ShippedMesh("Meshes/Ships/raider.zdm")}});
    tPilotSeat seat(0);
    cScriptedInput& input = seat.input;
    ASSERT_TRUE(input.ready);
    cMenuBase* menu = seat.menu;
    cMenuPage* debrief = new cMenuPage;
    debrief->id = 100;
    menu->pages.push_back(debrief);
    // With sound the pilot's first update starts its engine and joins faction 0 once more.
    int savedSound = useSound;
    useSound = 1;
    InitSound(nullptr);
    ASSERT_NE(g_soundManager, nullptr);

    LoadLevel("Duel");
    auto* pilot = dynamic_cast<cObjPlayer*>(g_player);
    ASSERT_NE(pilot, nullptr) << log.FileText();
    EXPECT_EQ(pilot->profile, &app.profile);
    auto* raider = dynamic_cast<cObjShip*>(EntityByID(iGlVar1));
    ASSERT_NE(raider, nullptr);
    raider->SetPos(0.0f, 0.0f, 150.0f);
    // The sides stand in for the faction objects a level spawns.
    cSide sides[2];
    // The location outlives this body: its places must not name the sides once they go.
    struct tSidesOut {
        ~tSidesOut()
        {
            for (int i = 0; g_location && g_location->factions && i <= g_location->factions->last; ++i)
                g_location->factions->items[i] = nullptr;
        }
    } sidesOut;
    g_location->AddFaction(&sides[0]);
    g_location->AddFaction(&sides[1]);
    pilot->SetFaction(0, 1);
    pilot->factionIndex = 0;
    raider->SetFaction(1, 1);
    raider->factionIndex = 0;

    auto frame = [&](std::vector<int> down) {
        input.Hold(down);
        app.UpdateInput();
        app.Update(0.02f);
        app.RenderFrame();
    };
    for (int i = 0; i < 4; ++i)
        frame({});
    EXPECT_EQ(std::count(sides[0].fighters.items, sides[0].fighters.items + sides[0].fighters.Count(), pilot), 1)
        << "the pilot's first update leaves it listed once";
    frame({0x14});  // T
    frame({});
    EXPECT_EQ(pilot->GetTargetEntity(), raider);

    // The left button held: the guns fire through the frame until the raider dies.
    int frames = 0;
    while (!raider->WillDie() && frames < 250) {
        frame({INPUT_MOUSE_BUTTON0});
        ++frames;
    }
    frame({});
    EXPECT_TRUE(raider->WillDie()) << "after " << frames << " frames of fire";
    EXPECT_GE(app.profile.levelCounters[0], 2) << "shots fired";
    EXPECT_GE(app.profile.levelCounters[1], 3) << "hits";
    EXPECT_EQ(app.profile.levelCounters[4], 1) << "the kill is the pilot's";
    frame({0x19});  // P opens the PDA with the level's counters
    ASSERT_NE(pilot->pda.counters, nullptr);
    EXPECT_NE(cHUDPDA::StatsText(*pilot->pda.counters).find("Ships destroyed: 1"), std::string::npos);
    frame({});

    pilot->InflictDamage(pilot->m_hull, raider, nullptr, nullptr);
    EXPECT_EQ(cthirdperson, 1);
    bool shown = false;
    for (int i = 0; g_activeHUD && i < g_activeHUD->ItemCount(); ++i)
        if (auto* text = dynamic_cast<cHUDText*>(g_activeHUD->GetItem(i)))
            shown |= text->text == "Ship destroyed !";
    for (int i = 0; i < 1000 && !(g_gameFlags & GAME_PLAYERGONE); ++i) {
        EXPECT_FALSE(menu->IsOpen());
        frame({});
    }
    EXPECT_TRUE(shown);
    EXPECT_TRUE(g_gameFlags & GAME_PLAYERGONE) << "the wreck was removed";
    EXPECT_TRUE(menu->IsOpen());
    EXPECT_EQ(menu->TopPage(), debrief);

    DoneSound();
    useSound = savedSound;
}

// The campaign's dogfight as shipped, through the game frame: each side's faction makes its
// group, the escort forms up on the pilot and the raiders are sent against it; the pilot's
// shots and kills are counted, the raiders' wipe-out wins the level and the campaign moves on
// with the counters in its totals. Loaded again, the mission clock running out loses it.
// The campaign and its dogfight as shipped: the scripts of the sources, the meshes the build made.
std::map<std::string, std::string> ShippedDogfightFiles()
{
    auto shipped = [](const std::string& rel) {
        return std::make_pair("Scripts/" + rel, ReadWholeFile(ZD_SOURCE_DIR "/Data/Scripts/" + rel));
    };
    return {shipped("Levels/Dogfight/Dogfight.prs"), shipped("Levels/Dogfight/dogfight.scr"),
            shipped("Levels/Dogfight/info.gds"), shipped("Levels/Common/space.scr"), shipped("Levels/Common/hud.scr"),
            shipped("Campaign.mps"), shipped("Campaign/campaign.scr"),
            // The fighters' guns sit on their models' dummies.
            {"Meshes/Ships/lancer.zdm", ShippedMesh("Meshes/Ships/lancer.zdm")},
            {"Meshes/Ships/raider.zdm", ShippedMesh("Meshes/Ships/raider.zdm")},
            {"Meshes/Ships/rocket.zdm", ShippedMesh("Meshes/Ships/rocket.zdm")},
            {"Meshes/Props/dockyard.zdm", ShippedMesh("Meshes/Props/dockyard.zdm")}};
}

// The shipped campaign started on its dogfight, with the fighters' meshes and the groups.
class ShippedDogfight : public GameScriptTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartShippedCampaign());
        ASSERT_STREQ(cMainApp::GetProfileMap(), "Dogfight") << "the campaign opens on the dogfight";
    }
    // Whether the dockyard's call to the pilot is up in the HUD.
    static bool DockyardCall(const cObjPlayer* pilot)
    {
        for (const tSignalMsg& m : pilot->signalSlots)
            if (m.last >= 0 && std::string(m.text).find("Dockyard control") == 0)
                return true;
        return false;
    }
};

TEST_F(ShippedDogfight, IsWonByTheRaidersWipeOutAndLostOnTheClock)
{
    // The wingmen's bolts may cross the pilot: the test is about the level's ends, not its aim.
    tPilotSeat seat(1);
    ASSERT_TRUE(seat.input.ready);
    cFakeInpSystem* sys = seat.input.sys;

    auto load = [&] { LoadLevel("Dogfight"); };
    auto frame = [&](bool fire) {
        if (bool(g_input->buttons[INPUT_MOUSE_BUTTON0] & 0x80) != fire)
            sys->mouse->Record(INP_MOUSE_BUTTON0, fire ? 0x80 : 0);
        app.UpdateInput();
        app.Update(0.02f);
        app.RenderFrame();
    };
    auto side = [](int f) {
        std::vector<cObjShip*> ships;
        iWorldFaction* faction = g_location && g_location->factions && f <= g_location->factions->last
                                     ? g_location->factions->items[f]
                                     : nullptr;
        for (int i = 0; faction && i <= faction->Fighters()->last; ++i)
            if (auto* s = dynamic_cast<cObjShip*>(faction->Fighters()->items[i]))
                ships.push_back(s);
        return ships;
    };

    load();
    auto* pilot = dynamic_cast<cObjPlayer*>(g_player);
    ASSERT_NE(pilot, nullptr) << log.FileText();
    EXPECT_NE(log.FileText().find("Adding group Raiders (id 1, Ships 4)!"), std::string::npos);
    for (int i = 0; i < 50; ++i)
        frame(i >= 10);
    std::vector<cObjShip*> flight = side(0), raiders = side(1);
    ASSERT_EQ(raiders.size(), 4u);
    int wingmen = 0;
    for (cObjShip* s : flight)
        if (s != pilot) {
            ++wingmen;
            EXPECT_EQ(s->aiMode, 4) << "in formation";
            EXPECT_EQ(s->leader, pilot);
        }
    EXPECT_EQ(wingmen, 2);
    for (cObjShip* r : raiders)
        EXPECT_EQ(r->groupIndex, 1);
    EXPECT_GT(app.profile.levelCounters[0], 0) << "the guns fired";
    ASSERT_NE(g_hudTimer, nullptr);
    EXPECT_EQ(g_hudTimer->timerMode, 2) << "the mission clock counts down";

    // By the dockyard its control calls the pilot, and U answers.
    auto dockyardCall = [&] { return DockyardCall(pilot); };
    EXPECT_FALSE(dockyardCall()) << "out of the dockyard's range at the start";
    pilot->SetPos(-120.0f, -30.0f, 90.0f);
    for (int i = 0; i < 150 && !dockyardCall(); ++i)
        frame(false);
    EXPECT_TRUE(dockyardCall());
    sys->keyboard->Key(0x16, true);
    frame(false);
    sys->keyboard->Key(0x16, false);
    frame(false);
    EXPECT_FALSE(dockyardCall()) << "answered";
    for (int i = 0; i < 400; ++i)
        frame(false);
    EXPECT_FALSE(dockyardCall()) << "not called again while the pilot stays at the dockyard";
    for (cObjShip* s : flight)
        if (s != pilot)
            EXPECT_EQ(s->leader, pilot) << "the escort stays on the pilot";

    for (cObjShip* r : raiders)
        r->InflictDamage(1000.0f, pilot, nullptr, nullptr);
    EXPECT_EQ(app.profile.levelCounters[4], 4) << "the kills are the pilot's";
    const int fired = app.profile.levelCounters[0];
    for (int i = 0; i < 1500 && std::string(g_mapName) != "MapMenu"; ++i)
        frame(false);
    EXPECT_STREQ(g_mapName, "MapMenu") << "the raiders' wipe-out wins";
    EXPECT_EQ(m_win, 1);
    EXPECT_EQ(m_loose, 0);
    cMainApp::s_TestFinal();
    EXPECT_EQ(m_canCont, 1);
    cMainApp::s_AdvanceLevel();
    cCampaignStatus* status = app.profile.GetActiveCampaign();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->levelStatus[0] & LEVEL_STATUS_WON, LEVEL_STATUS_WON);
    EXPECT_EQ(status->currentLevel, 1);
    EXPECT_EQ(app.profile.totals[0], fired);
    EXPECT_EQ(app.profile.totals[4], 4);

    // Loaded again (as a retry would), the level is lost when the clock runs out.
    m_win = 0;
    ChangeMap("Dogfight");
    ASSERT_NE(g_player, nullptr) << log.FileText();
    // The level's own clock starts a tenth of a second in.
    for (int i = 0; i < 20; ++i)
        frame(false);
    ASSERT_NE(g_hudTimer, nullptr);
    ASSERT_EQ(g_hudTimer->timerMode, 2);
    g_hudTimer->timerTime = 0.5f;
    for (int i = 0; i < 100 && std::string(g_mapName) != "MapMenu"; ++i)
        frame(false);
    EXPECT_STREQ(g_mapName, "MapMenu") << "the clock loses";
    EXPECT_EQ(m_loose, 1);
    EXPECT_EQ(m_win, 0);
}

// The shipped dogfight flown from the HUD alone, against the level's own raiders: the pilot
// picks the next enemy (H) whenever it has none, steers with the mouse to bring the selected
// target's lead marker onto the aiming mark (the arrow of the target selection while the
// marker is off the screen), holds the trigger while the two lie close, and keeps the throttle
// open. The raiders' wipe-out wins the level.
TEST_F(GameScriptTest, AScriptedPilotWinsTheShippedDogfightFlyingFromTheHUD)
{
    ASSERT_NO_FATAL_FAILURE(StartShippedCampaign());
    tPilotSeat seat(0);
    ASSERT_TRUE(seat.input.ready);
    // The shipped window of 800 x 600 and the game's camera: 35 degrees from top to bottom.
    struct tScreen {
        int x = XRes, y = YRes;
        ~tScreen() { XRes = x, YRes = y; }
    } savedScreen;
    XRes = 800;
    YRes = 600;
    cViewCamera view;
    view.viewportWidth = 800;
    view.viewportHeight = 600;
    view.focalLength = 300.0f / std::tan(0.61086524f * 0.5f);
    render.View(&view);
    struct tViewOut {
        cFrameRender& r;
        ~tViewOut() { r.View(nullptr); }
    } viewOut{render};
    LoadLevel("Dogfight");
    auto* pilot = dynamic_cast<cObjPlayer*>(g_player);
    ASSERT_NE(pilot, nullptr) << log.FileText();

    // What the pilot reads: the aiming mark (the HUD's picture at the screen's centre), the lead
    // marker, and the selection's arrow (a triangle of the target's colour whose tip lies 135
    // pixels from the centre).
    const float cx = float(XRes / 2), cy = float(YRes / 2);
    auto visible = [](cHUDItem* item) { return item && !(item->flags & QT_FLG_INVISIBLE); };
    cHUDItem* aim = nullptr;
    for (int i = 0; g_activeHUD && i < g_activeHUD->ItemCount() && !aim; ++i) {
        cHUDItem* item = g_activeHUD->GetItem(i);
        if (item && typeid(*item) == typeid(cHUDItem) && item->x == cx && item->y == cy)
            aim = item;
    }
    ASSERT_NE(aim, nullptr) << "an aiming mark at the centre";
    ASSERT_GE(HUDtrgImage, 0) << "a lead marker";
    auto arrowTip = [&](tPoint2& tip) {
        for (const auto& t : render.triangles) {
            float dx = t.points[0].x - g_screenCenterX, dy = t.points[0].y - g_screenCenterY;
            if (t.colour == 0xFFFF0000u && std::fabs(std::sqrt(dx * dx + dy * dy) - 135.0f) < 1.0f) {
                tip = t.points[0];
                return true;
            }
        }
        return false;
    };
    // The target's frame, in the hostile colour on the screen's plane: its width in pixels.
    auto frameWidth = [&] {
        float x0 = 1e9f, x1 = -1e9f;
        for (const auto& l : render.lines3D)
            if (l.colour0 == 0xFFFF0000u && l.p0.z == view.focalLength) {
                x0 = std::min({x0, l.p0.x, l.p1.x});
                x1 = std::max({x1, l.p0.x, l.p1.x});
            }
        return x1 > x0 ? x1 - x0 : 0.0f;
    };
    const int kH = 0x23, kW = 0x11, kTab = 0x0F;
    int frames = 0, aimedFrames = 0, callFrames = 0;
    bool pressedH = false, seen = false;
    float lastX = 0.0f, lastY = 0.0f;
    const int limit = 300 * 50;  // the mission clock's five minutes
    for (; frames < limit && std::string(g_mapName) != "MapMenu"; ++frames) {
        cBaseEntity* target = pilot->GetTargetEntity();
        cHUDItem* lead = g_activeHUD ? g_activeHUD->GetItem(HUDtrgImage) : nullptr;
        std::vector<int> down = {kW};
        int dx = 0, dy = 0;
        tPoint2 tip;
        if (!target || (target->m_flags & ENTF_DYING)) {
            // H picks the next enemy on its press; released in between.
            if (!pressedH)
                down.push_back(kH);
            pressedH = !pressedH;
        } else {
            // The mouse turns the nose towards the mark, both axes scaled alike: by the distance
            // between the two and by how fast it closes, so as not to swing past.
            float ex = 0.0f, ey = 0.0f, most = 56.0f;
            bool onScreen = visible(lead) && lead->x >= 0.0f && lead->x < float(XRes) && lead->y >= 0.0f &&
                            lead->y < float(YRes);
            if (onScreen) {
                float offX = lead->x - aim->x, offY = lead->y - aim->y;
                float off = std::sqrt(offX * offX + offY * offY), width = frameWidth();
                ex = 5.0f * offX + (seen ? 15.0f * (offX - lastX) : 0.0f);
                ey = 5.0f * offY + (seen ? 15.0f * (offY - lastY) : 0.0f);
                most = std::min(56.0f, std::sqrt(ex * ex + ey * ey));
                lastX = offX;
                lastY = offY;
                seen = true;
                // In range (the frame some 20 pixels wide or more) and on the mark: fire. Far
                // behind a target straight ahead: the afterburner.
                if (off < 15.0f && width >= 20.0f) {
                    down.push_back(INPUT_MOUSE_BUTTON0);
                    ++aimedFrames;
                }
                if (off < 60.0f && width < 20.0f)
                    down.push_back(kTab);
            } else {
                seen = false;
                if (arrowTip(tip)) {
                    ex = tip.x - cx;
                    ey = tip.y - cy;
                } else {
                    ex = 1.0f;
                }
            }
            float len = std::sqrt(ex * ex + ey * ey);
            if (len > 0.0f) {
                dx = int(ex / len * most);
                dy = int(-ey / len * most);
            }
        }
        seat.input.Hold(down, dx, dy);
        render.triangles.clear();
        render.lines3D.clear();
        app.UpdateInput();
        app.Update(0.02f);
        app.RenderFrame();
        for (const tSignalMsg& m : pilot->signalSlots)
            callFrames += m.last >= 0 && std::string(m.text).find("Dockyard control") == 0;
    }
    const float seconds = frames * 0.02f;
    const int* counters = app.profile.levelCounters;
    std::printf("The level ended (won %d) after %.1f s of game time: %d shots, %d hits, %d kills; %.1f s on the mark; the "
                "dockyard called for %.1f s\n",
                m_win, seconds, counters[0], counters[1], counters[4], aimedFrames * 0.02f, callFrames * 0.02f);
    EXPECT_STREQ(g_mapName, "MapMenu") << "the level ends within its clock";
    EXPECT_EQ(m_win, 1) << "won";
    EXPECT_EQ(m_loose, 0);
    EXPECT_GE(counters[4], 2) << "the pilot's own kills";
    EXPECT_LT(callFrames, frames / 10) << "the dockyard's call stays off the fight";
}

// The dogfight's rocket as shipped: aimed at a raider from the pilot's seat, the right button
// launches a rocket that has a model, homes on the raider and hits it, credited to the pilot.
TEST_F(GameScriptTest, TheShippedDogfightsRocketHomesOnARaiderAndHits)
{
    ASSERT_NO_FATAL_FAILURE(StartShippedCampaign());
    tPilotSeat seat(1);
    ASSERT_TRUE(seat.input.ready);
    cFakeInpSystem* sys = seat.input.sys;
    LoadLevel("Dogfight");
    auto* pilot = dynamic_cast<cObjPlayer*>(g_player);
    ASSERT_NE(pilot, nullptr) << log.FileText();
    ASSERT_NE(g_location->factions, nullptr);
    iWorldFaction* raiders = g_location->factions->items[1];
    ASSERT_GE(raiders->Fighters()->last, 0);
    auto* raider = dynamic_cast<cObjShip*>(raiders->Fighters()->items[0]);
    ASSERT_NE(raider, nullptr);
    const float hull = raider->m_hull;
    pilot->SetTarget(raider);

    bool pressed = false, seen = false, hit = false;
    float nearest = 1e9f;
    for (int i = 0; i < 400 && !hit; ++i) {
        // The pilot keeps its nose on the raider; once it sits in the lock cone, the button.
        tVector3 f = Vec3Sub(raider->m_pos, pilot->m_pos);
        Vec3Normalize(f);
        tVector3 r = Vec3Cross({0, 1, 0}, f);
        Vec3Normalize(r);
        pilot->m_phys->SetAxisZ(f);
        pilot->m_phys->SetAxisX(r);
        pilot->m_phys->SetAxisY(Vec3Cross(f, r));
        bool press = !pressed && (pilot->m_ctrlFlags & SHIPCTRL_LOCK_CONE);
        if (press || (pressed && i % 50 == 0))
            sys->mouse->Record(INP_MOUSE_BUTTON0 + 1, press ? 0x80 : 0);
        pressed = pressed || press;
        app.UpdateInput();
        app.Update(0.02f);
        app.RenderFrame();
        for (int id = 0; id <= g_classManager->LastIndex(); ++id)
            if (g_classManager->GetObject(id) && g_classManager->IsBasedOn(id, "cObjRocket"))
                if (auto* rocket = dynamic_cast<cObjRocket*>(g_classManager->GetObject(id)->ResolveNative())) {
                    seen = seen || rocket->m_model;
                    EXPECT_EQ(rocket->GetTargetEntity(), raider) << "it homes on the raider";
                    nearest = std::min(nearest, std::sqrt(Vec3LengthSq(Vec3Sub(rocket->m_pos, raider->m_pos))));
                }
        hit = app.profile.levelCounters[3] > 0;
    }
    EXPECT_TRUE(pressed) << "the raider came into the lock cone";
    EXPECT_EQ(app.profile.levelCounters[2], 1) << "one rocket fired";
    EXPECT_TRUE(seen) << "the rocket has a model";
    EXPECT_TRUE(hit) << "the rocket hit; it came within " << nearest;
    EXPECT_FLOAT_EQ(raider->m_hull, hull - 45.0f);
    EXPECT_EQ(raider->GetLastAttacker(), pilot);
}

// A new screen mode applied from the options during the dogfight rebuilds the HUDs: the mission
// clock runs on from where it stood and still loses the level, the open status window keeps its
// counters, and the dockyard's call stays up until U answers it, taking only its own text.
TEST_F(ShippedDogfight, AHUDReloadKeepsTheClockTheStatusWindowAndTheCall)
{
    tPilotSeat seat(1);
    ASSERT_TRUE(seat.input.ready);
    cScriptedInput& input = seat.input;
    auto frame = [&](std::vector<int> down) {
        input.Hold(down);
        app.UpdateInput();
        app.Update(0.02f);
        app.RenderFrame();
    };
    LoadLevel("Dogfight");
    auto* pilot = dynamic_cast<cObjPlayer*>(g_player);
    ASSERT_NE(pilot, nullptr) << log.FileText();
    for (int i = 0; i < 5; ++i)
        frame({});
    pilot->SetPos(-120.0f, -30.0f, 90.0f);
    for (int i = 0; i < 150 && !DockyardCall(pilot); ++i)
        frame({});
    ASSERT_TRUE(DockyardCall(pilot));
    frame({0x19});  // P
    frame({});
    ASSERT_NE(g_pdaItem, nullptr);
    ASSERT_NE(g_pdaItem->statsText, nullptr);
    ASSERT_FALSE(g_pdaItem->statsText->lines.empty());
    const std::string counters = g_pdaItem->statsText->lines[0].text;
    ASSERT_NE(g_hudTimer, nullptr);
    ASSERT_EQ(g_hudTimer->timerMode, TIMER_DOWN);
    g_hudTimer->timerTime = 2.0f;
    const int event = g_hudTimer->trigger.event;

    ReloadHUD();
    ASSERT_NE(g_hudTimer, nullptr);
    EXPECT_EQ(g_hudTimer->timerMode, TIMER_DOWN) << "the clock is not switched off";
    EXPECT_FLOAT_EQ(g_hudTimer->timerTime, 2.0f);
    EXPECT_EQ(g_hudTimer->trigger.event, event);
    ASSERT_NE(g_hudTimer->trigger.targetName, nullptr);
    frame({});
    ASSERT_NE(g_pdaItem, nullptr);
    ASSERT_NE(g_pdaItem->statsText, nullptr);
    ASSERT_FALSE(g_pdaItem->statsText->lines.empty()) << "the window comes back with its text";
    EXPECT_EQ(g_pdaItem->statsText->lines[0].text, counters);
    EXPECT_FALSE(g_pdaItem->visual->IsHiding());
    EXPECT_NE(dynamic_cast<cVisualAnim*>(g_pdaItem->visual)->state, 0) << "and open";
    ASSERT_TRUE(DockyardCall(pilot));
    int call = -1;
    for (const tSignalMsg& m : pilot->signalSlots)
        if (m.last >= 0)
            call = m.last;
    auto* callText = dynamic_cast<cHUDText*>(g_activeHUD->GetItem(call));
    ASSERT_NE(callText, nullptr);
    EXPECT_EQ(callText->text.find("Dockyard control"), 0u);

    // U answers: the call's text goes, the clock stays.
    frame({0x16});
    frame({});
    EXPECT_FALSE(DockyardCall(pilot));
    EXPECT_EQ(g_activeHUD->GetItem(call), nullptr);
    ASSERT_NE(g_hudTimer, nullptr);
    EXPECT_EQ(g_hudTimer->timerMode, TIMER_DOWN);
    for (int i = 0; i < 200 && std::string(g_mapName) != "MapMenu"; ++i)
        frame({});
    EXPECT_STREQ(g_mapName, "MapMenu") << "the clock still loses";
    EXPECT_EQ(m_loose, 1);
}

// The briefing the game puts in the shipped page's text box keeps as far from the box's right
// edge as from its left: no justified line runs into the frame.
TEST_F(ShippedDogfight, TheBriefingKeepsClearOfTheBoxsRightEdge)
{
    cFakeFont font{8, 10};
    g_gameMenu = new cMenuBase;
    g_gameMenu->font = &font;
    cMenuBase::CreateMenuPage(nullptr, 2, -1, 0, 0, 500, 420);
    cMenuBase::CreateMenuBoxText(nullptr, 21, -1, 0, 20.0f, 60.0f, 438.0f, 240.0f);
    cMenuBase::SetParams1(0.45f, 0.0f, 0.55f);
    cMenuBase::SetParams1(8.0f, 8.0f, 8.0f);
    cMainApp::s_FillLevelInfo(21, 0);
    auto* box = dynamic_cast<cMenuText*>(g_gameMenu->SearchItem(21));
    ASSERT_NE(box, nullptr);
    ASSERT_GT(box->LineCount(), 2);
    float widest = 0.0f;
    for (int i = 0; i < box->LineCount(); ++i) {
        const char* line = box->text.c_str() + box->lineStarts[size_t(i)];
        float w = 0.0f;
        bool begun = false;
        for (int k = 0; k < box->lineLengths[size_t(i)]; ++k) {
            begun |= line[k] != ' ';
            w += line[k] != ' ' ? font.GetCharDim(line[k]) * box->titleScale : begun ? box->spaceWidths[size_t(i)] : 0.0f;
        }
        widest = std::max(widest, w);
    }
    delete g_gameMenu;
    g_gameMenu = nullptr;
    EXPECT_LE(widest, 438.0f - 2 * 8.0f + 0.5f);
    EXPECT_GT(widest, 438.0f - 2 * 8.0f - 20.0f) << "justified to the text's width";
}

// The gunner's seat through the game frame: the turret takes the freighter's free "BePlayer"
// seat, sits in the freighter's frame as it turns, turns with the mouse, stops at its highest aim
// and fires its guns with the left button.
const std::string kGunnerLevel = R"(
class Lane based cLocation {
    void Spawn() { SetNrFactions(2); SetFactionStatus(0, 1, FAC_ST_ENEMY); SetSpawn(0.0, 0.0, 0.0); }
}
class Side based cAIFaction {
}
class Freighter based cObjCapitalShip {
    void Spawn()
    {
        cObjCapitalShip.Spawn();
        SetModel("Meshes\Ships\freighter.zdm");
        SetName("Freighter");
        SetPosition(100.0, 0.0, 50.0);
        SetOrientation(0.0, 90.0, 0.0);
        SetMaxHull(1000.0);
        SetFaction(0, 1);
    }
}
class Gunner based cPlayerTurret {
    void Spawn()
    {
        SetModel("Meshes\Ships\turret_gun.zdm");
        SetBaseModel("Meshes\Ships\turret_base.zdm");
        SetSupportModel("Meshes\Ships\turret_support.zdm");
        SetBaseEnt("Freighter");
)" + Guns("PR1", "PR2") + R"(
void PlayerSetup()
{
)" + kBolt + R"(    SetPlayerClass("Gunner");
}
void LocationSetup()
{
    ScrCreateClass("Lane", 1);
    ScrCreateClass("Side", 1);
    ScrCreateClass("Side", 1);
    CreateNewHUD();
    iGlVar1 = ScrCreateClass("Freighter", 1);
}
)";

tVector3 Row3(const tMatrix4& m, int r)
{
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

TEST_F(GameScriptTest, TheGunnerMansTheFreightersSeatAimsWithTheMouseAndFires)
{
    std::map<std::string, std::string> files{{"Gunner.prs", "gunner.scr\n"}, {"gunner.scr", kGunnerLevel}};
    for (const char* mesh : {"Meshes/Ships/freighter.zdm", "Meshes/Ships/turret_gun.zdm",
                             "Meshes/Ships/turret_base.zdm", "Meshes/Ships/turret_support.zdm"})
        files[mesh] = ShippedMesh(mesh);
    Start(files);
    cScriptedInput input;
    ASSERT_TRUE(input.ready);
    cthirdperson = 0;
    InitHUD();
    StoreMapName("Gunner");
    app.state = STATE_LOAD;
    app.Step();
    auto* gunner = dynamic_cast<cPlayerTurret*>(g_player);
    ASSERT_NE(gunner, nullptr) << log.FileText();
    auto* freighter = EntityByID(iGlVar1);
    ASSERT_NE(freighter, nullptr);
    ASSERT_TRUE(gunner->mounted) << log.FileText();
    EXPECT_EQ(gunner->host.Get(), freighter);
    EXPECT_FLOAT_EQ(gunner->turretParams[4], 5.5f);
    EXPECT_NEAR(gunner->turretParams[3], std::cos(10.0f * 0.017453292f), 1e-6f);

    auto frame = [&](std::vector<int> down, int dx = 0, int dy = 0) {
        input.Hold(down, dx, dy);
        app.UpdateInput();
        app.Update(0.02f);
        app.RenderFrame();
    };
    for (int i = 0; i < 3; ++i)
        frame({});
    // The seat is 7.4 up and 6 forward of the freighter's origin, which turned to face +x.
    tVector3 at = Row3(gunner->m_world, 3);
    EXPECT_NEAR(at.x, 100.0f + 6.0f, 0.01f);
    EXPECT_NEAR(at.y, 7.4f, 0.01f);
    EXPECT_NEAR(at.z, 50.0f, 0.01f);
    EXPECT_NEAR(Row3(gunner->m_world, 2).x, 1.0f, 1e-4f) << "looks along the freighter";

    // One draw of the turret, counted in its own matrix; a frame draws it once too (its seat draws
    // it with the freighter, the frame's draw of the player adds nothing).
    render.watched = &gunner->m_world;
    gunner->drawnFrame = -1;
    gunner->Draw();
    const int oneDraw = render.watchedDraws;
    render.watchedDraws = 0;
    frame({});
    render.watched = nullptr;
    EXPECT_GT(oneDraw, 0);
    EXPECT_GE(render.watchedDraws, oneDraw);
    EXPECT_LT(render.watchedDraws, 2 * oneDraw) << "not drawn twice";

    // The mouse to the right: the turret yaws toward the freighter's right (world -z).
    for (int i = 0; i < 10; ++i)
        frame({}, 40, 0);
    tVector3 forward = Row3(gunner->m_world, 2);
    EXPECT_LT(forward.z, -0.2f);
    EXPECT_NEAR(forward.y, 0.0f, 1e-4f) << "yaw keeps the aim level";
    EXPECT_NEAR(Vec3Dot(gunner->restForward, gunner->yawForward), Vec3Dot(gunner->restForward, gunner->m_axisZ), 1e-5f);
    // The mouse pulled back for long (the mouse is inverted by default): the nose stops 10 degrees
    // from the seat's up axis.
    for (int i = 0; i < 100; ++i)
        frame({}, 0, 40);
    EXPECT_NEAR(std::acos(Vec3Dot(gunner->restUp, gunner->m_axisZ)) / 0.017453292f, 10.0f, 0.05f);

    // The left button: both guns fire from the turret's barrels along its aim.
    int shots = app.profile.levelCounters[0];
    for (int i = 0; i < 50; ++i)
        frame({INPUT_MOUSE_BUTTON0});
    frame({});
    int fired = app.profile.levelCounters[0] - shots;
    // Two guns of a fifth of a second's reload, taking turns: about ten shots in a second; a turret
    // run twice a frame reloads twice as fast.
    EXPECT_GE(fired, 8);
    EXPECT_LE(fired, 11) << "the turret runs once a frame";
    ASSERT_NE(g_bulletManager, nullptr);
    ASSERT_GT(g_bulletManager->bullets.Count(), 0);
    const cBaseBullet* b = g_bulletManager->bullets.items[g_bulletManager->bullets.last];
    tVector3 aim = Row3(gunner->m_world, 2);
    EXPECT_GT(Vec3Dot(b->direction, aim), 0.99f);
    cthirdperson = 0;
}

// The campaign's crossing on the shipped data: the player mans the freighter's turret; the
// freighter sets out along its lane and the raiders go for it. Reaching the relay wins the level;
// losing the freighter loses it.
class CrossingTest : public GameScriptTest {
protected:
    void SetUp() override
    {
        Boot(ZD_BINARY_DIR "/Data");
        ASSERT_FALSE(HasFatalFailure());
        cthirdperson = 0;
        InitHUD();
        StoreMapName("Crossing");
        app.state = STATE_LOAD;
        app.Step();
        gunner = dynamic_cast<cPlayerTurret*>(g_player);
        ASSERT_NE(gunner, nullptr) << log.FileText();
        freighter = dynamic_cast<cObjShip*>(g_location ? g_location->GetShip("Freighter") : nullptr);
        ASSERT_NE(freighter, nullptr);
        m_win = m_loose = 0;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n && !m_win && !m_loose; ++i) {
            input.Hold({});
            app.UpdateInput();
            app.Update(0.02f);
            app.RenderFrame();
        }
    }
    std::vector<cObjShip*> Raiders() const
    {
        std::vector<cObjShip*> out;
        cPtrArray<cBaseEntity>* list = g_location->factions->items[1]->Fighters();
        for (int i = 0; list && i <= list->last; ++i)
            if (auto* s = dynamic_cast<cObjShip*>(list->items[i]))
                out.push_back(s);
        return out;
    }

    cScriptedInput input;
    cPlayerTurret* gunner = nullptr;
    cObjShip* freighter = nullptr;
};

TEST_F(CrossingTest, TheGunnerRidesTheFreighterIntoTheRaidersAndItsLossLosesTheLevel)
{
    EXPECT_TRUE(gunner->mounted);
    EXPECT_EQ(gunner->host.Get(), freighter);
    EXPECT_EQ(Raiders().size(), 6u);
    // Past the first trigger the raiders are sent at the freighter; they close and fire on it.
    bool sent = false;
    for (int i = 0; i < 1000 && !m_win && !m_loose; ++i) {
        Frames(1);
        for (cObjShip* r : Raiders())
            sent |= r->GetTargetEntity() == freighter;
    }
    EXPECT_EQ(m_win + m_loose, 0);
    EXPECT_TRUE(sent) << "the raiders were sent at the freighter";
    EXPECT_GT(freighter->GetPos().z, 200.0f) << "the freighter is under way";
    EXPECT_NEAR(freighter->GetPos().x, 0.0f, 5.0f) << "along its lane";
    EXPECT_NEAR(gunner->m_world.m[3][2], freighter->m_world.m[3][2] + 6.0f, 0.5f) << "the turret rides along";
    EXPECT_LT(freighter->m_hull, 2500.0f) << "and it is hit";

    freighter->InflictDamage(1.0e6f, Raiders().front(), nullptr, nullptr);
    Frames(1500);
    EXPECT_EQ(m_loose, 1) << "the freighter's group is gone";
    EXPECT_EQ(m_win, 0);
    m_loose = 0;
}

TEST_F(CrossingTest, TheFreighterAtTheRelayWinsTheLevel)
{
    Frames(10);
    freighter->SetPos(0.0f, 0.0f, 1450.0f);
    Frames(100);
    EXPECT_EQ(m_win, 1);
    EXPECT_EQ(m_loose, 0);
    m_win = 0;
}

TEST_F(CrossingTest, TheLastRaiderGoneWinsTheLevel)
{
    Frames(10);
    std::vector<cObjShip*> raiders = Raiders();
    ASSERT_EQ(raiders.size(), 6u);
    for (size_t i = 0; i < raiders.size(); ++i) {
        raiders[i]->InflictDamage(1.0e6f, gunner, nullptr, nullptr);
        Frames(i + 1 < raiders.size() ? 400 : 1500);
        EXPECT_EQ(m_win, i + 1 == raiders.size() ? 1 : 0) << i + 1 << " raiders down";
    }
    EXPECT_EQ(m_loose, 0);
    m_win = 0;
}

// The campaign through the shipped menu and menu map, the way a player goes: the menu's buttons
// post their commands to the console, the maps change through the game's map-change state (a
// fresh machine for every map), the menu's pages swap as the frames pass.
const char kFlowCampaign[] = R"(
void CreateCapaigns()
{
    AddCampaign("Test");
    AddLevel("One", 0, 0, 0);
    AddLevel("Two", 0, 0, 0);
    AddCampaign("Single");
    AddLevel("Level1", LEVEL_FLAG_NOTCRITICAL, 0, 0);
}
)";

std::string FlowLevel(const char* name)
{
    return std::string("class Field") + name + R"( based cLocation { void Spawn() { SetSpawn(0.0, 0.0, 0.0); } }
void PlayerSetup() { SetPlayerClass("cObjPlayer"); }
void LocationSetup() { ScrCreateClass("Field)" + name + R"(", 1); CreateNewHUD(); }
)";
}

class MenuFlowTest : public GameScriptTest {
protected:
    void SetUp() override
    {
        auto shipped = [](const std::string& rel) {
            return std::make_pair("Scripts/" + rel, ReadWholeFile(ZD_SOURCE_DIR "/Data/Scripts/" + rel));
        };
        std::map<std::string, std::string> files{
            shipped("menu/menu.prs"), shipped("menu/menusetup.scr"), shipped("Levels/MapMenu/MapMenu.prs"),
            shipped("Levels/MapMenu/mapmenu.scr"), shipped("Levels/Common/space.scr"),
            {"Scripts/Campaign.mps", "Scripts\\camp.scr\n"}, {"Scripts/camp.scr", kFlowCampaign}};
        for (const char* level : {"One", "Two", "Level1"}) {
            files[std::string("Scripts/Levels/") + level + "/" + level + ".prs"] =
                std::string("Scripts\\Levels\\") + level + "\\level.scr\n";
            files[std::string("Scripts/Levels/") + level + "/level.scr"] = FlowLevel(level);
            files[std::string("Scripts/Levels/") + level + "/info.gds"] =
                std::string("Fly ") + level + ".<WIN>" + level + " won.<LOOSE>" + level + " lost.";
        }
        Start(files);
        ASSERT_EQ(Run("Scripts\\Campaign.mps", "CreateCapaigns"), 1) << log.FileText();
        g_console = &console;
        ASSERT_TRUE(input.ready);
        InitHUD();
        StoreMapName("MapMenu");
        app.state = STATE_LOAD;
        Turns(40);
        ASSERT_NE(g_gameMenu, nullptr) << log.FileText();
    }
    void TearDown() override
    {
        DestroyGameMenu();
        g_console = nullptr;
        GameScriptTest::TearDown();
    }
    // Game turns as the main loop runs them: the console's queued commands, then one step of the
    // state machine.
    void Turns(int n)
    {
        for (int i = 0; i < n; ++i) {
            console.Update(0.05f);
            app.frameTime = 0.05f;
            app.Step();
        }
    }
    // Turns until the map is loaded and its game frames run.
    void UntilLoaded(const char* map)
    {
        for (int i = 0; i < 20 && !(app.state == STATE_GAME && strcasecmp(g_mapName, map) == 0); ++i)
            Turns(1);
        ASSERT_STREQ(g_mapName, map) << log.FileText();
        ASSERT_EQ(app.state, STATE_GAME);
        Turns(30);
    }
    cMenuItem* Button(int page, const char* title)
    {
        cMenuPage* p = g_gameMenu->Page(g_gameMenu->FindPage(page));
        for (cMenuItem* item : p ? p->elements : std::vector<cMenuItem*>{})
            if (item->title == title)
                return item;
        return nullptr;
    }
    // Whether the page's button shows; a button the page lacks fails the test.
    bool Shown(int page, const char* title)
    {
        cMenuItem* item = Button(page, title);
        if (!item)
            ADD_FAILURE() << "no " << title << " on page " << page;
        return item && !item->Invisible();
    }
    bool Enabled(int page, const char* title)
    {
        cMenuItem* item = Button(page, title);
        if (!item)
            ADD_FAILURE() << "no " << title << " on page " << page;
        return item && !item->Disabled();
    }
    // Presses a button of the page on top, as the mouse would: nothing happens when it is disabled
    // or hidden.
    void Press(const char* title)
    {
        cMenuItem* item = Button(TopId(), title);
        ASSERT_NE(item, nullptr) << title << " on page " << TopId();
        ASSERT_FALSE(item->Disabled() || item->Invisible()) << title << " on page " << TopId();
        item->DoCommand();
        Turns(30);
    }
    int TopId() const
    {
        cMenuPage* top = g_gameMenu && g_gameMenu->IsOpen() ? g_gameMenu->TopPage() : nullptr;
        return top ? top->id : -1;
    }
    std::string Box(int id) const
    {
        auto* box = dynamic_cast<cMenuText*>(g_gameMenu->SearchItem(id));
        return box ? box->text : "";
    }
    // Escape, pressed and let go: the first opens the pause page, the second resumes.
    void Escape()
    {
        input.Hold({0x01});
        Turns(1);
        input.Hold({});
        Turns(5);
    }

    cConsole console;
    cScriptedInput input;
};

TEST_F(MenuFlowTest, TheCountersOfAWonLevelReachTheCampaignThroughContinueAndTheCampaignEnds)
{
    EXPECT_EQ(TopId(), 0) << "the first opening shows the main page";
    EXPECT_FALSE(Shown(0, "Continue Campaign")) << "no campaign yet";
    Press("New Campaign");
    EXPECT_EQ(TopId(), 2);
    EXPECT_EQ(Box(21), "Fly One.");
    Press("Launch");
    UntilLoaded("One");
    app.profile.levelCounters[0] = 12;
    app.profile.levelCounters[1] = 5;
    app.profile.levelCounters[4] = 3;

    cMainApp::s_WinGame();
    UntilLoaded("MapMenu");
    EXPECT_EQ(TopId(), MENU_DEBRIEF_PAGE);
    EXPECT_EQ(Box(301), "One won.");
    EXPECT_EQ(app.profile.levelCounters[0], 12) << "the menu map keeps the level's counters";
    Press("Continue");
    EXPECT_EQ(TopId(), 2);
    EXPECT_EQ(Box(21), "Fly Two.");
    Press("Launch");
    UntilLoaded("Two");
    EXPECT_EQ(app.profile.totals[0], 12);
    EXPECT_EQ(app.profile.totals[1], 5);
    EXPECT_EQ(app.profile.totals[4], 3);
    EXPECT_EQ(app.profile.levelCounters[0], 0) << "the new level counts from nothing";
    EXPECT_NE(log.FileText().find("Level Two: campaign totals 12/5 shots hit"), std::string::npos);

    // The last level won and continued: the campaign says it is complete and goes back to the main
    // page, where it no longer offers to go on.
    cMainApp::s_WinGame();
    UntilLoaded("MapMenu");
    Press("Continue");
    EXPECT_EQ(TopId(), 500) << "the campaign's end, not the briefing of no level";
    Press("Main Menu");
    EXPECT_EQ(TopId(), 0);
    EXPECT_EQ(g_gameMenu->pageStack, std::vector<int>{0});
    EXPECT_FALSE(Shown(0, "Continue Campaign"));
    EXPECT_EQ(m_offCampaign, 1);
}

TEST_F(MenuFlowTest, ALostLevelOpensOnTheDebriefingAfterAPauseOrALostShipAndRetryFliesItAgain)
{
    Press("New Campaign");
    Press("Launch");
    UntilLoaded("One");
    // Paused and resumed by Escape, then lost on the clock.
    Escape();
    EXPECT_EQ(TopId(), MENU_INGAME_PAGE);
    EXPECT_TRUE(app.appFlags & APP_PAUSED);
    Escape();
    EXPECT_FALSE(g_gameMenu->IsOpen());
    EXPECT_FALSE(app.appFlags & APP_PAUSED);
    cMainApp::s_LooseGame();
    UntilLoaded("MapMenu");
    EXPECT_EQ(TopId(), MENU_DEBRIEF_PAGE) << "the debriefing, not the pause page";
    EXPECT_EQ(Box(301), "One lost.");
    EXPECT_NE(log.FileText().find("Critical level failed ! Campaign cannot continue.\n"), std::string::npos)
        << "the line ends";
    EXPECT_FALSE(Enabled(MENU_DEBRIEF_PAGE, "Continue"));
    Press("Retry");
    UntilLoaded("One");

    // The ship lost: its page shows, and the level's loss still ends on the debriefing.
    g_gameMenu->OpenTo(MENU_RESTART_PAGE);
    Turns(5);
    cMainApp::s_LooseGame();
    UntilLoaded("MapMenu");
    EXPECT_EQ(TopId(), MENU_DEBRIEF_PAGE) << "the debriefing, not the lost ship's page";

    // Back on the main page the campaign is still under way and goes on from its level.
    Press("Main Menu");
    EXPECT_EQ(TopId(), 0);
    Press("Continue Campaign");
    EXPECT_EQ(TopId(), 2);
    EXPECT_EQ(Box(21), "Fly One.");
    EXPECT_STREQ(cMainApp::GetProfileMap(), "One");
}

TEST_F(MenuFlowTest, ASingleMissionFliesOffTheCampaignAndLeavesItUnderWay)
{
    Press("New Campaign");
    Press("Back");
    Press("Single Missions");
    EXPECT_EQ(TopId(), 600);
    Press("Beacon Run");
    UntilLoaded("Level1");
    cMainApp::s_WinGame();
    UntilLoaded("MapMenu");
    EXPECT_EQ(TopId(), MENU_DEBRIEF_PAGE);
    EXPECT_EQ(Box(301), "Level1 won.") << "the mission's own debriefing";
    EXPECT_FALSE(Enabled(MENU_DEBRIEF_PAGE, "Continue")) << "a mission does not move the campaign";
    Press("Main Menu");
    EXPECT_EQ(TopId(), 0);
    EXPECT_EQ(g_gameMenu->pageStack, std::vector<int>{0});
    EXPECT_STREQ(cMainApp::GetProfileMap(), "One");
    Press("Continue Campaign");
    EXPECT_EQ(Box(21), "Fly One.");
}

// A level that does not load (a name mistyped in the data) brings the menu map back, on the
// briefing it was launched from; the game goes on.
TEST_F(MenuFlowTest, ALevelThatDoesNotLoadReturnsToTheMenuWithAMessage)
{
    QuitPosted();
    GfxSetMessageBoxesOff(1);
    Press("New Campaign");
    EXPECT_EQ(Box(21), "Fly One.");
    // The level's name mistyped in the data: no project and no description of that name.
    cLevelInfo* level = app.Campaign(0)->Level(0);
    level->SetName("Onne");
    delete[] level->text;
    level->text = nullptr;
    level->SetDescription();
    Press("Back");
    Press("Continue Campaign");
    EXPECT_EQ(Box(21), "") << "no text, not the text shown before";
    Press("Launch");
    UntilLoaded("MapMenu");
    EXPECT_FALSE(QuitPosted());
    EXPECT_NE(log.FileText().find("Map Onne could not be loaded"), std::string::npos);
    EXPECT_NE(log.FileText().find("The map \"Onne\" could not be loaded."), std::string::npos) << "the message";
    EXPECT_EQ(TopId(), 2) << "the briefing again";
    EXPECT_EQ(g_location != nullptr, true);
}

// The escort's landing on the shipped data: when the Halcyon reaches the dockyard's gate the
// landing cut-scene takes the view and hides the HUD; the pilot's fire button skips it, the view
// and the HUD are the pilot's again, and the landing still ends in the docking message.
TEST_F(GameScriptTest, TheEscortsLandingIsSkippedWithTheFireButton)
{
    Boot(ZD_BINARY_DIR "/Data");
    ASSERT_FALSE(HasFatalFailure());
    // The screen effects, and with them the world's reach to the HUD and the fades.
    struct tScreenFX {
        tScreenFX() { InitInterfaceFX(); }
        ~tScreenFX()
        {
            DoneInterfaceFX();
            g_eventHooks = saved;
        }
        tWorldEventHooks saved = g_eventHooks;
    } screenFX;
    tPilotSeat seat(1);
    ASSERT_TRUE(seat.input.ready);
    InitHUD();
    StoreMapName("Escort");
    app.state = STATE_LOAD;
    app.Step();
    ASSERT_NE(g_player, nullptr) << log.FileText();
    cBaseEntity* halcyon = g_location->GetShip("Halcyon");
    ASSERT_NE(halcyon, nullptr);
    auto frame = [&](std::vector<int> down = {}) {
        seat.input.Hold(down);
        app.UpdateInput();
        app.Update(0.02f);
        app.RenderFrame();
    };
    auto locked = [] { return g_location->camera && (g_location->camera->flags & CAMF_LOCKED); };
    for (int i = 0; i < 10; ++i)
        frame();
    ASSERT_FALSE(locked());
    halcyon->SetPos(0.0f, 30.0f, 1700.0f);  // in the gate's trigger zone
    halcyon->ForcePhys();
    for (int i = 0; i < 100 && !locked(); ++i)
        frame();
    ASSERT_TRUE(locked()) << "the landing has the view";
    EXPECT_TRUE(g_gameFlags & GAME_CAMSEQUENCE);
    EXPECT_EQ(cHUDBase::ActiveHidden(), 1);
    frame();
    frame({INPUT_MOUSE_BUTTON0});
    frame();
    EXPECT_TRUE(locked()) << "the view fades out first";
    int frames = 0;
    while (locked() && frames < 200) {
        frame();
        ++frames;
    }
    EXPECT_NEAR(frames * 0.02f, 1.0f, 0.1f) << "a second after the skip";
    EXPECT_FALSE(g_gameFlags & (GAME_CAMSEQUENCE | GAME_SKIPREQUEST));
    EXPECT_EQ(cHUDBase::ActiveHidden(), 0);
    EXPECT_EQ(app.profile.levelCounters[0], 0) << "the skip fired no shot";
    int rest = 0;
    for (; rest < 600 && !(gEventFlags & 8); ++rest)
        frame();
    EXPECT_TRUE(gEventFlags & 8) << "the landing went on to its end";
    EXPECT_NEAR((frames + rest + 3) * 0.02f, 10.0f, 0.2f) << "in the animation's own time";
    EXPECT_NE(log.FileText().find("Cutscene anim end:"), std::string::npos);
    gEventFlags = 0;
}

// A location's own per-frame rules through the game frame: an Update that acts at its first
// call (a member flag the script never set before), a Draw, and a state's Begin, Update, Draw
// and End once the location moves on.
const char kWatchLevel[] = R"(
class Watch based cLocation {
    int begun;
    int updates;
    void Spawn() { cLocation.Spawn(); }
    void Update(float dt)
    {
        if (begun == 0) { AddDebugString("first update"); begun = 1; }
        updates = updates + 1;
        iGlVar1 = updates;
        if (updates == 3) { setstate(Cruise); }
    }
    void Draw() { iGlVar2 = iGlVar2 + 1; }
    state Cruise {
        void Begin() { iGlVar3 = updates; }
        void Update(float dt) { iGlVar4 = iGlVar4 + 1; if (iGlVar4 == 2) { setstate(Dock); } }
        void Draw() { iGlVar5 = iGlVar5 + 1; }
        void End() { AddDebugString("cruise ends"); }
    }
    state Dock {
        void Update(float dt) { iGlVar1 = -1; }
    }
}
void PlayerSetup() { SetPlayerClass("cObjPlayer"); }
void LocationSetup() { ScrCreateClass("Watch", 1); }
)";

TEST_F(GameScriptTest, TheLocationsUpdateDrawAndStatesRunInTheGameFrame)
{
    Start({{"Watch.prs", "watch.scr\n"}, {"watch.scr", kWatchLevel}});
    InitHUD();
    StoreMapName("Watch");
    app.state = STATE_LOAD;
    app.Step();
    ASSERT_EQ(app.state, STATE_GAME) << log.FileText();
    iGlVar1 = iGlVar2 = iGlVar3 = iGlVar4 = iGlVar5 = 0;
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            app.Update(0.02f);
            app.RenderFrame();
        }
    };
    frames(2);
    EXPECT_EQ(iGlVar1, 2) << "the counter starts from 0";
    EXPECT_EQ(iGlVar2, 2);
    const std::string text = log.DebugText();
    ASSERT_NE(text.find("first update"), std::string::npos) << "a member the script never set reads 0";
    EXPECT_EQ(text.find("first update"), text.rfind("first update"));
    frames(1);
    EXPECT_EQ(iGlVar3, 3) << "the state begins at the third update";
    EXPECT_EQ(iGlVar5, 1) << "and its own Draw replaces the class's in the same frame";
    EXPECT_EQ(iGlVar2, 2);
    frames(1);
    EXPECT_EQ(iGlVar4, 1);
    EXPECT_EQ(log.DebugText().find("cruise ends"), std::string::npos);
    frames(2);
    EXPECT_NE(log.DebugText().find("cruise ends"), std::string::npos);
    EXPECT_EQ(iGlVar1, -1) << "the next state's Update";
    EXPECT_EQ(iGlVar5, 2);
    EXPECT_EQ(iGlVar2, 4) << "a state without Draw falls back to the class's";
}
