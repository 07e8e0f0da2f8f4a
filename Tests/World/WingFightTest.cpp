// A battle from script source in the headless world: a level makes two factions and their
// groups, a leader with two wingmen in formation and three raiders sent against the leader.
// The wingmen hold their slots, defend the leader, stay on the leash, wipe the raiders out
// (the raiders' trigger fires once) and fly back into formation.
#include "Mesh/MeshIO.h"
#include "ShipFixture.h"
#include "Ships/AIGroup.h"
#include "Support/LogCapture.h"
#include "Support/MeshBytes.h"
#include "World/Bullets.h"

namespace {

std::string ArmedMesh()
{
    std::string bytes = CubeMeshFile(5.0f);
    cMeshBytes b;
    b.Begin(CHUNK_STATIC).I32(2);
    b.I32(0).DummyBase("GunL", -3, 0, 6);
    b.I32(0).DummyBase("GunR", 3, 0, 6);
    b.End();
    return bytes + std::string(b.bytes.begin(), b.bytes.end());
}

const char* kLevel = R"SCR(
class Boss based cObjShip {
  void Spawn() {
    SetModel("ship.zdm");
    SetMaxSpeed(30.0);
    SetMaxHull(100000.0);
    SetFaction(0, 1);
    cObjShip.Spawn();
  }
}
class Wingman based cObjShip {
  void Spawn() {
    SetModel("ship.zdm");
    SetMaxSpeed(60.0);
    SetMaxHull(2000.0);
    SetNrPrimary(2);
    AddWeapon(ITM_WEAPON_LASER, 0.2, 2.0, 0, "GunL", 0);
    AddWeapon(ITM_WEAPON_LASER, 0.2, 2.0, 0, "GunR", 0);
    SetFaction(0, 1);
    AddToGroup(0);
    cObjShip.Spawn();
  }
}
class Raider based cObjShip {
  void Spawn() {
    SetModel("ship.zdm");
    SetMaxSpeed(50.0);
    SetMaxHull(30.0);
    SetNrPrimary(1);
    AddWeapon(ITM_WEAPON_LASER, 0.5, 2.0, 1, "GunL", 0);
    SetFaction(1, 1);
    AddToGroup(1);
    cObjShip.Spawn();
  }
}
class WingL based Wingman { void Spawn() { Wingman.Spawn(); SetPosition(-150.0, 0.0, -50.0); } }
class WingR based Wingman { void Spawn() { Wingman.Spawn(); SetPosition(150.0, 0.0, -50.0); } }
class RaiderA based Raider { void Spawn() { Raider.Spawn(); SetPosition(-300.0, 0.0, 2600.0); } }
class RaiderB based Raider { void Spawn() { Raider.Spawn(); SetPosition(0.0, 300.0, 2700.0); } }
class RaiderC based Raider { void Spawn() { Raider.Spawn(); SetPosition(300.0, 0.0, 2600.0); } }
void RaidersGone() { Note("raiders wiped out"); }
class Level based cLocation {
  cAIFaction blue<managed>;
  cAIFaction red<managed>;
  int phase;
  int boss;
  void Spawn() { phase = 0; }
  void Update(float t) {
    cLocation.Update(t);
    if (phase == 0) {
      phase = 1;
      SetNrFactions(2);
      SetFactionStatus(0, 1, 1);
      blue.Spawn();
      red.Spawn();
      blue.AddGroup("Wing", 2, "", 0, 0, "(null)", 2, "");
      red.AddGroup("Raiders", 3, "RaidersGone", -6, 0, "", 1, "");
      boss = ScrCreateClass("Boss", 1);
      ScrCreateClass("WingL", 1);
      ScrCreateClass("WingR", 1);
      ScrCreateClass("RaiderA", 1);
      ScrCreateClass("RaiderB", 1);
      ScrCreateClass("RaiderC", 1);
      TriggerEvent("Wing", ENTUSE_ORDER_DEFEND, boss, "");
      TriggerEvent("Raiders", ENTUSE_ORDER_ATTACK, boss, "");
    }
  }
}
)SCR";

using WingFightTest = ShipWorldTest;

