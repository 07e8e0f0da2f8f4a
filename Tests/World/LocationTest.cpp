// The location: its globals, factions and AI pairs, target cycling, the camera change,
// its script interface, and a level script that waits for a collision.
#include "WorldFixture.h"
#include "World/Bullets.h"
#include "World/CameraControl.h"
#include "World/Phys.h"

namespace {

class LocationTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        loc = WithLocation();
        ASSERT_NE(loc, nullptr);
    }
    cLocation* loc = nullptr;
};

// Checks that the location publishes its shared globals while it exists and clears them when its
// object is removed.
TEST_F(LocationTest, LifecycleAndSharedGlobals)
{
    EXPECT_EQ(g_location, loc);
    ASSERT_NE(g_bulletManager, nullptr);
    ASSERT_NE(g_interfaceData, nullptr);
    ASSERT_NE(g_radarList, nullptr);
    cBulletManager* bullets = g_bulletManager;
    _tInterfaceData* data = g_interfaceData;

    // A second location does not become current, and its end leaves the current one's globals.
    auto* second = new cLocation;
    EXPECT_EQ(g_location, loc);
    delete second;
    EXPECT_EQ(g_location, loc);
    EXPECT_EQ(g_bulletManager, bullets);
    EXPECT_EQ(g_interfaceData, data);
    EXPECT_NE(g_radarList, nullptr);

    world->Frame(0.25f);
    world->Frame(0.25f);
    // Game time and the location's life both add up the frame steps: 0.25 + 0.25 = 0.5.
    EXPECT_FLOAT_EQ(g_gameTime, 0.5f);
    EXPECT_FLOAT_EQ(loc->m_lifeTime, 0.5f);

    // Removing the location's object clears all four globals together.
    Manager().RemoveObject(world->locationID);
    EXPECT_EQ(g_location, nullptr);
    EXPECT_EQ(g_bulletManager, nullptr);
    EXPECT_EQ(g_interfaceData, nullptr);
    EXPECT_EQ(g_radarList, nullptr);

    cLogCapture log;
    // With no current location, SetLevelFlag only logs.
    cLocation::SetLevelFlag(1);
    EXPECT_NE(log.FileText().find("Current level (location) not found!\n"), std::string::npos);
}

TEST_F(LocationTest, FactionsAndTheirStatus)
{
    cLogCapture log;
    cFakeFaction f[3];
    loc->SetNrFactions(2);
    loc->AddFaction(&f[0]);
    loc->AddFaction(&f[1]);
    // The count is 2, so the third faction is refused: its number stays -1 and the overflow is
    // logged.
    loc->AddFaction(&f[2]);
    EXPECT_EQ(f[1].number, 1);
    EXPECT_EQ(f[2].number, -1);
    EXPECT_NE(log.FileText().find("TOO MANY FACTIONS (last faction not added) !\n"), std::string::npos);

    // Status is symmetric: setting (0, 1) reads back as (1, 0). A faction may also be its own
    // enemy; unset pairs read as friends.
    loc->SetFactionStatus(0, 1, FAC_ST_ENEMY);
    EXPECT_EQ(loc->GetFactionStatus(1, 0), FAC_ST_ENEMY);
    loc->SetFactionStatus(1, 1, FAC_ST_ENEMY);
    EXPECT_EQ(loc->GetFactionStatus(1, 1), FAC_ST_ENEMY);
    EXPECT_EQ(loc->GetFactionStatus(0, 0), FAC_ST_FRIENDS);
    // Faction ID 2 is outside a count of 2, so the call only logs.
    loc->SetFactionStatus(0, 2, FAC_ST_ENEMY);
    EXPECT_NE(log.FileText().find("Faction ID ot of range !\n"), std::string::npos);

    // Setting the count again resets every status to friends but keeps the two added factions
    // (last 1).
    loc->SetNrFactions(2);  // all friends again, the factions kept
    EXPECT_EQ(loc->GetFactionStatus(0, 1), FAC_ST_FRIENDS);
    EXPECT_EQ(loc->factions->last, 1);

    // The count is a byte: larger counts are clamped and the matrix matches the count.
    struct {
        int n, stored;
    } rows[] = {{300, 255}, {-4, 0}, {256, 255}, {3, 3}};
    for (auto& r : rows) {
        loc->SetNrFactions(r.n);
        EXPECT_EQ(loc->nrFactions, r.stored) << r.n;
        loc->SetFactionStatus(r.stored - 1, 0, FAC_ST_ENEMY);
        EXPECT_EQ(loc->GetFactionStatus(0, r.stored - 1), r.stored ? FAC_ST_ENEMY : FAC_ST_FRIENDS);
        EXPECT_EQ(loc->GetFactionStatus(r.stored, 0), FAC_ST_FRIENDS) << "beyond the count reads nothing";
    }
}

