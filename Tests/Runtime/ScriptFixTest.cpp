// Scripts that mix int and float operands, join strings, print into strings and reach members
// through managed variables, run to the end.
#include "ScriptRunFixture.h"

#include <cmath>

namespace {

using ScriptFixTest = ScriptRunTest;

int32_t FloatWord(float f)
{
    int32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

// Members read and written through managed variables, through a managed member of a managed
// object, through class parameters, and in the native part. Box is the first class (index 0).
TEST_F(ScriptFixTest, MembersThroughManagedVariables)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
class Box based cBaseClass { int k; float f; int Get() { return k; } float Life() { return m_lifeTime; } }
class Holder based cBaseClass { Box b<managed>; int n;
  int GetB() { return b.k; }
  void SetB(int v) { b.k = v; }
  float LifeB() { return b.Life(); }
}
int Peek(Box & q) { return q.k; }
int CallGet(Box & q) { return q.Get(); }
void direct() { Box o<managed>; o.k = 5; o.f = 2.5; o.f += o.k; NoteInt(o.k); NoteFloat(o.f); NoteInt(o.Get()); }
int chainWrite() { Holder h<managed>; h.n = 3; h.b.k = 7; return h.GetB() * 10 + h.n; }
int chainRead() { Holder h<managed>; h.SetB(8); h.b.k += 1; return h.b.k; }
int params() { Box o<managed>; Holder h<managed>; o.k = 4; h.SetB(6);
  return Peek(o) * 1000 + CallGet(o) * 100 + Peek(h.b) * 10 + CallGet(h.b); }
void nativePart() { Holder h<managed>; Box o<managed>;
  o.m_lifeTime = 2.5; h.b.m_lifeTime = 4;
  NoteFloat(o.Life()); NoteFloat(h.LifeB()); NoteFloat(o.m_lifeTime + h.b.m_lifeTime); }
void refs() { Holder h<managed>; Box o<managed>;
  NoteInt(isvalid(h.b)); NoteInt(getidx(h.b) - getidx(h)); }
)"}})) << Listing();
    Run("direct");
    EXPECT_EQ(NativeJournal(), "5\n7.5\n5\n");
    EXPECT_EQ(Run("chainWrite"), 73);
    EXPECT_EQ(Run("chainRead"), 9);
    EXPECT_EQ(Run("params"), 4466);
    NativeJournal().clear();
    Run("nativePart");
    EXPECT_EQ(NativeJournal(), "2.5\n4\n6.5\n");
    NativeJournal().clear();
    Run("refs");
    // The holder's managed member is made while the holder is built: the next ID.
    EXPECT_EQ(NativeJournal(), "1\n1\n");
}

// An int compared with a float compares values, whichever side the float is on; equality is
// then that of two floats.
TEST_F(ScriptFixTest, MixedComparisonsCompareValues)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
int eq(int i, float f) { return i == f; }
int ne(int i, float f) { return i != f; }
int feq(float f, int i) { return f == i; }
int fne(float f, int i) { return f != i; }
int lt(int i, float f) { return i < f; }
int gt(int i, float f) { return i > f; }
int le(float f, int i) { return f <= i; }
int ge(float f, int i) { return f >= i; }
int constants() {
  int r; r = 0;
  if (1 == 1.0) { r = r + 1; }
  if (1 == 1.5) { r = r + 10; }
  if (2 != 2.0) { r = r + 100; }
  if (2.0 == 2) { r = r + 1000; }
  if (3 != 2.5) { r = r + 10000; }
  return r;
}
)"}}));
    EXPECT_EQ(Run("constants"), 11001);
    struct tCase {
        int i;
        float f;
        int eq, lt, gt;
    };
    const tCase cases[] = {{1, 1.0f, 1, 0, 0}, {1, 1.5f, 0, 1, 0}, {2, 1.5f, 0, 0, 1},
                           {-3, -3.0f, 1, 0, 0}, {0, 0.25f, 0, 1, 0}};
    for (const tCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.i << " vs " << c.f);
        int32_t f = FloatWord(c.f);
        EXPECT_EQ(Run("eq", {c.i, f}), c.eq);
        EXPECT_EQ(Run("ne", {c.i, f}), 1 - c.eq);
        EXPECT_EQ(Run("feq", {f, c.i}), c.eq);
        EXPECT_EQ(Run("fne", {f, c.i}), 1 - c.eq);
        EXPECT_EQ(Run("lt", {c.i, f}), c.lt);
        EXPECT_EQ(Run("gt", {c.i, f}), c.gt);
        EXPECT_EQ(Run("le", {f, c.i}), c.gt || c.eq);  // f <= i is i >= f
        EXPECT_EQ(Run("ge", {f, c.i}), c.lt || c.eq);
    }
}