TEST_F(WingFightTest, WingmenDefendTheirLeaderAndReturnToFormation)
{
    ASSERT_TRUE(Build({{"wing.prs", kLevel}}));
    tWorldHooks saved = g_worldHooks;
    ConnectGroupsToWorld();
    cVMachine* savedVM = g_scriptVM;
    g_scriptVM = vm;
    world.reset();
    world = std::make_unique<cWorldHarness>(false);
    cMeshFolder folder({{"ship.zdm", ArmedMesh()}});
    int levelID = cWorldHarness::Create("Level", 1);
    ASSERT_GE(levelID, 0) << Listing();
    ASSERT_NE(g_bulletManager, nullptr);
    g_bulletManager->AddBulletType(0, "blue", 3.0f, 600.0f, 1.0f, 1.0f, 10.0f, 0.0f, 0, BULLET_FLAGR_LASER, "",
                                   nullptr, nullptr, nullptr, nullptr, nullptr);
    g_bulletManager->AddBulletType(0, "red", 3.0f, 600.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0, BULLET_FLAGR_LASER, "",
                                   nullptr, nullptr, nullptr, nullptr, nullptr);
    const float dt = 0.02f;
    world->Frame(dt);
    world->Frame(dt);
    ASSERT_NE(g_location->factions, nullptr);
    ASSERT_EQ(g_location->factions->last, 1) << "both factions joined";
    auto* wing = dynamic_cast<cAIGroup*>(g_location->GetGroup("Wing"));
    auto* raiders = dynamic_cast<cAIGroup*>(g_location->GetGroup("Raiders"));
    ASSERT_NE(wing, nullptr);
    ASSERT_NE(raiders, nullptr);
    ASSERT_EQ(wing->Count(), 2);
    ASSERT_EQ(raiders->Count(), 3);
    auto* w0 = dynamic_cast<cObjShip*>(wing->Member(0));
    auto* w1 = dynamic_cast<cObjShip*>(wing->Member(1));
    cObjShip* boss = w0->Leader();
    ASSERT_NE(boss, nullptr) << "the wing escorts the boss";
    EXPECT_EQ(w1->Leader(), boss);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(raiders->Member(i)->GetTargetEntity(), boss) << "raider " << i << " sent at the boss " << int(dynamic_cast<cObjShip*>(raiders->Member(i))->aiMode) << " " << raiders->Member(i)->m_ctrlFlags << " " << raiders->trigger.flags;

    // Slots first: both wingmen reach theirs before the raiders come near.
    bool inSlot[2] = {false, false};
    bool engaged[2] = {false, false};
    float farthest = 0.0f;
    int frames = 0;
    for (; frames < int(180.0f / dt) && raiders->Count() > 0; ++frames) {
        world->Frame(dt);
        cObjShip* ws[2] = {w0, w1};
        for (int k = 0; k < 2; ++k) {
            inSlot[k] |= (ws[k]->m_brainFlags & SHIPBRAIN_IN_FORMATION) != 0;
            engaged[k] |= (ws[k]->m_ctrlFlags & SHIPCTRL_ATTACKING) != 0;
            if (cBaseEntity* t = ws[k]->GetTargetEntity())
                farthest = std::max(farthest, std::sqrt(Vec3LengthSq(Vec3Sub(t->m_pos, boss->m_pos))));
        }
    }
    EXPECT_EQ(raiders->Count(), 0) << "wiped out within three minutes";
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(inSlot[k]) << "wingman " << k << " held its slot";
        EXPECT_TRUE(engaged[k]) << "wingman " << k << " engaged";
    }
    EXPECT_LE(farthest, 2500.0f) << "no target kept beyond the leash";
    EXPECT_EQ(NativeJournal(), "raiders wiped out\n");

    // The winners fly back into formation on their leader.
    bool back = false;
    for (int i = 0; i < int(60.0f / dt) && !back; ++i) {
        world->Frame(dt);
        back = (w0->m_brainFlags & SHIPBRAIN_IN_FORMATION) && (w1->m_brainFlags & SHIPBRAIN_IN_FORMATION);
    }
    EXPECT_TRUE(back);
    EXPECT_EQ(w0->aiMode, AIMODE_FORMATION);
    EXPECT_EQ(NativeJournal(), "raiders wiped out\n") << "the trigger fired once";
    g_worldHooks = saved;
    g_scriptVM = savedVM;
}

}  // namespace
