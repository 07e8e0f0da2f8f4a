// Programs that once broke the machine, run from source on a machine of the game's size (128 data
// and 128 call words): loops that must not grow the stacks, a stack overflow that must end only
// its own run, prints into buffers, texts returned and objects copied.
#include "ScriptRunFixture.h"

#include "Script/Compiler/DiskScaner.h"

namespace {

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

class ScriptFaultTest : public ScriptRunTest {
protected:
    void SetUp() override
    {
        ScriptRunTest::SetUp();
        delete vm;
        vm = new cVMachine(128, 128, ".csc", ".prs");
        vm->SetManager(g_classManager);
        Manager().SetVM(vm);
        RunningMachine() = vm;
    }
    // A data folder holding the declarations, for the drivers to compile against.
    void Declarations(cDataTree& tree)
    {
        tree.File("Scripts/linker.slk", ReadWholeFile(declPath));
        std::snprintf(g_linkerPath, LINKER_PATH_SIZE, "%s", "Scripts\\linker.slk");
    }
    // The SCRIPTER lines of a capture.
    static std::string Scripter(const cLogCapture& log)
    {
        std::string out, text = log.DebugText();
        for (size_t at = 0, end; at < text.size(); at = end + 1) {
            end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            if (text.compare(at, 12, "[SCRIPTER]: ") == 0)
                out += text.substr(at, end - at + 1);
        }
        return out;
    }
    // The main state's stack tops, which every run must give back.
    std::pair<int, int> Tops()
    {
        cState* s = vm->GetMainState();
        return {s->dataStack->GetTop(), s->callStack->GetTop()};
    }
};

// A continue restarts its switch or loop without leaving words behind: 10,000 restarts on a
// 128-word stack, the strings of the iterations it cut short freed.
TEST_F(ScriptFaultTest, ContinueRestartsWithBothStacksBalanced)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
int inSwitch(int n) {
  int k; int runs; k = 0; runs = 0;
  switch (k) {
    case 0: { runs = runs + 1; if (runs < n) { continue; } }
  }
  return runs;
}
int inLoops(int n) {
  int i; int total; i = 0; total = 0;
  while (i < n) { string s; s = "x"; s += "y"; i++; if (i % 2 == 0) { continue; } total = total + len(s); }
  for (i = 0; i < n; i++) { string t; t = left("abc", 2); if (i > 0) { continue; } total = total + 100; }
  do { i--; if (i > 5) { continue; } } while (i > 0)
  return total;
}
)"}}));
    const auto tops = Tops();
    const int resources = vm->GetMainState()->ResourceCount();
    cLogCapture log;
    EXPECT_EQ(Run("inSwitch", {10000}), 10000);
    EXPECT_EQ(Run("inLoops", {10000}), 10100);
    EXPECT_EQ(Tops(), tops);
    EXPECT_EQ(vm->GetMainState()->ResourceCount(), resources);
    EXPECT_EQ(Scripter(log), "");
}

// A trace pushes its arguments; the trace instruction takes them off again.
TEST_F(ScriptFaultTest, TraceInALoopLeavesNoWords)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
int traced(int n) { int i; float f; f = 1.5; for (i = 0; i < n; i++) trace("%d %f", i, f); return i; }
)"}}));
    const auto tops = Tops();
    cLogCapture log;
    EXPECT_EQ(Run("traced", {10000}), 10000);
    EXPECT_EQ(Tops(), tops);
    EXPECT_EQ(Scripter(log), "");
}

