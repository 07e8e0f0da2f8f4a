// The check pass, from script text: type rules, variants, call resolution and inserted nodes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Script/Compiler/TreePass.h"
#include "Script/ImportInf.h"
#include "Support/CompileHarness.h"

namespace {

// One script compiled on its own, with the value Compile must return: 1 for success, or the
// negative error code the check pass stops with.
struct tCheckCase {
    const char* what;
    const char* source;
    int code;  // 1: compiles
};

// Rows often come in pairs that differ in one detail, such as Pause called from f or from Update,
// to pin down exactly where a rule applies.
const tCheckCase s_checks[] = {
    {"subtract-assign to an int", "void f() { int x; x -= 1; }", 1},
    {"subtract-assign to a string", "void f() { string s; s -= 1; }", -30},
    {"multiply-assign a string by a string", "void f() { string s; s *= s; }", -30},
    {"string to int", "void f() { int x; x = \"a\"; }", -30},
    {"object compared for equality", "class B { int x; } class A { B b; void f() { bool e; e = b == b; } }", -30},
    {"condition that is not bool", "void f() { int x; if (x) { } }", -30},
    // The index of name[index] is not a left side: the name resolves in the scope it stands in.
    {"index read through another object", "class O { int i; } class A { O o; int a[4]; void f() { a[o.i] = 1; } }", 1},
    {"index of string type", "void f() { int a[4]; a[\"x\"] = 1; }", -31},
    {"second default", "void f() { int x; switch (x) { case 1: ; default: ; default: ; } }", -35},
    {"case value of another type", "void f() { int x; switch (x) { case \"a\": ; } }", -34},
    {"string switch with string cases", "void f() { string s; switch$ (s) { case \"a\" or \"b\": ; } }", 1},
    {"value returned from a void function", "void f() { return 1; }", -32},
    {"return without value in an int function", "int f() { return; }", -30},
    {"int function without return", "int f() { int x; x = 1; }", -29},
    {"return only in an unreachable branch", "int f() { if (false) { return 1; } }", 1},
    {"two methods with identical parameters", "class A { void f(int a) {} void f(int b) {} }", -15},
    {"two methods without parameters", "class A { void f() {} void f() {} }", 1},
    {"two global functions with identical parameters", "void g(float a) {} void g(float b) {}", -15},
    {"latent call outside Update or a latent function",
     "class A based cBaseClass { void f() { Pause(1.0); } }", -42},
    {"latent call inside Update", "class A based cBaseClass { void Update() { Pause(1.0); } }", 1},
    {"latent call inside a latent function", "class A based cBaseClass { void f() latent { Pause(1.0); } }", 1},
    {"latent call of a script latent function",
     "class A based cBaseClass { void w() latent { } void f() { w(); } }", -42},
    {"latent function outside a class", "void f() latent { }", -41},
    {"state-changing call on a plain object",
     "class A based cBaseClass { state S { void u() {} } void Go() { setstate(S); } }\n"
     "class B based cBaseClass { A a; void f() { a.Go(); } }",
     -43},
    {"state-changing call on the own object",
     "class A based cBaseClass { state S { void u() {} } void Go() { setstate(S); } void f() { Go(); } }", -43},
    {"state-changing call on a managed object",
     "class A based cBaseClass { state S { void u() {} } void Go() { setstate(S); } }\n"
     "class B based cBaseClass { A a<managed>; void f() { a.Go(); } }",
     1},
    {"setstate of an unknown state", "class A { void Go() { setstate(Nowhere); } }", -25},
    {"state named outside a state", "class A { state S { void u() {} } void f() { int x; x = S; } }", -39},
    {"managed object of a class without the root class",
     "class A based cLoner { int x; } class B based cBaseClass { A a<managed>; }", -40},
    {"settarget outside a root-derived class", "class A { void f() { settarget(1); } }", -45},
    {"settarget inside a root-derived class", "class A based cBaseEntity { void f() { settarget(1); } }", 1},
    {"unknown class type", "class A { Nowhere n; }", -37},
    {"break outside a loop", "void f() { break; }", -26},
    {"unknown function", "class A based cBaseClass { void f() { Nowhere(); } }", -10},
    {"native global with the wrong arguments", "void f() { Print(1); }", -36},
    {"native member with the wrong arguments",
     "class A based cBaseEntity { void f() { SetPos(1.0, 2.0); } }", -36},
    {"call through an object of a native class without that function",
     "class A based cBaseClass { cLoner l; void f() { l.SetPos(1.0, 2.0, 3.0); } }", -25},
    // Integer-only operators have no float form.
    {"float modulo", "void f() { int x; x = x % 2.0; }", -30},
    {"float bitwise and", "void f() { int x; x = x & 1.5; }", -30},
    {"float shift", "void f() { float y; int x; x = x << y; }", -30},
    {"float modulo-assign", "void f() { int x; x %= 1.5; }", -30},
    {"float or-assign", "void f() { int x; float y; x |= y; }", -30},
    {"float xor", "void f() { float y; y = y ^ y; }", -30},
    {"int bit operators", "void f() { int x; x = (x & 3) | (x ^ 1) << 2 >> 1; x %= 3; x <<= 1; }", 1},
};

TEST(PassCheck, ErrorCodesOfTheCheckPass)
{
    for (const tCheckCase& c : s_checks) {
        // Each row gets a new harness, so no row sees classes or functions that an earlier row
        // defined.
        cCompileHarness h;
        EXPECT_EQ(h.Compile(c.source), c.code) << c.what << "\n" << h.Log();
        if (c.code < 0) {
            // A failure must come from STAGE_CHECKS, which means the definition and inheritance
            // passes accepted the script and only the check pass rejected it.
            EXPECT_EQ(h.stage, STAGE_CHECKS) << c.what;
        }
        // Every error line carries the code returned (-4 prints the message of -2).
        std::vector<int> codes = h.Codes();
        // A passing row must leave no coded line at all. The discard test shows that a warning
        // counts too, since it logs -90.
        EXPECT_EQ(codes.empty(), c.code > 0) << c.what;
        for (int code : codes)
            EXPECT_EQ(code, c.code == -4 ? -2 : c.code) << c.what;
    }
}

// The check pass keeps going after the first error. Compile returns the first error's code (-32),
// but both lines are logged, in source order.
TEST(PassCheck, ChecksGoOnAfterAnErrorAndReportEach)
{
    cCompileHarness h;
    EXPECT_EQ(h.Compile("void f() { return 1; }\nvoid g() { string s; s -= 1; }"), -32);
    EXPECT_NE(h.Log().find("LINE 1:  ERROR : Void function returning non void"), std::string::npos) << h.Log();
    EXPECT_NE(h.Log().find("LINE 2:  ERROR : Uncompatibile types"), std::string::npos) << h.Log();
    EXPECT_EQ(h.Codes(), (std::vector<int>{-32, -30}));
}

TEST(PassCheck, ConversionVariantsOfAssignments)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("void f() { int i; float g; string s;\n"
                        "  i = 1.5; g = 2; s = s; g = g; i = i; }"),
              1)
        << h.Log();
    // Each variant names the target type, then the source type. i = 1.5 is CNV_IF, g = 2 is
    // CNV_FI, and same-type copies get the single-letter forms. The entries follow the
    // assignments' order in the source.
    int expected[] = {CNV_IF, CNV_FI, CNV_S, CNV_F, CNV_I};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(h.Find(SNT_ASN, i)->m_conv, expected[i]) << i;
}

