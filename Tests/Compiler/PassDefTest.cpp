// Definition and inheritance passes, from script text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Script/ImportInf.h"
#include "Support/CompileHarness.h"

namespace {

// Like the check-pass cases, but each row also names the pass that must report the error.
struct tErrorCase {
    const char* what;
    const char* source;
    int code;
    eCompileStage stage;
};

// The last three rows are cycles, caught only in STAGE_INHERITANCE with -44. The leading "class
// B;" lets A be based on B before B is defined.
const tErrorCase s_defErrors[] = {
    {"duplicate class", "class A { int x; } class A { int y; }", -5, STAGE_DEFINITIONS},
    {"class named like a native class", "class cBaseEntity { int x; }", -5, STAGE_DEFINITIONS},
    {"unknown base class", "class A based cNowhere { int x; }", -2, STAGE_DEFINITIONS},
    {"state named like a class", "class S { int x; } class A { state S { void f() {} } }", -6, STAGE_DEFINITIONS},
    {"state with an unknown base state", "class A { state S based T { void f() {} } }", -4, STAGE_DEFINITIONS},
    {"parameter named like a global function", "void g() {} void f(int g) {}", -7, STAGE_DEFINITIONS},
    {"variable outside any scope", "int a;", -9, STAGE_DEFINITIONS},
    {"parameter named like a native global", "void f(int Random) {}", -7, STAGE_DEFINITIONS},
    {"variable named like a class", "class B { int x; } void f() { int B; }", -7, STAGE_DEFINITIONS},
    {"native body for an undeclared class", "void cNowhere::Fn() native { }", -2, STAGE_DEFINITIONS},
    {"state based on itself", "class A { state S based S { void f() {} } }", -44, STAGE_INHERITANCE},
    {"states based on each other", "class A { state S based T { void f() {} } state T based S { void g() {} } }", -44,
     STAGE_INHERITANCE},
    {"classes based on each other", "class B; class A based B { int x; } class B based A { int y; }", -44,
     STAGE_INHERITANCE},
};

TEST(PassDef, ErrorCodesOfTheDefinitionAndInheritancePasses)
{
    for (const tErrorCase& c : s_defErrors) {
        cCompileHarness h;
        EXPECT_EQ(h.Compile(c.source), c.code) << c.what;
        EXPECT_EQ(h.stage, c.stage) << c.what;
        // Every error line carries the code returned (-4 prints the message of -2).
        std::vector<int> codes = h.Codes();
        // Every row here fails, so each must log at least one coded line.
        EXPECT_EQ(codes.empty(), c.code > 0) << c.what;
        for (int code : codes)
            EXPECT_EQ(code, c.code == -4 ? -2 : c.code) << c.what;
    }
}

// Shapes the grammar never builds, for the passes' structural errors.
TEST(PassDef, StructuralErrorsOfHandBuiltTrees)
{
    cCompileHarness h;
    // The names are added to the harness's identifier table so the hand-built nodes can refer to
    // them by index.
    int s = h.ids.Add("S");
    int k = h.ids.Add("K");
    // These lambdas make a new node on each call, because every case's tree is released and
    // deleted at the end of the loop.
    auto param = [&] { return new cTreeNod(0, SNT_BASET, TYP_DECL, s, TYP_INT, 2); };
    auto state = [&] { return new cTreeNod(0, SNT_STATE, TYP_FUNCDEF, s, -1, 1); };
    struct {
        const char* what;
        cTreeNod* node;
        int code;
    } cases[] = {
        {"state without a class", state(), -3},
        {"state in a scope without record", new cTreeNod(0, SNT_STMBLK, TYP_STATEMENT, -1, -1, 1, state()), -11},
        {"parameter without a function", param(), -8},
        {"parameter of a class", new cTreeNod(0, SNT_CLASS, TYP_CLASSDEF, k, -1, 1, param()), -8},
        {"variable without a scope", new cTreeNod(0, SNT_VARDEF, TYP_DECL, s, TYP_INT, 3), -9},
        {"native body without its class", new cTreeNod(3, SNT_FSFUL, TYP_FUNCDEF, s, TYP_VOID, 4), -17},
    };
    for (auto& c : cases) {
        cTreeNod::ResetClassTable();
        // GetDef is called directly on each root, outside Compile, so only that pass sees the
        // malformed shape.
        EXPECT_EQ(cTreeNod::GetDef(c.node, &h.units, 0), c.code) << c.what;
        c.node->Release();
        delete c.node;
    }
    // This class node has never been through GetDef, and GetInheritance reports -11 for it, the
    // same code as a scope without a record.
    cTreeNod* cls = new cTreeNod(0, SNT_CLASS, TYP_CLASSDEF, k, -1, 1);
    EXPECT_EQ(cTreeNod::GetInheritance(cls, &h.units), -11);
    delete cls;
    // Each failure logs exactly one line, in the order the cases ran: the six GetDef cases (two of
    // them -8), then GetInheritance.
    EXPECT_EQ(h.Codes(), (std::vector<int>{-3, -11, -8, -8, -9, -17, -11}));
}

TEST(PassDef, ErrorLineNamesTheUnitLineAndIdentifier)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile(std::vector<std::string>{"void g() {}", "class A { int x; }\n\nclass A { int y; }"}), -5);
    EXPECT_NE(h.Log().find("unit1.csc : LINE 3: A ERROR: Classes allready defined !"), std::string::npos)
        << h.Log();
    cCompileHarness base;
    ASSERT_EQ(base.Compile("void cNowhere::Fn() native { }"), -2);
    // For a native body of an undeclared class, the error line names the class, cNowhere.
    EXPECT_NE(base.Log().find("cNowhere ERROR: Base class not defined !"), std::string::npos) << base.Log();
    EXPECT_EQ(base.Codes(), std::vector<int>{-2});
}

