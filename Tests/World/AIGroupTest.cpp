// Groups of ships: joining, orders through Use, and the trigger that fires when the last member goes.
#include "EventFakes.h"
#include "Ships/AIGroup.h"
#include "Ships/Ships.h"
#include "Support/LogCapture.h"
#include "WorldFixture.h"

#include <string>

namespace {

// A ship that notes the orders it gets in one journal shared by the test.
class cOrderShip : public cObjShip {
public:
    explicit cOrderShip(std::string* journal, const char* tag) : journal(journal), tag(tag) {}
    void Activate() override { *journal += tag + " wake\n"; }
    void DesignateTarget(cBaseEntity* e) override
    {
        *journal += tag + " target " + std::to_string(e ? e->m_objectID : -2) + "\n";
    }
    void StartAttack() override { *journal += tag + " attack\n"; }
    void StartFormation(cObjShip* leader) override
    {
        *journal += tag + " follow " + std::to_string(leader ? leader->m_objectID : -2) + "\n";
    }
    std::string* journal;
    std::string tag;
};

// A world fixture whose location makes groups; the world's hooks are put back at the end.
template <class Base>
class tGroupsConnected : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        saved = g_worldHooks;
        ConnectGroupsToWorld();
    }
    void TearDown() override
    {
        Base::TearDown();
        g_worldHooks = saved;
    }
    tWorldHooks saved;
};

class AIGroupTest : public tGroupsConnected<LocatedWorldTest> {
protected:
    // A group registered with the location whose trigger shows "<name> gone" on the HUD.
    cAIGroup* Group(const char* name, int inactive = 0)
    {
        message = std::string(name) + " gone";
        return dynamic_cast<cAIGroup*>(world->location->AddGroup(name, 3, nullptr, -1, inactive, message.c_str()));
    }
    // A ship in the class manager's table, which the group does not own.
    cOrderShip* Managed(const char* tag)
    {
        auto* s = new cOrderShip(&journal, tag);
        cObjRecord* r = Manager().AddManaged(s);
        EXPECT_NE(r, nullptr);
        if (r)
            r->ResolveNative();  // gives the ship its object ID
        EXPECT_GE(s->m_objectID, 0);
        return s;
    }
    cFakeEvents events;
    std::string journal;
    std::string message;
};

