/*
 * Tests how script code calls native functions. Member calls reach a probe object through OP_CCEL,
 * OP_CCML and OP_CCL, latent calls go through OP_CCLL and OP_CMLL, and global calls use OP_CCB.
 * SetUp adds the probe's methods to the root export table and two globals to the function import
 * map. It then builds a managed record whose frame word 0 points at the probe. Run empties the
 * main state's data stack, pushes the probe and the given words, loads the body and runs it from
 * instruction 4. It returns the stack without the probe word.
 */
#include "InterpFixture.h"
#include "RuntimeFixture.h"
#include "Script/Runtime/NativeExport.h"
#include "Script/Runtime/ScrClass.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Set in SetUp and cleared in TearDown, so that RunNested, a member of the probe with no access to
// the fixture, can reach the machine.
cVMachine* s_vm = nullptr;
// Only NestedRunFromANative sets this; RunNested hands it to ExecuteDirect as the state to run in.
cState* s_nested = nullptr;

// A native class whose members take and give every kind of word.
class cNativeProbe : public cBaseClass {
public:
    // Each argument lands in its own decimal place, so Mix(7, 2.5f, "abc") gives 7000 + 25 + 3 =
    // 7028, and a misplaced argument shows in the result.
    int Mix(int a, float b, const char* s) { return a * 1000 + static_cast<int>(b * 10) + static_cast<int>(std::strlen(s)); }
    float Half(float x) { return x / 2; }
    double Third(int x) { return x / 3.0; }
    const char* Tag() const { return "probe"; }
    void Note(const char* s) { note = s ? s : "(null)"; }
    // The parameters alternate int and float. Each value is copied into ints or floats by
    // position, so the test can check that every register or stack slot reached the right
    // parameter.
    int Take16(int a0, float f0, int a1, float f1, int a2, float f2, int a3, float f3, int a4, float f4, int a5,
               float f5, int a6, float f6, int a7, float f7)
    {
        const int a[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
        const float f[8] = {f0, f1, f2, f3, f4, f5, f6, f7};
        for (int i = 0; i < 8; ++i) {
            ints[i] = a[i];
            floats[i] = f[i];
        }
        return 16;
    }
    // It only records the time and sets m_latentActive; the latent tests read waited to see that
    // the call was made.
    void Wait(float seconds)
    {
        waited = seconds;
        m_latentActive = 1;
    }
    // Runs a script function on the same machine while the script that called it waits.
    int RunNested() { return s_vm->ExecuteDirect(10, 0, s_nested, 0, 0) ? 77 : -1; }

    std::string note;
    int ints[8] = {};
    float floats[8] = {};
    float waited = 0;
};

int Answer()
{
    return 42;
}

// Each argument is weighted by its position, 1 to 16, so swapping any two arguments of the same
// type changes the sum.
float Weighted16(int a0, float a1, int a2, float a3, int a4, float a5, int a6, float a7, int a8, float a9, int a10,
                 float a11, int a12, float a13, int a14, float a15)
{
    return a0 * 1 + a1 * 2 + a2 * 3 + a3 * 4 + a4 * 5 + a5 * 6 + a6 * 7 + a7 * 8 + a8 * 9 + a9 * 10 + a10 * 11 +
           a11 * 12 + a12 * 13 + a13 * 14 + a14 * 15 + a15 * 16;
}

// These values are indexes into the root table's function list. They must follow the order of the
// AddFunction calls in SetUp, which RecordsComeFromTheSignature checks through mix->index.
enum { MIX, HALF, THIRD, TAG, NOTE, TAKE16, WAIT, RUN_NESTED };
// These are positions in g_fncImports, set in SetUp, not the export indexes of the globals.
enum { ANSWER, WEIGHTED16 };

class NativeCallTest : public RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        InitExportLists();
        // The root class's table stands in for a native class: import 0 names it.
        cExportInf* inf = cExportInf::GetExportInf();
        inf->AddFunction(ExportFnc<&cNativeProbe::Mix>("Mix"));
        inf->AddFunction(ExportFnc<&cNativeProbe::Half>("Half"));
        inf->AddFunction(ExportFnc<&cNativeProbe::Third>("Third"));
        inf->AddFunction(ExportFnc<&cNativeProbe::Tag>("Tag"));
        inf->AddFunction(ExportFnc<&cNativeProbe::Note>("Note"));
        inf->AddFunction(ExportFnc<&cNativeProbe::Take16>("Take16"));
        // The second argument marks the export as latent, which RecordsComeFromTheSignature reads
        // back as latent == 1.
        inf->AddFunction(ExportFnc<&cNativeProbe::Wait>("Wait", 1));
        inf->AddFunction(ExportFnc<&cNativeProbe::RunNested>("RunNested"));
        g_baseExportInf = inf;
        // Class import 0 maps to -1, the root class's ID, so calls that give import 0 resolve
        // against g_baseExportInf.
        g_classImports = new int32_t[1]{-1};
        g_classImportCount = 1;
        // The export index returned by registration becomes the import map entry, so OP_CCB 0 and
        // 1 reach Answer and Weighted16.
        int answer = ExportGlobalFnc<&Answer>("Answer")->index;
        int weighted = ExportGlobalFnc<&Weighted16>("Weighted16")->index;
        g_fncImports = new int32_t[2]{answer, weighted};
        g_fncImportCount = 2;

