// A battle from script source in the headless world: a level makes two factions and their
// groups, a leader with two wingmen in formation and three raiders sent against the leader.
// The wingmen hold their slots, defend the leader, stay on the leash, wipe the raiders out
// (the raiders' trigger fires once) and fly back into formation.
#include "Mesh/MeshIO.h"
#include "ShipFixture.h"
#include "Ships/AIGroup.h"
#include "Ships/Faction.h"
#include "Support/LogCapture.h"
#include "Support/MeshBytes.h"
#include "World/Bullets.h"

namespace {

// The pairs of the location between the ship and ships of the faction.
int PairsOf(cObjShip* ship, int faction)
{
    int n = 0;
    // A location with no pair list gives 0.
    for (int i = 0; g_location->aiPairs && i <= g_location->aiPairs->last; ++i)
        if (tAIPair* p = g_location->aiPairs->items[i]; p && (p->a == ship || p->b == ship)) {
            auto* other = dynamic_cast<cObjShip*>(p->a == ship ? p->b : p->a);
            // Only pairs whose other end is a ship of the given faction are counted.
            n += other && other->faction == faction;
        }
    return n;
}

std::string ArmedMesh()
{
    // A size-5 cube with a static chunk appended; the chunk holds two dummies, GunL and GunR, 6
    // ahead of the centre.
    std::string bytes = CubeMeshFile(5.0f);
    cMeshBytes b;
    // The count of 2 is written before the two entries.
    b.Begin(CHUNK_STATIC).I32(2);
    b.I32(0).DummyBase("GunL", -3, 0, 6);
    b.I32(0).DummyBase("GunR", 3, 0, 6);
    b.End();
    return bytes + std::string(b.bytes.begin(), b.bytes.end());
}

// The script builds everything in the level's first Update, and phase keeps it from happening
// again. The wingmen use bullet type 0 and the raiders type 1. The raiders start about 2600 ahead
// along z. When they are all gone their group calls RaidersGone, whose Note is what the journal
// checks read.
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

class WingFightTest : public ShipWorldTest {
protected:
    // The level built and started: both sides made, their ships spawned and sent.
    void Start()
    {
        // The script has to compile before anything else here can happen.
        ASSERT_TRUE(Build({{"wing.prs", kLevel}}));
        // The hooks are saved before ConnectGroupsToWorld, and TearDown puts them back.
        saved = g_worldHooks;
        ConnectGroupsToWorld();
        // started is set only once the saved state exists, so TearDown restores nothing after a
        // failed Build.
        started = true;
        savedVM = g_scriptVM;
        g_scriptVM = vm;
        // The old harness is destroyed before the new one is made; the mesh folder follows it.
        world.reset();
        world = std::make_unique<cWorldHarness>(false);
        folder = std::make_unique<cMeshFolder>(std::vector<std::pair<std::string, std::string>>{{"ship.zdm", ArmedMesh()}});
        int levelID = cWorldHarness::Create("Level", 1);
        ASSERT_GE(levelID, 0) << Listing();
        ASSERT_NE(g_bulletManager, nullptr);
        // The two bullet types are registered only after creating the level, which is when
        // g_bulletManager is checked to exist.
        g_bulletManager->AddBulletType(0, "blue", 3.0f, 600.0f, 1.0f, 1.0f, 10.0f, 0.0f, 0, BULLET_FLAGR_LASER, "",
                                       nullptr, nullptr, nullptr, nullptr, nullptr);
        g_bulletManager->AddBulletType(0, "red", 3.0f, 600.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0, BULLET_FLAGR_LASER, "",
                                       nullptr, nullptr, nullptr, nullptr, nullptr);
        // Two frames at 0.02 let the level's first Update make the factions, groups and ships.
        world->Frame(dt);
        world->Frame(dt);
        ASSERT_NE(g_location->factions, nullptr);
        // last is an index, so 1 means two factions.
        ASSERT_EQ(g_location->factions->last, 1) << "both factions joined";
        wing = dynamic_cast<cAIGroup*>(g_location->GetGroup("Wing"));
        raiders = dynamic_cast<cAIGroup*>(g_location->GetGroup("Raiders"));
        ASSERT_NE(wing, nullptr);
        ASSERT_NE(raiders, nullptr);
    }
    void TearDown() override
    {
        if (started) {
            folder.reset();  // as it was made: after the harness
            world.reset();
            g_worldHooks = saved;
            g_scriptVM = savedVM;
        }
        ShipWorldTest::TearDown();
    }
    cAIFaction* Side(int n) { return dynamic_cast<cAIFaction*>(g_location->factions->items[n]); }
    // 0.02 s gives 50 frames per simulated second.
    static constexpr float dt = 0.02f;
    tWorldHooks saved{};
    bool started = false;
    cVMachine* savedVM = nullptr;
    std::unique_ptr<cMeshFolder> folder;
    cAIGroup* wing = nullptr;
    cAIGroup* raiders = nullptr;
};

TEST_F(WingFightTest, WingmenDefendTheirLeaderAndReturnToFormation)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(wing->Count(), 2);
    ASSERT_EQ(raiders->Count(), 3);
    auto* w0 = dynamic_cast<cObjShip*>(wing->Member(0));
    auto* w1 = dynamic_cast<cObjShip*>(wing->Member(1));
    cObjShip* boss = w0->Leader();
    ASSERT_NE(boss, nullptr) << "the wing escorts the boss";
    EXPECT_EQ(w1->Leader(), boss);
    // The message prints the raider's mode and its flags to help diagnose a raider that was never
    // sent.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(raiders->Member(i)->GetTargetEntity(), boss) << "raider " << i << " sent at the boss " << int(dynamic_cast<cObjShip*>(raiders->Member(i))->aiMode) << " " << raiders->Member(i)->m_ctrlFlags << " " << raiders->trigger.flags;

