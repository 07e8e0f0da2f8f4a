// Levels through the game frame: loading, map changes, the pilot's seat and fight, the escort's
// landing cut-scene and a location's own per-frame rules.
#include "GameScriptFixture.h"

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

// The fight from the pilot's seat through the game frame: T targets the one enemy, its kill is
// counted for the PDA; the pilot's own death shows the big message and, once the wreck is
// removed, the menu at page 100.

const std::string kDuelLevel = R"(
class Arena based cLocation {
    void Spawn() { SetNrFactions(2); SetFactionStatus(0, 1, FAC_ST_ENEMY); SetSpawn(0.0, 0.0, 0.0); }
}
)" + LancerPilot() + R"(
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

    // The comma key: both guns fire at once. The left button held: the guns fire through the
    // frame until the raider dies.
    frame({0x33});
    frame({});
    EXPECT_EQ(pilot->m_fireMode, 0);
    int frames = 0;
    while (!raider->WillDie() && frames < 250) {
        frame({INPUT_MOUSE_BUTTON0});
        ++frames;
    }
    frame({});
    EXPECT_TRUE(raider->WillDie()) << "after " << frames << " frames of fire";
    EXPECT_GE(app.profile.levelCounters[0], 2) << "shots fired";
    EXPECT_GE(app.profile.levelCounters[1], 3) << "hits";
    // Each bolt of a salvo is a shot, so the hits never pass the shots.
    EXPECT_LE(app.profile.levelCounters[1], app.profile.levelCounters[0]) << "no more hits than shots";
    EXPECT_EQ(app.profile.levelCounters[0] % 2, 0) << "two shots a salvo";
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
    // The raiders held, as a tester holds them: some wait by the gate, and the landing is what
    // is tried here.
    struct tHeld {
        tHeld() { aidisable = 1; }
        ~tHeld() { aidisable = 0; }
    } held;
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