        // A managed object whose native part is the probe.
        probe = new cNativeProbe;
        record = cObjRecord::GetObjRecord(1);
        record->native = probe;
        Manager().InsertObject(record);
        probe->m_objectID = record->objectID;
        // Word 0 holds the probe pointer, and word 3 is the slot that the latent test's script
        // writes 99 into.
        frame = record->FrameWord(0);
        frame[0] = PtrToWord(probe);
        frame[1] = 0;
        frame[3] = 0;
        // With a top of 3, the four member words 0 to 3 count as pushed; the latent test expects
        // the stack to unwind back to this top.
        record->state->dataStack->SetTop(3);
        s_vm = &vm;
        // Cleared here so that tests expecting empty debug text see only their own log lines.
        capture.ClearDebug();
    }
    void TearDown() override
    {
        FreeImportMaps();
        s_vm = nullptr;
        RuntimeTest::TearDown();
    }

    // Runs the body on the machine's own state; its word 0 is the probe, for calls on O[0].
    std::vector<tWord> Run(std::vector<tInstruction> body, std::vector<tWord> before = {})
    {
        cState* s = vm.GetMainState();
        // A top of -1 means an empty stack, so the probe pushed next becomes word 0.
        s->dataStack->SetTop(-1);
        s->dataStack->Push(PtrToWord(probe));
        PushAll(s, before);
        // The loaded program starts at instruction 4, which is why execution starts there.
        Load(vm, Program(body));
        EXPECT_EQ(vm.ExecuteFrom(4), 1);
        std::vector<tWord> words = DataWords(s);
        // Drops the probe word so callers compare only what the body left.
        words.erase(words.begin());
        return words;
    }

    cVMachine vm{128, 128, ".csc", ".prs"};
    cLogCapture capture;
    cNativeProbe* probe = nullptr;
    cObjRecord* record = nullptr;
    tWord* frame = nullptr;
};

TEST_F(NativeCallTest, RecordsComeFromTheSignature)
{
    cExportKey* mix = (*g_baseExportInf->functions).items[MIX];
    EXPECT_STREQ(mix->name, "Mix");
    EXPECT_EQ(mix->type, TYPE_INT);
    ASSERT_EQ(mix->count, 3);
    EXPECT_EQ(mix->values[0], TYPE_INT);
    EXPECT_EQ(mix->values[1], TYPE_FLOAT);
    EXPECT_EQ(mix->values[2], TYPE_STRING);
    EXPECT_EQ(mix->index, MIX);
    EXPECT_EQ(g_baseExportInf->functions->items[THIRD]->type, TYPE_FLOAT);
    EXPECT_EQ(g_baseExportInf->functions->items[NOTE]->type, TYPE_VOID);
    EXPECT_EQ(g_baseExportInf->functions->items[WAIT]->latent, 1);
    // Both exports take their counts and types from the C++ signature; Weighted16's record lists
    // all 16 parameters.
    EXPECT_EQ(g_exportFunctions->items[WEIGHTED16]->count, 16);
}