// clamp computes on floats; typed by an int first operand it leaves an int, and min and max
// of mixed operands keep the type of the first.
TEST_F(ScriptFixTest, ClampMinAndMaxOfIntsAndFloats)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
int cl(int i) { int r; r = clamp(i, 0, 10); return r; }
int clDirect(int i) { return clamp(i, -2, 2) * 100; }
float clMixed(int i) { return clamp(i, 0.5, 2.5); }
float clFloat(float f) { float r; r = clamp(f, 0, 10); return r; }
int clSum(int i) { return clamp(i, 0, 10) + 1; }
int maxIF(int i) { int r; r = max(i, 2.5); return r; }
float maxFI(float f) { return max(f, 2); }
float minFI(float f) { float r; r = min(f, 3); return r; }
int minIF(int i) { return min(i, 7.9); }
)"}}));
    for (int v : {-5, 0, 5, 10, 50})
        EXPECT_EQ(Run("cl", {v}), v < 0 ? 0 : v > 10 ? 10 : v) << v;
    EXPECT_EQ(Run("clDirect", {-9}), -200);
    EXPECT_EQ(Run("clDirect", {1}), 100);
    EXPECT_EQ(Run("clSum", {4}), 5);
    EXPECT_EQ(Run("clSum", {40}), 11);
    EXPECT_FLOAT_EQ(RunF("clFloat", {FloatWord(12.5f)}), 10.0f);
    EXPECT_FLOAT_EQ(RunF("clFloat", {FloatWord(3.25f)}), 3.25f);
    // Typed by the int first operand: the float bound is truncated on the way out.
    EXPECT_EQ(Run("clMixed", {0}), FloatWord(0.0f));
    EXPECT_EQ(Run("clMixed", {2}), FloatWord(2.0f));
    EXPECT_EQ(Run("maxIF", {1}), 2);
    EXPECT_EQ(Run("maxIF", {4}), 4);
    EXPECT_FLOAT_EQ(RunF("maxFI", {FloatWord(1.5f)}), 2.0f);
    EXPECT_FLOAT_EQ(RunF("maxFI", {FloatWord(6.5f)}), 6.5f);
    EXPECT_FLOAT_EQ(RunF("minFI", {FloatWord(1.5f)}), 1.5f);
    EXPECT_FLOAT_EQ(RunF("minFI", {FloatWord(6.5f)}), 3.0f);
    EXPECT_EQ(Run("minIF", {9}), 7);
    EXPECT_EQ(Run("minIF", {-1}), -1);
}

