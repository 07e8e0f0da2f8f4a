#include "Script/Compiler/GlDef.h"
#include "Script/Compiler/FileInfo.h"
#include "Script/Compiler/IntCod.h"
#include "Script/Compiler/TreeNod.h"
#include "Support/DeclFileBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Identifiers of the fixture, by index.
enum { ID_BASE, ID_DERIVED, ID_X, ID_Y, ID_FOO, ID_IDLE, ID_RUN, ID_GLOBAL, ID_BAR, ID_OTHER };
const char* const kIds[] = {"cBase", "cDerived", "x", "y", "Foo", "Idle", "Run", "global", "Bar", "cOther"};

// cBase { int x; Foo(); state Idle }  cDerived based cBase { int x; int y; Bar() { var v : cBase }; state Run }
class GlDefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ids.AddHash();
        for (const char* id : kIds)
            ids.Add(id);
        g_idTable = &ids;
        cTreeNod::ResetClassTable();

        base = Make(DEF_CLASS, ID_BASE, nullptr);
        base->AddVar(Make(DEF_VARIABLE, ID_X, base));
        base->AddFnc(Make(DEF_FUNCTION, ID_FOO, base));
        idle = Make(DEF_STATE, ID_IDLE, base);
        base->AddState(idle);
        base->m_clsIdx = g_classDefs->Append(base);

        derived = Make(DEF_CLASS, ID_DERIVED, nullptr);
        derived->m_baseIdx = base->m_clsIdx;
        derivedX = Make(DEF_VARIABLE, ID_X, derived);
        derived->AddVar(derivedX);
        derived->AddVar(Make(DEF_VARIABLE, ID_Y, derived));
        method = Make(DEF_FUNCTION, ID_BAR, derived);
        derived->AddFnc(method);
        run = Make(DEF_STATE, ID_RUN, derived);
        derived->AddState(run);
        derived->m_clsIdx = g_classDefs->Append(derived);
        run->m_baseIdx = derived->m_clsIdx;  // a state without base state follows its class

        objVar = Make(DEF_VARIABLE, ID_OTHER, method);
        objVar->m_baseIdx = base->m_clsIdx;  // class-typed: cBase
        method->AddVar(objVar);
    }
    void TearDown() override
    {
        cTreeNod::DeleteClassTable();
        g_idTable = nullptr;
    }

    cGlDef* Make(int cat, int name, cGlDef* owner)
    {
        records.emplace_back(new cGlDef);
        cGlDef* d = records.back().get();
        d->m_cat = (unsigned char)cat;
        d->m_name = name;
        d->m_owner = owner;
        return d;
    }

    cStrTable ids;
    std::vector<std::unique_ptr<cGlDef>> records;
    cGlDef *base, *derived, *derivedX, *method, *run, *idle, *objVar;
};

}  // namespace

TEST(GlDef, StartsWithTheDocumentedValues)
{
    cGlDef d;
    EXPECT_EQ(d.m_name, 0);
    EXPECT_EQ(d.m_base, -1);
    EXPECT_EQ(d.m_cat, 0);
    EXPECT_EQ(d.m_baseKind, BASE_NONE);
    EXPECT_EQ(d.m_defType, -1);
    EXPECT_EQ(d.m_unit, -1);
    EXPECT_EQ(d.m_baseIdx, -1);
    EXPECT_EQ(d.m_parTypes, nullptr);
    EXPECT_EQ(d.m_vars, nullptr);
    EXPECT_EQ(d.Code(), nullptr);
    EXPECT_EQ(d.SearchVar(3), -1);  // no list at all
    EXPECT_EQ(d.SearchVar("x"), -1);
    EXPECT_EQ(d.SearchFnc(0), -1);
    EXPECT_EQ(d.SearchState("Idle"), -1);
}

TEST(GlDef, OwnsItsTablesButNotItsLists)
{
    cGlDef member;
    {
        cGlDef d;
        d.AddVar(&member);
        d.m_parTypes = new int[2]{1, -2};
        d.m_fncTable = new cPtrArray<tFncEntry>(1, 1);
        d.m_fncTable->Append(new tFncEntry);
        d.m_fncTable->Append(new tFncEntry);
        d.NewAutoTable(11);
        ASSERT_NE(d.m_autoTable, nullptr);
        EXPECT_EQ(d.m_autoTable[10].unit, -1);
        EXPECT_EQ(d.m_autoTable[10].code, nullptr);
    }
    member.m_name = 7;  // still alive
    EXPECT_EQ(member.m_name, 7);
}

TEST_F(GlDefTest, SearchesByIndexAndByText)
{
    EXPECT_EQ(derived->SearchVar(ID_Y), 1);
    EXPECT_EQ(derived->SearchVar("y"), 1);
    EXPECT_EQ(derived->SearchVar("Y"), -1);
    EXPECT_EQ(derived->SearchFnc("Bar"), 0);
    EXPECT_EQ(derived->SearchState(ID_RUN), 0);
    EXPECT_EQ(derived->SearchState("Idle"), -1);  // only its own list

    // A record whose name is no valid identifier is skipped by the text search.
    derived->m_vars->items[0]->m_name = 99;
    EXPECT_EQ(derived->SearchVar("x"), -1);
    EXPECT_EQ(derived->SearchVar("y"), 1);
}