TEST_F(LocationTest, AIPairsFormBetweenEnemiesAndReuseIDs)
{
    cFakeFaction f[2];
    loc->SetNrFactions(2);
    loc->AddFaction(&f[0]);
    loc->AddFaction(&f[1]);
    loc->SetFactionStatus(0, 1, FAC_ST_ENEMY);
    cFakeShip a(0, 0, 0), b(0, 1, 0), c(1, 0, 0), d(1, 0, 1);
    loc->AddFighter(0, &a);
    loc->AddFighter(0, &b);  // friends: no pair
    EXPECT_FALSE(loc->IsPair(&a, &b));
    loc->AddFighter(1, &c);
    // c pairs with a and b (IDs 0 and 1), d with a and b (2 and 3), so last is 3. Pair 2 joins a
    // capital and carries AIPAIR_CAPITAL_A.
    loc->AddCapital(1, &d);
    EXPECT_TRUE(loc->IsPair(&c, &a) && loc->IsPair(&a, &c));
    EXPECT_TRUE(loc->IsPair(&b, &d) && loc->IsPair(&d, &b));
    EXPECT_EQ(loc->aiPairs->last, 3);
    EXPECT_EQ(c.pairs, (std::vector<int>{0, 1}));
    EXPECT_EQ(loc->aiPairs->items[2]->flags, AIPAIR_CAPITAL_A);

    cLogCapture log;
    // A freed ID goes to the free list. Removing it again, or giving an ID past last, returns 0
    // and logs; the two frees leave a count of 2.
    EXPECT_EQ(loc->RemovePair(1), 1);
    EXPECT_EQ(loc->RemovePair(0), 1);
    EXPECT_EQ(loc->RemovePair(0), 0);
    EXPECT_NE(log.FileText().find("RemovePair: ID allready removed !\n"), std::string::npos);
    EXPECT_EQ(loc->RemovePair(9), 0);
    EXPECT_NE(log.FileText().find("RemovePair: ID out of range !\n"), std::string::npos);
    EXPECT_EQ(loc->freeAIPairs->Count(), 2);

    cFakeShip e(1, 1, 0);
    loc->AddFighter(1, &e);  // pairs with a and b: the freed IDs, smallest first
    EXPECT_EQ(e.pairs, (std::vector<int>{0, 1}));
    // Reusing IDs 0 and 1 does not grow the array.
    EXPECT_EQ(loc->aiPairs->last, 3);

    // Re-timing: the smaller of the two ships' delays.
    a.delay = 2.0f;
    g_gameTime = 5.0f;
    loc->UpdateAI(0);
    // 5 + 2 = 7: the pair is due again after the smaller delay, counted from now.
    EXPECT_FLOAT_EQ(loc->aiPairs->items[0]->nextTime, 7.0f);
}

