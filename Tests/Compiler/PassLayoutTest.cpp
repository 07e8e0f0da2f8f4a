// Class sizes and member offsets, frames of functions and local scopes, and drop counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Script/Compiler/TreePass.h"
#include "Support/CompileHarness.h"

namespace {

// In Plain, i sits at 8 and s at 12, four bytes each, so members start after 8 bytes and the class
// ends at 16. Those same 8 bytes are Empty's whole size.
TEST(PassLayout, ClassSizesAndMemberOffsets)
{
    cCompileHarness g;
    // Holder is declared before Later and uses cLoner and a managed OnNative, so one compile
    // covers forward by-value members, native members and managed references. A result of 1 means
    // success; otherwise the log is printed.
    ASSERT_EQ(g.Compile("class Plain { int i; string s; }\n"
                        "class Derived based Plain { float f; }\n"
                        "class OnNative based cBaseEntity { }\n"
                        "class Holder based cBaseClass { Later l; cLoner n; OnNative d<managed>; bool b; }\n"
                        "class Later { int a; int b; }\n"
                        "class Empty { }"),
              1)
        << g.Log();
    cGlDef* plain = g.Class("Plain");
    EXPECT_EQ(plain->m_size, 16);
    EXPECT_EQ(g.Var(plain, "i")->m_slot, 8);
    EXPECT_EQ(g.Var(plain, "s")->m_slot, 12);
    cGlDef* derived = g.Class("Derived");
    // Derived's float sits at 24, and the class ends four bytes later at 28.
    EXPECT_EQ(derived->m_size, 28);
    EXPECT_EQ(g.Var(derived, "f")->m_slot, 24);
    EXPECT_EQ(g.Class("OnNative")->m_size, 20);
    EXPECT_EQ(g.Class("Empty")->m_size, 8);
    // A by-value member of a class defined later waits for it; a native class member takes its
    // declared instance size; a managed one a reference of 12 bytes.
    cGlDef* later = g.Class("Later");
    EXPECT_EQ(later->m_size, 16);
    cGlDef* holder = g.Class("Holder");
    // Holder's members start at 20, after cBaseClass. Later's 16 bytes take l to 36, n spans 36 to
    // 52, the 12-byte managed reference d spans 52 to 64, and the four-byte bool ends the class at
    // 68.
    EXPECT_EQ(g.Var(holder, "l")->m_slot, 20);
    EXPECT_EQ(g.Var(holder, "n")->m_slot, 36);
    EXPECT_EQ(g.Var(holder, "d")->m_slot, 52);
    EXPECT_EQ(g.Var(holder, "b")->m_slot, 64);
    EXPECT_EQ(holder->m_size, 68);
}

TEST(PassLayout, ClassesHoldingEachOtherByValueNeverComplete)
{
    cCompileHarness h;
    // A needs B's size and B needs A's, so neither is ever sized and the compile stops with -27 at
    // the sizes stage. The unrelated C still gets its 8 plus 4 bytes.
    EXPECT_EQ(h.Compile("class A { B b; } class B { A a; } class C { int x; }"), -27);
    EXPECT_EQ(h.stage, STAGE_SIZES);
    EXPECT_EQ(h.Class("C")->m_size, 12);
    EXPECT_NE(h.Log().find(" : LINE -1: A ERROR : Unable to calculate class size"), std::string::npos) << h.Log();
}

TEST(PassLayout, BaseSizes)
{
    // A scalar takes 2 bytes and a char 1. Void, bool, string, float and int all take 4. A class
    // reference and an unknown type code give -1.
    EXPECT_EQ(GetBaseSize(TYP_SCALAR), 2);
    EXPECT_EQ(GetBaseSize(TYP_CHAR), 1);
    for (int t : {TYP_VOID, TYP_BOOL, TYP_STRING, TYP_FLOAT, TYP_INT})
        EXPECT_EQ(GetBaseSize(t), 4);
    EXPECT_EQ(GetBaseSize(TYP_CLASSREF), -1);
    EXPECT_EQ(GetBaseSize(5), -1);
}

TEST(PassLayout, FunctionFrame)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("class P { int x; }\n"
                        "void f(int a, float b, P & p) { string s; P v; }\n"
                        "void g() { }"),
              1)
        << h.Log();
    cGlDef* f = h.GlobalFnc("f");
    // Parameters come first at 0 and 4, and the reference p takes only 4 bytes at 8. The locals
    // follow, s at 12 and v at 16, and v's 12 bytes end the frame at 28.
    int slots[] = {0, 4, 8, 12, 16};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f->m_vars->items[i]->m_slot, slots[i]) << i;
    EXPECT_EQ(f->m_size, 28);  // the class by value takes its 12 bytes
    EXPECT_EQ(f->m_frameSize, 28);
    EXPECT_EQ(h.FindNamed(SNT_FNFUL, "f")->m_frame, 28);
    EXPECT_EQ(h.GlobalFnc("g")->m_frameSize, 0);
}