TEST(PassCheck, CheckTypeTable)
{
    // Each row gives the expected type, the given type and the both flag passed to CheckType, then
    // the result type and the conversion variant it must report. A result of -1 means the pair is
    // rejected.
    struct {
        int expected, given, both, result, variant;
    } rows[] = {
        {TYP_INT, TYP_INT, 0, TYP_INT, CNV_I},
        {TYP_STRING, TYP_STRING, 0, TYP_STRING, CNV_S},
        {TYP_FLOAT, -TYP_FLOAT, 0, TYP_FLOAT, CNV_F},
        {TYP_OBJREF, 7, 0, TYP_OBJREF, CNV_F},
        {TYP_STRING, TYP_CHAR, 0, TYP_STRING, CNV_SC},
        {TYP_FLOAT, TYP_SCALAR, 0, TYP_FLOAT, CNV_FI},
        {TYP_INT, TYP_BOOL, 0, TYP_INT, CNV_I},
        {TYP_INT, TYP_FLOAT, 1, TYP_INT, CNV_IF},
        {TYP_CHAR, TYP_STRING, 0, -1, 0},
        {TYP_CHAR, TYP_STRING, 1, TYP_STRING, CNV_CS},
        {TYP_CHAR, TYP_FLOAT, 1, TYP_FLOAT, CNV_IF},
        {TYP_SCALAR, TYP_INT, 1, TYP_INT, CNV_I},
        {TYP_BOOL, TYP_INT, 1, -1, 0},
        {TYP_OBJREF, TYP_INT, 1, -1, 0},
    };
    for (auto& r : rows) {
        // v is preset to -7 so that a row cannot pass by leaving the variant unset. v is only
        // checked when CheckType accepts the pair.
        int v = -7;
        // With both set, the result can take the wider of the two types instead of the expected
        // one. For example, char against string fails without the flag (-1), but with it gives
        // TYP_STRING and CNV_CS. A negative given type such as -TYP_FLOAT is still accepted as a
        // float.
        EXPECT_EQ(CheckType(nullptr, r.expected, r.given, 1, &v, r.both, 0), r.result) << r.expected << " " << r.given;
        if (r.result >= 0) {
            EXPECT_EQ(v, r.variant) << r.expected << " " << r.given;
        }
    }
}