// Each argument reaches its parameter by type: ints, floats (in float registers),
// texts; results come back as ints, float bits and text addresses.
TEST_F(NativeCallTest, MemberCallsMoveTypedArgumentsAndResults)
{
    // Static so that the address pushed as a text word stays valid for the whole test.
    static const char abc[] = "abc";
    // OP_CCL takes the address of a word that holds the object pointer, so the holder needs a
    // stable address.
    static tWord holder;
    holder = PtrToWord(probe);
    vm.AddString(abc);
    // The last word pushed before each call is the class import index, and 0 maps to the root
    // table. OP_CCEL calls on the probe at stack word 0.
    EXPECT_EQ(Run({Sys(OP_PUSH, 7), Sys(OP_PUSH, Iw(Fw(2.5f))), Sys(OP_PUSS, 0), Sys(OP_PUSH, 0), Sys(OP_CCEL, MIX)}),
              std::vector<tWord>{7028});
    EXPECT_EQ(vm.GetResult()[0], 7028u);
    // OP_CCML takes the object from the stack, OP_CCL through the address of its pointer.
    std::vector<tWord> got = Run({Sys(OP_CCML, HALF)}, {Fw(3.0f), PtrToWord(probe), 0});
    EXPECT_EQ(got, std::vector<tWord>{Fw(1.5f)});
    EXPECT_EQ(vm.GetResult()[0], Fw(1.5f));
    got = Run({Sys(OP_CCL, THIRD)}, {1, PtrToWord(&holder), 0});
    // Third returns a double, yet the stack gets the float bits of 1/3.0 narrowed to float.
    EXPECT_EQ(got, std::vector<tWord>{Fw(static_cast<float>(1 / 3.0))});
    got = Run({Sys(OP_CCEL, TAG)}, {0});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_STREQ(WordToPtr<const char>(got[0]), "probe");
    got = Run({Sys(OP_CCEL, NOTE)}, {PtrToWord(abc), 0});
    // A void result pushes nothing, and every argument word is consumed.
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(probe->note, "abc");
}

TEST_F(NativeCallTest, SixteenArguments)
{
    std::vector<tWord> args;
    for (int i = 0; i < 8; ++i) {
        // The ints are -11, -22 ... -88 and the floats 0.25, 1.25 ... 7.25. They alternate, which
        // fits both Take16 and Weighted16.
        args.push_back(Iw(-(i + 1) * 11));
        args.push_back(Fw(i + 0.25f));
    }
    std::vector<tWord> member = args;
    // The member call also needs the class import word; the global call below does not.
    member.push_back(0);
    EXPECT_EQ(Run({Sys(OP_CCEL, TAKE16)}, member), std::vector<tWord>{16});
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(probe->ints[i], -(i + 1) * 11) << i;
        EXPECT_EQ(probe->floats[i], i + 0.25f) << i;
    }

    float want = 0;
    for (int k = 0; k < 16; ++k)
        want += (k % 2 ? Wf(args[k]) : static_cast<float>(static_cast<int32_t>(args[k]))) * (k + 1);
    std::vector<tWord> got = Run({Sys(OP_CCB, WEIGHTED16)}, args);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FLOAT_EQ(Wf(got[0]), want);
    // Empty debug text shows that neither call was logged as invalid.
    EXPECT_EQ(capture.DebugText(), "");
}

TEST_F(NativeCallTest, GlobalWithoutParameters)
{
    // Each call pushes its own result, so two calls leave two words.
    EXPECT_EQ(Run({Sys(OP_CCB, ANSWER), Sys(OP_CCB, ANSWER)}), (std::vector<tWord>{42, 42}));
    EXPECT_EQ(vm.GetResult()[0], 42u);
    // An import past the map: logged, nothing called or pushed.
    EXPECT_EQ(Run({Sys(OP_CCB, 5)}), std::vector<tWord>{});
    EXPECT_NE(capture.DebugText().find("[SCRIPTER]: Invalid function call"), std::string::npos);
}

// A call on a null object still leaves the result word the code after it expects.
TEST_F(NativeCallTest, InvalidCallsKeepTheStackShape)
{
    const struct {
        const char* name;
        std::vector<tWord> before;
        tInstruction ins;
        std::vector<tWord> after;
    } cases[] = {
        {"null object, int result", {7, Fw(1), 0, 0, 0}, Sys(OP_CCML, MIX), {0}},
        {"null object, void result", {0, 0, 0}, Sys(OP_CCML, NOTE), {}},
        {"null pointer holder", {Fw(1), 0, 0}, Sys(OP_CCL, HALF), {0}},
        {"no such function", {5, 0}, Sys(OP_CCEL, 99), {5}},
        {"no such class import", {5, 3}, Sys(OP_CCEL, MIX), {5}},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the log check matches only that case's call.
        capture.ClearDebug();
        EXPECT_EQ(Run({c.ins}, c.before), c.after) << c.name;
        EXPECT_NE(capture.DebugText().find("[SCRIPTER]: Invalid function call\n"), std::string::npos) << c.name;
    }
}