TEST_F(AIGroupTest, TheLocationRegistersAndFindsTheGroup)
{
    Group("Alpha");
    cAIGroup* g = Group("Beta", 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(world->location->GetGroup(1), g);
    EXPECT_EQ(world->location->GetGroup("Beta"), g);
    EXPECT_EQ(g->trigger.groupIndex, 1);
    EXPECT_EQ(g->trigger.flags, uint32_t(AIGROUP_INACTIVE));
    EXPECT_EQ(world->location->AddGroup(nullptr, 1, nullptr, 0, 0, nullptr), nullptr);
    // The count only sizes the list: a wild one from a script allocates nothing huge.
    auto* wild = dynamic_cast<cAIGroup*>(world->location->AddGroup("Wild", 0x7fffffff, nullptr, 0, 0, nullptr));
    ASSERT_NE(wild, nullptr);
    EXPECT_LE(wild->members->capacity, 4096);
}

// Owned ships (outside the class manager) are deleted by whoever ends them; the group lets go
// of each once, and fires exactly when the third goes, then again for a stray removal.
TEST_F(AIGroupTest, TheTriggerFiresWhenTheLastMemberGoes)
{
    cAIGroup* g = Group("Wing");
    ASSERT_NE(g, nullptr);
    cOrderShip* ships[3];
    for (auto*& s : ships) {
        s = new cOrderShip(&journal, "s");
        s->AddToGroup(0);
    }
    ASSERT_EQ(g->Count(), 3);
    EXPECT_EQ(g->AddEntity(ships[1]), 1) << "a second join keeps one entry";
    EXPECT_EQ(g->AddEntity(nullptr), -1);
    delete ships[0];
    delete ships[2];
    EXPECT_EQ(events.Take(), "");
    EXPECT_EQ(g->Count(), 1);
    delete ships[1];
    EXPECT_EQ(events.Take(), "msg Wing gone\n");
    cOrderShip stranger(&journal, "x");
    g->RemEntity(&stranger);
    EXPECT_EQ(events.Take(), "msg Wing gone\n");
}

// RemEntity from outside deletes an owned ship and leaves a managed one alone; the group's end
// deletes the owned ships still listed (the sanitizer tree catches a double or missing delete).
TEST_F(AIGroupTest, TheGroupOwnsOnlyShipsOutsideTheTable)
{
    cAIGroup* g = Group("Wing");
    cOrderShip* managed = Managed("m");
    g->AddEntity(managed);
    auto* owned = new cOrderShip(&journal, "o");
    owned->AddToGroup(0);
    g->AddEntity(new cOrderShip(&journal, "left"));
    g->RemEntity(owned);
    g->RemEntity(managed);
    EXPECT_EQ(g->Count(), 1);
    EXPECT_EQ(events.Take(), "");
    EXPECT_EQ(managed->journal, &journal) << "still alive";
}

// A ship that changes groups leaves the old one alive: no ship was lost, so the old group's
// trigger stays quiet; the new group fires when the ship goes.
TEST_F(AIGroupTest, AShipMovesToAnotherGroup)
{
    cAIGroup* first = Group("First");
    cAIGroup* second = Group("Second");
    auto* s = new cOrderShip(&journal, "s");
    s->AddToGroup(0);
    s->AddToGroup(1);
    EXPECT_EQ(first->Count(), 0);
    EXPECT_EQ(second->Count(), 1);
    EXPECT_EQ(events.Take(), "");
    delete s;
    EXPECT_EQ(events.Take(), "msg Second gone\n");
}

TEST_F(AIGroupTest, UseWakesMembersAndGivesTheOrder)
{
    cOrderShip* enemy = Managed("enemy");
    cOrderShip* rock = Managed("rock");
    rock->m_flags &= ~ENTF_SHIP;
    const int notAShip = rock->m_objectID;
    cAIGroup* g = Group("Wing", 1);
    g->AddEntity(Managed("a"));
    g->AddEntity(Managed("b"));
    const std::string id = std::to_string(enemy->m_objectID);

    g->Use(ENTUSE_ORDER_ATTACK, notAShip);
    EXPECT_EQ(journal, "a wake\nb wake\n") << "an activator that is no ship only wakes them";
    EXPECT_EQ(g->trigger.flags, 0u);
    journal.clear();
    g->Use(ENTUSE_ORDER_ATTACK, enemy->m_objectID);
    EXPECT_EQ(journal, "a target " + id + "\na attack\nb target " + id + "\nb attack\n");
    EXPECT_EQ(g->trigger.flags, uint32_t(AIGROUP_ATTACKING));
    journal.clear();
    g->Use(ENTUSE_ORDER_DEFEND, enemy->m_objectID);
    EXPECT_EQ(journal, "a follow " + id + "\nb follow " + id + "\n");
    journal.clear();
    g->Use(5, enemy->m_objectID);
    g->Use(ENTUSE_ORDER_ATTACK, 9999);
    EXPECT_EQ(journal, "") << "other codes and dead IDs do nothing to awake members";
    g->StartAttack(nullptr);
    EXPECT_EQ(journal, "a attack\nb attack\n");
    EXPECT_EQ(g->trigger.flags, uint32_t(AIGROUP_ATTACKING | AIGROUP_FORMATION));

    cAIGroup empty;
    empty.trigger.flags = AIGROUP_INACTIVE;
    empty.Use(ENTUSE_ORDER_ATTACK, enemy->m_objectID);
    EXPECT_EQ(empty.trigger.flags, uint32_t(AIGROUP_INACTIVE)) << "no list: Use does nothing";
}

TEST_F(AIGroupTest, NamesAndList)
{
    cAIGroup g;
    g.SetName("");
    EXPECT_EQ(g.name, nullptr);
    g.SetName("Wing");
    EXPECT_STREQ(g.name, "Wing");
    g.SetTrgName("Carrier");
    g.SetTrgName(nullptr);
    EXPECT_STREQ(g.objective, "Carrier") << "null keeps it";
    g.SetTrgName("(null)");
    EXPECT_EQ(g.objective, nullptr);
    g.SetTrgName("Carrier");
    g.SetTrgName("");
    EXPECT_EQ(g.objective, nullptr);
    g.InitList(0);
    ASSERT_NE(g.members, nullptr);
    EXPECT_EQ(g.members->capacity, 2);
    g.InitList(50);
    EXPECT_EQ(g.members->capacity, 2) << "an existing list stays";
}

// Groups made by a level's location, for ships built from script source.
using ScriptGroupTest = tGroupsConnected<WorldTest>;

// Script ships join by index; a trigger aimed at the group's name sends them into the attack.
TEST_F(ScriptGroupTest, ScriptShipsJoinAGroupThatATriggerSendsToAttack)
{
    ASSERT_TRUE(Build({{"wing.prs", R"(
class Wingman based cObjShip {
  void Spawn() { AddToGroup(0); }
}
)"}}));
    cLocation* loc = WithLocation();
    auto* g = dynamic_cast<cAIGroup*>(loc->AddGroup("Wing", 2, nullptr, -1, 1, "gone"));
    ASSERT_NE(g, nullptr);
    int a = cWorldHarness::Create("Wingman", 1);
    int b = cWorldHarness::Create("Wingman", 1);
    ASSERT_EQ(g->Count(), 2);
    EXPECT_EQ(g->Member(0), Native(a));
    EXPECT_EQ(g->Member(1), Native(b));
    loc->TriggerObj("Wing", ENTUSE_ORDER_ATTACK, b, nullptr);
    EXPECT_EQ(g->trigger.flags, uint32_t(AIGROUP_ATTACKING)) << "woken and attacking";
}

// A level wins when its enemy group is wiped out and loses with its escort. A ship sent from
// the enemies to the escort wins nothing; the enemy that dies wins the level, once, and the
// escort removed from the level loses it, once.
TEST_F(ScriptGroupTest, ALevelIsWonWhenItsEnemiesDieNotWhenOneChangesSides)
{
    ASSERT_TRUE(Build({{"sides.prs", R"(
class Enemy based cObjShip {
  void Spawn() { AddToGroup(0); }
}
class Turncoat based cObjShip {
  void Spawn() {
    AddToGroup(0);
    AddToGroup(1);
  }
}
void DoWinGame() { Note("won"); }
void DoLooseGame() { Note("lost"); }
)"}}));
    cLocation* loc = WithLocation();
    cVMachine* savedVM = g_scriptVM;
    g_scriptVM = vm;
    ASSERT_NE(loc->AddGroup("Enemies", 2, nullptr, TRGEV_HUD_WINGAME, 0, nullptr), nullptr);
    ASSERT_NE(loc->AddGroup("Escort", 1, nullptr, TRGEV_HUD_LOOSEGAME, 0, nullptr), nullptr);
    int turncoat = cWorldHarness::Create("Turncoat", 1);
    int enemy = cWorldHarness::Create("Enemy", 1);
    world->Run(0.5f);
    EXPECT_EQ(NativeJournal(), "") << "changing sides loses no ship";
    dynamic_cast<cBaseEntity*>(Native(enemy))->Die(nullptr);
    world->Run(8.0f); // a dying ship tumbles up to 5.5 s before it explodes and goes
    EXPECT_EQ(Manager().GetObject(enemy), nullptr) << "dead and removed";
    EXPECT_EQ(NativeJournal(), "won\n");
    Manager().RemoveObject(turncoat);
    world->Run(0.5f);
    EXPECT_EQ(NativeJournal(), "won\nlost\n");
    g_scriptVM = savedVM;
}

// A ship that asks for a group the level has not made yet joins nothing and says so; once the
// level makes the group, only its real members count: the early joiner's death wins nothing.
TEST_F(ScriptGroupTest, AJoinBeforeTheGroupExistsFailsAndWinsNothing)
{
    ASSERT_TRUE(Build({{"early.prs", R"(
class Enemy based cObjShip {
  void Spawn() { AddToGroup(0); }
}
void DoWinGame() { Note("won"); }
)"}}));
    cLocation* loc = WithLocation();
    cVMachine* savedVM = g_scriptVM;
    g_scriptVM = vm;
    cLogCapture log;
    auto ship = [this](int id) { return dynamic_cast<cObjShip*>(Native(id)); };
    int early = cWorldHarness::Create("Enemy", 1);
    EXPECT_EQ(ship(early)->groupIndex, -1);
    EXPECT_EQ(Occurrences(log.FileText(), "cannot join group 0"), 1);
    auto* g = dynamic_cast<cAIGroup*>(loc->AddGroup("Enemies", 2, nullptr, TRGEV_HUD_WINGAME, 0, nullptr));
    ASSERT_NE(g, nullptr);
    int late = cWorldHarness::Create("Enemy", 1);
    EXPECT_EQ(ship(late)->groupIndex, 0);
    ship(late)->AddToGroup(7);
    EXPECT_EQ(ship(late)->groupIndex, 0) << "a failed move keeps the group the ship has";
    EXPECT_EQ(g->Count(), 1);

    ship(early)->Die(nullptr);
    world->Run(8.0f);  // tumbling, explosion and removal
    EXPECT_EQ(Manager().GetObject(early), nullptr);
    EXPECT_EQ(NativeJournal(), "") << "not a member";
    ship(late)->Die(nullptr);
    world->Run(8.0f);
    EXPECT_EQ(NativeJournal(), "won\n");
    g_scriptVM = savedVM;
}

}  // namespace