// Recursion past the stack ends its run with one overflow line: the caller gets a failed call,
// every state is as before, and the next run works. Within the stack it gives the right answer.
TEST_F(ScriptFaultTest, OverflowEndsOnlyItsRun)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
int depth(int n) { string s; s = "frame"; if (n == 0) { return 0; } return depth(n - 1) + 1; }
int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }
class Counter based cBaseClass {
  int k; string name;
  int Down(int n) { k = k + 1; if (n == 0) { return 0; } return Down(n - 1) + 1; }
  void Update(float t) { Note(name); NoteInt(Down(3)); }
}
int object(int n) { Counter c<managed>; c.k = 0; c.name = "kept"; NoteInt(getidx(c)); NoteInt(c.Down(n)); return c.k; }
)"}}));
    const auto tops = Tops();
    const int resources = vm->GetMainState()->ResourceCount();
    EXPECT_EQ(Run("depth", {10}), 10);
    EXPECT_EQ(Run("fib", {15}), 610);
    for (int n : {1000, 100000}) {
        cLogCapture log;
        int32_t arg = n;
        EXPECT_EQ(vm->ExecuteArgs("depth", &arg, 1), 0) << n;
        EXPECT_EQ(Scripter(log), "[SCRIPTER]: SCRIPTER STACK OVERFLOW ERROR!\n") << n;
        EXPECT_EQ(vm->GetResult()[0], 0u);
        EXPECT_EQ(Tops(), tops);
        EXPECT_EQ(vm->GetMainState()->ResourceCount(), resources);
        EXPECT_EQ(vm->GetCurrentState(), vm->GetMainState());
        EXPECT_EQ(vm->GetStateStack()->GetTop(), -1);
    }
    EXPECT_EQ(Run("depth", {10}), 10);

    // The recursion runs in another object, called from the machine's own state.
    NativeJournal().clear();
    EXPECT_EQ(Run("object", {3}), 4);
    cLogCapture log;
    int32_t deep = 1000;
    EXPECT_EQ(vm->ExecuteArgs("object", &deep, 1), 0);
    EXPECT_EQ(Count(log.DebugText(), "OVERFLOW"), 1) << log.DebugText();
    EXPECT_EQ(Tops(), tops);
    const int id = std::atoi(NativeJournal().substr(NativeJournal().rfind("\n", NativeJournal().size() - 2) + 1).c_str());
    cObjRecord* record = Manager().GetObject(id);
    ASSERT_NE(record, nullptr) << NativeJournal();
    EXPECT_EQ(record->state->callStack->GetTop(), -1);
    EXPECT_EQ(record->state->dataStack->GetTop(), record->sizeInWords - 1);
    // The object is whole and runs again: its text and its own calls.
    NativeJournal().clear();
    Manager().UpdateAll(0.1f);
    EXPECT_NE(NativeJournal().find("kept\n3\n"), std::string::npos) << NativeJournal();
}

// sprintf fills an alloc(n) buffer up to n - 1 characters, also through a string variable given
// one; other texts keep their length.
TEST_F(ScriptFaultTest, SprintfIntoBuffers)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
string filled(int n) { string out; out = alloc(64); sprintf(out, "sum=%d", n); return out; }
void prints() {
  string out; string lit;
  out = alloc(8);
  sprintf(out, "%s", "0123456789");
  Note(out);
  sprintf(out, "%d", 7);
  Note(out);
  out += "!";
  sprintf(out, "%s", "abcdef");
  Note(out);
  lit = "....";
  sprintf(lit, "%d", 123456);
  Note(lit);
}
)"}}));
    NativeJournal().clear();
    ASSERT_EQ(vm->ExecuteArgs("filled", std::vector<int32_t>{42}.data(), 1), 1);
    EXPECT_STREQ(WordToPtr<const char>(vm->GetResult()[0]), "sum=42");
    Run("prints");
    // A variable's text after += is an ordinary text again: its length bounds the print.
    EXPECT_EQ(NativeJournal(), "0123456\n7\nab\n1234\n");
}

