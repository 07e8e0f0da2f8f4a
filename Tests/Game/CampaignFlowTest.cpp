// Campaigns played by script and through the shipped menu: levels, debriefings, the level
// descriptions, the declaration file's game block and the loading screens.
#include "GameScriptFixture.h"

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
        "SetTimerTrigger", "FillMapInfo",   "NewCampaignMap"};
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

// The campaign through the shipped menu and menu map, the way a player goes: the menu's buttons
// post their commands to the console, the maps change through the game's map-change state (a
// fresh machine for every map), the menu's pages swap as the frames pass.
const char kFlowCampaign[] = R"(
void CreateCapaigns()
{
    AddCampaign("Test");
    AddLevel("One", 0, 0, 0);
    AddLevel("Two", LEVEL_FLAG_NOTCRITICAL, 0, 0);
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
        // The menu's font, so the text boxes lay their texts out in lines.
        g_boldFont = &font;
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
        g_boldFont = savedFont;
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
    // The lines the top page's text boxes show as they stand, one a line.
    std::string ShownText() const
    {
        std::string shown;
        cMenuPage* top = g_gameMenu && g_gameMenu->IsOpen() ? g_gameMenu->TopPage() : nullptr;
        for (cMenuItem* item : top ? top->elements : std::vector<cMenuItem*>{})
            if (auto* box = dynamic_cast<cMenuText*>(item)) {
                const int first = box->FirstShown();
                for (int i = first; i < box->LineCount() && i < first + box->visibleLines; ++i)
                    shown += box->text.substr(size_t(box->lineStarts[size_t(i)]), size_t(box->lineLengths[size_t(i)])) + "\n";
            }
        return shown;
    }
    // Turns until a level (not the menu map) is loaded and its game frames run.
    void UntilFlying()
    {
        for (int i = 0; i < 20 && !(app.state == STATE_GAME && !IsMenuMap(g_mapName)); ++i)
            Turns(1);
        ASSERT_FALSE(IsMenuMap(g_mapName)) << log.FileText();
        ASSERT_EQ(app.state, STATE_GAME);
        Turns(30);
    }
    // The profile as the player meets it: the campaign's level, its won levels, the record's totals,
    // whether a campaign is under way, and what the main page offers (or the level being flown).
    std::string Profile()
    {
        std::string out;
        cCampaignStatus* s = app.profile.GetActiveCampaign();
        if (!s) {
            out = "no campaign";
        } else {
            cLevelInfo* level = s->GetCurrentLevel();
            out = level ? std::string("at ") + level->name : "finished";
            out += "; won";
            for (int i = 0; i < s->levelCount; ++i)
                if (s->levelStatus[i] & LEVEL_STATUS_WON)
                    out += std::string(" ") + s->campaign->Level(i)->name;
        }
        out += "; totals";
        for (int total : app.profile.totals)
            out += " " + std::to_string(total);
        out += "; m_offCampaign " + std::to_string(m_offCampaign);
        if (TopId() == 0)
            out += Shown(0, "Continue Campaign") ? "; Continue Campaign shown" : "; no Continue Campaign";
        else if (app.state == STATE_GAME && !IsMenuMap(g_mapName))
            out += std::string("; flying ") + g_mapName;
        return out;
    }
    // A new campaign: its first level won, "Continue" and "Launch" fly the second.
    void FlyTheSecondLevel()
    {
        Press("New Campaign");
        Press("Launch");
        ASSERT_NO_FATAL_FAILURE(UntilLoaded("One"));
        cMainApp::s_WinGame();
        ASSERT_NO_FATAL_FAILURE(UntilLoaded("MapMenu"));
        Press("Continue");
        Press("Launch");
        ASSERT_NO_FATAL_FAILURE(UntilLoaded("Two"));
    }
    // A level won with these counters: the menu map and its debriefing.
    void Win(const char* level, int shots, int hits, int kills)
    {
        ASSERT_NO_FATAL_FAILURE(UntilLoaded(level));
        app.profile.levelCounters[0] = shots;
        app.profile.levelCounters[1] = hits;
        app.profile.levelCounters[4] = kills;
        cMainApp::s_WinGame();
        ASSERT_NO_FATAL_FAILURE(UntilLoaded("MapMenu"));
    }
    // A level won with these counters, its debriefing left for the main page.
    void WinAndLeave(const char* level, int shots, int hits, int kills)
    {
        ASSERT_NO_FATAL_FAILURE(Win(level, shots, hits, kills));
        Press("Main Menu");
    }
    // Clicks a button of the page on top with the mouse: the cursor over it, the left button down for a
    // frame or two, then up; with lost set, the mouse is read lost (the focus went to another window)
    // before the button comes up.
    void Click(const char* title, bool lost)
    {
        ASSERT_NO_FATAL_FAILURE(PointAt(title));
        input.Hold({});
        Turns(2);
        input.Hold({INPUT_MOUSE_BUTTON0});
        Turns(2);
        if (lost) {
            input.sys->mouse->readResult = INP_INPUTLOST;
            Turns(1);
            input.sys->mouse->readResult = INP_OK;
        }
        input.Hold({});
        Turns(30);
    }
    // The cursor on a button of the page on top, dy pixels below its middle.
    void PointAt(const char* title, float dy = 0)
    {
        cMenuItem* item = Button(TopId(), title);
        ASSERT_NE(item, nullptr) << title << " on page " << TopId();
        g_input->cursor[0] = int(item->absX + item->width * 0.5f);
        g_input->cursor[1] = int(item->absY + item->height * 0.5f + dy);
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
    cFakeFont font{10, 16};
    cFont* savedFont = g_boldFont;
};

TEST_F(MenuFlowTest, TheCountersOfAWonLevelReachTheCampaignThroughContinueAndTheCampaignEnds)
{
    EXPECT_EQ(TopId(), 0) << "the first opening shows the main page";
    EXPECT_FALSE(Shown(0, "Continue Campaign")) << "no campaign yet";
    Press("New Campaign");
    EXPECT_EQ(TopId(), 3);
    EXPECT_EQ(Box(31), "Fly One.");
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
    EXPECT_NE(log.FileText().find("Level Two: campaign totals: 12 shots fired, 5 hit; 0 rockets fired, 0 hit; 3 ships destroyed,"), std::string::npos);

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

// A won level counts for the campaign once, however the player leaves its debriefing: through
// "Main Menu" and "Continue Campaign" the next level's briefing shows, and its counters reach the
// totals as they do through "Continue".
TEST_F(MenuFlowTest, AWonLevelLeftThroughMainMenuCountsOnceAndTheCampaignGoesOn)
{
    Press("New Campaign");
    Press("Launch");
    UntilLoaded("One");
    app.profile.levelCounters[0] = 12;
    app.profile.levelCounters[1] = 5;
    cMainApp::s_WinGame();
    UntilLoaded("MapMenu");
    EXPECT_EQ(Box(301), "One won.") << "the debriefing of the level won, not of the next";
    Press("Main Menu");
    EXPECT_EQ(TopId(), 0);
    EXPECT_TRUE(Shown(0, "Continue Campaign"));
    Press("Continue Campaign");
    EXPECT_EQ(Box(21), "Fly Two.");
    Press("Back");
    Press("Continue Campaign");
    EXPECT_EQ(Box(21), "Fly Two.") << "looking twice moves nothing";
    Press("Launch");
    UntilLoaded("Two");
    EXPECT_EQ(app.profile.totals[0], 12);
    EXPECT_EQ(app.profile.totals[1], 5);

    // The last level won and left through "Main Menu": the campaign is complete.
    cMainApp::s_WinGame();
    UntilLoaded("MapMenu");
    EXPECT_EQ(Box(301), "Two won.");
    Press("Main Menu");
    EXPECT_EQ(TopId(), 0);
    EXPECT_FALSE(Shown(0, "Continue Campaign"));
    EXPECT_EQ(app.profile.totals[0], 12);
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

// A mission flown from its briefing between two levels of the campaign: its own debriefing, and
// the campaign goes on where it stood, its won level and its totals kept.
TEST_F(MenuFlowTest, ASingleMissionFliesOffTheCampaignAndLeavesItUnderWay)
{
    Press("New Campaign");
    Press("Launch");
    ASSERT_NO_FATAL_FAILURE(WinAndLeave("One", 12, 5, 3));
    const std::string before = Profile();
    EXPECT_EQ(before, "at Two; won One; totals 12 5 0 0 3 0; m_offCampaign 0; Continue Campaign shown");
    Press("Single Missions");
    EXPECT_EQ(TopId(), 600);
    Press("Beacon Run");
    EXPECT_EQ(Box(611), "Fly Level1.") << "the mission's briefing";
    Press("Launch");
    UntilLoaded("Level1");
    EXPECT_EQ(m_offCampaign, 1);
    app.profile.levelCounters[0] = 40;
    cMainApp::s_WinGame();
    UntilLoaded("MapMenu");
    EXPECT_EQ(TopId(), MENU_DEBRIEF_PAGE);
    EXPECT_EQ(Box(301), "Level1 won.") << "the mission's own debriefing";
    EXPECT_FALSE(Enabled(MENU_DEBRIEF_PAGE, "Continue")) << "a mission does not move the campaign";
    EXPECT_FALSE(Enabled(MENU_DEBRIEF_PAGE, "Retry"));
    Press("Main Menu");
    EXPECT_EQ(TopId(), 0);
    EXPECT_EQ(g_gameMenu->pageStack, std::vector<int>{0}) << "every page of the mission's closed";
    EXPECT_EQ(Profile(), "at Two; won One; totals 12 5 0 0 3 0; m_offCampaign 1; Continue Campaign shown");
    Press("Continue Campaign");
    EXPECT_EQ(Box(21), "Fly Two.");
}

// A lost level that is not critical is passed however its debriefing is left: "Main Menu" moves
// the campaign on as "Continue" does, here past its last level, so that the campaign is complete.
TEST_F(MenuFlowTest, ALostLevelNotCriticalIsPassedThroughMainMenuAsThroughContinue)
{
    for (const char* leave : {"Continue", "Main Menu"}) {
        SCOPED_TRACE(leave);
        ASSERT_NO_FATAL_FAILURE(FlyTheSecondLevel());
        cMainApp::s_LooseGame();
        UntilLoaded("MapMenu");
        EXPECT_EQ(Box(301), "Two lost.");
        Press(leave);
        cCampaignStatus* status = app.profile.GetActiveCampaign();
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->levelStatus[1] & LEVEL_STATUS_PASSED, LEVEL_STATUS_PASSED);
        EXPECT_STREQ(cMainApp::GetProfileMap(), "");
        if (TopId() == 500)
            Press("Main Menu");
        EXPECT_EQ(TopId(), 0);
        EXPECT_FALSE(Shown(0, "Continue Campaign")) << "the campaign is complete";
    }
}

// A level starts without the outcome of the level before: a Restart after the pilot's death, in
// a level that follows a won one, is no end of a level and loses nothing.
TEST_F(MenuFlowTest, ARestartAfterThePilotsDeathFollowingAWonLevelEndsNoLevel)
{
    const int savedView = cthirdperson;
    ASSERT_NO_FATAL_FAILURE(FlyTheSecondLevel());
    EXPECT_EQ(m_win + m_loose, 0) << "no outcome yet";
    g_player->m_hull = 1.0f;
    g_player->InflictDamage(10.0f, nullptr, nullptr, nullptr);
    for (int i = 0; i < 200 && TopId() != MENU_RESTART_PAGE; ++i)
        Turns(1);
    ASSERT_EQ(TopId(), MENU_RESTART_PAGE) << "the lost ship's page";
    Press("Restart");
    UntilLoaded("Two");
    EXPECT_EQ(log.FileText().find("The player's ship was lost"), std::string::npos);
    EXPECT_EQ(m_win + m_loose, 0);
    cMainApp::s_LooseGame();
    UntilLoaded("MapMenu");
    EXPECT_EQ(Box(301), "Two lost.");
    cthirdperson = savedView;
}

// A briefing or debriefing opens at its first line with the knob at the top, however far the
// player scrolled the one before.
TEST_F(MenuFlowTest, ATextOpensAtItsFirstLineWhereverTheLastWasScrolled)
{
    for (int i : {0, 1}) {
        cLevelInfo* level = app.Campaign(0)->Level(i);
        std::string text = std::string("Fly ") + level->name + ".";
        for (int line = 0; line < 40; ++line)
            text += "|Line " + std::to_string(line);
        text += std::string("<WIN>") + level->name + " won." + text.substr(text.find('|'));
        delete[] level->text;
        level->text = new char[text.size() + 1];
        std::memcpy(level->text, text.c_str(), text.size() + 1);
        level->SetDescription();
    }
    auto scrolledToEnd = [&](int id) {
        auto* box = dynamic_cast<cMenuText*>(g_gameMenu->SearchItem(id));
        EXPECT_NE(box && box->linkedItem, false) << id;
        if (!box || !box->linkedItem)
            return (cMenuText*)nullptr;
        box->linkedItem->SetValue(1.0f);
        Turns(2);
        EXPECT_GT(box->FirstShown(), 0) << id << " scrolls";
        return box;
    };
    auto atTop = [&](cMenuText* box, const char* opening) {
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text.find(opening), 0u);
        EXPECT_EQ(box->FirstShown(), 0) << opening;
        EXPECT_EQ(dynamic_cast<cMenuSlider*>(box->linkedItem)->value, 0.0f) << "the knob at the top";
    };
    Press("New Campaign");
    cMenuText* first = scrolledToEnd(31);
    Press("Back");
    Press("New Campaign");
    atTop(first, "Fly One.");
    Press("Launch");
    UntilLoaded("One");
    cMainApp::s_WinGame();
    UntilLoaded("MapMenu");
    cMenuText* debriefing = dynamic_cast<cMenuText*>(g_gameMenu->SearchItem(301));
    atTop(debriefing, "One won.");
    scrolledToEnd(301);
    Press("Continue");
    cMenuText* briefing = dynamic_cast<cMenuText*>(g_gameMenu->SearchItem(21));
    atTop(briefing, "Fly Two.");
    scrolledToEnd(21);
    Press("Back");
    Press("Continue Campaign");
    atTop(briefing, "Fly Two.");
    Press("Launch");
    UntilLoaded("Two");
    cMainApp::s_WinGame();
    UntilLoaded("MapMenu");
    atTop(debriefing, "Two won.");
}

// A level that does not load (a name mistyped in the data) brings the menu map back, on the
// briefing it was launched from; the game goes on.
TEST_F(MenuFlowTest, ALevelThatDoesNotLoadReturnsToTheMenuWithAMessage)
{
    QuitPosted();
    GfxSetMessageBoxesOff(1);
    Press("New Campaign");
    EXPECT_EQ(Box(31), "Fly One.");
    // The level's name mistyped in the data: no project and no description of that name.
    cLevelInfo* level = app.Campaign(0)->Level(0);
    level->SetName("Onne");
    delete[] level->text;
    level->text = nullptr;
    level->SetDescription();
    Press("Back");
    Press("New Campaign");
    EXPECT_EQ(Box(31), "") << "no text, not the text shown before";
    Press("Launch");
    UntilLoaded("MapMenu");
    EXPECT_FALSE(QuitPosted());
    EXPECT_NE(log.FileText().find("Map Onne could not be loaded"), std::string::npos);
    EXPECT_NE(log.FileText().find("The map \"Onne\" could not be loaded."), std::string::npos) << "the message";
    EXPECT_EQ(TopId(), 2) << "the campaign's briefing, the campaign started";
    EXPECT_EQ(Box(21), "");
    // A briefing asked for a level of no campaign: empty, and said so.
    console.Execute("FillMapInfo(21, \"Two\");", 0);
    EXPECT_EQ(Box(21), "Fly Two.");
    console.Execute("FillMapInfo(21, \"Nowhere\");", 0);
    EXPECT_EQ(Box(21), "");
    EXPECT_NE(log.FileText().find("No level \"Nowhere\" in the campaigns"), std::string::npos);
    EXPECT_EQ(g_location != nullptr, true);
}

// Looking at a briefing costs nothing: only a new campaign's "Launch" starts it afresh. The
// profile after each way through the main page, from a campaign under way (its first level won)
// and from a finished one.
TEST_F(MenuFlowTest, OnlyANewCampaignsLaunchTouchesTheProfile)
{
    const char* const kUnderWay = "at Two; won One; totals 12 5 0 0 3 0; m_offCampaign 0; Continue Campaign shown";
    const char* const kFinished = "finished; won One Two; totals 16 7 0 0 4 0; m_offCampaign 1; no Continue Campaign";
    const char* const kAfresh = "at One; won; totals 0 0 0 0 0 0; m_offCampaign 0; flying One";
    struct {
        bool finished;
        std::vector<const char*> route;
        const char* after;
    } rows[] = {
        {false, {"New Campaign", "Back"}, kUnderWay},
        {false, {"New Campaign", "Launch"}, kAfresh},
        {false, {"Continue Campaign", "Back"}, kUnderWay},
        {false, {"Single Missions", "Beacon Run", "Back", "Back"}, kUnderWay},
        {true, {"New Campaign", "Back"}, kFinished},
        {true, {"New Campaign", "Launch"}, kAfresh},
    };
    for (const auto& row : rows) {
        std::string route;
        for (const char* title : row.route)
            route += std::string(route.empty() ? "" : ", ") + title;
        SCOPED_TRACE((row.finished ? "finished: " : "under way: ") + route);
        // A level in flight is lost and left; then a new campaign is played to the row's state.
        if (TopId() != 0) {
            cMainApp::s_LooseGame();
            ASSERT_NO_FATAL_FAILURE(UntilLoaded("MapMenu"));
            Press("Main Menu");
        }
        Press("New Campaign");
        Press("Launch");
        ASSERT_NO_FATAL_FAILURE(WinAndLeave("One", 12, 5, 3));
        if (row.finished) {
            Press("Continue Campaign");
            Press("Launch");
            ASSERT_NO_FATAL_FAILURE(WinAndLeave("Two", 4, 2, 1));
        }
        ASSERT_EQ(Profile(), row.finished ? kFinished : kUnderWay);
        ASSERT_EQ(TopId(), 0);
        for (const char* title : row.route)
            ASSERT_NO_FATAL_FAILURE(Press(title));
        if (std::string(row.route.back()) == "Launch")
            ASSERT_NO_FATAL_FAILURE(UntilFlying());
        EXPECT_EQ(Profile(), row.after);
    }
}

// Every way the shipped menu launches a level shows that level's briefing first: its goal and
// its keys stand on the lines the page shows as it opens, unscrolled, above a story too long for
// the box.
TEST_F(MenuFlowTest, EveryLaunchFliesTheLevelWhoseGoalThePageShowed)
{
    for (int c = 0; app.Campaign(c); ++c)
        for (int i = 0; i < app.Campaign(c)->LevelCount(); ++i) {
            cLevelInfo* level = app.Campaign(c)->Level(i);
            const std::string name = level->name;
            std::string text = name + " BRIEFING|Goal: reach " + name + ".|Keys: W for " + name + ".|";
            for (int line = 0; line < 40; ++line)
                text += "|Story " + std::to_string(line) + " of " + name + ".";
            delete[] level->text;
            level->text = new char[text.size() + 1];
            std::memcpy(level->text, text.c_str(), text.size() + 1);
            level->SetDescription();
        }
    std::vector<std::string> missions;
    for (cMenuItem* item : g_gameMenu->Page(g_gameMenu->FindPage(600))->elements)
        if (dynamic_cast<cMenuButton*>(item) && item->title != "Back")
            missions.push_back(item->title);
    ASSERT_FALSE(missions.empty());

    // The presses that lead to a "Launch", and the level it flies; a level flown is lost and its
    // debriefing left (through "Continue" where the route goes on from it).
    struct tRoute {
        std::vector<std::string> presses;
        const char* flies;
        bool wonBefore;
    };
    std::vector<tRoute> routes = {
        {{"New Campaign"}, "One", false},
        {{"Continue Campaign"}, "Two", true},
        {{"New Campaign"}, "One", false},
        {{"Continue"}, "Two", true},
    };
    for (const std::string& mission : missions)
        routes.push_back({{"Single Missions", mission}, "Level1", false});
    for (const tRoute& route : routes) {
        std::string way;
        for (const std::string& title : route.presses)
            way += (way.empty() ? "" : ", ") + title;
        SCOPED_TRACE(way);
        if (route.wonBefore) {
            cMainApp::s_WinGame();
            ASSERT_NO_FATAL_FAILURE(UntilLoaded("MapMenu"));
            if (route.presses.front() != "Continue")
                Press("Main Menu");
        } else if (TopId() != 0) {
            cMainApp::s_LooseGame();
            ASSERT_NO_FATAL_FAILURE(UntilLoaded("MapMenu"));
            Press("Main Menu");
        }
        for (const std::string& title : route.presses)
            ASSERT_NO_FATAL_FAILURE(Press(title.c_str()));
        const std::string shown = ShownText();
        ASSERT_NO_FATAL_FAILURE(Press("Launch"));
        ASSERT_NO_FATAL_FAILURE(UntilFlying());
        EXPECT_STREQ(g_mapName, route.flies);
        const std::string flown = g_mapName;
        for (const std::string& line : {"Goal: reach " + flown + ".", "Keys: W for " + flown + "."})
            EXPECT_NE(shown.find(line), std::string::npos) << line << " not among the lines shown:\n" << shown;
        EXPECT_EQ(shown.find("Story 39"), std::string::npos) << "the story's end shows: the box was not read as shown";
    }
}

// A menu button or check box held with the mouse while the focus goes to another window is let go by the
// loss, not by the player: nothing runs. Clicked in the window, the same elements act.
TEST_F(MenuFlowTest, AButtonTheMouseLetGoByALossPressesNothing)
{
    const char* const kUnderWay = "at Two; won One; totals 12 5 0 0 3 0; m_offCampaign 0; Continue Campaign shown";
    Press("New Campaign");
    Press("Launch");
    ASSERT_NO_FATAL_FAILURE(WinAndLeave("One", 12, 5, 3));
    ASSERT_EQ(Profile(), kUnderWay);
    QuitPosted();

    ASSERT_NO_FATAL_FAILURE(Click("Quit", true));
    EXPECT_FALSE(QuitPosted());
    Press("Options");
    const int slide = invSlide;
    ASSERT_NO_FATAL_FAILURE(Click("Invert slide", true));
    EXPECT_EQ(invSlide, slide);
    ASSERT_NO_FATAL_FAILURE(Click("Invert slide", false));
    EXPECT_EQ(invSlide, 1 - slide);
    invSlide = slide;
    Press("Back");
    Press("New Campaign");
    const int briefing = TopId();
    ASSERT_NO_FATAL_FAILURE(Click("Launch", true));
    EXPECT_EQ(TopId(), briefing);
    if (TopId() == briefing)
        Press("Back");
    EXPECT_EQ(Profile(), kUnderWay);

    ASSERT_NO_FATAL_FAILURE(Click("Quit", false));
    EXPECT_TRUE(QuitPosted());
    Press("New Campaign");
    ASSERT_NO_FATAL_FAILURE(Click("Launch", false));
    ASSERT_NO_FATAL_FAILURE(UntilFlying());
    EXPECT_EQ(Profile(), "at One; won; totals 0 0 0 0 0 0; m_offCampaign 0; flying One");
}

// Fire held in flight as Escape opens the pause page, let go over a button: the button presses nothing, the
// pause page stays and the level goes on; held as the level is won, let go over the debriefing's "Continue":
// the debriefing stays. A press on the new campaign's "Launch" let go off it: the cursor
// passing over "Launch" then, or after the page was left and opened again, starts nothing.
TEST_F(MenuFlowTest, AMenuButtonActsOnlyOnAClickMadeOnIt)
{
    Press("New Campaign");
    Press("Launch");
    ASSERT_NO_FATAL_FAILURE(UntilLoaded("One"));
    for (const char* button : {"Abort Mission", "Resume"}) {
        input.Hold({INPUT_MOUSE_BUTTON0});
        Turns(5);
        input.Hold({INPUT_MOUSE_BUTTON0, 0x01});
        Turns(1);
        input.Hold({INPUT_MOUSE_BUTTON0});
        Turns(30);
        ASSERT_EQ(TopId(), MENU_INGAME_PAGE) << button;
        ASSERT_NO_FATAL_FAILURE(PointAt(button));
        Turns(5);
        input.Hold({});
        Turns(30);
        EXPECT_EQ(TopId(), MENU_INGAME_PAGE) << "fire let go over " << button;
        EXPECT_TRUE(g_gameFlags & GAME_ESCMENU) << button;
        EXPECT_STREQ(g_mapName, "One") << button;
        EXPECT_EQ(app.state, STATE_GAME) << button;
        ASSERT_NO_FATAL_FAILURE(Click("Resume", false));
        EXPECT_EQ(TopId(), -1) << "a click on Resume";
        EXPECT_FALSE(g_gameFlags & GAME_ESCMENU);
    }

    // Fire held as the level is won: let go over the debriefing's "Continue", it leaves the debriefing open.
    input.Hold({INPUT_MOUSE_BUTTON0});
    Turns(5);
    ASSERT_NO_FATAL_FAILURE(Win("One", 12, 5, 3));
    ASSERT_EQ(TopId(), MENU_DEBRIEF_PAGE);
    ASSERT_NO_FATAL_FAILURE(PointAt("Continue"));
    Turns(5);
    input.Hold({});
    Turns(30);
    EXPECT_EQ(TopId(), MENU_DEBRIEF_PAGE) << "fire let go over Continue";
    Press("Main Menu");
    const char* const kUnderWay = "at Two; won One; totals 12 5 0 0 3 0; m_offCampaign 0; Continue Campaign shown";
    ASSERT_EQ(Profile(), kUnderWay);
    Press("New Campaign");
    const int briefing = TopId();
    ASSERT_NO_FATAL_FAILURE(PointAt("Launch"));
    Turns(2);
    input.Hold({INPUT_MOUSE_BUTTON0});
    Turns(2);
    ASSERT_NO_FATAL_FAILURE(PointAt("Launch", -60)); // off it, held, and let go there
    Turns(2);
    input.Hold({});
    Turns(5);
    ASSERT_NO_FATAL_FAILURE(PointAt("Launch"));
    Turns(5);
    ASSERT_EQ(TopId(), briefing) << "Launch hovered after the press was taken back";
    Press("Back");
    Press("New Campaign");
    ASSERT_EQ(TopId(), briefing);
    ASSERT_NO_FATAL_FAILURE(PointAt("Launch"));
    Turns(30);
    EXPECT_EQ(TopId(), briefing) << "Launch hovered";
    Press("Back");
    EXPECT_EQ(Profile(), kUnderWay);
}

// The button goes down on the right edge of the new campaign's "Back" as the hand still moves right, and the
// same read carries the cursor onto "Launch", where the button comes up: the press was Back's, so nothing
// launches; a click on Launch then launches.
TEST_F(MenuFlowTest, APressMovedFromBackOntoLaunchWithinOneReadLaunchesNothing)
{
    const tPixelMouse pixelMouse;
    Press("New Campaign");
    const int briefing = TopId();
    const std::string before = Profile();
    cMenuItem* back = Button(briefing, "Back");
    cMenuItem* launch = Button(briefing, "Launch");
    ASSERT_TRUE(back && launch);
    ASSERT_NO_FATAL_FAILURE(PointAt("Back"));
    g_input->cursor[0] = int(back->absX + back->width) - 2;
    input.Hold({});
    Turns(2);
    input.Hold({INPUT_MOUSE_BUTTON0}, 30); // the button's record, then the motion's
    Turns(2);
    ASSERT_GT(float(g_input->cursor[0]), launch->absX + 20.0f) << "the cursor is on Launch";
    input.Hold({});
    Turns(30);
    EXPECT_EQ(TopId(), briefing);
    EXPECT_STREQ(g_mapName, "MapMenu");
    EXPECT_EQ(Profile(), before);
    ASSERT_NO_FATAL_FAILURE(Click("Launch", false));
    ASSERT_NO_FATAL_FAILURE(UntilLoaded("One"));
}

// A renderer with two display modes, 800x600 and 1024x768: Apply's new settings take the mode picked
// as the device's do, XRes and YRes with it.
class cTwoModeRender : public cFrameRender {
public:
    int GetAvailableModes() override { return 2; }
    int FillModeText(int index, char* buffer, int* length) override
    {
        if (index < 0 || index > 1 || !buffer || !length || *length < 16)
            return 0;
        *length = std::snprintf(buffer, size_t(*length), "%s", index ? "1024x768x32" : "800x600x32") + 1;
        return 1;
    }
    void NewSettings(int mode, int) override
    {
        XRes = mode ? 1024 : 800;
        YRes = mode ? 768 : 600;
    }
};

// The shipped menu over a device with two modes, installed before the menu is made so its mode list
// has them; the game's own display services apply them.
class MenuNewModeTest : public MenuFlowTest {
protected:
    void TearDown() override
    {
        MenuFlowTest::TearDown();
        XRes = savedX, YRes = savedY, renderMode = savedMode;
    }
    // In flight: Escape, Options, the other mode picked in the list and applied, Back, Resume; then
    // the level won, on its debriefing.
    void WinAfterANewMode()
    {
        ASSERT_EQ(g_displayServices.reloadGameMenu, &ReloadGameMenu);
        Press("New Campaign");
        Press("Launch");
        ASSERT_NO_FATAL_FAILURE(UntilLoaded("One"));
        Escape();
        ASSERT_EQ(TopId(), MENU_INGAME_PAGE);
        Press("Options");
        ASSERT_EQ(TopId(), 400);
        cMenuList* list = ModeList();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->RowCount(), 2);
        // A click on the row of the mode not in use.
        const int other = renderMode == 1 ? 0 : 1;
        list->UpdateMouse(list->absX + 10.0f, RowMiddle(list, other));
        list->OnReleaseBut();
        ASSERT_EQ(renderMode, other);
        const int oldX = XRes;
        const cMenuBase* before = g_gameMenu;
        Press("Apply");
        ASSERT_NE(XRes, oldX) << "the mode changed";
        ASSERT_NE(g_gameMenu, before) << "the menu was rebuilt for it";
        EXPECT_EQ(TopId(), 400) << "the options page stays";
        Press("Back");
        EXPECT_EQ(TopId(), MENU_INGAME_PAGE);
        Press("Resume");
        ASSERT_FALSE(g_gameMenu->IsOpen());
        EXPECT_FALSE(app.appFlags & APP_PAUSED);
        EXPECT_STREQ(g_mapName, "One");
        cMainApp::s_WinGame();
        ASSERT_NO_FATAL_FAILURE(UntilLoaded("MapMenu"));
        ASSERT_EQ(TopId(), MENU_DEBRIEF_PAGE);
        EXPECT_EQ(Box(301), "One won.");
    }

    // The first list of the page on top: the Options page's mode list.
    cMenuList* ModeList() const
    {
        cMenuList* list = nullptr;
        for (cMenuItem* item : g_gameMenu->TopPage()->elements)
            list = list ? list : dynamic_cast<cMenuList*>(item);
        return list;
    }
    // The screen height of the middle of the list's row.
    static float RowMiddle(const cMenuList* list, int row)
    {
        return list->absY - list->y + list->top + list->lineHeight * (float(row) + 0.5f);
    }

    cTwoModeRender modes;
    int savedX = XRes, savedY = YRes, savedMode = renderMode;
};