TEST(PassDef, DeclaredClassReusesItsRecordWhenDefined)
{
    cCompileHarness h;
    // "class A;" creates A's record before B uses it as a member type. The later definition must
    // fill in that same record rather than make a second one.
    ASSERT_EQ(h.Compile("class A; class B { A a; } class A { int x; }"), 1) << h.Log();
    cGlDef* a = h.Class("A");
    ASSERT_NE(a, nullptr);
    // The declaration's slot and the definition's slot hold the same record.
    EXPECT_EQ(g_classDefs->items[0], a);
    // A was declared first, so it sits in slot 0, and its own m_clsIdx slot holds the same
    // pointer.
    EXPECT_EQ(g_classDefs->items[a->m_clsIdx], a);
    EXPECT_EQ(a->m_node, h.FindNamed(SNT_CLASS, "A"));
    // B's member a was typed through the declaration, so it points at slot 0.
    EXPECT_EQ(h.Var(h.Class("B"), "a")->m_baseIdx, 0);
}

TEST(PassDef, RecordsOfClassesFunctionsParametersAndScopes)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("class A based cBaseEntity {\n"
                        "  void f(int a, float & b, A & c) { string s; { int t; } }\n"
                        "  state Idle { void f(int a, float & b, A & c) { } }\n"
                        "  int m;\n"
                        "}\n"
                        "int G(string s) { return 1; }\n"
                        "void cBaseEntity::Extra() native { }"),
              1)
        << h.Log();
    cGlDef* a = h.Class("A");
    ASSERT_NE(a, nullptr);
    // Being based on a native class sets BASE_NATIVE and DEFF_NATIVE, and the base is recorded by
    // its native index, 1.
    EXPECT_EQ(a->m_baseKind, BASE_NATIVE);
    EXPECT_TRUE(a->m_flags & DEFF_NATIVE);
    EXPECT_EQ(a->m_base, 1);
    EXPECT_EQ(a->m_baseIdx, 1);

    // Members are reordered: the variable that followed the functions comes first.
    cTreeNod* cls = h.FindNamed(SNT_CLASS, "A");
    // After reordering, the variable m comes first and the state comes last.
    EXPECT_EQ(cls->m_child[0]->m_kind, SNT_VARDEF);
    EXPECT_EQ(cls->m_child[0]->m_last->m_kind, SNT_STATE);
    cGlDef* m = h.Var(a, "m");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->m_flags & DEFF_MEMBER);

    cGlDef* f = h.Fnc(a, "f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_owner, a);
    ASSERT_EQ(f->m_parCount, 3);
    EXPECT_EQ(f->m_parTypes[0], TYP_INT);
    // A reference parameter stores its type negated: float & is -TYP_FLOAT, and A & is minus A's
    // identifier index.
    EXPECT_EQ(f->m_parTypes[1], -TYP_FLOAT);
    EXPECT_EQ(f->m_parTypes[2], -h.Id("A"));
    // a, b and c, plus s make 4. t belongs to the nested block, which has its own scope record.
    ASSERT_EQ(f->m_vars->Count(), 4);  // parameters, then the body's variables
    // Item 1 is the parameter b; item 3 is the local s, which is not a member.
    EXPECT_EQ(f->m_vars->items[1]->m_cat, DEF_CLASSPAR);
    EXPECT_EQ(f->m_vars->items[3]->m_cat, DEF_VARIABLE);
    EXPECT_FALSE(f->m_vars->items[3]->m_flags & DEFF_MEMBER);

    cTreeNod* block = h.Find(SNT_STMBLK);
    ASSERT_NE(block->m_def, nullptr);
    EXPECT_EQ(block->m_def->m_cat, DEF_SCOPE);
    // A block gets an unnamed scope record, marked by name -1.
    EXPECT_EQ(block->m_def->m_name, -1);

    cGlDef* g = h.GlobalFnc("G");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_owner, nullptr);
    // m_slot is the global function's index in g_functionDefs.
    EXPECT_EQ(g_functionDefs->items[g->m_slot], g);
    EXPECT_EQ(g->m_defType, TYP_INT);

    cTreeNod* body = h.Find(SNT_FSFUL);
    ASSERT_NE(body->m_def, nullptr);
    // The native body defined for cBaseEntity gets a record with no script owner.
    EXPECT_EQ(body->m_def->m_owner, nullptr);
}