// The machine joins strings only by +=: every other string arithmetic is refused by the
// compiler with its line, instead of compiling into code that leaves the stack wrong.
TEST_F(ScriptFixTest, StringArithmeticIsRefusedAndAppendWorks)
{
    struct tCase {
        const char* body;
        const char* hint;
    };
    const tCase refused[] = {
        {"string s; string a; a = \"x\"; s = a + \"y\";", "(append with +=)"},
        {"string s; s = \"x\" + \"y\";", "(append with +=)"},
        {"string s; string a; s = a - a;", ""},
        {"string s; string a; s = min(a, a);", ""},
    };
    for (const tCase& c : refused) {
        std::string src = std::string("void f() {\n") + c.body + "\n}\n";
        ::testing::AssertionResult r = Build({{"main.prs", src}});
        ASSERT_FALSE(r) << c.body;
        EXPECT_NE(std::string(r.message()).find(std::string("LINE 2: ") + c.hint + " ERROR : Operator not supported for strings"),
                  std::string::npos)
            << c.body << "\n"
            << r.message();
    }
    ASSERT_TRUE(Build({{"main.prs", R"(
void join() { string s; string a; a = "ab"; s = a; s += "cd"; s += a; Note(s); }
void compare() {
  string a; a = "ab";
  NoteInt(a == "ab");
  NoteInt(a != "ab");
  NoteInt(a < "b");
}
)"}}));
    Run("join");
    Run("compare");
    EXPECT_EQ(NativeJournal(), "abcdab\n1\n0\n1\n");
}

// sprintf writes into the characters the destination already has and never past them.
TEST_F(ScriptFixTest, SprintfStaysWithinTheDestination)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
void print() {
  string s; string e; string longer;
  s = "....";
  sprintf(s, "%d-%s", 123456, "tail");
  Note(s);
  e = "";
  sprintf(e, "%d", 42);
  Note(e);
  longer = "..........";
  sprintf(longer, "%d", 42);
  Note(longer);
  longer = "0123456789";
  sprintf(longer, "%s|%s", "xy", longer);
  Note(longer);
}
)"}}));
    Run("print");
    // The last print reads its own destination as it writes it: "xy|" then what is there by then.
    EXPECT_EQ(NativeJournal(), "1234\n\n42\nxy|xy|3456\n") << Listing();
}

}  // namespace

namespace {

// A function whose frame begins with a string returns its result over that string's slot: the
// string is released first, and the result is not taken for it. A returned string of the
// callee's own lives on in the caller's scope.
TEST_F(ScriptFixTest, ResultsOverStringLocals)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
int counted() { string s; s = "abc"; s += "de"; return len(s); }
int twice() { string t; t = "x"; return counted() * 2 + len(t); }
string text(int n) { string s; s = "ab"; s += "cd"; return left(s, n); }
string whole() { string s; s = "whole"; s += "!"; return s; }
int use() {
  string t; int i; int total; total = 0;
  for (i = 0; i < 50; i++) { t = text(3); total = total + len(t); }
  Note(t);
  Note(whole());
  Note(text(2));
  t = whole();
  t += text(1);
  Note(t);
  return total;
}
)"}}));
    EXPECT_EQ(Run("counted"), 5);
    EXPECT_EQ(Run("twice"), 11);
    cState* s = vm->GetCurrentState();
    const int resources = s->ResourceCount();
    EXPECT_EQ(Run("use"), 150);
    EXPECT_EQ(NativeJournal(), "abc\nwhole!\nab\nwhole!a\n");
    EXPECT_EQ(s->ResourceCount(), resources);
}

// A reference pointed at an object by its ID reaches the object's native part, whether the
// object is native only or a script class on a native one, and keeps the ID it was given.
TEST_F(ScriptFixTest, AReferenceSetByIDCallsTheNativePartOfEitherKindOfObject)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
class Box based cBaseClass { int k; int K() { return k; } }
int named(int id) { cBaseClass r<instance>; setidx(r, id); r.SetName("named"); return getidx(r); }
int box(int id) { Box b<instance>; setidx(b, id); b.SetName("boxed"); b.k = 4; return getidx(b) * 10 + b.K(); }
int gone(int id) { cBaseClass r<instance>; setidx(r, id); if (isvalid(r)) { return -1; } return getidx(r); }
)"}})) << Listing();
    cClassManager& m = Manager();
    const int native = m.AddManaged(new cProbe("native"))->objectID;
    const int script = m.CreateInstance("Box", 0, 1);
    ASSERT_GE(native, 0);
    ASSERT_GE(script, 0);
    EXPECT_EQ(Run("named", {native}), native);
    EXPECT_STREQ(Native(native)->m_name, "named");
    EXPECT_EQ(Run("named", {script}), script);
    EXPECT_STREQ(Native(script)->m_name, "named");
    EXPECT_EQ(Run("box", {script}), script * 10 + 4);
    EXPECT_STREQ(Native(script)->m_name, "boxed");
    EXPECT_EQ(Run("gone", {99}), 0) << "no object: an empty reference";
}

}  // namespace
