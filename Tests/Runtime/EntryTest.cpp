// The machine's entry points: global functions by index and by name with an argument
// array, suspended runs, lookups, and calls through references to removed objects.
#include "ScriptRunFixture.h"

#include <memory>

namespace {

const char kGlobals[] = R"(
int add3(int a, int b, int c) { return a * 100 + b * 10 + c; }
void nothing() { NoteInt(7); }
int many(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12,
         int a13, int a14, int a15, int a16, int a17, int a18) { return 1; }
int seventeen(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12,
              int a13, int a14, int a15, int a16, int a17) { return a1 + a17; }
class Sleeper based cBaseClass {
  void Wait() latent { Note("before"); Pause(1.0); Note("after"); }
}
)";

using EntryTest = ScriptRunTest;

TEST_F(EntryTest, ExecuteByIndexAndNameWithACount)
{
    ASSERT_TRUE(Build({{"main.prs", kGlobals}}));
    cState* s = vm->GetCurrentState();
    const int data = s->dataStack->GetTop();
    tWord* frame = s->framePtr;
    const int32_t args[] = {1, 2, 3, 4};
    int add3 = vm->GetFunctionIndex("add3");
    ASSERT_GE(add3, 0);
    EXPECT_EQ(vm->ExecuteArgs(add3, args, 3), 1);
    EXPECT_EQ(vm->GetResult()[0], 123u);
    EXPECT_EQ(vm->GetResultType(), TYPE_INT);
    // Missing arguments read 0; extra ones are not read.
    EXPECT_EQ(vm->ExecuteArgs("add3", args, 1), 1);
    EXPECT_EQ(vm->GetResult()[0], 100u);
    EXPECT_EQ(vm->ExecuteArgs("add3", args, 4), 1);
    EXPECT_EQ(vm->GetResult()[0], 123u);
    EXPECT_EQ(vm->ExecuteArgs("add3", nullptr, 0), 1);
    EXPECT_EQ(vm->GetResult()[0], 0u);
    // A void function leaves the result word alone.
    vm->GetResult()[0] = 99;
    EXPECT_EQ(vm->ExecuteArgs("nothing", nullptr, 0), 1);
    EXPECT_EQ(vm->Execute("nothing", -1), 1);
    EXPECT_EQ(vm->GetResult()[0], 99u);
    EXPECT_EQ(NativeJournal(), "7\n7\n");
    // Seventeen parameters run; eighteen and unknown names do not.
    int32_t big[18];
    for (int i = 0; i < 18; ++i)
        big[i] = i + 1;
    EXPECT_EQ(vm->ExecuteArgs("seventeen", big, 17), 1);
    EXPECT_EQ(vm->GetResult()[0], 18u);
    EXPECT_EQ(vm->ExecuteArgs("many", big, 18), 0);
    EXPECT_EQ(vm->ExecuteArgs("missing", args, 1), 0);
    EXPECT_EQ(vm->ExecuteArgs(-1, args, 1), 0);
    EXPECT_EQ(vm->ExecuteArgs(vm->GetFunctionCount(), args, 1), 0);
    EXPECT_EQ(s->dataStack->GetTop(), data);
    EXPECT_EQ(s->framePtr, frame);
}

TEST_F(EntryTest, Lookups)
{
    ASSERT_TRUE(Build({{"main.prs", kGlobals}}));
    EXPECT_EQ(vm->GetFunctionIndex("add3 and more"), vm->GetFunctionIndex("add3"));
    EXPECT_EQ(vm->GetFunctionIndex("add"), -1);
    EXPECT_EQ(vm->GetFunctionIndex(nullptr), -1);
    int sleeper = vm->GetClassID("Sleeper");
    ASSERT_GE(sleeper, 0);
    EXPECT_EQ(vm->GetClassID("Nobody"), -1);
    std::unique_ptr<tFncHandle> wait(vm->GetFncHandle(sleeper, "Wait"));
    ASSERT_NE(wait, nullptr);
    EXPECT_STREQ(wait->name, "Wait");
    EXPECT_EQ(wait->native, 0);
    EXPECT_EQ(wait->classIndex, sleeper);
    EXPECT_EQ(wait->nameKey, cStrHash::GetKey("Wait", 32));
    EXPECT_EQ(vm->GetFncHandle(vm->GetClassCount(), "Wait"), nullptr);
    EXPECT_EQ(vm->GetFncHandle(-1, "Wait"), nullptr);
}