// A text returned from a function outlives the function's frame: right, mid and left of a local,
// of a parameter given a temporary, and through two calls.
TEST_F(ScriptFaultTest, ReturnedTextsOutliveTheFrame)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
string tail(string p) { string q; q = p; q += "xyz"; return right(q, 3); }
string rest(string p) { string q; q = p; q += "-mid"; return mid(q, 2); }
string part(string p) { string q; q = p; q += "-part"; return mid(q, 1, 3); }
string head(string p) { string q; q = p; q += "tail"; return left(q, 3); }
string twice(string p) { return tail(rest(p)); }
string ofTemp(string p) { return right(p, 2); }
void texts() {
  Note(tail("ab")); Note(rest("ab")); Note(part("ab")); Note(head("ab")); Note(twice("ab"));
  Note(ofTemp(left("abcdef", 4)));
}
)"}}));
    const int resources = vm->GetMainState()->ResourceCount();
    Run("texts");
    EXPECT_EQ(NativeJournal(), "xyz\n-mid\nb-p\nabt\nxyz\ncd\n");
    EXPECT_EQ(vm->GetMainState()->ResourceCount(), resources);
}

// Only a function declared to return a string returns a text: an int that equals an address inside
// a local's text stays that int, in global and member functions, while a member's string result
// taken from a local's text still outlives the frame.
TEST_F(ScriptFaultTest, OnlyStringFunctionsReturnTexts)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
int inside(int at) { string q; q = "abcdefgh"; q += "ij"; return TextAddress(q, at); }
class Keeper based cBaseClass {
  int Inside(int at) { string q; q = "klmnop"; q += "qr"; return TextAddress(q, at); }
  string Tail() { string q; q = "stuv"; q += "wxyz"; return right(q, 3); }
}
int member(int at) { Keeper k<managed>; return k.Inside(at); }
void tail() { Keeper k<managed>; Note(k.Tail()); }
)"}}));
    const int resources = vm->GetMainState()->ResourceCount();
    for (int at : {0, 3}) {
        EXPECT_EQ(Run("inside", {at}), LastTextAddress()) << at;
        EXPECT_EQ(Run("member", {at}), LastTextAddress()) << at;
    }
    Run("tail");
    EXPECT_EQ(NativeJournal(), "xyz\n");
    EXPECT_EQ(vm->GetMainState()->ResourceCount(), resources);
}

// An object copy gives the destination texts of its own: changed apart and each freed once.
TEST_F(ScriptFaultTest, ObjectCopiesOwnTheirTexts)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
class Inner { string tag; int n; }
class P { string name; int n; Inner in; }
void copies() {
  P a; P b;
  a.name = "first"; a.n = 1; a.in.tag = "inner"; a.in.n = 2;
  b.name = "old";
  b = a;
  b.name = "second"; b.in.tag += "!";
  Note(a.name); Note(b.name); Note(a.in.tag); Note(b.in.tag); NoteInt(b.n + b.in.n);
  a = a;
  Note(a.name);
}
// A class parameter assigned to or from an object stands for the object it names.
void into(P & d) { P t; t.name = "made"; t.n = 4; d = t; }
class Board based cBaseClass { P kept; void Keep(P & s) { kept = s; kept.name += "-kept"; } }
void params() {
  P a; Board bd<managed>;
  into(a); Note(a.name); NoteInt(a.n);
  bd.Keep(a); a.name = "changed"; Note(bd.kept.name); Note(a.name);
}
)"}}));
    Run("copies");
    EXPECT_EQ(NativeJournal(), "first\nsecond\ninner\ninner!\n3\nfirst\n");
    NativeJournal().clear();
    Run("params");
    EXPECT_EQ(NativeJournal(), "made\n4\nmade-kept\nchanged\n");
}