// A call used as a statement whose value goes unused gets an SNT_DISCAR node after it. The node
// has the call's line and parent, and warning -90 is logged, but Compile still returns 1.
TEST(PassCheck, CallStatementWithAResultGetsADiscardAndAWarning)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("int g() { return 1; }\nvoid f() { g(); Print(\"x\"); }"), 1) << h.Log();
    cTreeNod* call = h.Find(SNT_FNCAL);
    ASSERT_NE(call->m_next, nullptr);
    EXPECT_EQ(call->m_next->m_kind, SNT_DISCAR);
    EXPECT_EQ(call->m_next->m_line, 2);
    EXPECT_EQ(call->m_next->m_parent, call->m_parent);
    // The discard node is linked directly between the two calls. Print returns nothing, so it has
    // no discard of its own, and index 1 finds none.
    EXPECT_EQ(call->m_next->m_next, h.Find(SNT_FNCAL, 1));  // a void call gets none
    EXPECT_EQ(h.Find(SNT_DISCAR, 1), nullptr);
    EXPECT_NE(h.Log().find("LINE 2: g WARNING : Return Lost (optimization warning)"), std::string::npos) << h.Log();
    EXPECT_EQ(h.Codes(), std::vector<int>{-90});
}

TEST(PassCheck, TraceAndSprintfWidenFloatsAndCountWords)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("void f() { float x; int i; string s;\n"
                        "  trace(\"a\\tb\\\\n\\q\", x);\n"
                        "  sprintf(s, \"%f %d %f\", x, i, 2.5); }"),
              1)
        << h.Log();
    cTreeNod* trace = h.Find(SNT_TRACE);
    // m_idx holds the count of argument words: the format string (1), x (1) and x's double
    // conversion (1) give 3.
    EXPECT_EQ(trace->m_idx, 3);
    // The first child is the format string, so its next sibling is the first value argument.
    cTreeNod* x = trace->m_child[0]->m_next;
    ASSERT_NE(x->m_next, nullptr);
    // Each float argument is followed by an SNT_CNVDBL node under the same parent, and that node
    // becomes the last item of the argument list.
    EXPECT_EQ(x->m_next->m_kind, SNT_CNVDBL);
    EXPECT_EQ(x->m_next->m_parent, trace);
    EXPECT_EQ(trace->m_child[0]->m_last, x->m_next);
    // Escapes are turned into their characters in place; unknown ones stay.
    EXPECT_STREQ(g_strTable->Text(trace->m_child[0]->m_idx), "a\tb\\n\\q");

    cTreeNod* print = h.Find(SNT_SPRINT);
    // Only the floats gain a word for their conversion. The int i adds just one.
    EXPECT_EQ(print->m_idx, 1 + 1 + 2 + 1 + 2);  // target, format, x and its double, i, 2.5 and its double
    // The third widening node follows the literal 2.5, so constants are widened too, not only
    // variables.
    EXPECT_EQ(h.Find(SNT_CNVDBL, 2)->m_prev->m_kind, SNT_FLOAT);
}