// A native called by a script runs a script function on the same machine; both runs
// end with their own results and the machine's state as it was.
TEST_F(EntryTest, NativeRunsScriptWhileTheInterpreterRuns)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
int inner(int n) { if (n > 0) { return Reenter(n - 1) + 10; } return 1; }
int outer(int n) { int local; local = 5; return Reenter(n) * 100 + local; }
)"}}));
    cState* s = vm->GetCurrentState();
    const int data = s->dataStack->GetTop(), calls = s->callStack->GetTop();
    EXPECT_EQ(Run("outer", {3}), 3105);
    EXPECT_EQ(s->dataStack->GetTop(), data);
    EXPECT_EQ(s->callStack->GetTop(), calls);
    EXPECT_EQ(vm->GetStateStack()->GetTop(), -1);
}

// A text run from inside a running text is refused, and the outer run goes on untouched.
TEST_F(EntryTest, BufferRunFromARunningBufferIsRefused)
{
    ASSERT_TRUE(Build({{"main.prs", "void unused() { }\n"}}));
    // The machine's compiler reads the declarations through the file manager.
    cFileManager files(".zip", ".get");
    ASSERT_EQ(files.AddDir(dir.c_str()), 1);
    g_fileManager = &files;
    std::strcpy(g_linkerPath, "linker.slk");
    const char outer[] = "NoteInt(RunAgain(\"NoteInt(5);\")); Note(\"outer\");";
    EXPECT_EQ(vm->RunBuffer(outer, int(sizeof outer) + 1), 1);
    EXPECT_EQ(NativeJournal(), "0\nouter\n");
    // The refusal left the machine free for the next text.
    const char next[] = "Note(\"next\");";
    EXPECT_EQ(vm->RunBuffer(next, int(sizeof next) + 1), 1);
    EXPECT_EQ(NativeJournal(), "0\nouter\nnext\n");
    g_fileManager = nullptr;
}

// A latent native suspends its caller: the run returns 0 with the caller's state current,
// and the class manager resumes it after the call once the wait is over.
TEST_F(EntryTest, LatentCallSuspendsTheCaller)
{
    ASSERT_TRUE(Build({{"main.prs", kGlobals}}));
    int id = Manager().CreateInstance("Sleeper", 0, 1);
    cObjRecord* r = Manager().GetObject(id);
    std::unique_ptr<tFncHandle> wait(Manager().GetFunctionHandle(id, "Wait"));
    ASSERT_NE(wait, nullptr);
    cState* s = r->state;
    s->callStack->Push(PtrToWord(s->framePtr));
    s->callStack->Push(static_cast<tWord>(s->ResourceCount()));
    s->callStack->Push(static_cast<tWord>(s->dataStack->GetTop()));
    EXPECT_EQ(vm->ExecuteDirect(wait->entry, wait->localsSize / 4, s, 0, 0), 0);
    EXPECT_EQ(vm->GetCurrentState(), vm->GetMainState());
    EXPECT_EQ(NativeJournal(), "before\n");
    Manager().UpdateAll(0.5f);
    EXPECT_EQ(NativeJournal(), "before\n");
    Manager().UpdateAll(0.6f);
    EXPECT_EQ(NativeJournal(), "before\nafter\n");
    EXPECT_EQ(s->callStack->GetTop(), -1);
    EXPECT_EQ(vm->GetCurrentState(), vm->GetMainState());
}

// Calls through a reference whose object was removed call nothing, log, and give 0 as
// the result; the caller's stacks stay balanced.
TEST_F(EntryTest, ReferenceToARemovedObject)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
class Target based cBaseClass { int Get() { return 5; } }
class Holder based cBaseClass {
  Target t<managed>;
  int last;
  void Ask() { last = t.Get() + 1; }
}
)"}}));
    cLogCapture capture;
    int holder = Manager().CreateInstance("Holder", 0, 1);
    ASSERT_EQ(holder, 0);
    ASSERT_NE(Manager().GetObject(1), nullptr);  // the target, made by the holder
    std::unique_ptr<tFncHandle> ask(Manager().GetFunctionHandle(holder, "Ask"));
    std::unique_ptr<tVarHandle> last(vm->GetVarHandle(Manager().GetObject(holder)->classIndex, "last"));
    int32_t* value = WordToPtr<int32_t>(static_cast<tWord>(Manager().GetValue(holder, last.get())));
    Manager().ExecuteByClass(holder, ask.get());
    EXPECT_EQ(*value, 6);

    EXPECT_EQ(Manager().RemoveObject(1), 1);
    Manager().ExecuteByClass(holder, ask.get());
    EXPECT_EQ(*value, 1);
    EXPECT_EQ(Count(capture.DebugText(), "Call into an object that no longer exists"), 2);
    cState* s = Manager().GetObject(holder)->state;
    EXPECT_EQ(s->callStack->GetTop(), -1);
    EXPECT_EQ(s->dataStack->GetTop(), Manager().GetObject(holder)->sizeInWords - 1);
}

}  // namespace
