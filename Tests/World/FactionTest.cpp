// Factions: the registers and their byte-sized positions, names, groups sent by their objective,
// the escorts shared out among attacked capital ships, and the script interface.
#include "AIFixture.h"
#include "Ships/CapitalShip.h"
#include "Support/LogCapture.h"

namespace {

using FactionTest = AIWorldTest;

TEST_F(FactionTest, RegistersRemoveFindAndRefuseWhatAByteCannotName)
{
    cAIFaction& f = *factions[0];
    EXPECT_EQ(f.GetFaction(), 0);
    cObjShip* a = Fighter(0, {0, 0, 0});
    cObjShip* b = Fighter(0, {0, 0, 0});
    cObjShip* c = Fighter(0, {0, 0, 0});
    a->SetName("Hawk");
    b->SetName("Kite");
    // Positions 3 and -1 lie outside 0..2 and must be ignored, which leaves last at 2.
    f.RemoveFighter(3);
    f.RemoveFighter(-1);
    EXPECT_EQ(f.m_fighters->last, 2);
    // Removing position 1 leaves a hole: c stays at 2, nothing is moved down, and b is given 255,
    // the byte that marks no position.
    f.RemoveFighter(1);
    EXPECT_EQ(b->factionIndex, 255) << "b holds no position any more";
    EXPECT_EQ(f.m_fighters->items[0], a);
    EXPECT_EQ(f.m_fighters->items[2], c);
    EXPECT_EQ(f.FindShip("Kite"), nullptr);
    EXPECT_EQ(f.FindShip("hawk"), nullptr) << "case counts";
    cObjShip* capital = NewShip();
    capital->SetName("Hawk");
    EXPECT_EQ(f.AddCapital(capital), 0);
    // The fighter named Hawk is still registered, so finding the capital shows capitals are
    // searched first.
    EXPECT_EQ(f.FindShip("Hawk"), capital) << "capital ships first";

    // 300 fighters: positions 0..254 only; a slot a ship left is used again.
    cLogCapture log;
    std::vector<cObjShip*> fleet;
    for (int i = 0; i < 300; ++i)
        fleet.push_back(Fighter(0, {0, 0, float(i)}, 0.0f));
    EXPECT_EQ(f.m_fighters->last, 254);
    EXPECT_EQ(b->factionIndex, 255);
    EXPECT_EQ(fleet[0]->factionIndex, 1) << "b's slot";
    EXPECT_EQ(fleet[299]->factionIndex, 255) << "refused";
    EXPECT_NE(log.FileText().find("no room for fighter"), std::string::npos);
    // b's index is 255, so its death must not clear slot 1, which now holds fleet[0].
    b->Die(nullptr);
    EXPECT_EQ(f.m_fighters->items[1], fleet[0]) << "b's death leaves its old slot's new ship alone";
    // This removes the even-numbered ships, fleet[0] included, and a then dies. The only survivors
    // that were placed are the odd ones from 1 to 251, which is 126 ships, plus c.
    for (int i = 0; i < 300; i += 2)
        Manager().RemoveObject(fleet[i]->m_objectID);
    a->Die(nullptr);
    int live = 0;
    for (int i = 0; i <= f.m_fighters->last; ++i)
        if (cBaseEntity* e = f.m_fighters->items[i]) {
            ++live;
            EXPECT_EQ(EntityByID(e->m_objectID), e) << "slot " << i << " names a live ship";
            EXPECT_EQ(dynamic_cast<cObjShip*>(e)->factionIndex, i);
        }
    EXPECT_EQ(live, 1 + 126) << "c and the odd ships that found a place";
    world->Run(0.2f);
}

// A capital ship that changes sides leaves the old side's register and its defence list, and
// trades its pairs with the new enemies for the old ones; asked again, it is not listed twice.
TEST_F(FactionTest, ACapitalShipThatChangesSidesLeavesItsOldSide)
{
    auto* cap = dynamic_cast<cObjCapitalShip*>(world->Spawn("cObjCapitalShip"));
    ASSERT_NE(cap, nullptr);
    cap->m_ctrlFlags |= SHIPCTRL_DEFEND_ME;
    cap->SetFaction(0, 1);
    cObjShip* red = Fighter(1, {0, 0, 100});
    ASSERT_EQ(factions[0]->m_defended.size(), 1u);
    // SHIPCTRL_DEFEND_ME puts the capital on faction 0's defence list, and the red fighter gives
    // it one pair.
    ASSERT_EQ(PairsNaming(cap), 1);
    cap->SetFaction(1, 1);
    EXPECT_EQ(factions[0]->m_capitals->items[0], nullptr);
    EXPECT_TRUE(factions[0]->m_defended.empty());
    ASSERT_NE(factions[1]->m_capitals, nullptr);
    EXPECT_EQ(factions[1]->m_capitals->items[0], cap);
    EXPECT_EQ(PairsNaming(red), 0) << "friends now";
    cObjShip* blue = Fighter(0, {0, 0, -100});
    EXPECT_EQ(PairsNaming(cap), 1) << "paired with the new enemy";
    // blue pairs with the capital and with the red fighter, so it appears in 2 pairs.
    EXPECT_EQ(PairsNaming(blue), 2);
    cap->SetFaction(1, 1);
    EXPECT_EQ(factions[1]->m_capitals->last, 0) << "listed once";
    int id = cap->m_objectID;
    // After removal and a short run, the new side's slot is cleared and blue's pair with the
    // capital is gone.
    Manager().RemoveObject(id);
    world->Run(0.2f);
    EXPECT_EQ(factions[1]->m_capitals->items[0], nullptr);
    EXPECT_EQ(PairsNaming(blue), 1) << "only its pair with the red fighter";
}

TEST_F(FactionTest, EscortsAreSharedAmongAttackedCapitals)
{
    // BRAIN_DAMAGED marks each capital as attacked. The two passes show escorts being handed out
    // over successive updates: in the first case 7 fighters become 3 and 3, and then 4 and 3.
    struct tCase {
        std::vector<tVector3> capitals;
        int fighters;
        std::vector<int> firstPass;  // escorts of each capital after one update
        std::vector<int> secondPass;
    } cases[] = {
        {{{0, 0, 0}, {0, 0, 100}}, 7, {3, 3}, {4, 3}},
        {{{-100, 0, 0}, {100, 0, 0}}, 1, {0, 1}, {0, 1}},  // the same distance: the later one
        {{{0, 0, 4000}}, 3, {0}, {0}},                       // beyond 3162 units
    };
    for (const tCase& c : cases) {
        Sides();
        cAIFaction& f = *factions[0];
        std::vector<cObjShip*> caps;
        for (const tVector3& p : c.capitals) {
            cObjShip* cap = NewShip();
            cap->SetPos(p);
            cap->m_ctrlFlags |= SHIPCTRL_DEFEND_ME;
            cap->m_brainFlags |= BRAIN_DAMAGED;
            f.AddCapital(cap);
            caps.push_back(cap);
        }
        std::vector<cObjShip*> fleet;
        for (int i = 0; i < c.fighters; ++i)
            fleet.push_back(Fighter(0, {0, 0, 0}, 0.0f));
        // A fighter in group 0 is counted separately and must never become an escort.
        cObjShip* grouped = Fighter(0, {0, 0, 0}, 0.0f);
        grouped->groupIndex = 0;
        auto count = [&](std::vector<int> expect, const char* when) {
            for (size_t k = 0; k < caps.size(); ++k) {
                int n = 0;
                for (cObjShip* s : fleet)
                    n += s->Leader() == caps[k];
                EXPECT_EQ(n, expect[k]) << when << ", capital " << k << " of " << caps.size();
            }
            EXPECT_EQ(grouped->Leader(), nullptr) << "a group's ship is no escort";
        };
        f.Update(0.02f);
        count(c.firstPass, "first pass");
        f.Update(0.02f);
        count(c.secondPass, "second pass");
    }
}

TEST_F(FactionTest, AStillCapitalOrOneWithADefensiveGroupGetsNoFreeEscorts)
{
    cAIFaction& f = *factions[0];
    cObjShip* cap = NewShip();
    cap->SetName("Ark");
    cap->m_ctrlFlags |= SHIPCTRL_DEFEND_ME;
    f.AddCapital(cap);
    cObjShip* free = Fighter(0, {0, 0, 0}, 0.0f);
    f.Update(0.02f);
    // The capital was never marked damaged, so the free fighter stays without a leader.
    EXPECT_EQ(free->Leader(), nullptr) << "never attacked";

    // The group is given Ark by name as its objective. Once the capital is attacked, the group
    // takes it as its defended capital (index 0) and the free fighter is left alone.
    f.AddGroup("Guard", 1, "", -1, 0, "Ark", 2, "");
    cObjShip* guard = Fighter(0, {0, 0, 50}, 0.0f);
    guard->AddToGroup(0);
    cap->m_brainFlags |= BRAIN_DAMAGED;
    f.Update(0.02f);
    auto* g = dynamic_cast<cAIGroup*>(g_location->GetGroup(0));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->defendedCapital, 0);
    EXPECT_EQ(guard->Leader(), cap);
    EXPECT_EQ(free->Leader(), nullptr) << "the group defends it";
    // Removing the capital must reset the group's index to -1 and empty the defence list, so no
    // stale index remains.
    f.RemoveCapital(0);
    EXPECT_EQ(g->defendedCapital, -1);
    EXPECT_TRUE(f.m_defended.empty());
}