// Names of a function table's entries, with the class or state that defines each.
std::string Table(cCompileHarness& h, const cGlDef* owner)
{
    std::string s;
    // last is the index of the final entry, hence <=. A null owner or a null table gives an empty
    // string.
    for (int i = 0; owner && owner->m_fncs && i <= owner->m_fncs->last; ++i) {
        cGlDef* f = owner->m_fncs->items[i];
        s += std::string(s.empty() ? "" : " ") + h.Name(f->m_owner) + "." + h.Name(f);
    }
    return s;
}

// A derived class starts from a copy of its base's function table. A function whose parameters
// match an entry replaces it in that slot; any other function is appended.
TEST(PassInheritance, OverrideTakesTheBaseSlot)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("class A { void f() {} void g(int x) {} void k() {} }\n"
                        "class B based A { void h() {} void g(int y) {} void g(string s) {} }"),
              1)
        << h.Log();
    EXPECT_EQ(Table(h, h.Class("A")), "A.f A.g A.k");
    // g(int) replaces A's g in its slot; g(string) does not match and is appended.
    EXPECT_EQ(Table(h, h.Class("B")), "A.f B.g A.k B.h B.g");
    // Slot 1 holds the int version, confirming that g(string) did not take it.
    EXPECT_EQ(h.Class("B")->m_fncs->items[1]->m_parTypes[0], TYP_INT);
}

