// Strings that leave the function that made them, and string instructions on literals.
#include "ScriptRunFixture.h"

#include "Support/LogCapture.h"

namespace {

// The resource count of the state that runs the calling script.
int s_ResCount()
{
    cVMachine* vm = RunningMachine();
    cState* s = vm ? vm->GetCurrentState() : nullptr;
    return s ? s->ResourceCount() : -1;
}

class ScriptStringTest : public ScriptRunTest {
protected:
    void SetUp() override
    {
        ScriptRunTest::SetUp();
        ASSERT_NE(ExportGlobalFnc<&s_ResCount>("ResCount"), nullptr);
        ASSERT_EQ(Manager().ExportClasses(declPath.c_str()), 1);
    }

    std::string RunText(const char* name)
    {
        EXPECT_EQ(vm->ExecuteArgs(name, nullptr, 0), 1) << name;
        EXPECT_EQ(vm->GetResultType(), TYPE_STRING) << name;
        const char* text = WordToPtr<const char>(vm->GetResult()[0]);
        return text ? text : "(null)";
    }
};

const char* const kReturners = R"(
string slot() { string s; s = "ab"; s += "cd"; return s; }
string block() { string s; s = "abcdef"; return left(s, 3); }
string both(int n) { string s; s = "xy"; if (n != 0) { return left(s, 1); } return s; }
string literal() { return "lit"; }
)";

// A string made in the function's own scope outlives the run for a native caller, and a loop of
// such calls does not grow the machine's resources.
TEST_F(ScriptStringTest, NativeCallerKeepsReturnedString)
{
    ASSERT_TRUE(Build({{"main.prs", kReturners}})) << Listing();
    cState* s = vm->GetCurrentState();
    const int resources = s->ResourceCount();
    const int top = s->dataStack->GetTop();
    EXPECT_EQ(RunText("slot"), "abcd");
    EXPECT_EQ(RunText("block"), "abc");
    EXPECT_EQ(RunText("literal"), "lit");
    // Still readable after a run that returns no string.
    EXPECT_EQ(RunText("slot"), "abcd");
    for (int i = 0; i < 10000; ++i) {
        int32_t n = i & 1;
        ASSERT_EQ(vm->ExecuteArgs("both", &n, 1), 1);
        ASSERT_STREQ(WordToPtr<const char>(vm->GetResult()[0]), n ? "x" : "xy");
        ASSERT_EQ(s->ResourceCount(), resources);
    }
    EXPECT_EQ(s->dataStack->GetTop(), top);
}

// A string returned across another object's state passes to the caller's scope: it is readable
// after the callee's scope is gone, and repeated calls leave neither state's resources grown.
TEST_F(ScriptStringTest, CrossObjectCallerKeepsReturnedString)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
class Box based cBaseClass {
  string Name() { string s; s = "bo"; s += "x"; return s; }
  string Part(int n) { string s; s = "parts"; return left(s, n); }
  int Res() { return ResCount(); }
}
void show() { Box b<managed>; string t; string x; x = "12345";
  Note(b.Name()); t = b.Part(4); Note(t); t = b.Name(); t += b.Part(2); Note(t);
  Note(b.Part(len(left(x, 3)))); t = b.Part(len(left(x, 1)) + len(left(x, 1))); Note(t); }
int loop() {
  Box b<managed>; string t; int i; int before; int objBefore; int total;
  before = ResCount(); objBefore = b.Res(); total = 0;
  for (i = 0; i < 10000; i++) { t = b.Name(); total = total + len(t) + len(b.Part(len(left(t, i % 5)))); }
  NoteInt(total);
  NoteInt(ResCount() - before);
  NoteInt(b.Res() - objBefore);
  return len(t);
}
)"}})) << Listing();
    cState* s = vm->GetCurrentState();
    const int resources = s->ResourceCount();
    Run("show");
    EXPECT_EQ(NativeJournal(), "box\npart\nboxpa\npar\npa\n");
    NativeJournal().clear();
    EXPECT_EQ(Run("loop"), 3);
    // Each pass: 3 + (0 + 1 + 2 + 3 + 3) / 5 on average.
    EXPECT_EQ(NativeJournal(), "48000\n0\n0\n");
    EXPECT_EQ(s->ResourceCount(), resources);
}

// caps makes a copy of a constant text, and leaves variables converted in place; sprintf never
// writes into a constant, which it cannot give back.
TEST_F(ScriptStringTest, InPlaceInstructionsLeaveConstantsAlone)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
string up(string s) { return caps(s); }
string word() { return "xyz"; }
string dots() { return "...."; }
void print(string d) { sprintf(d, "%d", 7); }
void run() {
  string v;
  Note(caps("abc"));
  Note(up(word()));
  Note(word());
  Note(caps(right(word(), 2)));
  Note(word());
  v = "mixed";
  Note(caps(v));
  Note(v);
  print(dots());
  Note(dots());
  v = "....";
  print(v);
  Note(v);
}
)"}})) << Listing();
    cLogCapture capture;
    Run("run");
    Run("run");
    const std::string once = "ABC\nXYZ\nxyz\nYZ\nxyz\nMIXED\nMIXED\n....\n7\n";
    EXPECT_EQ(NativeJournal(), once + once);
    EXPECT_NE(capture.DebugText().find("String constant not written IP: "), std::string::npos)
        << capture.DebugText();
    const cState* s = vm->GetCurrentState();
    EXPECT_EQ(const_cast<cState*>(s)->ResourceCount(), vm->GetMainState()->ResourceCount());

    // A literal destination is refused where it is written.
    ::testing::AssertionResult r = Build({{"main.prs", "void f() {\nsprintf(\"....\", \"%d\", 7);\n}\n"}});
    ASSERT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("LINE 2:  ERROR : sprintf can not write into a string constant"),
              std::string::npos)
        << r.message();
}

// A string parameter holds the caller's text, a literal's or a variable's: assigning or appending
// to it leaves that text as it was, and the new text goes with the function's scope.
TEST_F(ScriptStringTest, AssigningAParameterKeepsTheLiteral)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
string word() { return "ab"; }
void f(string s) { s += "x"; s += "y"; Note(s); }
void g(string s) { s = "new"; Note(s); }
void run() { int i; f(word()); f(word()); g(word()); Note(word()); for (i = 0; i < 100; i++) { f(word()); } }
void vars() { string v; v = "ab"; f(v); Note(v); g(v); Note(v); v += "c"; f(v); Note(v); }
)"}})) << Listing();
    cState* s = vm->GetCurrentState();
    const int resources = s->ResourceCount();
    Run("run");
    std::string expected = "abxy\nabxy\nnew\nab\n";
    for (int i = 0; i < 100; ++i)
        expected += "abxy\n";
    EXPECT_EQ(NativeJournal(), expected);
    NativeJournal().clear();
    Run("vars");
    EXPECT_EQ(NativeJournal(), "abxy\nab\nnew\nab\nabcxy\nabc\n");
    EXPECT_EQ(s->ResourceCount(), resources);
}
}  // namespace
