// Scripts compiled from source and run to the end: recursion, loops, switches, classes,
// strings, built-ins and natives.
#include "ScriptRunFixture.h"

namespace {

using EndToEndTest = ScriptRunTest;

// fib(10) gives 55 through the two recursive calls; fib(1) takes the base case and returns n
// itself.
TEST_F(EndToEndTest, Recursion)
{
    ASSERT_TRUE(Build({{"main.prs", "int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n"}}));
    EXPECT_EQ(Run("fib", {10}), 55);
    EXPECT_EQ(Run("fib", {1}), 1);
}

// Break and continue leave the call stack as it was, however many times they run.
TEST_F(EndToEndTest, LoopsWithBreakAndContinue)
{
    // sum(10000) skips the 3334 multiples of 3 in 0..9999 and counts 6666. In sum(30000), i =
    // 20001 is a multiple of 3 and continues, so the break comes at 20002, after 20001 - 6667 =
    // 13334 counts. whiles adds the odd numbers 1..9999, which is 5000^2. In dos, continue still
    // runs the while test, so the loop ends at n. never runs neither loop body.
    ASSERT_TRUE(Build({{"main.prs", R"(
int sum(int n) {
  int i; int s; s = 0;
  for (i = 0; i < n; i++) { if (i % 3 == 0) { continue; } if (i > 20000) { break; } s = s + 1; }
  return s;
}
int whiles(int n) {
  int i; int s; i = 0; s = 0;
  while (true) { i++; if (i > n) { break; } if (i % 2 == 0) { continue; } s = s + i; }
  return s;
}
int dos(int n) { int i; i = 0; do { i++; if (i == 5) { continue; } } while (i < n) return i; }
int never() { int i; int s; s = 7; for (i = 0; i < 0; i++) { s = 99; } while (false) { s = 98; } return s; }
)"}}));
    cState* s = vm->GetCurrentState();
    // Tops are taken before any run, so a jump that leaves or drops a stack entry on each pass
    // shows up after thousands of passes.
    const int calls = s->callStack->GetTop(), data = s->dataStack->GetTop();
    EXPECT_EQ(Run("sum", {10000}), 6666);
    EXPECT_EQ(Run("sum", {30000}), 13334);
    EXPECT_EQ(Run("whiles", {10000}), 25000000);
    EXPECT_EQ(Run("dos", {10000}), 10000);
    EXPECT_EQ(Run("never"), 7);
    EXPECT_EQ(s->callStack->GetTop(), calls);
    EXPECT_EQ(s->dataStack->GetTop(), data);
}

// A case without break goes on to the next case's test, not its statement; a label with
// several values matches any of them; default runs whenever it is reached.
TEST_F(EndToEndTest, SwitchFallThroughAndMultiValueLabels)
{
    // pick(2) matches "1 or 2" (10), falls to "2 or 3" (11), then fails the tests of 5 and "4 or 5
    // or 6", giving 11. pick(5) skips the first two and stops at the break with 50, so the later
    // label that also lists 5 never runs.
    ASSERT_TRUE(Build({{"main.prs", R"(
int pick(int n) {
  int r; r = 0;
  switch (n) {
    case 1 or 2: r = r + 10;
    case 2 or 3: r = r + 1;
    case 5: { r = 50; break; }
    case 4 or 5 or 6: r = r + 100;
  }
  return r;
}
int other(int n) {
  int r; r = 0;
  switch (n) { case 1: { r = 1; break; } default: r = -1; }
  return r;
}
)"}}));
    // Each pair is an argument and pick's result; streaming e[0] names the failing argument.
    const int expected[][2] = {{1, 10}, {2, 11}, {3, 1}, {4, 100}, {5, 50}, {6, 100}, {7, 0}};
    for (const auto& e : expected)
        EXPECT_EQ(Run("pick", {e[0]}), e[1]) << e[0];
    EXPECT_EQ(Run("other", {1}), 1);
    EXPECT_EQ(Run("other", {9}), -1);
}

TEST_F(EndToEndTest, StringsSprintfAndBuiltIns)
{
    // t is "abc" copied and extended to "abcdef", so len gives 6; s is filled with 16 dots before
    // sprintf writes into it. mm(-4, -8) gives -4 * 100 + -8 = -408.
    ASSERT_TRUE(Build({{"main.prs", R"(
void text() {
  string s; string t; int i; float f;
  i = 42; f = 2.5;
  s = "abc";
  t = s;
  t += "def";
  Note(t);
  Note(left(t, 2));
  s = "................";
  sprintf(s, "%d-%s-%.1f", i, "x", f);
  Note(s);
  NoteInt(len(t));
}
int mm(int a, int b) { return max(a, b) * 100 + min(a, b); }
float cl(int v) { float f; f = v; return clamp(f, 0.0, 10.0); }
float fm(float a, float b) { return max(a, b) - min(a, b); }
)"}}));
    Run("text");
    EXPECT_EQ(NativeJournal(), "abcdef\nab\n42-x-2.5\n6\n");
    EXPECT_EQ(Run("mm", {3, 9}), 903);
    EXPECT_EQ(Run("mm", {-4, -8}), -408);
    EXPECT_EQ(RunF("cl", {-5}), 0.0f);
    EXPECT_EQ(RunF("cl", {5}), 5.0f);
    EXPECT_EQ(RunF("cl", {50}), 10.0f);
    // Float arguments travel as raw 32-bit words, so the bits are copied into ints; fm(1.5, -2.0)
    // is 1.5 - (-2.0) = 3.5.
    float a = 1.5f, b = -2.0f;
    int32_t wa, wb;
    std::memcpy(&wa, &a, 4);
    std::memcpy(&wb, &b, 4);
    EXPECT_EQ(RunF("fm", {wa, wb}), 3.5f);
}

TEST_F(EndToEndTest, NativesWithMixedAndSixteenArguments)
{
    // Sum16 alternates int and float literals; 1 + 2 + ... + 16 is 136.
    ASSERT_TRUE(Build({{"main.prs", R"(
float mixed() { return Mixed(1, 2.5, "three", 4.0, 5); }
int many() { return Sum16(1, 2.0, 3, 4.0, 5, 6.0, 7, 8.0, 9, 10.0, 11, 12.0, 13, 14.0, 15, 16.0); }
)"}}));
    // 12.5 is 1 + 2.5 + 4.0 + 5, the numeric arguments without the string.
    EXPECT_FLOAT_EQ(RunF("mixed"), 12.5f);
    EXPECT_EQ(NativeJournal(), "mixed 1 2.500000 three 4.000000 5\n");
    EXPECT_EQ(Run("many"), 136);
}

// Inheritance, overrides, a named base class's version and a method's result through a
// managed variable.
TEST_F(EndToEndTest, ClassesInheritanceAndCalls)
{
    // Both gives Animal.Sound() * 10 + Sound() = 1 * 10 + 2 = 12, so Ask(1000) is 1012; Describe
    // on a Dog calls Dog's Sound, so 2 * 100 + 4 legs = 204.
    ASSERT_TRUE(Build({{"main.prs", R"(
class Animal based cBaseClass {
  int legs;
  int Sound() { return 1; }
  int Describe() { return Sound() * 100 + legs; }
}
class Dog based Animal {
  int Sound() { return 2; }
  int Both() { return Animal.Sound() * 10 + Sound(); }
}
class Keeper based cBaseClass {
  Dog d<managed>;
  int Ask(int k) { return d.Both() + k; }
}
int run() {
  Keeper k<managed>;
  Dog d;
  d.legs = 4;
  return k.Ask(1000) * 1000 + d.Describe();
}
)"}}));
    EXPECT_EQ(Run("run"), 1012 * 1000 + 204);
}

}  // namespace