TEST_F(LocationTest, GetNextTargetCycles)
{
    cFakeFaction f[2];
    loc->SetNrFactions(2);
    loc->AddFaction(&f[0]);
    loc->AddFaction(&f[1]);
    EXPECT_EQ(loc->GetNextTarget(nullptr), nullptr) << "no eligible entity anywhere";

    cFakeShip a0(0, 0, 0), a1(0, 1, 0), cap0(0, 0, 1), cap1(0, 1, 1), b0(1, 0, 0);
    f[0].AddFighter(&a0);
    f[0].AddFighter(&a1);
    f[0].AddCapital(&cap0);
    f[0].AddCapital(&cap1);
    f[1].AddFighter(&b0);
    // The order is faction 0's fighters, then its capitals, then the next faction. A null start
    // behaves like a0, so the next one is a1.
    EXPECT_EQ(loc->GetNextTarget(nullptr), &a1) << "a start outside the lists begins at faction 0, entry 0";
    EXPECT_EQ(loc->GetNextTarget(&a0), &a1);
    EXPECT_EQ(loc->GetNextTarget(&a1), &cap0);
    EXPECT_EQ(loc->GetNextTarget(&cap1), &b0);
    EXPECT_EQ(loc->GetNextTarget(&b0), &a0) << "wraps to faction 0";

    // A fighter at index 1 with two ineligible capitals: the start faction's capital list
    // ends the search before the other factions are visited.
    cap0.m_flags |= ENTF_INACTIVE;
    cap1.m_flags |= ENTF_INACTIVE;
    a0.m_flags |= ENTF_INACTIVE;
    EXPECT_EQ(loc->GetNextTarget(&a1), &a1);

    cBaseEntity notShip;
    a0.m_flags &= ~ENTF_INACTIVE;
    // Once a0 is eligible again, a start that is not a ship behaves like null.
    EXPECT_EQ(loc->GetNextTarget(&notShip), &a1) << "a non-ship counts as no target";
}

TEST_F(LocationTest, ChangeCam)
{
    cLogCapture log;
    cBaseEntity* e = world->Spawn();
    cBaseEntity player;
    g_player = &player;
    // 3 becomes 2: ChangeCam clears bit 1 of the event flags.
    gEventFlags = 3;
    loc->ChangeCam(CAM_FOLLOW, 1, 2, 3, 200, 20, 0, 5, e->m_objectID, 0);
    EXPECT_EQ(gEventFlags, 2);
    EXPECT_EQ(cthirdperson, CAM_FOLLOW);
    ASSERT_NE(dynamic_cast<cCameraFollow*>(loc->camera), nullptr);
    EXPECT_EQ(loc->camera->position.z, 3.0f);
    EXPECT_EQ(loc->camera->farDist, 200.0f);
    EXPECT_EQ(g_viewEntity, e);
    EXPECT_EQ(loc->camera->entity, e);

    // Only the target: everything else inhibited.
    cCameraControl* cam = loc->camera;
    // Flags 1|2|4|8 are INHPOS, INHTIP, INHDST and INHSPD, so the controller and its values stay.
    // Target -1 gives the player as view entity.
    loc->ChangeCam(CAM_ROTATE, 9, 9, 9, 9, 9, 9, 9, -1, 1 | 2 | 4 | 8);
    EXPECT_EQ(loc->camera, cam);
    EXPECT_EQ(cam->position.z, 3.0f);
    EXPECT_EQ(cam->farDist, 200.0f);
    EXPECT_EQ(g_viewEntity, &player);

    // A target that is not an entity: the earlier steps hold, the target does not change.
    loc->ChangeCam(CAM_THIRD, 0, 0, 7, 0, 0, 0, 0, world->locationID, 0);
    EXPECT_NE(log.FileText().find("Invalid camera target (not inherited from cBaseEntity) !\n"), std::string::npos);
    ASSERT_NE(dynamic_cast<cCameraTurret*>(loc->camera), nullptr);
    EXPECT_EQ(loc->camera->position.z, 7.0f);
    EXPECT_EQ(loc->camera->entity, &player) << "taken over from the replaced controller";

    e->Die(nullptr);
    // Flag 2 is INHTIP; the dying entity is refused and the player is viewed instead.
    loc->ChangeCam(0, 0, 0, 0, 0, 0, 0, 0, e->m_objectID, 2);
    EXPECT_EQ(g_viewEntity, &player) << "a dying target gives the player";
    // These globals point at locals of this test and are cleared before the test returns.
    g_player = nullptr;
    g_viewEntity = nullptr;
    loc->camera->entity = nullptr;
}

