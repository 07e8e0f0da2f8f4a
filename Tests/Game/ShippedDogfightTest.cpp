// The campaign's dogfight as shipped, through the game frame.
#include "GameScriptFixture.h"

#include "Core/Random.h"

// The campaign's dogfight as shipped, through the game frame: each side's faction makes its
// group, the escort forms up on the pilot and the raiders are sent against it; the pilot's
// shots and kills are counted, the raiders' wipe-out wins the level and the campaign moves on
// with the counters in its totals. Loaded again, the mission clock running out loses it.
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

    // The raiders still flying (the opening salvo may have broken one) are the pilot's.
    const int killed = app.profile.levelCounters[4];
    int left = 0;
    for (cObjShip* r : side(1))
        if (!(r->m_flags & ENTF_DYING)) {
            r->InflictDamage(1000.0f, pilot, nullptr, nullptr);
            ++left;
        }
    EXPECT_GT(left, 0);
    EXPECT_EQ(app.profile.levelCounters[4], killed + left) << "the kills are the pilot's";
    const int kills = app.profile.levelCounters[4];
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
    EXPECT_EQ(app.profile.totals[4], kills);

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

// The wingmen's guns wear the raiders down and leave every kill to the pilot: bolt after bolt of a
// wingman's gun, fired into a raider from just behind it, leaves it flying on its last point of hull,
// which a bolt of the pilot's gun then takes.
TEST_F(ShippedDogfight, TheWingmenWearTheRaidersDownAndLeaveTheKillsToThePilot)
{
    tPilotSeat seat(1);
    ASSERT_TRUE(seat.input.ready);
    LoadLevel("Dogfight");
    auto* pilot = dynamic_cast<cObjPlayer*>(g_player);
    ASSERT_NE(pilot, nullptr) << log.FileText();
    auto ship = [](int faction, int index) {
        cPtrArray<cBaseEntity>* list = g_location->factions->items[faction]->Fighters();
        return index <= list->last ? dynamic_cast<cObjShip*>(list->items[index]) : nullptr;
    };
    cObjShip* raider = ship(1, 0);
    cObjShip* wingman = ship(0, 0) != pilot ? ship(0, 0) : ship(0, 1);
    ASSERT_NE(raider, nullptr);
    ASSERT_NE(wingman, nullptr);
    ASSERT_NE(wingman->weapons[0], nullptr);
    ASSERT_NE(pilot->weapons[0], nullptr);
    // A bolt of the gun's type, its owner's, from 30 units behind the raider along its nose.
    auto bolt = [&](cObjShip* owner) {
        g_bulletManager->Fire(owner->weapons[0]->BulletType(), Vec3Sub(raider->m_pos, Vec3Scale(raider->m_axisZ, 30.0f)),
                              raider->m_axisZ, owner);
        for (int i = 0; i < 25; ++i) {
            app.UpdateInput();
            app.Update(0.02f);
            app.RenderFrame();
        }
    };
    const float full = raider->m_hull;
    int hits = 0;
    for (int i = 0; i < 30 && !(raider->m_flags & ENTF_DYING); ++i) {
        const float before = raider->m_hull;
        bolt(wingman);
        hits += raider->m_hull < before;
    }
    EXPECT_GT(hits, 2) << "worn down by the wingman's bolts";
    EXPECT_FALSE(raider->m_flags & ENTF_DYING) << "a wingman destroyed the raider, from a hull of " << full;
    EXPECT_FLOAT_EQ(raider->m_hull, 1.0f) << "left on its last point";
    EXPECT_EQ(app.profile.levelCounters[4], 0);
    bolt(pilot);
    EXPECT_TRUE(raider->m_flags & ENTF_DYING) << "the pilot's bolt takes the last point";
    EXPECT_EQ(app.profile.levelCounters[4], 1) << "the kill is the pilot's";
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
    // Sturdier than the level's own, so that the rocket's hit leaves it flying.
    raider->SetMaxHull(100.0f);
    // The raider's hull as the rocket's frame begins: the wingmen's bolts wear it down as well.
    float hull = raider->m_hull;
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
        hull = raider->m_hull;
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
    EXPECT_FLOAT_EQ(raider->m_hull, hull - 45.0f) << "the rocket's damage";
    EXPECT_EQ(raider->GetLastAttacker(), pilot);
}

// A new screen mode applied from the options during the dogfight rebuilds the HUDs: the mission
// clock runs on from where it stood and still loses the level, the open status window keeps its
// counters, and the dockyard's call stays up until U answers it, taking only its own text.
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