TEST_F(GlDefTest, FindLocalResolvesInnermostThenBasesThenOwners)
{
    cGlDef* found = nullptr;
    int native = -7;
    // The derived member hides the base's member of the same name.
    ASSERT_EQ(method->FindLocal(ID_X, &native, &found, nullptr), 1);
    EXPECT_EQ(found, derivedX);
    EXPECT_EQ(native, -7);
    // A name only the base class defines is found through the base.
    ASSERT_EQ(method->FindLocal(ID_FOO, &native, &found, nullptr), 1);
    EXPECT_EQ(found, base->m_fncs->items[0]);
    // The class's own name, from its method.
    ASSERT_EQ(method->FindLocal(ID_DERIVED, nullptr, &found, nullptr), 1);
    EXPECT_EQ(found, derived);
    // The base class's name gives the base record with the native flag 0.
    ASSERT_EQ(method->FindLocal(ID_BASE, &native, &found, nullptr), 1);
    EXPECT_EQ(found, base);
    EXPECT_EQ(native, 0);
    // Global names are left to the global searches.
    EXPECT_EQ(method->FindLocal(ID_GLOBAL, &native, &found, nullptr), 0);
    EXPECT_EQ(method->FindLocal(ID_OTHER, nullptr, nullptr, nullptr), 1);  // outputs may be null
}

TEST_F(GlDefTest, ClassTypedVariableResolvesAmongItsClassOnly)
{
    cGlDef* found = nullptr;
    ASSERT_EQ(objVar->FindLocal(ID_FOO, nullptr, &found, nullptr), 1);
    EXPECT_EQ(found, base->m_fncs->items[0]);
    ASSERT_EQ(objVar->FindLocal(ID_X, nullptr, &found, nullptr), 1);
    EXPECT_EQ(found, base->m_vars->items[0]);
    // y and Bar belong to the variable's owners, never searched through a class-typed variable.
    EXPECT_EQ(objVar->FindLocal(ID_Y, nullptr, &found, nullptr), 0);
    EXPECT_EQ(objVar->FindLocal(ID_BAR, nullptr, &found, nullptr), 0);
}

TEST_F(GlDefTest, FindStateFollowsScriptBasesOnly)
{
    cGlDef* found = nullptr;
    ASSERT_EQ(run->FindState(ID_RUN, &found), 1);  // a sibling (itself) through its class
    EXPECT_EQ(found, run);
    ASSERT_EQ(run->FindState(ID_IDLE, &found), 1);  // the script base class's state
    EXPECT_EQ(found, idle);
    ASSERT_EQ(method->FindState(ID_IDLE, &found), 1);  // a method asks its owner
    EXPECT_EQ(run->FindState(ID_FOO, &found), 0);

    // Through a native base the index points into the imported table: never a script state.
    derived->m_flags |= DEFF_NATIVE;
    EXPECT_EQ(run->FindState(ID_IDLE, &found), 0);
    EXPECT_EQ(run->FindState(ID_RUN, &found), 1);
}

TEST_F(GlDefTest, BasesThatNameEachOtherEndTheSearch)
{
    base->m_baseIdx = derived->m_clsIdx;  // cBase based cDerived based cBase
    EXPECT_EQ(method->FindLocal(ID_GLOBAL, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(run->FindState(ID_GLOBAL, nullptr), 0);
    base->m_baseIdx = 42;  // outside the class table
    EXPECT_EQ(method->FindLocal(ID_GLOBAL, nullptr, nullptr, nullptr), 0);
}

namespace {
// cShip based on the native cObjTarget (based on cBaseEntity, based on cBaseClass), with a method.
class NativeBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<unsigned char> bytes = MakeDeclFixture().Bytes();
        ASSERT_EQ(cImpReader::ImportInf(bytes.data(), bytes.size()), 1);
        ids.AddHash();
        for (const char* id : {"cShip", "Fire", "Lock", "m_health", "cObjTarget", "Print", "nothing", "cLoner"})
            ids.Add(id);
        g_idTable = &ids;
        ship.m_cat = DEF_CLASS;
        ship.m_name = 0;
        ship.m_baseIdx = 2;  // cObjTarget in the imported table
        ship.m_flags = DEFF_NATIVE;
        fire.m_cat = DEF_FUNCTION;
        fire.m_name = 1;
        fire.m_owner = &ship;
        ship.AddFnc(&fire);
    }
    void TearDown() override
    {
        cTreeNod::DeleteInfTable();
        g_idTable = nullptr;
    }
    cImpTree* Imp(int i) { return g_infTable->Get(i); }

    cStrTable ids;
    cGlDef ship, fire;
};
}  // namespace