TEST(PassLayout, DropCountsOfBreakContinueAndReturn)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("int f(int n) {\n"
                        "  while (true) { break; }\n"
                        "  while (true) { if (n > 1) { return 1; } }\n"
                        "  for (n = 0; n < 3; n++) { if (n > 1) { continue; } }\n"
                        "  switch (n) { case 1: break; case 2: { break; } }\n"
                        "  do { while (false) { } } while (false)\n"
                        "  return 0;\n"
                        "}"),
              1)
        << h.Log();
    // Blocks of int work keep no scope: only loops and switches count.
    EXPECT_EQ(h.Find(SNT_BREAK, 0)->m_drop, 0);
    // The return inside the second while leaves that loop and drops 2. The break and continue that
    // leave their own loop, the switch's breaks and the final return drop nothing.
    EXPECT_EQ(h.Find(SNT_RETUR, 0)->m_drop, 2);
    EXPECT_EQ(h.Find(SNT_CONTI, 0)->m_drop, 0);
    EXPECT_EQ(h.Find(SNT_BREAK, 1)->m_drop, 0);
    EXPECT_EQ(h.Find(SNT_BREAK, 2)->m_drop, 0);
    EXPECT_EQ(h.Find(SNT_RETUR, 1)->m_drop, 0);
}

TEST(PassLayout, BlocksThatMayHoldResourcesKeepTheirScope)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("int f(int n) {\n"
                        "  string s;\n"
                        "  while (true) { s = left(s, 1); break; }\n"
                        "  while (true) { int k; if (n > 1) { return 1; } }\n"
                        "  for (n = 0; n < 3; n++) { s += \"x\"; { continue; } }\n"
                        "  while (true) { f(n); break; }\n"
                        "  while (true) { g(n, s); break; }\n"
                        "  while (true) { g(n + 1, \"\"); { h(n * 2); break; } }\n"
                        "  while (true) { h(n); break; }\n"
                        "  return 0;\n"
                        "}\n"
                        "void g(int k, string t) { t = left(t, k); }\n"
                        "void h(int k) { }"),
              1)
        << h.Log();
    EXPECT_EQ(h.Find(SNT_BREAK, 0)->m_drop, 2);
    // This return sits in a loop whose body declares int k, and it drops 2 + 2, twice the drop of
    // one kept scope.
    EXPECT_EQ(h.Find(SNT_RETUR, 0)->m_drop, 2 + 2);
    // The for body changes s, so continue drops 2, and the block directly around continue adds
    // nothing.
    EXPECT_EQ(h.Find(SNT_CONTI, 0)->m_drop, 2);
    EXPECT_EQ(h.Find(SNT_BREAK, 1)->m_drop, 2);  // an int result may hand over a resource
    EXPECT_EQ(h.Find(SNT_BREAK, 2)->m_drop, 2);  // a string argument
    // A void script function releases its own resources; the inner block keeps no scope.
    EXPECT_EQ(h.Find(SNT_BREAK, 3)->m_drop, 2);
    // A void script function given only an int leaves the loop body without a scope, so this break
    // drops 0.
    EXPECT_EQ(h.Find(SNT_BREAK, 4)->m_drop, 0);
}

TEST(PassLayout, ReturnInsideABlockInsideAWhile)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("void f() { while (true) { return; } }"), 1) << h.Log();
    // Leaving the while body costs 2 even in a void function with no locals.
    EXPECT_EQ(h.Find(SNT_RETUR)->m_drop, 2);
}

