// Code of calls: native members, script methods (own, through an embedded object, a class
// parameter, a managed variable, a named class), global script and native functions.
#include "CodeGenFixture.h"

namespace {

class CodeGenCallTest : public cCodeGenFixture {
protected:
    std::vector<std::string> Faults(const char* function)
    {
        cTreeNod* f = harness->FindNamed(SNT_FNFUL, function);
        return f ? cStackWalk(f).faults : std::vector<std::string>{"no function"};
    }
    // The call node's code.
    std::string Call(int nth = 0) { return Node(SNT_FNCAL, nth); }
};

const char* const kFloats = "OP_PUSH 1065353216; OP_PUSH 1073741824; OP_PUSH 1077936128; ";

TEST_F(CodeGenCallTest, NativeMemberFunctions)
{
    // e is a managed native at word 5, l a local native at frame word 0.
    ASSERT_EQ(Build("class A based cBaseEntity { cBaseEntity e <managed>;\n"
                    "void Update() { cBaseEntity l; SetPos(1.0, 2.0, 3.0); Pause(1.0); e.SetPos(1.0, 2.0, 3.0);\n"
                    "e.Pause(1.0); l.SetPos(1.0, 2.0, 3.0); } }"),
              1)
        << Log();
    EXPECT_EQ(Call(0), std::string(kFloats) + "OP_PUSH 1; OP_CCEL 0");
    EXPECT_EQ(Call(1), "OP_PUSH 1065353216; OP_PUSH 0; SPC OP_CCLL 4");
    EXPECT_EQ(Call(2), std::string(kFloats) + "SLT AE_VARX 5; OP_PUSH 1; OP_CCL 0");
    EXPECT_EQ(Call(3), "OP_PUSH 1065353216; SLT AE_VARX 5; OP_PUSH 0; OP_CMLL 4");
    EXPECT_EQ(Call(4), std::string(kFloats) + "SLT AD_VARS 0; OP_PUSH 1; OP_CCL 0");
}

// ClassName.f() naming a native class calls that class's function on the current object's
// native part, also when a script class stands between.
TEST_F(CodeGenCallTest, NativeMemberThroughItsClassName)
{
    ASSERT_EQ(Build("class A based cBaseEntity { }\n"
                    "class B based A { void Update() { cBaseEntity.SetPos(1.0, 2.0, 3.0); cBaseEntity.Pause(1.0); } }"),
              1)
        << Log();
    // The first call heads the statement list, whose code runs on to the list's end.
    EXPECT_EQ(Call(0), std::string(kFloats) + "OP_NOP; OP_PUSH 1; OP_CCEL 0; " + Call(1));
    EXPECT_EQ(Call(1), "OP_PUSH 1065353216; OP_NOP; OP_PUSH 0; SPC OP_CCLL 4");
}

TEST_F(CodeGenCallTest, ScriptMethods)
{
    // B: m at word 7, o (managed A) at word 8; g has one parameter and returns one word.
    ASSERT_EQ(Build("class A based cBaseEntity { int g(int v) { return v; } }\n"
                    "class B based A { int m; A o <managed>;\n"
                    "  int g(int v) { return A.g(v) + 1; }\n"
                    "  void Update() { int r; r = g(m); r = o.g(m); } }"),
              1)
        << Log();
    cGlDef* ag = harness->Fnc(harness->Class("A"), "g");
    cGlDef* bg = harness->Fnc(harness->Class("B"), "g");
    ASSERT_TRUE(ag && bg);
    // Base.f(): the named class's own function on the current object, class A's index pushed.
    EXPECT_EQ(Call(0), "OP_NOP; OP_PSEP; OP_PSST; SLT AD_VP 0; OP_NOP; OP_MVSP 1; OP_PSIP; OP_PUSC 0; OP_VSCL 1; OP_PPST; "
                       "OP_PPEP");
    // The current object's function through its table.
    EXPECT_EQ(Call(1), "OP_NOP; OP_PSEP; OP_PSST; SLT AD_VE 7; OP_CVLL 1; OP_PPST; OP_PPEP");
    // Through a managed variable: the argument is read before the reference becomes current,
    // one argument word goes over and one result word comes back.
    EXPECT_EQ(Call(2), "OP_NOP; OP_PSEP; OP_PSST; SLT AD_VE 7; OP_MEEP 8; OP_PUSH 1; OP_CSTL 1; OP_CPST 1; "
                       "OP_PPST; OP_PPEP");
    // The calls carry the function they call, for the optimiser's entry index.
    cTreeNod* base = harness->Find(SNT_FNCAL, 0);
    const cIntCod* vscl = base->m_code;
    while (vscl && vscl->opcode != OP_VSCL)
        vscl = vscl->next;
    ASSERT_TRUE(vscl);
    EXPECT_EQ(vscl->defRef, ag);
    EXPECT_EQ(Faults("g"), std::vector<std::string>());
    EXPECT_EQ(Faults("Update"), std::vector<std::string>());
}

TEST_F(CodeGenCallTest, MethodsThroughLeftSides)
{
    // a.b.h(q): a is word 2 of T, b word 3 of Out, q word 8 of T; every name of the left side
    // moves the object pointer, after the argument is read.
    ASSERT_EQ(Build("class In { int k; void h(int v) { } }\n"
                    "class Out { int z; In b; }\n"
                    "class T { Out a; int q; void f(In& p) { Out l; a.b.h(q); l.b.h(1); p.h(q); } }"),
              1)
        << Log();
    EXPECT_EQ(Call(0), "OP_NOP; OP_PSEP; OP_PSST; SLT AD_VE 8; OP_MEEP 2; OP_MEEP 3; OP_CVLL 1; OP_PPST; OP_PPEP");
    EXPECT_EQ(Call(1), "OP_NOP; OP_PSEP; OP_PSST; OP_PUSH 1; OP_MVEP 1; OP_MEEP 3; OP_CVLL 1; OP_PPST; OP_PPEP");
    EXPECT_EQ(Call(2), "OP_NOP; OP_PSEP; OP_PSST; SLT AD_VE 8; OP_STEP 0; OP_CVLL 1; OP_PPST; OP_PPEP");
    EXPECT_EQ(Faults("f"), std::vector<std::string>());
}

TEST_F(CodeGenCallTest, GlobalFunctions)
{
    ASSERT_EQ(Build("int gf(int v) { int w; return v; }\nvoid h() { int r; r = gf(1); Print(\"x\"); }"), 1) << Log();
    EXPECT_EQ(Call(0), "OP_PSST; OP_PUSH 1; OP_NOP; OP_MVSP 2; OP_PSIP; OP_CALL 0; OP_PPST");
    EXPECT_EQ(Call(1), "OPT_PUS 0; OP_NOP; OP_CCB 0");
    EXPECT_EQ(Faults("h"), std::vector<std::string>());

    // Defined in another unit: an extern call with the calling unit.
    ASSERT_EQ(Build(std::vector<std::string>{"int gf(int v) { return v; }", "void h() { gf(1); }"}), 1) << Log();
    cTreeNod* call = harness->Find(SNT_FNCAL);
    // The unused result is dropped by the discard that follows.
    EXPECT_EQ(Render(call), "OP_PSST; OP_PUSH 1; OP_NOP; OP_MVSP 1; OP_PSIP; OP_EXCL 0; OP_PPST; OP_DIS");
    const cIntCod* excl = call->m_code;
    while (excl->opcode != OP_EXCL)
        excl = excl->next;
    EXPECT_EQ(excl->unit, 1);
}

TEST_F(CodeGenCallTest, CallsWithoutWhatTheyNeedAreRefused)
{
    const char* source = "class A based cBaseEntity { void g() { } void f() { g(); } }";
    ASSERT_EQ(Passes({source}), 1) << Log();
    harness->Find(SNT_FNCAL)->m_eltDef = nullptr;
    EXPECT_EQ(Generate(), -112);
    EXPECT_NE(Log().find("Call information not found"), std::string::npos) << Log();

    ASSERT_EQ(Passes({source}), 1) << Log();
    harness->Find(SNT_FNCAL)->m_child[0]->m_elt = ELT_STATE;
    EXPECT_EQ(Generate(), -111);
    EXPECT_NE(Log().find("Invalid variabile scope"), std::string::npos) << Log();
}

}  // namespace
