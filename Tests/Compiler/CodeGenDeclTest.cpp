// Code of classes, states, functions and declarations; own-function and base-function tables;
// the refusals (arrays, managed variables of classes not compiled yet, failed allocations).
#include "CodeGenFixture.h"
#include "Script/ImportInf.h"

namespace {

class CodeGenDeclTest : public cCodeGenFixture {};

TEST_F(CodeGenDeclTest, ConstructionCodeOfClasses)
{
    struct tCase {
        const char* cls;
        const char* source;
        const char* code;
    } cases[] = {
        // No base, no variables: the empty member list gives the second OP_NOP.
        {"A", "class A { }", "OP_NOP; OP_NOP; OP_PPIP"},
        {"A", "class A based cBaseEntity { }", "OP_PUSH 0; OP_DCE 1; OP_NOP; OP_PPIP"},
        // A string member at byte 8 is word 2; an int member makes an OP_NOP.
        {"A", "class A { string s; int i; }", "OP_NOP; OP_DEES 2; OP_NOP; OP_PPIP"},
        {"B", "class A { } class B based A { }", "OP_DCAL 0; OP_NOP; OP_PPIP"},
        // Variables come first; functions follow the construction's OP_PPIP.
        {"A", "class A based cLoner { void f() { } int i; }", "OP_PUSH 0; OP_DCE 3; OP_NOP; OP_PPIP; OP_NOP; OP_NOP; OP_PPIP"},
        // Embedded script object and native object members; a managed native member.
        {"A", "class In { } class A { In a; cLoner n; cBaseEntity m <managed>; }",
         "OP_NOP; OP_PSEP; OP_PUSH 2; OP_DEE 0; OP_PPEP; OP_PUSH 4; OP_DCE 3; OP_PUSH 8; OP_DCEM 1; OP_PPIP"},
        {"A", "class A { cBaseEntity e <instance>; }", "OP_NOP; OP_PUSH 2; OP_ICEM; OP_PPIP"},
    };
    for (const tCase& c : cases) {
        ASSERT_EQ(Build(c.source), 1) << c.source << "\n" << Log();
        EXPECT_EQ(Render(harness->FindNamed(SNT_CLASS, c.cls)), c.code) << c.source;
    }
}

TEST_F(CodeGenDeclTest, LocalDeclarations)
{
    ASSERT_EQ(Build("class In based cBaseEntity { }\n"
                    "void f() { string s; In o; cLoner n; cBaseEntity m <managed>; In r <instance>; }"),
              1)
        << Log();
    // Frame words: s 0, o 1 (20 bytes), n 6 (16 bytes), m 10 (12 bytes), r 13.
    EXPECT_EQ(Function("f"),
              "OP_NOP; OP_DEFS 0; OP_PSEP; OP_PUSH 1; OP_DEF 0; OP_PPEP; OP_PUSH 6; OP_DCF 3; OP_PUSH 10; OP_DCFM 1; "
              "OP_PSEP; OP_PUSH 13; OP_IEFM; OP_PPEP; OP_PPIP");
}

TEST_F(CodeGenDeclTest, OwnFunctionTablesAndStates)
{
    ASSERT_EQ(Build("class A based cBaseEntity { int g() { return 1; } void h() { }\n"
                    "  state S { void h() { } } }\n"
                    "class B based A { void h() { } }"),
              1)
        << Log();
    cGlDef* a = harness->Class("A");
    cGlDef* s = harness->State(a, "S");
    cGlDef* b = harness->Class("B");
    ASSERT_TRUE(a->m_fncTable && s->m_fncTable && b->m_fncTable);
    // Entry 0 is the construction code, shared by the class's states.
    cTreeNod* aNode = harness->FindNamed(SNT_CLASS, "A");
    EXPECT_EQ(a->m_fncTable->items[0]->code, aNode->m_code);
    EXPECT_EQ(s->m_fncTable->items[0]->code, aNode->m_code);
    // One entry per function of the merged table; the state's h takes the class's h's slot.
    ASSERT_EQ(a->m_fncTable->Count(), 3);
    ASSERT_EQ(s->m_fncTable->Count(), 3);
    cGlDef* g = harness->Fnc(a, "g");
    cGlDef* ah = harness->Fnc(a, "h");
    cGlDef* sh = harness->Fnc(s, "h");
    EXPECT_EQ(g->m_slot, 1);
    EXPECT_EQ(ah->m_slot, 2);
    EXPECT_EQ(sh->m_slot, 2);
    EXPECT_EQ(a->m_fncTable->items[2]->code, ah->Code());
    EXPECT_EQ(s->m_fncTable->items[2]->code, sh->Code());
    EXPECT_EQ(s->m_fncTable->items[1]->code, g->Code());
    EXPECT_EQ(a->m_fncTable->items[2]->code->defRef, ah);
    // The heir keeps the inherited function in its slot and its own override in the next.
    EXPECT_EQ(b->m_fncTable->items[1]->code, g->Code());
    EXPECT_EQ(b->m_fncTable->items[2]->code, harness->Fnc(b, "h")->Code());
}

TEST_F(CodeGenDeclTest, BaseFunctionTableOfAClassOverridingUpdate)
{
    ASSERT_EQ(Build("class A based cBaseEntity { int x; void Update() { int a; int b; } }"), 1) << Log();
    cGlDef* a = harness->Class("A");
    ASSERT_EQ(g_baseFunctionCount, 11);
    ASSERT_EQ(a->m_autoCount, 11);
    EXPECT_TRUE(a->m_flags & DEFF_AUTODONE);
    EXPECT_TRUE(a->m_flags & DEFF_ROOTED);
    const tAutoEntry& update = a->m_autoTable[0];
    EXPECT_EQ(update.code, harness->Fnc(a, "Update")->Code());
    EXPECT_EQ(update.word1, 2);  // two int locals
    EXPECT_EQ(update.word2, -1);
    EXPECT_EQ(update.unit, 0);
    // Every other base function is the root class's native one.
    for (int id = 1; id < 11; ++id) {
        const tAutoEntry& e = a->m_autoTable[id];
        EXPECT_EQ(e.code, nullptr) << id;
        EXPECT_EQ(e.word1, id) << id;
        EXPECT_EQ(e.word2, 0) << id;
        EXPECT_EQ(e.unit, -1) << id;
    }
}

TEST_F(CodeGenDeclTest, AClassWithoutNativeRootHasNoBaseFunctionTable)
{
    ASSERT_EQ(Build("class A { void Update() { } }"), 1) << Log();
    cGlDef* a = harness->Class("A");
    EXPECT_EQ(a->m_autoTable, nullptr);
    EXPECT_FALSE(a->m_flags & DEFF_AUTODONE);
}

TEST_F(CodeGenDeclTest, ManagedVariableNeedsItsClassCompiledFirst)
{
    EXPECT_EQ(Build("class E based cBaseEntity { F m <managed>; }\nclass F based cBaseEntity { }"), -40);
    EXPECT_NE(Log().find("LINE 1: m ERROR : Unable to manage variabile"), std::string::npos) << Log();
    EXPECT_EQ(Build(std::vector<std::string>{"class E based cBaseEntity { F m <managed>; }",
                                             "class F based cBaseEntity { }"}),
              -40);

    ASSERT_EQ(Build("class F based cBaseEntity { }\nclass E based cBaseEntity { F m <managed>; }"), 1) << Log();
    EXPECT_EQ(Render(harness->FindNamed(SNT_CLASS, "E")),
              "OP_PUSH 0; OP_DCE 1; OP_PSEP; OP_PUSH 5; OP_DEEM 0; OP_SEO 5; OP_PPEP; OP_PPIP");
}

TEST_F(CodeGenDeclTest, ArraysAreRefused)
{
    for (const char* source : {"void f() { int a[3]; }", "class A { float v[2]; }",
                               "class A { int i; void f() { i = i[1]; } }"}) {
        EXPECT_EQ(Build(source), CGE_ARRAY) << source << "\n" << Log();
        EXPECT_NE(Log().find("ERROR : Arrays are not supported"), std::string::npos) << Log();
    }
}

TEST_F(CodeGenDeclTest, FailedAllocationFailsTheCompile)
{
    const char* source = "class A based cBaseEntity { int g(int v) { while (v > 0) v--; return v; } }";
    ASSERT_EQ(Build(source), 1);
    int total = 0;
    for (const cIntCod* c = code; c; c = c->next)
        ++total;
    // Whichever allocation fails, the compile fails and says why.
    for (int budget = 0; budget < total; budget += 3) {
        ASSERT_EQ(Passes({source}), 1);
        g_codeAllocBudget = budget;
        EXPECT_EQ(Generate(), CGE_MEMORY) << budget;
        g_codeAllocBudget = -1;
        EXPECT_NE(Log().find("INTERNAL ERROR : Out of memory"), std::string::npos) << budget;
    }
}

TEST_F(CodeGenDeclTest, IncludesAreListed)
{
    ASSERT_EQ(Build("include \"a.prs\"\ninclude \"b.prs\"\nvoid f() { }"), 1) << Log();
    ASSERT_TRUE(g_includeList);
    ASSERT_EQ(g_includeList->Count(), 2);
    EXPECT_STREQ(g_strTable->Text(g_includeList->items[1]->str), "b.prs");
    EXPECT_EQ(g_includeList->items[1]->unit, 0);
    EXPECT_EQ(Node(SNT_INCLUD), "OP_NOP");
}

}  // namespace