TEST(PassInheritance, StatesInheritTheClassFunctions)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("class A {\n"
                        "  void f() {} void g() {}\n"
                        "  state S { void g() {} void k() {} }\n"
                        "  state T based S { void k() {} }\n"
                        "}\n"
                        "class B based A { state S { void f() {} } }"),
              1)
        << h.Log();
    cGlDef* a = h.Class("A");
    cGlDef* s = h.State(a, "S");
    cGlDef* t = h.State(a, "T");
    // A state's table starts from its class's functions. S's g overrides A.g in place, and k is
    // appended.
    EXPECT_EQ(Table(h, s), "A.f S.g S.k");
    // T starts from S's table, then its own k replaces S.k.
    EXPECT_EQ(Table(h, t), "A.f S.g T.k");
    EXPECT_EQ(s->m_baseIdx, a->m_clsIdx);
    // A state based on another stores that state's m_staSlot. A state with no base stores its
    // class's m_clsIdx in m_baseIdx.
    EXPECT_EQ(t->m_base, s->m_staSlot);
    // B's own S takes the slot of A's S; T is inherited as it stands.
    cGlDef* b = h.Class("B");
    ASSERT_EQ(b->m_states->Count(), 2);
    EXPECT_EQ(b->m_states->items[0]->m_owner, b);
    EXPECT_EQ(b->m_states->items[0]->m_staSlot, 0);
    // B's own S takes slot 0; T is the same record as A's T, not a copy.
    EXPECT_EQ(b->m_states->items[1], t);
}

// A chain C based B based A: declared in order, or with B only declared before C.
TEST(PassInheritance, ForwardDeclaredMiddleClassGetsTheSameTables)
{
    const char* inOrder = "class A { void f() {} void a() {} state S { void a() {} } }\n"
                          "class B based A { void g() {} void a() {} }\n"
                          "class C based B { void f() {} void h() {} state S { void h() {} } }";
    const char* forward = "class B;\n"
                          "class C based B { void f() {} void h() {} state S { void h() {} } }\n"
                          "class A { void f() {} void a() {} state S { void a() {} } }\n"
                          "class B based A { void g() {} void a() {} }";
    // The compiler's tables are process-wide: one harness at a time.
    auto tables = [](const char* source) {
        cCompileHarness h;
        EXPECT_EQ(h.Compile(source), 1) << h.Log();
        cGlDef* c = h.Class("C");
        if (!c)
            return std::string("no C");
        return Table(h, h.Class("B")) + " | " + Table(h, c) + " | " + Table(h, h.State(c, "S")) + " | " +
               std::to_string(c->m_states->Count());
    };
    // C's S starts from C's class table, so it does not get A's S.a, and S.h overrides C.h. C's
    // own S replaces the inherited one, which leaves 1 state.
    EXPECT_EQ(tables(inOrder), "A.f B.a B.g | C.f B.a B.g C.h | C.f B.a B.g S.h | 1");
    EXPECT_EQ(tables(forward), tables(inOrder));
}

TEST(PassInheritance, ClassWithoutFunctionsKeepsItsStatesAfterReordering)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("class A { state S { void f() {} } int x; state T { void g() {} } string y; }"), 1) << h.Log();
    cGlDef* a = h.Class("A");
    ASSERT_NE(a->m_states, nullptr);
    ASSERT_EQ(a->m_states->Count(), 2);
    // A has no functions, so m_fncs stays null, but the states are kept.
    EXPECT_EQ(a->m_fncs, nullptr);
    std::string order;
    for (cTreeNod* m = h.FindNamed(SNT_CLASS, "A")->m_child[0]; m; m = m->m_next)
        order += std::string(order.empty() ? "" : " ") + h.ids.Text(m->m_idx);
    // Variables are moved ahead of states, keeping their own relative order: x y, then S T.
    EXPECT_EQ(order, "x y S T");
    EXPECT_EQ(Table(h, h.State(a, "T")), "T.g");
}

