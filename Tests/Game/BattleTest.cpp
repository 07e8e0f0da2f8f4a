// Battles flown through the game frame at fixed frame times: fighters in a head-on joust, led by a
// player without a gun, keep their aim on foes coming straight on, whatever the first frame's time and
// the frame rate; and the benchmark's battle (Bench/game) fights alike at 30, 60 and 120 frames a second.
#include "GameScriptFixture.h"

#include <set>

namespace {

// What the fighters of each side (factions 1 and 2) did so far.
struct tBattleTally {
    std::map<int, std::set<uint64_t>> shots;  // by the shooter's object ID: its bullets' serials
    int firing[2] = {0, 0};                   // fighters that fired
    int hit[2] = {0, 0};                      // fighters of the other side it hit
    int destroyed[2] = {0, 0};                // fighters of the other side it destroyed
    std::set<int> damaged, dead;

    void Look()
    {
        for (int i = 0; g_bulletManager && i <= g_bulletManager->bullets.last; ++i) {
            cBaseBullet* b = g_bulletManager->bullets.items[i];
            cBaseEntity* owner = b->Owner();
            int f = owner ? SideOf(owner) : -1;
            if (f < 0)
                continue;
            std::set<uint64_t>& own = shots[owner->m_objectID];
            if (own.insert(b->serial).second && own.size() == 1)
                ++firing[f];
        }
        for (int id = 0; id <= g_classManager->LastIndex(); ++id) {
            cObjRecord* r = g_classManager->GetObject(id);
            auto* s = r ? dynamic_cast<cObjShip*>(r->ResolveNative()) : nullptr;
            int f = s ? SideOf(s) : -1;
            if (f < 0)
                continue;
            if (s->m_hull < s->m_maxHull && damaged.insert(id).second)
                ++hit[1 - f];
            if ((s->m_flags & ENTF_DYING) && dead.insert(id).second)
                ++destroyed[1 - f];
        }
    }
    // Side 0 or 1 for a fighter of faction 1 or 2, else -1.
    static int SideOf(cBaseClass* e)
    {
        auto* s = dynamic_cast<cObjShip*>(e);
        return s && !(s->m_ctrlFlags & SHIPCTRL_PLAYER) && (s->faction == 1 || s->faction == 2) ? s->faction - 1
                                                                                                 : -1;
    }
    size_t ShotsOf(int id) const
    {
        auto it = shots.find(id);
        return it == shots.end() ? 0 : it->second.size();
    }
};

// Three lancers a side, each straight ahead of its foe, 500 units apart. The viewer is the
// player without a gun (the fighters lead their targets by the player's bolt speed), in the
// faction the game gives the player, which neither side fights. The location sends both sides
// into the attack on its first update.
const char* kJoust = R"(
class Viewer based cObjPlayer {
    void Spawn()
    {
        cObjPlayer.Spawn();
        SetModel("Meshes\Ships\lancer.zdm");
        SetMass(2.0);
        SetMaxSpeed(0.0);
        SetMaxHull(1000000.0);
    }
}
class Duelist based cObjShip {
    void Arm(int side, float x, float z)
    {
        cObjShip.Spawn();
        SetModel("Meshes\Ships\lancer.zdm");
        SetPosition(x, 0.0, z);
        if (side == 2) {
            SetOrientation(0.0, 180.0, 0.0);
        }
        SetMass(2.0);
        SetMaxSpeed(60.0);
        SetMaxEnergy(100.0);
        SetPower(60.0);
        SetPitchSpd(80.0);
        SetMaxHull(1000.0);
        SetNrPrimary(2);
        AddWeapon(ITM_WEAPON_LASER, 0.3, 8.0, 0, "GunL", -1);
        AddWeapon(ITM_WEAPON_LASER, 0.3, 8.0, 0, "GunR", -1);
        SetForceActive();
        SetFaction(side, 1);
    }
}
class BlueA based Duelist { void Spawn() { Arm(1, -100.0, -250.0); } }
class BlueB based Duelist { void Spawn() { Arm(1, 0.0, -250.0); } }
class BlueC based Duelist { void Spawn() { Arm(1, 100.0, -250.0); } }
class RedA based Duelist { void Spawn() { Arm(2, -100.0, 250.0); } }
class RedB based Duelist { void Spawn() { Arm(2, 0.0, 250.0); } }
class RedC based Duelist { void Spawn() { Arm(2, 100.0, 250.0); } }
class Field based cLocation {
    cAIFaction viewers<managed>;
    cAIFaction blue<managed>;
    cAIFaction red<managed>;
    int ordered;
    void Spawn()
    {
        SetNrFactions(3);
        SetFactionStatus(1, 2, FAC_ST_ENEMY);
        viewers.Spawn();
        blue.Spawn();
        red.Spawn();
        SetSpawn(0.0, 60.0, -700.0);
        ScrCreateClass("BlueA", 1);
        ScrCreateClass("BlueB", 1);
        ScrCreateClass("BlueC", 1);
        ScrCreateClass("RedA", 1);
        ScrCreateClass("RedB", 1);
        ScrCreateClass("RedC", 1);
    }
    void Update(float t)
    {
        cLocation.Update(t);
        if (ordered == 0) {
            ordered = 1;
            blue.Attack();
            red.Attack();
        }
    }
}
void PlayerSetup()
{
    AddBulletType(0, "laser", 2.0, 400.0, 0.6, 1.0, 10.0, 2.0, -16736001, 0, "", "", "", "", "", "");
    SetPlayerClass("Viewer");
}
void LocationSetup()
{
    ScrCreateClass("Field", 1);
}
)";