TEST(PassCheck, ReplaceSlashesEdges)
{
    cCompileHarness h;
    // A successful compile first gives the harness units to pass to ReplaceSlashes.
    ASSERT_EQ(h.Compile("void f() { }"), 1);
    int a = g_strTable->Add("\\");
    int b = g_strTable->Add("x\\");
    int c = g_strTable->Add("\\\"\\'\\a\\b\\f\\n\\r\\t\\v");
    // A lone backslash, or one at the end of the text, has nothing after it to escape, so the text
    // is left as it was and the call still returns 1.
    EXPECT_EQ(ReplaceSlashes(&h.units, a), 1);
    EXPECT_STREQ(g_strTable->Text(a), "\\");
    EXPECT_EQ(ReplaceSlashes(&h.units, b), 1);
    EXPECT_STREQ(g_strTable->Text(b), "x\\");
    EXPECT_EQ(ReplaceSlashes(&h.units, c), 1);
    EXPECT_STREQ(g_strTable->Text(c), "\"'\a\b\f\n\r\t\v");
    // Count() is one past the last valid string index, and such an index is rejected with -52.
    EXPECT_EQ(ReplaceSlashes(&h.units, g_strTable->Count()), -52);
}

// Where each call went: the record's owner ("global" for a global script function) or the
// imported class that holds the native.
std::string Target(cCompileHarness& h, cTreeNod* call)
{
    // The script record is checked before the native one. A null owner on a script function marks
    // a global.
    if (call->m_eltDef)
        return call->m_eltDef->m_owner ? h.Name(call->m_eltDef->m_owner) : "global";
    if (call->m_eltImp)
        return std::string("native ") + call->m_eltImp->m_name;
    return "none";
}

// Calls are numbered in source order. A's Use() picks A's method over the global Use. B has no
// Use, so its call falls to the global. Draw and SetName are found only among the natives.
TEST(PassCheck, CallsResolveToMethodThenGlobalScriptFunctionThenNative)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("void Use() { }\n"
                        "void Near(float f) { }\n"
                        "class A based cBaseClass { void Use() { } void f() { Use(); } }\n"
                        "class B based cBaseClass { void f() { Use(); Draw(); SetName(\"n\"); } }\n"
                        "class C based cBaseClass { void Near(float f) { } void f() { Near(1); } }\n"
                        "class D based cBaseClass { void f() { Near(2.0); } }"),
              1)
        << h.Log();
    EXPECT_EQ(Target(h, h.Find(SNT_FNCAL, 0)), "A");
    EXPECT_EQ(Target(h, h.Find(SNT_FNCAL, 1)), "global");
    EXPECT_EQ(Target(h, h.Find(SNT_FNCAL, 2)), "native Draw");
    EXPECT_EQ(Target(h, h.Find(SNT_FNCAL, 3)), "native SetName");
    // A native reached as a member gets ELT_IMPFNC; Random in the next test, a native global, gets
    // ELT_GLIMPFNC.
    EXPECT_EQ(h.Find(SNT_FNCAL, 3)->m_elt, ELT_IMPFNC);
    // A method takes a compatible argument (int to float); a global script function only exact types.
    EXPECT_EQ(Target(h, h.Find(SNT_FNCAL, 4)), "C");
    // Child 1 is the call's first argument, and the int 1 is widened to fit C's float parameter.
    EXPECT_EQ(h.Find(SNT_FNCAL, 4)->m_child[1]->m_conv, CNV_FI);
    EXPECT_EQ(Target(h, h.Find(SNT_FNCAL, 5)), "global");

    cCompileHarness inexact;
    // With no method of that name, the int argument does not match the global's float parameter
    // exactly. The call fails with -36, the same code as a native called with the wrong arguments.
    EXPECT_EQ(inexact.Compile("void Near(float f) { }\nclass D based cBaseClass { void f() { Near(2); } }"), -36);
}