// A latent member called with OP_CCLL suspends its caller; resuming runs the
// instruction after the call with the frame and object pointers of before.
TEST_F(NativeCallTest, LatentCallSuspendsTheCaller)
{
    cState* s = record->state;
    // The body pushes 1.5f and import 0 and calls Wait latently. The code after the call stores 99
    // into member word 3 and returns.
    Load(vm, Program({
                 Sys(OP_PUSH, Iw(Fw(1.5f))), Sys(OP_PUSH, 0), Spc(OP_CCLL, WAIT),  // 4-6
                 Slt(AD_VARI, 3), Sys(OP_PUSH, 99), Asg(OP_AGI), Sys(OP_RET, 0),   // 7-10
             }));
    // These three words form the return record that OP_RET at 10 unwinds, which leaves the call
    // stack at -1 when the test checks it.
    s->callStack->Push(PtrToWord(s->framePtr));
    s->callStack->Push(static_cast<tWord>(s->ResourceCount()));
    s->callStack->Push(static_cast<tWord>(s->dataStack->GetTop()));
    // 0 means the run stopped at the latent call instead of finishing.
    EXPECT_EQ(vm.ExecuteDirect(4, 0, s, 0, 0), 0);
    EXPECT_EQ(vm.GetCurrentState(), vm.GetMainState());
    EXPECT_EQ(probe->waited, 1.5f);
    EXPECT_EQ(s->ip, SCRIPT_NO_IP);
    // 7 is the instruction right after OP_CCLL at 6.
    EXPECT_EQ(s->resumeIp, 7);
    // The saved frame starts one word past the four member words, and the saved object pointer is
    // the frame base.
    EXPECT_EQ(s->savedFramePtr, frame + 4);
    EXPECT_EQ(s->savedObjectPtr, frame);
    // Still 0, which shows that the code after the call did not run before the suspension.
    EXPECT_EQ(frame[3], 0u);

    // BackNormal copies resumeIp back into ip, so the next run starts at 7.
    record->BackNormal();
    EXPECT_EQ(vm.ExecuteDirect(s->ip, 0, s, 1, 0), 1);
    // The store after the call ran once the script was resumed.
    EXPECT_EQ(frame[3], 99u);
    EXPECT_EQ(vm.GetCurrentState(), vm.GetMainState());
    EXPECT_EQ(s->dataStack->GetTop(), 3);
    EXPECT_EQ(s->callStack->GetTop(), -1);
    EXPECT_TRUE(vm.GetStateStack()->IsEmpty());
    EXPECT_EQ(capture.DebugText(), "");
}

// OP_CMLL puts the called object's script into its wait; the caller goes on.
TEST_F(NativeCallTest, LatentCallOnAnotherObjectLetsTheCallerGoOn)
{
    // The trailing 0 is class import 0, and the probe word is the object called. The pushed 5
    // shows that the caller went on after the latent call.
    EXPECT_EQ(Run({Sys(OP_CMLL, WAIT), Sys(OP_PUSH, 5)}, {Fw(2.0f), PtrToWord(probe), 0}), std::vector<tWord>{5});
    EXPECT_EQ(probe->waited, 2.0f);
    // The suspended script resumes from 0 because that object's state had no instruction in
    // progress.
    EXPECT_EQ(record->state->resumeIp, 0);
    EXPECT_EQ(record->state->ip, SCRIPT_NO_IP);
}

// A native that runs script code on the same machine leaves its caller at the
// instruction after the call, although the nested run ended with OP_PESA.
TEST_F(NativeCallTest, NestedRunFromANative)
{
    s_nested = cState::GetState(0, 32, 16, 4, 1);
    // A return record with a data top of -1, so OP_RET in the nested code leaves that state's call
    // stack empty.
    s_nested->callStack->Push(PtrToWord(s_nested->framePtr));
    s_nested->callStack->Push(0);
    s_nested->callStack->Push(Iw(-1));
    // Instruction 4 pushes the class import and 5 calls RunNested. The jump at 7 leaves the
    // program, so the function at 10-11 runs only through RunNested on s_nested.
    std::vector<tWord> got = Run({
        Sys(OP_PUSH, 0), Sys(OP_CCEL, RUN_NESTED), Sys(OP_PUSH, 5), Sys(OP_JMP, 1000),  // 4-7
        Sys(OP_NOP), Sys(OP_NOP),                                                       // 8-9
        Sys(OP_PUSH, 11), Sys(OP_RET, 0),                                               // 10-11
    });
    // 77 is RunNested's result; the 11 pushed by the nested code went to s_nested, not to the main
    // stack.
    EXPECT_EQ(got, (std::vector<tWord>{77, 5}));
    EXPECT_EQ(s_nested->ip, 1);
    EXPECT_EQ(s_nested->callStack->GetTop(), -1);
    EXPECT_EQ(vm.GetCurrentState(), vm.GetMainState());
    s_nested->Destroy();
    s_nested = nullptr;
}

}  // namespace