std::map<std::string, std::string> BenchBattleFiles()
{
    auto bench = [](const std::string& rel) {
        return std::make_pair(rel, ReadWholeFile(ZD_BENCH_DATA_DIR "/" + rel));
    };
    auto shipped = [](const std::string& rel) { return std::make_pair(rel, ShippedMesh(rel.c_str())); };
    return {bench("Scripts/Levels/BenchBattle/BenchBattle.prs"), bench("Scripts/Levels/BenchBattle/battle.scr"),
            bench("Scripts/Levels/BenchBattle/info.gds"), shipped("Scripts/Levels/Common/space.scr"),
            shipped("Meshes/Ships/lancer.zdm"), shipped("Meshes/Ships/raider.zdm")};
}

}  // namespace

class BattleTest : public GameScriptTest {
protected:
    void Load(const std::map<std::string, std::string>& files, const char* map)
    {
        Start(files);
        ASSERT_FALSE(HasFatalFailure());
        cthirdperson = 0;
        LoadLevel(map);
        ASSERT_NE(g_player, nullptr) << log.FileText();
    }
    // One frame of the game, as its main loop runs it.
    void Frame(float dt)
    {
        app.UpdateInput();
        app.Update(dt);
        app.RenderFrame();
        tally.Look();
    }

    tBattleTally tally;
};

// A fighter whose foe comes straight at it keeps its aim on the foe (the player's bolts give no lead):
// its guns fire all the way in and both sides hit, whatever the first frame's time and the frame rate.
class HeadOnJoust : public BattleTest, public ::testing::WithParamInterface<std::pair<float, float>> {};

TEST_P(HeadOnJoust, FightersKeepTheirAimOnAFoeComingStraightOn)
{
    const float first = GetParam().first, dt = GetParam().second;
    ASSERT_NO_FATAL_FAILURE(Load({{"Joust.prs", "joust.scr\n"}, {"joust.scr", kJoust},
                                  {"Meshes/Ships/lancer.zdm", ShippedMesh("Meshes/Ships/lancer.zdm")}},
                                 "Joust"));
    Frame(first);
    // Closing at 120 a second from 500 units, they pass each other after about four seconds.
    for (float t = 0; t < 3.0f; t += dt)
        Frame(dt);
    std::vector<int> fighters;
    for (int id = 0; id <= g_classManager->LastIndex(); ++id)
        if (cObjRecord* r = g_classManager->GetObject(id); r && tBattleTally::SideOf(r->ResolveNative()) >= 0)
            fighters.push_back(id);
    ASSERT_EQ(fighters.size(), 6u);
    for (int id : fighters) {
        auto* ship = dynamic_cast<cObjShip*>(g_classManager->GetObject(id)->ResolveNative());
        EXPECT_GE(tally.ShotsOf(id), 10u) << "fighter " << id << " of faction " << int(ship->faction);
        EXPECT_FALSE(ship->m_ctrlFlags & SHIPCTRL_EVADING) << "fighter " << id << " broke off with its foe "
                                                           << std::sqrt(ship->targetDistSq) << " units away";
    }
    EXPECT_EQ(tally.hit[0], 3);
    EXPECT_EQ(tally.hit[1], 3);
}

INSTANTIATE_TEST_SUITE_P(FirstFrameAndStepTimes, HeadOnJoust,
                         ::testing::Values(std::make_pair(1.0f / 60, 1.0f / 60), std::make_pair(0.001f, 1.0f / 60),
                                           std::make_pair(0.5f, 1.0f / 60), std::make_pair(1.0f / 30, 1.0f / 30),
                                           std::make_pair(0.25f, 1.0f / 120), std::make_pair(0.02f, 0.02f)));

// The benchmark's battle at a fixed frame time: within a few seconds both sides fire, hit and
// destroy fighters of the other, and both still fly.
class BenchBattle : public BattleTest, public ::testing::WithParamInterface<int> {};

TEST_P(BenchBattle, FightsAtTheFrameRate)
{
    const float dt = 1.0f / GetParam();
    ASSERT_NO_FATAL_FAILURE(Load(BenchBattleFiles(), "BenchBattle"));
    for (int i = 0; i * dt < 4.0f; ++i)
        Frame(dt);
    for (int side = 0; side < 2; ++side) {
        EXPECT_GE(tally.firing[side], 20) << "side " << side;
        EXPECT_GE(tally.hit[side], 5) << "side " << side;
        EXPECT_GE(tally.destroyed[side], 1) << "side " << side;
        EXPECT_LT(tally.destroyed[side], 25) << "side " << side;
    }
}

INSTANTIATE_TEST_SUITE_P(FrameRates, BenchBattle, ::testing::Values(30, 60, 120));