    // Slots first: both wingmen reach theirs before the raiders come near.
    bool inSlot[2] = {false, false};
    bool engaged[2] = {false, false};
    float farthest = 0.0f;
    int frames = 0;
    // The loop runs for at most 180 s (9000 frames) and stops early once no raider is left.
    for (; frames < int(180.0f / dt) && raiders->Count() > 0; ++frames) {
        world->Frame(dt);
        cObjShip* ws[2] = {w0, w1};
        for (int k = 0; k < 2; ++k) {
            // The flags are OR-ed in over all frames, so being in the slot or engaged once is
            // enough.
            inSlot[k] |= (ws[k]->m_brainFlags & SHIPBRAIN_IN_FORMATION) != 0;
            engaged[k] |= (ws[k]->m_ctrlFlags & SHIPCTRL_ATTACKING) != 0;
            // The distance of any wingman's target from the boss, as the largest value seen over
            // the whole fight.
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
    // The journal holds exactly one note.
    EXPECT_EQ(NativeJournal(), "raiders wiped out\n");

    // The winners fly back into formation on their leader.
    bool back = false;
    // Up to 60 s for both wingmen to report being in formation on the same frame.
    for (int i = 0; i < int(60.0f / dt) && !back; ++i) {
        world->Frame(dt);
        back = (w0->m_brainFlags & SHIPBRAIN_IN_FORMATION) && (w1->m_brainFlags & SHIPBRAIN_IN_FORMATION);
    }
    EXPECT_TRUE(back);
    EXPECT_EQ(w0->aiMode, AIMODE_FORMATION);
    EXPECT_EQ(NativeJournal(), "raiders wiped out\n") << "the trigger fired once";
}

// A raider that changes sides in the fight: it leaves the raiders' register for the flight's,
// keeps its pairs with the raiders only, stops fighting its new friends and they stop fighting
// it. Removed later, it leaves no register behind that still names it.
TEST_F(WingFightTest, ATurncoatLeavesItsOldSideAndFightsItsNewEnemies)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // 20 s (1000 frames) into the fight, so the pairs have been made.
    for (int i = 0; i < int(20.0f / dt); ++i)
        world->Frame(dt);
    ASSERT_EQ(raiders->Count(), 3) << "the fight is still on";
    auto* turncoat = dynamic_cast<cObjShip*>(raiders->Member(2));
    ASSERT_NE(turncoat, nullptr);
    ASSERT_GT(PairsOf(turncoat, 0), 0) << "paired with the flight before";
    // Faction 0 is the flight's side.
    turncoat->SetFaction(0, 1);

    // A count rather than a yes or no, so an entry listed twice would also fail.
    auto listed = [](cAIFaction* f, cBaseEntity* s) {
        int n = 0;
        for (int i = 0; f->m_fighters && i <= f->m_fighters->last; ++i)
            n += f->m_fighters->items[i] == s;
        return n;
    };
    EXPECT_EQ(listed(Side(1), turncoat), 0) << "gone from the raiders' register";
    EXPECT_EQ(listed(Side(0), turncoat), 1);
    EXPECT_EQ(PairsOf(turncoat, 0), 0) << "no pair with its new friends";
    // The two raiders that remain give one pair each.
    EXPECT_EQ(PairsOf(turncoat, 1), 2) << "one with each raider";
    for (int i = 0; i <= g_location->factions->last; ++i)
        for (int k = 0; Side(i)->m_fighters && k <= Side(i)->m_fighters->last; ++k)
            if (auto* s = dynamic_cast<cObjShip*>(Side(i)->m_fighters->items[k]); s && s != turncoat) {
                // Raiders may still fight the turncoat; flight ships must neither target nor
                // attack it, and it must not target them.
                bool hostile = s->faction == 1;
                EXPECT_TRUE(hostile || (s->GetTargetEntity() != turncoat && s->attackTarget.Get() != turncoat))
                    << "flight ship " << k << " still fights the turncoat";
                cBaseEntity* t = turncoat->GetTargetEntity();
                EXPECT_TRUE(hostile || t != s) << "the turncoat still fights flight ship " << k;
            }
    bool turned = false;
    // Within 8 s the turncoat must pick a raider as its target.
    for (int i = 0; i < int(8.0f / dt) && !turned; ++i) {
        world->Frame(dt);
        auto* t = dynamic_cast<cObjShip*>(turncoat->GetTargetEntity());
        turned = t && t->faction == 1;
    }
    EXPECT_TRUE(turned) << "it takes a raider as its target";

    int id = turncoat->m_objectID;
    Manager().RemoveObject(id);
    // 2 s of frames after removal, before checking.
    for (int i = 0; i < int(2.0f / dt); ++i)
        world->Frame(dt);
    EXPECT_EQ(Manager().GetObject(id), nullptr);
    // Every entry left in the registers must resolve by its ID back to the same entity, so none
    // still points at the removed ship.
    for (int i = 0; i <= g_location->factions->last; ++i)
        for (int k = 0; Side(i)->m_fighters && k <= Side(i)->m_fighters->last; ++k)
            if (cBaseEntity* e = Side(i)->m_fighters->items[k])
                EXPECT_EQ(EntityByID(e->m_objectID), e) << "faction " << i << " slot " << k << " names a live ship";
}

}  // namespace