// A click on the mode list made as the cursor still moves: the row is the one where the button came up, whether
// the motion in the read comes before the button's record or after it.
TEST_F(MenuNewModeTest, TheModeListPicksTheRowWhereTheButtonCameUp)
{
    const tPixelMouse pixelMouse;
    Press("Options");
    ASSERT_EQ(TopId(), 400);
    cMenuList* list = ModeList();
    ASSERT_TRUE(list && list->RowCount() == 2);
    const int x = int(list->absX + 40.0f), row0 = int(RowMiddle(list, 0));
    const int step = int(std::lround(list->lineHeight));
    struct tCase {
        const char* name;
        bool motionFirst;
        int picked;
    };
    const tCase cases[] = {{"down on the first row, motion to the second, up", true, 1},
                           {"down on the first row, up, motion to the second", false, 0}};
    for (const tCase& c : cases) {
        renderMode = 1 - c.picked;
        g_input->cursor[0] = x, g_input->cursor[1] = row0;
        input.Hold({});
        Turns(2);
        input.Hold({INPUT_MOUSE_BUTTON0});
        Turns(2);
        if (c.motionFirst)
            input.sys->mouse->Record(INP_MOUSE_Y, step);
        input.Hold({});
        if (!c.motionFirst)
            input.sys->mouse->Record(INP_MOUSE_Y, step);
        Turns(5);
        ASSERT_EQ(g_input->cursor[1], row0 + step) << c.name;
        EXPECT_EQ(renderMode, c.picked) << c.name;
        EXPECT_EQ(list->selected, c.picked) << c.name;
    }
    EXPECT_EQ(TopId(), 400);
}

// A mode applied in flight rebuilds the menu: the pages saved for after the level come along, and the
// debriefing's "Continue" shows the next briefing, whose "Back" the main page.
TEST_F(MenuNewModeTest, ContinueAfterAModeAppliedInFlightShowsTheNextBriefingAndBackTheMainPage)
{
    ASSERT_NO_FATAL_FAILURE(WinAfterANewMode());
    Press("Continue");
    EXPECT_EQ(TopId(), 2);
    EXPECT_EQ(Box(21), "Fly Two.");
    Press("Back");
    EXPECT_EQ(TopId(), 0);
    EXPECT_TRUE(Shown(0, "Continue Campaign"));
}

// The same, left through the debriefing's "Main Menu": the main page, which goes on with the campaign.
TEST_F(MenuNewModeTest, MainMenuAfterAModeAppliedInFlightShowsTheMainPage)
{
    ASSERT_NO_FATAL_FAILURE(WinAfterANewMode());
    Press("Main Menu");
    EXPECT_EQ(TopId(), 0);
    EXPECT_TRUE(Shown(0, "Continue Campaign"));
    Press("Continue Campaign");
    EXPECT_EQ(Box(21), "Fly Two.");
}