TEST(PassCheck, NativeCallsThroughObjectsAndGlobals)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("class A based cBaseClass { cObjTarget t; int k;\n"
                        "  void f() { k = t.Lock(t); t.SetPos(1, 2, 3.0); k = Random(1, 2); } }"),
              1)
        << h.Log();
    cTreeNod* lock = h.Find(SNT_FNCAL, 0);
    EXPECT_EQ(Target(h, lock), "native Lock");
    EXPECT_EQ(lock->m_resType, TYP_INT);
    cTreeNod* setPos = h.Find(SNT_FNCAL, 1);
    EXPECT_EQ(Target(h, setPos), "native SetPos");  // found in the parent class
    // The int arguments 1 and 2 are widened to fit the native's float parameters, just as for a
    // script method.
    EXPECT_EQ(setPos->m_child[1]->m_conv, CNV_FI);
    cTreeNod* random = h.Find(SNT_FNCAL, 2);
    EXPECT_EQ(random->m_elt, ELT_GLIMPFNC);
    EXPECT_EQ(random->m_resType, TYP_INT);
    // m_eltIdx indexes g_infTable, where the native global's entry is stored.
    EXPECT_EQ(g_infTable->items[random->m_eltIdx]->m_name, std::string("Random"));
}

TEST(PassCheck, ObjectArgumentOfANativeGetsItsClassId)
{
    tDeclFile decl = MakeDeclFixture();
    cCompileHarness h(decl);
    // Lock takes an object reference in the fixture's declaration file.
    ASSERT_EQ(h.NativeClass("cObjTarget")->m_functions->items[0]->m_words[0], TYP_OBJREF);
    ASSERT_EQ(h.Compile("class P based cBaseClass { int x; }\n"
                        "class A based cObjTarget { P p; cBaseEntity e;\n"
                        "  void f() { int k; k = Lock(p); k = Lock(e); } }"),
              1)
        << h.Log();
    cTreeNod* p = h.Find(SNT_FNCAL, 0)->m_child[1];
    // An object passed to a native is passed as an address, with variant CNV_F, like the
    // TYP_OBJREF row of the CheckType table.
    EXPECT_TRUE(p->m_state & NST_ADDRESS);
    EXPECT_EQ(p->m_conv, CNV_F);
    ASSERT_NE(p->m_next, nullptr);
    // An SNT_CLSID node follows the argument. For a script class it carries that class's m_clsIdx.
    EXPECT_EQ(p->m_next->m_kind, SNT_CLSID);
    EXPECT_EQ(p->m_next->m_idx, h.Class("P")->m_clsIdx);
    cTreeNod* e = h.Find(SNT_FNCAL, 1)->m_child[1];
    ASSERT_NE(e->m_next, nullptr);
    EXPECT_EQ(e->m_next->m_idx, -1);  // a native class: its index negated
}

TEST(PassCheck, OverridingALatentNativeMakesTheFunctionLatent)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("class A based cBaseEntity { void Pause(float t) { } void Use() { } }"), 1) << h.Log();
    // Pause is latent in the native base, as the -42 rows above show, so a script method with that
    // name inherits DEFF_LATENT. A method with any other name, such as Use, does not.
    EXPECT_TRUE(h.Fnc(h.Class("A"), "Pause")->m_flags & DEFF_LATENT);
    EXPECT_FALSE(h.Fnc(h.Class("A"), "Use")->m_flags & DEFF_LATENT);
}

TEST(PassCheck, ReferenceArgumentsAndTargetsAreAddresses)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("class A { void r(int & x) { x = 1; } void f() { int y; r(y); y++; } }"), 1) << h.Log();
    // An argument bound to an & parameter, and the operand of ++, must both be marked NST_ADDRESS,
    // since both are written through.
    EXPECT_TRUE(h.Find(SNT_FNCAL)->m_child[1]->m_state & NST_ADDRESS);
    EXPECT_TRUE(h.Find(SNT_PLSPLS)->m_child[0]->m_state & NST_ADDRESS);
    EXPECT_EQ(h.Find(SNT_PLSPLS)->m_child[0]->m_elt, ELT_VARIABLE);
    cCompileHarness bad;
    // A function name cannot be assigned to; g = 1 fails with -23.
    EXPECT_EQ(bad.Compile("int g() { return 1; } void f() { g = 1; }"), -23);
}

}  // namespace