// A managed variable holds a reference and an object variable the object: an assignment between
// the two, either way and also through a class parameter, is refused with its line, instead of
// copying bytes of one layout over the other. Between two references it copies the reference.
TEST_F(ScriptFaultTest, ObjectAndManagedReferenceDoNotAssign)
{
    const char* head = "class P based cBaseClass { string name; int n; }\n";
    const std::pair<const char*, const char*> refused[] = {
        {"void f() { P a; P m<managed>;\n a = m; }", "LINE 3: a ERROR : Uncompatibile types"},
        {"void f() { P a; P m<managed>;\n m = a; }", "LINE 3: m ERROR : Uncompatibile types"},
        {"void f(P & d) { P m<managed>;\n d = m; }", "LINE 3: d ERROR : Uncompatibile types"},
        {"void f(P & d) { P m<managed>;\n m = d; }", "LINE 3: m ERROR : Uncompatibile types"},
    };
    for (const auto& c : refused) {
        ::testing::AssertionResult r = Build({{"main.prs", std::string(head) + c.first}});
        ASSERT_FALSE(r) << c.first;
        EXPECT_NE(std::string(r.message()).find(c.second), std::string::npos) << c.first << "\n" << r.message();
    }
    ASSERT_TRUE(Build({{"main.prs", std::string(head) + R"(
void shared() {
  P m<managed>; P o<managed>; P a; P b;
  m.name = "managed"; o = m; m.name = "changed"; Note(o.name);
  a.name = "object"; b = a; a.name = "moved"; Note(b.name);
}
)"}}));
    Run("shared");
    EXPECT_EQ(NativeJournal(), "changed\nobject\n");
}

// A project whose unit is over the instruction limit fails its load with its own line, once.
TEST_F(ScriptFaultTest, UnitTooLargeIsOneError)
{
    std::string big = "int Big() { int x; x = 0;\n";
    for (int i = 0; i < 17000; ++i)
        big += "  x = x + " + std::to_string(i) + ";\n";
    big += "  return x; }\n";
    cDataTree tree("fault_big");
    tree.File("big.prs", "main.prs\n");
    tree.File("main.prs", big);
    Declarations(tree);
    cFileManager files(".zip", ".get");
    files.AddDir(tree.Path().c_str());
    g_fileManager = &files;
    cLogCapture log;
    EXPECT_ANY_THROW(vm->SmartLoadPrj("big.prs", CHUNKS_DEFAULT));
    g_fileManager = nullptr;
    const std::string text = log.DebugText();
    EXPECT_EQ(Count(text, "unit too large: 85012 instructions, at most 65536"), 1) << text;
    EXPECT_EQ(Count(text, "Error(s) compiling ..."), 1) << text;
    EXPECT_EQ(Count(text, "Could not compile main project!"), 1) << text;
    EXPECT_EQ(vm->GetCodeCount(), 0);
}

// A project compiled to disk by the disk driver is found as ".csc" and run.
TEST_F(ScriptFaultTest, CompiledProjectFromDiskRuns)
{
    cDataTree tree("fault_csc");
    tree.File("proj.prs", "main.prs\nmore.prs\n");
    tree.File("main.prs", "class Box { string name; }\nint Twice(int n) { return Helper(n) * 2; }\n");
    tree.File("more.prs", "int Helper(int n) { Box b; b.name = \"box\"; Note(b.name); return n + 1; }\n");
    Declarations(tree);
    {
        cFileManager files(".zip", ".get");
        files.AddDir(tree.Path().c_str());
        g_fileManager = &files;
        cWorkDir here(tree.Path());
        cDiskScaner disk;
        ASSERT_EQ(disk.Init(g_linkerPath), 1);
        ASSERT_EQ(disk.CompileProject("proj.prs"), 1);
        g_fileManager = nullptr;
    }
    // Only the compiled file is left to load.
    tree.Remove("main.prs");
    tree.Remove("more.prs");
    cFileManager files(".zip", ".get");
    files.AddDir(tree.Path().c_str());
    g_fileManager = &files;
    cLogCapture log;
    ASSERT_EQ(vm->SmartLoadPrj("proj.prs", CHUNKS_DEFAULT), 1) << log.DebugText();
    g_fileManager = nullptr;
    const std::string text = log.FileText() + log.DebugText();
    EXPECT_NE(text.find("Found compiled script1: proj.csc!"), std::string::npos) << text;
    EXPECT_EQ(Run("Twice", {20}), 42);
    EXPECT_EQ(NativeJournal(), "box\n");
}

}  // namespace
