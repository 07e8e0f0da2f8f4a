// Relinking: classes, states and calls bound by name across units and projects,
// base-operation overrides bound by name, and symbols that cannot be bound.
#include "UnitFixture.h"

namespace {

tUnitClass Script(const char* name, const char* parent, std::vector<tUnitEntry> own)
{
    tUnitClass c;
    c.name = name;
    c.parent = parent;
    c.parentKind = *parent ? 2 : 1;
    c.own = std::move(own);
    return c;
}

tUnitState State(const char* name, std::vector<tUnitEntry> own)
{
    tUnitState s;
    s.name = name;
    s.own = std::move(own);
    return s;
}

// A unit of n instructions, the prologue first.
tUnit UnitOf(int n, std::vector<tUnitClass> classes, std::vector<tUnitLink> links = {})
{
    tUnit u;
    u.exports = UnitExports();
    u.classes = std::move(classes);
    u.links = std::move(links);
    u.code = Prologue();
    while ((int)u.code.size() < n)
        u.code.push_back(Sys(OP_NOP));
    return u;
}

int Occurrences(const std::string& text, const std::string& what)
{
    return Count(text, what);
}

TEST_F(UnitTest, ClassesAndStatesInheritAcrossUnits)
{
    // Unit 1: Base with a state Idle. Unit 2: Leaf on Middle, which unit 3 defines on Base:
    // Leaf's link comes first, so its entries bind only in a repeat pass.
    tUnitClass base = Script("Base", "", {{4, 1, 0}, {5, 1, 0}});
    base.states = {State("Idle", {{7, 1, 0}, {8, 1, 0}})};
    tUnitClass leaf = Script("Leaf", "Middle", {{-1, 1, -9}, {-1, 1, -9}, {3, 1, 0}});
    tUnit second = UnitOf(6, {leaf}, {{-9, "Middle"}, {-0x10000, "Base"}});
    second.code[5] = Sys(OP_PUSC, -0x10000);  // names Base, a class of another unit
    tUnitClass middle = Script("Middle", "Base", {{-1, 1, -7}, {-1, 1, -7}});
    middle.states = {State("Idle", {{-1, 1, -7}, {-1, 1, -7}}), State("Fight", {{-1, 1, -7}})};
    cUnitBuilder b;
    b.Unit(UnitOf(10, {base}));
    b.Unit(second);
    b.Unit(UnitOf(4, {middle}, {{-7, "Base"}}));
    ASSERT_EQ(SmartLoad(b), 1) << log.DebugText();

    cScrClass* m = Class("Middle");
    EXPECT_EQ(m->ownTable[0].entry, 4);
    EXPECT_EQ(m->ownTable[1].entry, 5);
    // A state takes the entries of the parent's state of the same name, others the class's.
    EXPECT_EQ(m->states->items[0]->ownTable[0].entry, 7);
    EXPECT_EQ(m->states->items[0]->ownTable[1].entry, 8);
    EXPECT_EQ(m->states->items[1]->ownTable[0].entry, 4);
    cScrClass* l = Class("Leaf");
    EXPECT_EQ(l->ownTable[0].entry, 4);
    EXPECT_EQ(l->ownTable[1].entry, 5);
    EXPECT_EQ(l->ownTable[2].entry, 10 + 3);
    EXPECT_EQ(vm->GetCode()[10 + 5].argument, 0);  // Base's class index
    EXPECT_EQ(vm->GetLinkCount(), 0);             // links are consumed
    EXPECT_EQ(log.DebugText().find("Unable to link"), std::string::npos) << log.DebugText();
}

TEST_F(UnitTest, GlobalCallIntoAnEarlierProjectBinds)
{
    tUnit first = UnitOf(8, {});
    first.functions = {{"Helper", 6}};
    cUnitBuilder one;
    one.Unit(first);
    ASSERT_EQ(SmartLoad(one), 1) << log.DebugText();

    tUnit second = UnitOf(3, {}, {{-1, "Helper"}});
    second.code = {Sys(OP_PSIP), Sys(OP_EXCL, -1), Sys(OP_RET)};
    cUnitBuilder two;
    two.Unit(second);
    ASSERT_EQ(SmartLoad(two), 1) << log.DebugText();
    EXPECT_EQ(vm->GetCode()[8 + 1].argument, 6);
    EXPECT_EQ(vm->GetUnresolved().size(), 1u);  // kept for later relinks, which no longer match it
}

TEST_F(UnitTest, BaseOverridesBindByName)
{
    tUnitClass pilot = Script("Pilot", "", {{4, 1, 0}, {5, 2, 0}});
    pilot.functions = {{"Update", 1}};
    pilot.base = BaseTable({BASEFNC_UPDATE, BASEFNC_DRAW});
    tUnitState alert = State("Alert", {{6, 1, 0}});
    alert.functions = {{"Update", 0}};
    alert.base = BaseTable({BASEFNC_UPDATE, BASEFNC_BEGIN});
    pilot.states = {alert};
    cUnitBuilder b;
    b.Unit(UnitOf(8, {pilot}));
    ASSERT_EQ(SmartLoad(b), 1) << log.DebugText();

    cScrClass* c = Class("Pilot");
    EXPECT_EQ(c->baseTable[BASEFNC_UPDATE].entry, 5);
    EXPECT_EQ(c->baseTable[BASEFNC_DRAW].entry, -1);
    EXPECT_EQ(c->baseTable[BASEFNC_SPAWN].entry, -1);  // native, left alone
    EXPECT_EQ(c->states->items[0]->baseTable[BASEFNC_UPDATE].entry, 6);
    EXPECT_EQ(c->states->items[0]->baseTable[BASEFNC_BEGIN].entry, -1);
    EXPECT_NE(log.DebugText().find("Unable to link with symbol: Pilot::Draw\n"), std::string::npos);
    EXPECT_NE(log.DebugText().find("Unable to link with symbol: Pilot::Alert::Begin\n"), std::string::npos);

    // Units without a link chunk are not relinked at all.
    pilot.name = "Unlinked";
    tUnit bare = UnitOf(8, {pilot});
    bare.withLinks = false;
    cUnitBuilder b2;
    b2.Unit(bare);
    ASSERT_EQ(SmartLoad(b2), 1) << log.DebugText();
    EXPECT_EQ(Class("Unlinked")->baseTable[BASEFNC_UPDATE].entry, -1);
}

TEST_F(UnitTest, UnknownAndUnbindableSymbolsAreLoggedAndRelinkingEnds)
{
    // A name found nowhere; two classes that wait for each other; a source table shorter
    // than the table bound from it.
    tUnit u = UnitOf(6, {Script("Orphan", "Nowhere", {{-1, 1, -3}}), Script("A", "B", {{-1, 1, -20}}),
                         Script("B", "A", {{-1, 1, -21}}), Script("Short", "", {{4, 1, 0}}),
                         Script("Long", "Short", {{-1, 1, -22}, {-1, 1, -22}, {-1, 1, -22}})},
                     {{-3, "Nowhere"}, {-20, "B"}, {-21, "A"}, {-22, "Short"}});
    u.code[5] = Sys(OP_DEF, -3);
    cUnitBuilder b;
    b.Unit(u);
    ASSERT_EQ(SmartLoad(b), 1) << log.DebugText();

    const std::string text = log.DebugText();
    EXPECT_EQ(Occurrences(text, "Unable to link with symbol: Nowhere\n"), 2) << text;
    EXPECT_NE(text.find("cannot be bound"), std::string::npos) << text;
    EXPECT_EQ(Class("Orphan")->ownTable[0].entry, -1);
    EXPECT_EQ(vm->GetCode()[5].argument, -3);
    EXPECT_EQ(Class("A")->ownTable[0].entry, -1);
    EXPECT_EQ(Class("B")->ownTable[0].entry, -1);
    cScrClass* longer = Class("Long");
    EXPECT_EQ(longer->ownTable[0].entry, 4);
    EXPECT_EQ(longer->ownTable[1].entry, -1);
    EXPECT_EQ(longer->ownTable[2].entry, -1);
}

}  // namespace