TEST_F(NativeBaseTest, FindLocalReachesNativeMembersThroughTheBase)
{
    cImpTree* imp = nullptr;
    cGlDef* def = nullptr;
    int native = -1;
    ASSERT_EQ(fire.FindLocal(2, &native, &def, &imp), 1);  // Lock, the base's own
    EXPECT_EQ(native, 2);
    ASSERT_NE(imp, nullptr);
    EXPECT_STREQ(imp->m_name, "Lock");
    EXPECT_EQ(def, nullptr);

    native = -1;
    ASSERT_EQ(fire.FindLocal(3, &native, nullptr, &imp), 1);  // m_health of the grandparent
    EXPECT_STREQ(imp->m_name, "m_health");
    EXPECT_EQ(native, 2);

    ASSERT_EQ(fire.FindLocal(4, &native, nullptr, &imp), 1);  // the native base's own name
    EXPECT_EQ(imp, Imp(2));

    ASSERT_EQ(fire.FindLocal(0, &native, &def, nullptr), 1);  // the class's own name, via the owner
    EXPECT_EQ(def, &ship);
    EXPECT_EQ(fire.FindLocal(5, nullptr, nullptr, nullptr), 0);  // a global native: not local
    EXPECT_EQ(fire.FindLocal(7, nullptr, nullptr, nullptr), 0);  // an unrelated native class
}

TEST_F(NativeBaseTest, SymbolCategories)
{
    cGlDef cls, state, method, global, var, par, classPar, managed, scope;
    cls.m_cat = DEF_CLASS;
    state.m_cat = DEF_STATE;
    method.m_cat = global.m_cat = DEF_FUNCTION;
    method.m_owner = &cls;
    var.m_cat = DEF_VARIABLE;
    par.m_cat = DEF_PARAMETER;
    classPar.m_cat = DEF_CLASSPAR;
    managed.m_cat = DEF_MANAGED;
    scope.m_cat = DEF_SCOPE;
    cImpTree* lock = Imp(2)->m_functions->Get(0);
    cImpTree* health = Imp(1)->m_variables->Get(0);
    // Globals follow the classes: g_detail, MAX_SHIPS, HALF, then Print and Random.
    struct {
        int index;
        cGlDef* def;
        cImpTree* imp;
        int elt;
    } cases[] = {
        {-1, nullptr, Imp(2), ELT_IMPCLASS},   {-1, nullptr, lock, ELT_IMPFNC},     {-1, nullptr, health, ELT_IMPVAR},
        {-1, &cls, nullptr, ELT_CLASS},        {-1, &state, nullptr, ELT_STATE},    {-1, &method, nullptr, ELT_METHOD},
        {-1, &global, nullptr, ELT_GLFNC},     {-1, &var, nullptr, ELT_VARIABLE},   {-1, &par, nullptr, ELT_PARAMETER},
        {-1, &classPar, nullptr, ELT_CLASSPAR}, {-1, &managed, nullptr, ELT_MANAGED}, {4, nullptr, nullptr, ELT_GLIMPVAR},
        {5, nullptr, nullptr, ELT_GLIMPCONST}, {6, nullptr, nullptr, ELT_GLIMPCONST}, {7, nullptr, nullptr, ELT_GLIMPFNC},
        {8, &var, Imp(8), ELT_IMPFNC},  // the imported record comes first
        {-1, nullptr, nullptr, ELT_NONE},      {99, nullptr, nullptr, ELT_NONE},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cTreeNod::GetElt(cases[i].index, cases[i].def, cases[i].imp), cases[i].elt) << i;
}

TEST(IntCod, KeepsTheArgumentsThirtyTwoBits)
{
    cIntCod tail(1, 2, 3);
    EXPECT_EQ(tail.defRef, nullptr);
    EXPECT_EQ(tail.unit, -1);
    EXPECT_EQ(tail.number, 0);
    EXPECT_EQ(tail.next, nullptr);
    EXPECT_EQ(tail.target, nullptr);

    EXPECT_EQ(cIntCod(0, 0, -5).argument, -5);
    EXPECT_EQ(cIntCod(0, 0, 0xFFFFFFFFu).argument, -1);
    EXPECT_EQ(cIntCod(0, 0, 0x100000005LL).argument, 5);
    EXPECT_EQ(cIntCod(0, 0, 0x7FFFFFEAUL).argument, 0x7FFFFFEA);
    cIntCod f(1, 7, 1.5f, &tail, &tail);
    uint32_t bits;
    float one5 = 1.5f;
    std::memcpy(&bits, &one5, 4);
    EXPECT_EQ(uint32_t(f.argument), bits);
    EXPECT_EQ(f.FloatArgument(), 1.5f);
    EXPECT_EQ(f.category, 1);
    EXPECT_EQ(f.opcode, 7);
    EXPECT_EQ(f.next, &tail);
    EXPECT_EQ(f.target, &tail);

    cIntCod* list = nullptr;
    for (int i = 0; i < 100000; ++i)
        list = new cIntCod(0, 0, i, list);
    cIntCod::DeleteList(list);
}