TEST_F(LocationTest, AIDebugMapRecentres)
{
    // With no factions the debug map draws nothing.
    loc->DrawAIDebug();
    EXPECT_TRUE(world->render.triangles.empty()) << "nothing without factions";
    cFakeFaction f;
    loc->SetNrFactions(1);
    loc->AddFaction(&f);
    // The extent covers x 1000..3000 and z 1000..1200, so the centre becomes (2000, 1100).
    loc->ExtendDebugExtent({1000, 0, 1000});
    loc->ExtendDebugExtent({3000, 50, 1200});
    loc->DrawAIDebug();
    ASSERT_EQ(world->render.triangles.size(), 2u);
    EXPECT_EQ(world->render.triangles[0].colour, 0xAF000000u);
    EXPECT_FLOAT_EQ(loc->debugCentre.x, 2000.0f);
    EXPECT_FLOAT_EQ(loc->debugCentre.z, 1100.0f);
    EXPECT_FLOAT_EQ(loc->debugScale, 400.0f / 3000.0f);
    EXPECT_EQ(loc->debugMin.x, 9999999.0f) << "the extent starts again for the next pass";
    EXPECT_EQ(loc->debugRect[2], 405.0f);
    // Within 500 units of the centre the map stays.
    loc->ExtendDebugExtent({2100, 0, 1000});
    loc->DrawAIDebug();
    EXPECT_FLOAT_EQ(loc->debugCentre.x, 2000.0f);
}

// The script interface, in registration order: methods, globals, the variable, constants.
TEST_F(LocationTest, ExportTableInOrder)
{
    // The global tables already hold entries, so only those added by ScrExport are compared.
    int firstFunction = g_exportFunctions->last + 1;
    int firstVariable = g_exportVariables->last + 1;
    // The export info is released through its own Destroy, not through delete.
    std::unique_ptr<cExportInf, void (*)(cExportInf*)> inf(loc->ScrExport(), &cExportInf::Destroy);
    ASSERT_NE(inf, nullptr);
    EXPECT_STREQ(inf->parentName, "cBaseClass");
    std::string methods;
    for (int i = 0; i <= inf->functions->last; ++i) {
        cExportKey* k = inf->functions->items[i];
        // Each entry is written as name/argument count, with L marking a latent method.
        methods += std::string(k->name) + "/" + std::to_string(k->count) + (k->latent ? "L" : "") + " ";
    }
    EXPECT_EQ(methods,
              "SetSkyShaders/6 SetSpawn/3 SetSun/3 AddLens/10 SetLensShader/1 AddPlanet/10 ChangeCam/10 "
              "WaitForEvent/1L SetNrFactions/1 SetNrGroups/1 SetFactionStatus/3 LoadInfoNodes/1 SetNodSpawn/1 "
              "SetIDSpawn/1 ");
    std::string globals;
    for (int i = firstFunction; i <= g_exportFunctions->last; ++i)
        globals += std::string(g_exportFunctions->items[i]->name) + " ";
    EXPECT_EQ(globals, "SetLevelFlag camdist GetElement GetObject TriggerEvent PostTrigger Speak ");
    std::string vars;
    for (int i = firstVariable; i <= g_exportVariables->last; ++i) {
        cExportKey* k = g_exportVariables->items[i];
        // An entry with no address is a constant and is printed with its first value.
        vars += std::string(k->name) + (k->address ? "" : "=" + std::to_string(k->values[0])) + " ";
    }
    EXPECT_EQ(vars,
              "gEventFlags LEVEL_FLAG_MENU=1 CAM_FIRST=0 CAM_FOLLOW=1 CAM_THIRD=2 CAM_FIX=3 CAM_SLIDE=4 "
              "CAM_ROTATE=5 LEV_CAMERA=1 LEV_LANDIN=2 LEV_DEPART=4 FAC_ST_FRIENDS=0 FAC_ST_ENEMY=1 "
              "CAM_FLAG_INHPOS=1 CAM_FLAG_INHTIP=2 CAM_FLAG_INHDST=4 CAM_FLAG_INHSPD=8 CAM_FLAG_INHENT=16 "
              "LENSF_ATMOSPHERIC=1 LENSF_FADEBYDOT=2 LENSF_SCALEBYDOT=4 LENSF_FADEBYPOW=8 LENSF_SCALEBYPOW=16 "
              "LENSF_ONLYPLAYER=32 ENTUSE_ORDER_DEFEND=2000 ENTUSE_ORDER_ATTACK=2001 ");
}