TEST_F(FactionTest, GroupsStartedByTheirObjective)
{
    cAIFaction& f = *factions[0];
    cObjShip* target = Fighter(1, {0, 0, 2000});
    target->SetName("Bandit");
    f.AddGroup("Hunters", 1, "", -1, 0, "Bandit", 1, "");
    // The three objectives cover the three outcomes: a name that exists, a name that does not, and
    // "(null)".
    f.AddGroup("Seekers", 1, "", -1, 0, "Nobody", 0, "");
    f.AddGroup("Idle", 1, "", -1, 0, "(null)", 1, "");
    cObjShip* hunter = Fighter(0, {0, 0, 0});
    cObjShip* seeker = Fighter(0, {0, 0, 5000});
    cObjShip* idle = Fighter(0, {0, 0, 0});
    hunter->AddToGroup(0);
    seeker->AddToGroup(1);
    idle->AddToGroup(2);
    auto* hunters = dynamic_cast<cAIGroup*>(g_location->GetGroup(0));
    ASSERT_NE(hunters, nullptr);
    EXPECT_EQ(hunters->faction, 0);
    f.Update(0.02f);
    EXPECT_EQ(hunter->GetTargetEntity(), target) << "found: designated";
    EXPECT_TRUE(hunter->m_ctrlFlags & SHIPCTRL_DESIGNATED);
    EXPECT_EQ(hunter->aiMode, AIMODE_ATTACK);
    EXPECT_EQ(seeker->aiMode, AIMODE_ATTACK) << "not found: attacks without a target";
    EXPECT_FALSE(seeker->m_ctrlFlags & SHIPCTRL_DESIGNATED);
    EXPECT_EQ(idle->aiMode, AIMODE_NONE) << "no objective";
    EXPECT_TRUE(hunters->trigger.flags & AIGROUP_ATTACKING);
    // Started once: a member dropping its target lets the group be sent again.
    hunter->AbortTarget();
    EXPECT_FALSE(hunters->trigger.flags & AIGROUP_ATTACKING);
    f.Update(0.02f);
    EXPECT_EQ(hunter->GetTargetEntity(), target);
}

TEST_F(FactionTest, AttackSparesWingmenAndScriptsReachTheFaction)
{
    // The script class adds only Number on top of cAIFaction, so Create can be checked to return a
    // native cAIFaction.
    ASSERT_TRUE(Build({{"side.prs", R"(
class Side based cAIFaction {
  int Number() { return GetFaction(); }
}
)"}}));
    Sides();
    cObjShip* lead = Fighter(0, {0, 0, 0});
    cObjShip* w = Fighter(0, {50, 0, 0});
    cObjShip* s = Fighter(0, {0, 0, 100});
    w->StartFormation(lead);
    // Attack puts the free fighter s into attack mode but leaves the wingman in formation behind
    // its leader.
    factions[0]->Attack();
    EXPECT_EQ(s->aiMode, AIMODE_ATTACK);
    EXPECT_EQ(w->aiMode, AIMODE_FORMATION);
    int id = cWorldHarness::Create("Side", 1);
    ASSERT_NE(id, -1);
    auto* side = dynamic_cast<cAIFaction*>(Native(id));
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->m_faction, -1) << "the level declared two";
}

}  // namespace
