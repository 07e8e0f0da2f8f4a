// The gunner's seat and the campaign's crossing on the shipped data.
#include "GameScriptFixture.h"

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
    // The seat is 11.4 up and 6 forward of the freighter's origin, which turned to face +x.
    tVector3 at = Row3(gunner->m_world, 3);
    EXPECT_NEAR(at.x, 100.0f + 6.0f, 0.01f);
    EXPECT_NEAR(at.y, 11.4f, 0.01f);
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
    EXPECT_LT(freighter->m_hull, freighter->m_maxHull) << "and it is hit";

    freighter->InflictDamage(1.0e6f, Raiders().front(), nullptr, nullptr);
    Frames(1500);
    EXPECT_EQ(m_loose, 1) << "the freighter's group is gone";
    EXPECT_EQ(m_win, 0);
    m_loose = 0;
}

TEST_F(CrossingTest, TheFreighterAtTheRelayWinsTheLevel)
{
    Frames(10);
    freighter->SetPos(0.0f, 0.0f, 900.0f);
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


// Y picks what lies ahead of the guns where the turret is, away from the world's origin: not what
// lies ahead of the turret's place on the freighter taken as a place in the world.
TEST_F(CrossingTest, TheFrontTargetKeyPicksWhatLiesAheadOfTheGuns)
{
    Frames(10);
    freighter->SetPos(200.0f, 0.0f, 800.0f);
    Frames(5);
    cObjShip* raider = Raiders().front();
    auto ahead = [&] { raider->SetPos(gunner->m_world.m[3][0], gunner->m_world.m[3][1], gunner->m_world.m[3][2] + 300.0f); };
    ahead();
    Frames(1);
    ahead();
    input.Hold({0x15});
    app.UpdateInput();
    app.Update(0.02f);
    input.Hold({});
    EXPECT_EQ(gunner->GetTargetEntity(), raider);
}