TEST_F(LocationTest, SpeakAndLookups)
{
    // Static, because the hook is a captureless lambda.
    static std::string posted;
    posted.clear();
    g_worldHooks.postMessage = [](const char* text, const char* sound, int, float, int, int) {
        posted = std::string(text) + "|" + (sound ? sound : "");
    };
    cFakeFaction f;
    loc->SetNrFactions(1);
    loc->AddFaction(&f);
    auto* ship = new cFakeShip(0, 0, 0);
    Manager().AddManaged(ship);
    ship->SetName("Hawk");
    f.AddFighter(ship);
    cLocation::Speak("Hawk", "Engage", "beep", 0, 1.0f, 0, 0);
    EXPECT_EQ(posted, "Hawk: Engage|beep");
    cLocation::Speak("Nobody", std::string(400, 'x').c_str(), nullptr, 0, 1.0f, 0, 0);
    // 260 = 259 characters of line + "|" + an empty sound name, since the sound is null.
    EXPECT_EQ(posted.size(), 259u + 1) << "cut to the line's size";
    g_worldHooks.postMessage = nullptr;

    EXPECT_EQ(cLocation::GetElement("Hawk"), ship->m_objectID);
    EXPECT_EQ(cLocation::GetElement(""), -1);
    EXPECT_EQ(cLocation::GetObject(""), -1);
    EXPECT_EQ(cLocation::GetObject("Hawk"), ship->m_objectID);
    f.fighters.Clear();
}

// A level script extends the location, spawns two rocks on a collision course and waits
// for the event their collision posts; the wait ends in the frame they meet, the flags stay.
TEST_F(LocationTest, LevelScriptWaitsForTheCollision)
{
    world.reset();
    ASSERT_TRUE(Build({{"level.prs", R"(
class Rock based cTestRock {
}
class Level based cLocation {
  int phase;
  int a;
  int b;
  void Spawn() { phase = 0; }
  void Update(float t) {
    if (phase == 0) {
      phase = 1;
      WaitForEvent(0);
      Note("no wait for 0");
      a = ScrCreateClass("Rock", 1);
      b = ScrCreateClass("Rock", 1);
      MakeBody(a, 1.0, 5.0, -20.0, 10.0);
      MakeBody(b, 1.0, 5.0, 20.0, -10.0);
      WaitForEvent(2);
      Note("resumed");
      phase = 2;
    }
  }
}
)"}}));
    // A fresh harness is built after Build, so the Level class from this script is the one
    // created.
    world = std::make_unique<cWorldHarness>(false);
    int id = cWorldHarness::Create("Level", 1);
    ASSERT_GE(id, 0) << Listing();
    cLocation* level = dynamic_cast<cLocation*>(Native(id));
    ASSERT_EQ(level, g_location);
    world->Frame();
    // WaitForEvent(0) returns at once, so the first frame runs to the second wait.
    EXPECT_EQ(NativeJournal(), "no wait for 0\n");
    int frames = 1;
    while (NativeJournal().find("resumed") == std::string::npos && frames < 200) {
        world->Frame();
        ++frames;
    }
    ASSERT_EQ(NativeJournal(), "no wait for 0\nresumed\n");
    ASSERT_GE(cTestRock::s_hits.size(), 2u);
    EXPECT_EQ(gEventFlags & 2, 2) << "the release keeps the bits";
    // Closing at 20 units a second from 30 apart: about a second and a half.
    EXPECT_GT(frames, 80);
    EXPECT_LT(frames, 100);
    cBaseEntity* ra = EntityByID(cTestRock::s_hits[0].first);
    cBaseEntity* rb = EntityByID(cTestRock::s_hits[0].second);
    ASSERT_TRUE(ra && rb);
    float va = ra->m_phys->Vel().x, vb = rb->m_phys->Vel().x;
    // Before the hit the rocks move at 10 and -10 as the script gives them, so 0.5·(10²+10²) = 100
    // bounds the energy afterwards.
    EXPECT_NEAR(va + vb, 0.0f, 1e-4f) << "momentum of the pair holds";
    EXPECT_LE(0.5f * (va * va + vb * vb), 100.0f) << "no energy is made";
    world->Frame();
    // Phase is 2 now, so another frame adds nothing to the journal.
    EXPECT_EQ(NativeJournal(), "no wait for 0\nresumed\n");
}

}  // namespace
