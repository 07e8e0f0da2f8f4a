// The game's scripts through the game's own exports: a level loaded headless, campaigns played
// by script, the declaration file's game block, the loading screens.
#include <gtest/gtest.h>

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
#include "Interface/Menu.h"
#include "Interface/MenuItem.h"
#include "Interface/HUD.h"
#include "Interface/HUDText.h"
#include "Render/Shader.h"
#include "Render/ShaderManager.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Export.h"
#include "Script/Runtime/VMachine.h"
#include "Ships/AIGroup.h"
#include "Support/DataTree.h"
#include "Support/FakeInput.h"
#include "Support/FakeRender.h"
#include "Support/LogCapture.h"
#include "World/Location.h"
#include "World/PhysMan.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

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
        RegisterNativeClasses(RegisterGameClasses);
        InitFileSystem(data.Path().c_str());
        ASSERT_EQ(InitScripter(&CustomExport, "Scripts\\linker.slk"), 1);
        InitPhysManager();
        ConnectHUDToWorld();
        g_mainApp = &app;
        ShowLegalScreen = 0;
        ShowIntro = 0;
        started = true;
    }
    void TearDown() override
    {
        if (!started)
            return;
        g_player = nullptr;
        DoneScripter();
        EndPhysManager();
        DoneFileSystem();
        g_mapName[0] = 0;
        m_canCont = m_notCont = m_canSkip = m_win = m_loose = 0;
        m_offCampaign = 1;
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
    bool started = false;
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

TEST_F(GameScriptTest, AMapWithoutALocationQuitsAndOneWithoutAPlayerRunsWithout)
{
    Start({{"Bare.prs", "bare.scr\n"},
           {"bare.scr", "void PlayerSetup() { SetPlayerClass(\"NoSuchClass\"); }\n"},
           {"Lonely.prs", "lonely.scr\n"},
           {"lonely.scr", "class L based cLocation { }\nvoid PlayerSetup() { SetPlayerClass(\"NoSuchClass\"); }\n"
                          "void LocationSetup() { ScrCreateClass(\"L\", 1); }\n"}});
    QuitPosted();
    StoreMapName("Bare");
    app.state = STATE_LOAD;
    app.Step();
    EXPECT_TRUE(QuitPosted());
    EXPECT_NE(log.FileText().find("Player entity is NULL !"), std::string::npos);

    // A level without a player: the frame, the HUD and the input never reach for one.
    StoreMapName("Lonely");
    app.Reset(g_mapName);
    app.Step();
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

// The pilot's seat of a level played through the game frame: fake devices behind the input, a
// menu, a HUD font and the god switch, all given back when the test ends.
struct tPilotSeat {
    explicit tPilotSeat(int godMode)
    {
        cFakeInpSystem::Install(sys);
        g_inputConfig = {&noStick, &noFF, &XRes, &YRes};
        g_input = new cInput;
        inputReady = g_input->Init(nullptr, nullptr) == 1;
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
        DoneInput();
        cFakeInpSystem::Uninstall();
        g_inputConfig = savedInput;
        g_gameFlags = 0;
        cthirdperson = 0;
    }
    cFakeInpSystem* sys = new cFakeInpSystem;
    tInputConfig savedInput = g_inputConfig;
    int noStick = 0, noFF = 0;
    bool inputReady = false;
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

const char kDuelLevel[] = R"(
class Arena based cLocation {
    void Spawn() { SetNrFactions(2); SetFactionStatus(0, 1, FAC_ST_ENEMY); SetSpawn(0.0, 0.0, 0.0); }
}
class Raider based cObjShip {
    void Spawn() { SetMaxHull(30.0); }
}
void PlayerSetup() { SetPlayerClass("cObjPlayer"); }
void LocationSetup()
{
    ScrCreateClass("Arena", 1);
    CreateNewHUD();
    iGlVar1 = ScrCreateClass("Raider", 1);
}
)";

TEST_F(GameScriptTest, ThePilotTargetsAndKillsAnEnemyAndItsOwnDeathOpensTheMenu)
{
    Start({{"Duel.prs", "duel.scr\n"}, {"duel.scr", kDuelLevel}});
    tPilotSeat seat(0);
    ASSERT_TRUE(seat.inputReady);
    cFakeInpSystem* sys = seat.sys;
    cMenuBase* menu = seat.menu;
    cMenuPage* debrief = new cMenuPage;
    debrief->id = 100;
    menu->pages.push_back(debrief);

    InitHUD();
    StoreMapName("Duel");
    app.state = STATE_LOAD;
    app.Step();
    auto* pilot = dynamic_cast<cObjPlayer*>(g_player);
    ASSERT_NE(pilot, nullptr) << log.FileText();
    EXPECT_EQ(pilot->profile, &app.profile);
    auto* raider = dynamic_cast<cObjShip*>(EntityByID(iGlVar1));
    ASSERT_NE(raider, nullptr);
    raider->SetPos(0.0f, 0.0f, 400.0f);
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
        for (int code = 0; code < 256; ++code) {
            bool d = std::find(down.begin(), down.end(), code) != down.end();
            if (bool(g_input->buttons[code] & 0x80) != d)
                sys->keyboard->Key(code, d);
        }
        app.UpdateInput();
        app.Update(0.02f);
        app.RenderFrame();
    };
    for (int i = 0; i < 4; ++i)
        frame({});
    frame({0x14});  // T
    frame({});
    EXPECT_EQ(pilot->GetTargetEntity(), raider);

    raider->InflictDamage(50.0f, pilot, nullptr, nullptr);
    EXPECT_TRUE(raider->WillDie());
    EXPECT_EQ(app.profile.levelCounters[4], 1) << "the kill is the pilot's";
    EXPECT_NE(cHUDPDA::StatsText({{0, 0, 0, 0, app.profile.levelCounters[4], 0}, {}}).find("Ships destroyed: 1"),
              std::string::npos);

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
}

// The campaign's dogfight as shipped, through the game frame: each side's faction makes its
// group, the escort forms up on the pilot and the raiders are sent against it; the pilot's
// shots and kills are counted, the raiders' wipe-out wins the level and the campaign moves on
// with the counters in its totals. Loaded again, the mission clock running out loses it.
TEST_F(GameScriptTest, TheShippedDogfightIsWonByTheRaidersWipeOutAndLostOnTheClock)
{
    auto shipped = [](const std::string& rel) {
        return std::make_pair("Scripts/" + rel, ReadWholeFile(ZD_SOURCE_DIR "/Data/Scripts/" + rel));
    };
    Start({shipped("Levels/Dogfight/Dogfight.prs"), shipped("Levels/Dogfight/dogfight.scr"),
           shipped("Levels/Dogfight/info.gds"), shipped("Levels/Common/space.scr"), shipped("Levels/Common/hud.scr"),
           shipped("Campaign.mps"), shipped("Campaign/campaign.scr"),
           // The fighters' guns sit on their models' dummies.
           {"Meshes/Ships/lancer.zdm", ReadWholeFile(ZD_BINARY_DIR "/Data/Meshes/Ships/lancer.zdm")},
           {"Meshes/Ships/raider.zdm", ReadWholeFile(ZD_BINARY_DIR "/Data/Meshes/Ships/raider.zdm")}});
    ASSERT_EQ(Run("Scripts\\Campaign.mps", "CreateCapaigns"), 1) << log.FileText();
    cMainApp::s_OnNewCampaign();
    ASSERT_STREQ(cMainApp::GetProfileMap(), "Dogfight") << "the campaign opens on the dogfight";
    ConnectGroupsToWorld();
    struct tGroupsOut {
        ~tGroupsOut() { g_worldHooks.makeGroup = nullptr; }
    } groupsOut;

    // The wingmen's bolts may cross the pilot: the test is about the level's ends, not its aim.
    tPilotSeat seat(1);
    ASSERT_TRUE(seat.inputReady);
    cFakeInpSystem* sys = seat.sys;

    auto load = [&] {
        InitHUD();
        StoreMapName("Dogfight");
        app.state = STATE_LOAD;
        app.Step();
    };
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
    auto dockyardCall = [&] {
        for (const tSignalMsg& m : pilot->signalSlots)
            if (m.last >= 0 && std::string(m.text).find("Dockyard control") == 0)
                return true;
        return false;
    };
    EXPECT_FALSE(dockyardCall()) << "out of the dockyard's range at the start";
    pilot->SetPos(-120.0f, -30.0f, 60.0f);
    for (int i = 0; i < 150 && !dockyardCall(); ++i)
        frame(false);
    EXPECT_TRUE(dockyardCall());
    sys->keyboard->Key(0x16, true);
    frame(false);
    sys->keyboard->Key(0x16, false);
    frame(false);
    EXPECT_FALSE(dockyardCall()) << "answered";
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
    load();
    ASSERT_NE(g_player, nullptr) << log.FileText();
    for (int i = 0; i < 5; ++i)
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