// Every local of a scope, with the locals of the scopes around it, has a slot of its own, and
// every slot lies inside the frame a call reserves.
void ExpectOwnSlots(cTreeNod* node, std::vector<std::pair<int, int>> live, int frame)
{
    // Each sibling starts from the same live set, so sibling scopes may share slots while nested
    // scopes may not.
    for (cTreeNod* n = node; n; n = n->m_next) {
        std::vector<std::pair<int, int>> inner = live;
        // Only functions and scopes carry locals, and a function's list includes its parameters.
        if (n->m_def && (n->m_def->m_cat == DEF_FUNCTION || n->m_def->m_cat == DEF_SCOPE) && n->m_def->m_vars) {
            for (int i = 0; i <= n->m_def->m_vars->last; ++i) {
                cGlDef* v = n->m_def->m_vars->items[i];
                int size = GetClSize(v);
                // Each local must lie wholly before or after every live range: slot 8 of size 4
                // clears a range at 4 of size 4, since 8 >= 4 + 4.
                for (auto& other : inner)
                    EXPECT_TRUE(v->m_slot >= other.first + other.second || v->m_slot + size <= other.first)
                        << "slot " << v->m_slot << " overlaps " << other.first;
                EXPECT_LE(v->m_slot + size, frame);
                inner.push_back({v->m_slot, size});
            }
        }
        // Children receive the locals added here, which keeps nested scopes apart from the scopes
        // that enclose them.
        for (cTreeNod* c : n->m_child)
            ExpectOwnSlots(c, inner, frame);
    }
}

TEST(PassLayout, NestedScopesNeverShareSlotsWithLiveLocals)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("void f(int a) {\n"
                        "  int b;\n"
                        "  if (a > 0) { int c; int d; c = a; } else { int e; e = b; }\n"
                        "  while (a > 0) { int g; { int k; k = g; } }\n"
                        "  switch (a) { case 1: { string s; s = \"x\"; } }\n"
                        "}"),
              1)
        << h.Log();
    cGlDef* f = h.GlobalFnc("f");
    ASSERT_NE(f, nullptr);
    // Reads the slot through the declaration node, or gives -1 when no declaration or definition
    // is found.
    auto slot = [&](const char* name) {
        cTreeNod* decl = h.FindNamed(SNT_VARDEF, name);
        return decl && decl->m_def ? decl->m_def->m_slot : -1;
    };
    // Parameter a holds 0, so b follows at 4, and the if branch's c and d take 8 and 12.
    EXPECT_EQ(slot("b"), 4);
    EXPECT_EQ(slot("c"), 8);
    EXPECT_EQ(slot("d"), 12);
    EXPECT_EQ(slot("e"), 8);  // sibling scopes reuse the same slots
    // The loop's g and the switch's s reuse 8 once the if branches end, and k, nested under g,
    // takes 12.
    EXPECT_EQ(slot("g"), 8);
    EXPECT_EQ(slot("k"), 12);
    EXPECT_EQ(slot("s"), 8);
    // The frame reaches the deepest scope's end.
    EXPECT_EQ(f->m_frameSize, 16);
    EXPECT_EQ(f->m_size, 16);
    ExpectOwnSlots(h.FindNamed(SNT_FNFUL, "f"), {}, f->m_frameSize);
}

TEST(PassLayout, MethodFramesAndStateFunctions)
{
    cCompileHarness h;
    ASSERT_EQ(h.Compile("class A based cBaseClass { int m;\n"
                        "  void f(float t) { int i; for (i = 0; i < 2; i++) { float q; q = t; } }\n"
                        "  state S { void f(float t) { { int z; z = 1; } } }\n"
                        "}"),
              1)
        << h.Log();
    cGlDef* a = h.Class("A");
    EXPECT_EQ(a->m_size, 20 + 4);
    cGlDef* f = h.FindNamed(SNT_FNFUL, "f", 0)->m_def;
    // 12 bytes fit the method's three four-byte values t, i and q. 8 bytes fit the state version's
    // t and z.
    EXPECT_EQ(f->m_frameSize, 12);
    cGlDef* sf = h.FindNamed(SNT_FNFUL, "f", 1)->m_def;
    EXPECT_EQ(sf->m_frameSize, 8);
    // With a frame of 1 << 20, only the overlap checks matter across both functions of the whole
    // tree.
    ExpectOwnSlots(h.root, {}, 1 << 20);
}

}  // namespace