TEST(PassInheritance, BaseInAnotherUnitIsMarked)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile(std::vector<std::string>{"class A { void f() {} }", "class B based A { int x; }"}), 1)
        << h.Log();
    // Only a class whose base was defined in a different unit is marked with DEFF_OTHERUNIT.
    EXPECT_TRUE(h.Class("B")->m_flags & DEFF_OTHERUNIT);
    EXPECT_FALSE(h.Class("A")->m_flags & DEFF_OTHERUNIT);
}

TEST(PassResolve, NamesResolveFromTheInnermostScopeOutward)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("class A based cBaseEntity {\n"
                        "  int x;\n"
                        "  void f(float x) { int y; y = m_health; x = HALF; y = MAX_SHIPS; g_detail = y; }\n"
                        "  void g() { x = 1; }\n"
                        "}"),
              1)
        << h.Log();
    cGlDef* a = h.Class("A");
    // In f, x is the parameter; in g, the member.
    cTreeNod* xf = h.FindNamed(SNT_VARS1, "x", 0);
    cTreeNod* xg = h.FindNamed(SNT_VARS1, "x", 1);
    // f's parameter x hides member x and is the first item of f's variables.
    EXPECT_EQ(xf->m_eltDef, h.Fnc(a, "f")->m_vars->items[0]);
    EXPECT_EQ(xf->m_elt, ELT_PARAMETER);
    EXPECT_EQ(xg->m_eltDef, h.Var(a, "x"));
    EXPECT_EQ(xg->m_elt, ELT_VARIABLE);
    // A member of the native base, a native constant and a native global variable.
    cTreeNod* health = h.FindNamed(SNT_VARS1, "m_health");
    EXPECT_EQ(health->m_elt, ELT_IMPVAR);
    EXPECT_EQ(health->m_resType, TYP_INT);
    // A native constant and a native global variable get their own element kinds, separate from
    // native members (ELT_IMPVAR).
    EXPECT_EQ(h.FindNamed(SNT_VARS1, "MAX_SHIPS")->m_elt, ELT_GLIMPCONST);
    EXPECT_EQ(h.FindNamed(SNT_VARS1, "HALF")->m_resType, TYP_FLOAT);
    EXPECT_EQ(h.FindNamed(SNT_VARS1, "g_detail")->m_elt, ELT_GLIMPVAR);
}

TEST(PassResolve, MemberNamesResolveInTheLeftSidesClass)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("class P { int hp; void Hit() {} }\n"
                        "class Q { P p; int hp; void f() { p.hp = 3; p.Hit(); } }"),
              1)
        << h.Log();
    cTreeNod* member = h.FindNamed(SNT_VARS3, "hp");
    // After p., hp is looked up in P, the class of p, not in Q, even though Q has its own hp.
    EXPECT_EQ(member->m_eltDef, h.Var(h.Class("P"), "hp"));
    cCompileHarness bad;
    // mp exists only in Q, so looking it up in P fails with -25.
    EXPECT_EQ(bad.Compile("class P { int hp; } class Q { P p; int mp; void f() { p.mp = 3; } }"), -25);
}

TEST(PassResolve, MemberChainsReachClassesDefinedFurtherDown)
{
    // c's class is known before the check pass reaches B, so c.x is C's x, not an error.
    cCompileHarness h;
    ASSERT_EQ(h.Compile("class A { B b; void f() { b.c.x = 1; } }\n"
                        "class B { C c; int y; }\n"
                        "class C { int x; }"),
              1)
        << h.Log();
    // The member chain b.c.x resolves through B to C, even though both are defined after A.
    EXPECT_EQ(h.FindNamed(SNT_VARS3, "x")->m_eltDef, h.Var(h.Class("C"), "x"));
    cCompileHarness unknown;
    // An unknown bare name fails with -10, the same code as an unknown function.
    EXPECT_EQ(unknown.Compile("void f() { nothing = 1; }"), -10);
}

}  // namespace
