#include "InterpFixture.h"
#include "RuntimeFixture.h"
#include "Core/Random.h"
#include "Script/Runtime/ScrClass.h"
#include "Support/LogCapture.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// A word that the harness turns into the address of data word k (frame word k).
tWord At(int k)
{
    return 0xADD00000u | static_cast<tWord>(k);
}

const char kAbc[] = "abc";
const char kAbd[] = "abd";
const char kAb[] = "ab";
const char kHello[] = "HeLLo";
const char kHelloLower[] = "hello";
const char kSearch[] = "abcdef";
const char kCd[] = "cd";
const char kXyz[] = "xyz";
const char kRight[] = "12345";
const char kNumber[] = " -42x";
const char kFloat[] = "2.5e1";

tWord S(const char* text)
{
    return PtrToWord(text);
}

struct tStep {
    const char* name;
    std::vector<tWord> before;
    tInstruction ins;
    std::vector<tWord> after;
    const char* log;  // a SCRIPTER line expected, or null for none
};

class InterpTest : public ::testing::Test {
protected:
    cVMachine vm{128, 128, ".csc", ".prs"};
    cLogCapture capture;

    void SetUp() override { capture.ClearDebug(); }

    tWord Resolve(tWord w)
    {
        if ((w & 0xFFF00000u) == 0xADD00000u)
            return PtrToWord(vm.GetMainState()->dataStack->GetPointer() + (w & 0xFFFFF));
        return w;
    }

    // Runs one instruction at address 4 on the machine's own state holding the words before.
    std::vector<tWord> Step(const std::vector<tWord>& before, tInstruction ins)
    {
        cState* s = vm.GetMainState();
        s->dataStack->SetTop(-1);
        for (tWord w : before)
            s->dataStack->Push(Resolve(w));
        Load(vm, Program({ins}));
        EXPECT_EQ(vm.ExecuteFrom(4), 1);
        return DataWords(s);
    }
};

TEST_F(InterpTest, InstructionTable)
{
    const int32_t kMin = INT_MIN;
    const float inf = INFINITY;
    const std::vector<tStep> steps = {
        // Integer division truncates toward zero; by zero and INT_MIN / -1 give 0 and a line.
        {"DVI -7/2", {Iw(-7), 2}, Mat(OP_DVI), {Iw(-3)}, nullptr},
        {"MOD -7%2", {Iw(-7), 2}, Mat(OP_MOD), {Iw(-1)}, nullptr},
        {"DVI by 0", {5, 0}, Mat(OP_DVI), {0}, "Integer division by zero IP: 4"},
        {"MOD by 0", {5, 0}, Mat(OP_MOD), {0}, "Integer division by zero IP: 4"},
        {"DVI INT_MIN/-1", {Iw(kMin), Iw(-1)}, Mat(OP_DVI), {0}, "Integer division overflow IP: 4"},
        {"MOD INT_MIN%-1", {Iw(kMin), Iw(-1)}, Mat(OP_MOD), {0}, "Integer division overflow IP: 4"},
        {"PLI wraps", {Iw(INT_MAX), 1}, Mat(OP_PLI), {Iw(kMin)}, nullptr},
        {"MUI wraps", {0x10000, 0x10000}, Mat(OP_MUI), {0}, nullptr},
        // Shifts count modulo 32, the right shift keeps the sign.
        {"MSHR -8 by 1", {Iw(-8), 1}, Mat(OP_MSHR), {Iw(-4)}, nullptr},
        {"MSHL 1 by 33", {1, 33}, Mat(OP_MSHL), {2}, nullptr},
        {"MSHR by 32", {Iw(-8), 32}, Mat(OP_MSHR), {Iw(-8)}, nullptr},
        {"LNG", {0}, Mat(OP_LNG), {0xFFFFFFFFu}, nullptr},
        // FI and IF convert the int operand and give a float.
        {"PLFI", {Fw(1.5f), 2}, Mat(OP_PLFI), {Fw(3.5f)}, nullptr},
        {"MIIF", {5, Fw(0.5f)}, Mat(OP_MIIF), {Fw(4.5f)}, nullptr},
        {"DVF by 0 does not trap", {Fw(1.0f), Fw(0.0f)}, Mat(OP_DVF), {Fw(inf)}, nullptr},
        {"NGF of +0", {Fw(0.0f)}, Mat(OP_NGF), {0x80000000u}, nullptr},
        {"NGIF", {Fw(-2.7f)}, Mat(OP_NGIF), {2}, nullptr},
        {"PLS not implemented", {1, 2}, Mat(OP_PLS), {1, 2}, "Unimplemented instruction OP_PLS IP: 4"},
        // Vectors, componentwise; the right operand is on top.
        {"PLV2", {Fw(1), Fw(2), Fw(3), Fw(4)}, Mat(OP_PLV2), {Fw(4), Fw(6)}, nullptr},
        {"MIV3", {Fw(5), Fw(5), Fw(5), Fw(1), Fw(2), Fw(3)}, Mat(OP_MIV3), {Fw(4), Fw(3), Fw(2)}, nullptr},
        {"DVV2", {Fw(1), Fw(9), Fw(2), Fw(3)}, Mat(OP_DVV2), {Fw(0.5f), Fw(3)}, nullptr},
        {"NGV3", {Fw(1), Fw(-2), Fw(0)}, Mat(OP_NGV3), {Fw(-1), Fw(2), 0x80000000u}, nullptr},
        // Equality is bitwise, approximate equality is within 0.0001.
        {"CPF +0 -0", {Fw(0.0f), Fw(-0.0f)}, Bin(OP_CPF), {0}, nullptr},
        {"AEF +0 -0", {Fw(0.0f), Fw(-0.0f)}, Bin(OP_AEF), {1}, nullptr},
        {"AEF 1 1.0001", {Fw(1.0f), Fw(1.0001f)}, Bin(OP_AEF), {0}, nullptr},
        {"AEF 1 1.00005", {Fw(1.0f), Fw(1.00005f)}, Bin(OP_AEF), {1}, nullptr},
        {"CPFI compares bits", {Fw(1.0f), 1}, Bin(OP_CPFI), {0}, nullptr},
        {"AEFI converts", {Fw(2.00005f), 2}, Bin(OP_AEFI), {1}, nullptr},
        {"CPV2 +0 -0 as floats", {Fw(0.0f), Fw(1), Fw(-0.0f), Fw(1)}, Bin(OP_CPV2), {1}, nullptr},
        {"NEV3", {Fw(1), Fw(2), Fw(3), Fw(1), Fw(2), Fw(4)}, Bin(OP_NEV3), {1}, nullptr},
        {"AEV2 x at the tolerance", {0, 0, Fw(0.0001f), 0}, Bin(OP_AEV2), {0}, nullptr},
        {"AEV2 y at the tolerance", {0, 0, 0, Fw(0.0001f)}, Bin(OP_AEV2), {1}, nullptr},
        {"GEI signed", {Iw(-1), 1}, Bin(OP_GEI), {0}, nullptr},
        {"LSIF", {2, Fw(2.5f)}, Bin(OP_LSIF), {1}, nullptr},
        {"GRFI", {Fw(2.5f), 2}, Bin(OP_GRFI), {1}, nullptr},
        {"CPS", {S(kHello), S(kHelloLower)}, Bin(OP_CPS), {0}, nullptr},
        {"AES ignores case", {S(kHello), S(kHelloLower)}, Bin(OP_AES), {1}, nullptr},
        {"GES", {S(kAbc), S(kAbd)}, Bin(OP_GES), {0}, nullptr},
        {"LSS prefix first", {S(kAb), S(kAbc)}, Bin(OP_LSS), {1}, nullptr},
        {"GEV2 not implemented", {1, 2, 3, 4}, Bin(OP_GEV2), {1, 2, 3, 4}, "Unimplemented instruction OP_GEV2 IP: 4"},
        {"DIF", {0}, Bin(OP_DIF), {1}, nullptr},
        {"LOR", {0, 7}, Bin(OP_LOR), {1}, nullptr},
        {"LAN", {0, 7}, Bin(OP_LAN), {0}, nullptr},
        // Assignments pop the value, then the address.
        {"AGI", {0, At(0), 5}, Asg(OP_AGI), {5}, nullptr},
        {"AGIF truncates", {0, At(0), Fw(-3.7f)}, Asg(OP_AGIF), {Iw(-3)}, nullptr},
        {"AGFI", {0, At(0), 3}, Asg(OP_AGFI), {Fw(3.0f)}, nullptr},
        {"AGV3", {0, 0, 0, At(0), Fw(1), Fw(2), Fw(3)}, Asg(OP_AGV3), {Fw(1), Fw(2), Fw(3)}, nullptr},
        {"PSFI", {Fw(1.5f), At(0), 2}, Asg(OP_PSFI), {Fw(3.5f)}, nullptr},
        {"MLV2", {Fw(2), Fw(3), At(0), Fw(4), Fw(5)}, Asg(OP_MLV2), {Fw(8), Fw(15)}, nullptr},
        {"DAI by 0", {9, At(0), 0}, Asg(OP_DAI), {0}, "Integer division by zero IP: 4"},
        {"MAI", {Iw(-7), At(0), 2}, Asg(OP_MAI), {Iw(-1)}, nullptr},
        {"MAI by 0", {7, At(0), 0}, Asg(OP_MAI), {0}, "Integer division by zero IP: 4"},
        {"<<= by 33", {1, At(0), 33}, Asg(OP_ASLI), {2}, nullptr},
        {">>= keeps the sign", {Iw(-8), At(0), 1}, Asg(OP_ASRI), {Iw(-4)}, nullptr},
        {"AAND not implemented", {1, 2}, Asg(OP_AAND), {1, 2}, "Unimplemented instruction OP_AAND IP: 4"},
        {"INC", {5, At(0)}, Mat(OP_INC), {6}, nullptr},
        // Slot loads: FI converts a stored int, IF truncates a stored float.
        {"AD_VS", {7, Fw(2.9f)}, Slt(AD_VS, 0), {7, Fw(2.9f), 7}, nullptr},
        {"AD_VSFI", {7, Fw(2.9f)}, Slt(AD_VSFI, 0), {7, Fw(2.9f), Fw(7.0f)}, nullptr},
        {"AD_VSIF", {7, Fw(-2.9f)}, Slt(AD_VSIF, 1), {7, Fw(-2.9f), Iw(-2)}, nullptr},
        {"AD_VSV2", {7, 8}, Slt(AD_VSV2, 0), {7, 8, 7, 8}, nullptr},
        {"AD_VARS", {7, 8}, Slt(AD_VARS, 1), {7, 8, At(1)}, nullptr},
        {"AD_VX", {At(1), 8}, Slt(AD_VX, 0), {At(1), 8, 8}, nullptr},
        {"OF_VI", {11, 22, At(0)}, Slt(OF_VI, 1), {11, 22, 22}, nullptr},
        {"OF_VZ", {At(1), 11, 22, At(0)}, Slt(OF_VZ, 1), {At(1), 11, 22, 22}, nullptr},
        {"OF_VZFI", {At(1), 11, 22, At(0)}, Slt(OF_VZFI, 0), {At(1), 11, 22, Fw(11.0f)}, nullptr},
        {"OF_VARI", {At(0)}, Slt(OF_VARI, 2), {At(2)}, nullptr},
        {"AD_VSSC not implemented", {7}, Slt(AD_VSSC, 0), {7}, "Unimplemented instruction AD_VSSC IP: 4"},
        // Built-in functions.
        {"MXI is the larger", {3, 7}, Fnc(OP_MXI), {7}, nullptr},
        {"MXI the other way", {7, 3}, Fnc(OP_MXI), {7}, nullptr},
        {"MNI", {3, 7}, Fnc(OP_MNI), {3}, nullptr},
        {"MXFI", {Fw(2.5f), 3}, Fnc(OP_MXFI), {Fw(3.0f)}, nullptr},
        {"MXIF", {4, Fw(2.5f)}, Fnc(OP_MXIF), {Fw(4.0f)}, nullptr},
        {"MNF", {Fw(2.5f), Fw(-1)}, Fnc(OP_MNF), {Fw(-1)}, nullptr},
        {"AB of INT_MIN", {Iw(kMin)}, Fnc(OP_AB), {Iw(kMin)}, nullptr},
        {"ABF of -0", {0x80000000u}, Fnc(OP_ABF), {0}, nullptr},
        {"SQ of an int", {9}, Fnc(OP_SQ), {Fw(3.0f)}, nullptr},
        {"COF", {Fw(0.0f)}, Fnc(OP_COF), {Fw(1.0f)}, nullptr},
        {"CLMP", {Fw(5), Fw(0), Fw(2)}, Fnc(OP_CLMP), {Fw(2)}, nullptr},
        {"LN of null", {0}, Fnc(OP_LN), {0}, nullptr},
        {"LN", {S(kHello)}, Fnc(OP_LN), {5}, nullptr},
        {"STST found", {S(kSearch), S(kCd)}, Fnc(OP_STST), {2}, nullptr},
        {"STST missing", {S(kSearch), S(kXyz)}, Fnc(OP_STST), {Iw(-1)}, nullptr},
        {"SRGH 2", {S(kRight), 2}, Fnc(OP_SRGH), {S(kRight + 3)}, nullptr},
        {"SRGH 9", {S(kRight), 9}, Fnc(OP_SRGH), {S(kRight)}, nullptr},
        {"SMID past the end", {S(kRight), 7}, Fnc(OP_SMID), {S(kRight + 5)}, nullptr},
        {"ATOI", {S(kNumber)}, Fnc(OP_ATOI), {Iw(-42)}, nullptr},
        {"ATOF", {S(kFloat)}, Fnc(OP_ATOF), {Fw(25.0f)}, nullptr},
        {"MXS not implemented", {1, 2}, Fnc(OP_MXS), {1, 2}, "Unimplemented instruction OP_MXS IP: 4"},
        // Control words and the rest of SYS.
        {"LSCD", {Fw(1.5f)}, Sys(OP_LSCD), {0, 0x3FF80000u}, nullptr},
        {"PUSH", {}, Sys(OP_PUSH, -5), {Iw(-5)}, nullptr},
        {"POP on empty", {}, Sys(OP_POP), {}, "SCRIPTER STACK UNDERFLOW ERROR!"},
        {"GIDX", {1, 2, 3, At(0)}, Sys(OP_GIDX), {1, 2, 3, 3}, nullptr},
        {"INV", {1, 2, 3, At(0)}, Sys(OP_INV), {0, 0, 0}, nullptr},
        {"pseudo-instruction", {1}, Sys(OPT_PUS, 0), {1}, "Unimplemented instruction OPT_PUS IP: 4"},
        {"array instruction", {1}, Sys(OP_DEA), {1}, "Unimplemented instruction OP_DEA IP: 4"},
        {"category 7 is skipped", {1}, {7, 0, 0}, {1}, nullptr},
        {"SPC code 1", {1}, Spc(1), {1}, "Unimplemented instruction UNKNOWN IP: 4"},
    };
    for (const tStep& c : steps) {
        SCOPED_TRACE(c.name);
        capture.ClearDebug();
        std::vector<tWord> got = Step(c.before, c.ins);
        std::vector<tWord> want;
        for (tWord w : c.after)
            want.push_back(Resolve(w));
        EXPECT_EQ(got, want);
        std::string log = capture.DebugText();
        if (c.log)
            EXPECT_NE(log.find(std::string("[SCRIPTER]: ") + c.log), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
}

TEST_F(InterpTest, RunLimits)
{
    // No code: nothing runs.
    EXPECT_EQ(vm.ExecuteFrom(0), 1);
    Load(vm, Program({Sys(OP_PUSH, 1), Sys(OP_PUSH, 2)}));
    EXPECT_EQ(vm.ExecuteFrom(6), 1);
    EXPECT_EQ(vm.GetMainState()->dataStack->GetTop(), -1);
    // The last instruction ends the run; a jump to the code count ends it as well.
    EXPECT_EQ(vm.ExecuteFrom(4), 1);
    EXPECT_EQ(DataWords(vm.GetMainState()), (std::vector<tWord>{1, 2}));
    EXPECT_GE(vm.GetMainState()->ip, 6);
    Load(vm, Program({Sys(OP_JMP, 6), Sys(OP_PUSH, 1)}));
    vm.GetMainState()->dataStack->SetTop(-1);
    EXPECT_EQ(vm.ExecuteFrom(4), 1);
    EXPECT_EQ(vm.GetMainState()->dataStack->GetTop(), -1);
}

// Without a frame or object, a word past slot 0 is no address either: every form reads 0 and logs.
TEST_F(InterpTest, NoFrameMeansNoAddressAtAnySlot)
{
    Load(vm, Program({Slt(AD_VS, 2), Slt(AE_VX, 3), Slt(AD_VX, 1), Slt(AD_VARX, 2), Slt(AE_VARX, 5), Slt(AD_VI, 1),
                      Slt(AD_VARS, 3), Mat(OP_INC), Slt(AD_VARI, 4), Sys(OP_PUSH, 7), Asg(OP_AGI)}));
    cState* s = vm.GetMainState();
    s->framePtr = nullptr;
    s->objectPtr = nullptr;
    EXPECT_EQ(vm.ExecuteFrom(4), 1);
    EXPECT_EQ(DataWords(s), (std::vector<tWord>{0, 0, 0, 0, 0, 0}));
    std::string log = capture.DebugText();
    EXPECT_EQ(CountOf(log, "Null address"), 8u) << log;
}

// A function with two arguments and a local: c = a + b; return c.
TEST_F(InterpTest, CallFrameAndResult)
{
    Load(vm, Program({
                 Sys(OP_PSST),                         // 4
                 Sys(OP_PUSH, 20),                     // 5
                 Sys(OP_PUSH, 22),                     // 6
                 Sys(OP_MVSP, 3),                      // 7
                 Sys(OP_PSIP),                         // 8
                 Sys(OP_CALL, 12),                     // 9
                 Sys(OP_PPST),                         // 10
                 Sys(OP_JMP, 1000),                    // 11
                 Slt(AD_VARS, 2),                      // 12 add:
                 Slt(AD_VS, 0), Slt(AD_VS, 1), Mat(OP_PLI), Asg(OP_AGI),
                 Sys(OP_PSTO), Slt(AD_VS, 2), Sys(OP_RETA, 0), Sys(OP_RET, 0),
             }));
    cState* s = vm.GetMainState();
    s->dataStack->Push(99);  // a word below the call stays
    tWord* frame = s->framePtr;
    EXPECT_EQ(vm.ExecuteFrom(4), 1);
    EXPECT_EQ(DataWords(s), (std::vector<tWord>{99, 42}));
    EXPECT_EQ(s->callStack->GetTop(), -1);
    EXPECT_EQ(s->framePtr, frame);
    EXPECT_EQ(capture.DebugText(), "");
}

// Recursion: fact(n) = n <= 1 ? 1 : n * fact(n - 1).
TEST_F(InterpTest, RecursiveCallsLeaveTheStacksAsTheyWere)
{
    Load(vm, Program({
                 Sys(OP_PSST), Sys(OP_PUSH, 6), Sys(OP_MVSP, 1), Sys(OP_PSIP), Sys(OP_CALL, 11),  // 4-8
                 Sys(OP_PPST), Sys(OP_JMP, 1000),                                                 // 9-10
                 Slt(AD_VS, 0), Sys(OP_PUSH, 1), Bin(OP_GRI), Sys(OP_TJNZ, 18),                   // 11-14
                 Sys(OP_PSTO), Sys(OP_PUSH, 1), Sys(OP_RETA, 0),                                  // 15-17
                 Sys(OP_PSTO), Slt(AD_VS, 0),                                                     // 18-19
                 Sys(OP_PSST), Slt(AD_VS, 0), Sys(OP_PUSH, 1), Mat(OP_MII), Sys(OP_MVSP, 1),      // 20-24
                 Sys(OP_PSIP), Sys(OP_CALL, 11), Sys(OP_PPST),                                    // 25-27
                 Mat(OP_MUI), Sys(OP_RETA, 0), Sys(OP_RET, 0),                                    // 28-30
             }));
    cState* s = vm.GetMainState();
    tWord* frame = s->framePtr;
    EXPECT_EQ(vm.ExecuteFrom(4), 1);
    EXPECT_EQ(DataWords(s), (std::vector<tWord>{720}));
    EXPECT_EQ(s->callStack->GetTop(), -1);
    EXPECT_EQ(s->framePtr, frame);
    EXPECT_EQ(s->ResourceCount(), 0);
    EXPECT_EQ(capture.DebugText(), "");
}

// A void function's return and the caller's OP_PPST restore the data top of before the call;
// the string the callee's frame owned is freed with its scope.
TEST_F(InterpTest, VoidCallReleasesItsScope)
{
    Load(vm, Program({
                 Sys(OP_PSST), Sys(OP_PUSH, 5), Sys(OP_MVSP, 2), Sys(OP_PSIP), Sys(OP_CALL, 11),  // 4-8
                 Sys(OP_PPST), Sys(OP_JMP, 1000),                                                 // 9-10
                 Sys(OP_DEFS, 1), Slt(AD_VARS, 1), Sys(OP_PUSS, 0), Asg(OP_PSS),                   // 11-14
                 Slt(AD_VARS, 1), Sys(OP_PUSS, 0), Asg(OP_PSS), Sys(OP_RET, 0),                    // 15-18
             }));
    vm.AddString("ab");
    cState* s = vm.GetMainState();
    s->dataStack->Push(1);
    EXPECT_EQ(vm.ExecuteFrom(4), 1);
    EXPECT_EQ(DataWords(s), (std::vector<tWord>{1}));
    EXPECT_EQ(s->ResourceCount(), 0);
    // The frame's string word held "abab" until the scope freed it.
    tWord* slot = s->dataStack->GetPointer() + 2;
    EXPECT_EQ(*slot, 0u);
    EXPECT_EQ(s->callStack->GetTop(), -1);
}

TEST_F(InterpTest, StringAssignments)
{
    cState* s = vm.GetMainState();
    char* old = static_cast<char*>(std::malloc(3));
    std::strcpy(old, "xy");
    // Word 0 is a string variable: its entry makes it the owner of its text.
    s->resources->Append(PtrToWord(s->dataStack->GetPointer()), 0, RES_STRING_SLOT);
    // += keeps the old text first and frees it; = replaces with a copy, even of itself.
    Step({PtrToWord(old), At(0), S("zw")}, Asg(OP_PSS));
    char* joined = WordToPtr<char>(s->dataStack->GetPointer()[0]);
    EXPECT_STREQ(joined, "xyzw");
    Step({PtrToWord(joined), At(0), PtrToWord(joined)}, Asg(OP_AGS));
    char* copy = WordToPtr<char>(s->dataStack->GetPointer()[0]);
    EXPECT_STREQ(copy, "xyzw");
    Step({0, At(0), S("q")}, Asg(OP_PSS));  // a null string counts as empty
    char* fromNull = WordToPtr<char>(s->dataStack->GetPointer()[0]);
    EXPECT_STREQ(fromNull, "q");
    std::free(copy);
    vm.ReleaseScope(0, s);
    EXPECT_EQ(s->dataStack->GetPointer()[0], 0u);
    // A word without an entry (a parameter) holds its caller's text: kept, and the word gets
    // an entry for the new text.
    char* callers = static_cast<char*>(std::malloc(3));
    std::strcpy(callers, "ab");
    Step({PtrToWord(callers), At(0), S("c")}, Asg(OP_PSS));
    EXPECT_STREQ(callers, "ab");
    EXPECT_STREQ(WordToPtr<char>(s->dataStack->GetPointer()[0]), "abc");
    ASSERT_EQ(s->ResourceCount(), 1);
    EXPECT_EQ((*s->resources)[0].kind, RES_STRING_SLOT);
    std::free(callers);
    vm.ReleaseScope(0, s);
    EXPECT_EQ(capture.DebugText(), "");
}

TEST_F(InterpTest, HeapBlocksAreOwnedAndCleared)
{
    cState* s = vm.GetMainState();
    std::vector<tWord> got = Step({64}, Fnc(OP_ALOC));
    ASSERT_EQ(got.size(), 1u);
    const unsigned char* block = WordToPtr<const unsigned char>(got[0]);
    for (int i = 0; i <= 64; ++i)
        ASSERT_EQ(block[i], 0) << i;
    ASSERT_EQ(s->ResourceCount(), 1);
    EXPECT_EQ((*s->resources)[0].kind, RES_BLOCK);
    EXPECT_EQ((*s->resources)[0].index, 0);
    got = Step({S(kRight), 2, 2}, Fnc(OP_SMI2));
    EXPECT_STREQ(WordToPtr<const char>(got[0]), "34");
    got = Step({S(kRight), Iw(-3)}, Fnc(OP_SLFT));
    EXPECT_STREQ(WordToPtr<const char>(got[0]), "");
    got = Step({Iw(-1)}, Fnc(OP_ALOC));
    EXPECT_NE(capture.DebugText().find("Negative buffer size -1"), std::string::npos);
    EXPECT_EQ(s->ResourceCount(), 4);
    vm.ReleaseScope(0, s);
    EXPECT_EQ(s->ResourceCount(), 0);
}

TEST_F(InterpTest, FormattedPrintIntoAString)
{
    // Words hold heap or static addresses only, never stack ones.
    static char destination[6], line[31], full[6], kept[5];
    std::strcpy(destination, "vwxyz");
    // The edge of the instruction: three words, a five-character destination.
    Step({PtrToWord(destination), S("%d"), 42}, Sys(OP_SPR, 3));
    EXPECT_EQ(std::string(destination, 6), std::string("42\0yz\0", 6));
    EXPECT_EQ(vm.GetMainState()->dataStack->GetTop(), -1);

    // A float travels as the two words of a double.
    std::strcpy(line, "..............................");
    Step({PtrToWord(line), S("%5.2f|%-4d|%x|%c|%s%%"), Fw(2.5f)}, Sys(OP_LSCD));
    std::vector<tWord> words = DataWords(vm.GetMainState());
    words.insert(words.end(), {Iw(-7), 255, 'Q', S("ok")});
    Step(words, Sys(OP_SPR, 8));
    EXPECT_STREQ(line, " 2.50|-7  |ff|Q|ok%");

    // The output fills the destination: no terminator is written past it.
    std::memcpy(full, "abc\0Z", 6);
    Step({PtrToWord(full), S("%d"), 12345}, Sys(OP_SPR, 3));
    EXPECT_EQ(std::string(full, 5), std::string("123\0Z", 5));

    // More than fifteen words: popped, nothing written.
    std::strcpy(kept, "keep");
    std::vector<tWord> many = {PtrToWord(kept), S("%d")};
    many.resize(16, 1);
    Step(many, Sys(OP_SPR, 16));
    EXPECT_STREQ(kept, "keep");
    EXPECT_EQ(vm.GetMainState()->dataStack->GetTop(), -1);
}

// Directives are checked against the words given: a text directive on an int or a
// float word, a missing word and %n neither crash nor write outside the destination.
TEST_F(InterpTest, FormattedPrintChecksEveryDirective)
{
    char out[64];
    const tWord intWord[] = {42};
    std::memset(out, '#', sizeof out - 1);
    out[sizeof out - 1] = 0;
    EXPECT_EQ(cVMachine::SPrintF(out, 63, "[%s]", intWord, 1), 2);
    EXPECT_STREQ(out, "[]");
    EXPECT_NE(capture.DebugText().find("given a word that is no text: 42"), std::string::npos);

    const tWord floatWord[] = {Fw(1.0f)};
    EXPECT_EQ(cVMachine::SPrintF(out, 63, "<%s>", floatWord, 1), 2);
    const tWord nullWord[] = {0};
    cVMachine::SPrintF(out, 63, "%s", nullWord, 1);
    EXPECT_STREQ(out, "(null)");

    capture.ClearDebug();
    const tWord one[] = {7};
    cVMachine::SPrintF(out, 63, "%d and %d", one, 1);
    EXPECT_STREQ(out, "7 and ");
    EXPECT_NE(capture.DebugText().find("Format directive without a value: %d"), std::string::npos);

    capture.ClearDebug();
    static tWord target;
    target = 5;
    const tWord address[] = {PtrToWord(&target)};
    cVMachine::SPrintF(out, 63, "x%ny", address, 1);
    EXPECT_STREQ(out, "xy");
    EXPECT_EQ(target, 5u);
    EXPECT_NE(capture.DebugText().find("Format %n refused"), std::string::npos);

    const tWord wide[] = {0xFFFFFFFFu, 0x7FFFFFFFu, Iw(-3)};
    cVMachine::SPrintF(out, 63, "%I64d %5.3s|%-*d|", wide, 2);
    EXPECT_STREQ(out, "9223372036854775807 ");
    const tWord star[] = {Iw(-4), 9};
    cVMachine::SPrintF(out, 63, "%*d|%.2s|%q", star, 2);
    EXPECT_STREQ(out, "9   |");
    // Widths and precisions from words are bounded, whatever the word.
    const tWord extreme[] = {Iw(INT_MIN), 1, Iw(INT_MIN), 2, Iw(INT_MAX), 3};
    static char big[1024];
    EXPECT_EQ(cVMachine::SPrintF(big, 1000, "%-+ #0*d|%.*d|%*d", extreme, 6), 256 + 1 + 1 + 1 + 256);
}

TEST_F(InterpTest, BreakpointAndRandomGoOn)
{
    Load(vm, Program({Sys(OP_BKPT), Fnc(OP_RN), Fnc(OP_RN)}));
    g_random.Seed(cRandom::DEFAULT_SEED);
    EXPECT_EQ(vm.ExecuteFrom(4), 1);
    std::vector<tWord> drawn = DataWords(vm.GetMainState());
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NE(capture.DebugText().find("[SCRIPTER]: Breakpoint IP: 4"), std::string::npos);
    // The same seed gives the same values, all within 15 bits.
    cRandom again;
    EXPECT_EQ(drawn[0], static_cast<tWord>(again.Next()));
    EXPECT_EQ(drawn[1], static_cast<tWord>(again.Next()));
    int low = RANDOM_MAX, high = 0;
    for (int i = 0; i < 20000; ++i) {
        int v = again.Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, RANDOM_MAX);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_LT(low, 100);
    EXPECT_GT(high, RANDOM_MAX - 100);
}

// The loop runs some short instruction sequences at once. Each program runs twice: as
// written, and with an OP_NOP after every instruction, which keeps any sequence from
// running at once. Both must leave the same stacks, words above the top and log lines.
TEST_F(InterpTest, InstructionRunsActAsTheirInstructions)
{
    struct tCase {
        const char* name;
        std::vector<tInstruction> body;  // jump targets are body indexes
        int dataTop;                     // data words pushed before (their values: 100 + i)
        int callTop;                     // call words pushed before
        bool nullFrame;
    };
    const std::vector<tInstruction> loop = {
        // s (word 1) = 0; for (i (word 0) = 0; i < 10; i++) s = (s + i * 3) % 7;
        Slt(AD_VARS, 1), Sys(OP_PUSH, 0), Asg(OP_AGI), Slt(AD_VARS, 0), Sys(OP_PUSH, 0), Asg(OP_AGI),  // 0-5
        Slt(AD_VS, 0), Sys(OP_PUSH, 10), Bin(OP_LSI), Sys(OP_TJZ, 22),                                  // 6-9
        Slt(AD_VARS, 1), Slt(AD_VS, 1), Slt(AD_VS, 0), Sys(OP_PUSH, 3), Mat(OP_MUI), Mat(OP_PLI),       // 10-15
        Sys(OP_PUSH, 7), Mat(OP_MOD), Asg(OP_AGI), Slt(AD_VARS, 0), Mat(OP_INC), Sys(OP_JMP, 6),        // 16-21
        Slt(AD_VS, 1), Slt(AD_VS, 0), Bin(OP_GEI), Sys(OP_TJZ, 27), Sys(OP_PUSH, 1),                    // 22-26
    };
    const int32_t kMin = INT_MIN;
    const std::vector<tCase> cases = {
        {"loop", loop, 1, -1, false},
        {"compare and jump, two words free", {Slt(AD_VS, 0), Slt(AD_VP, 1), Bin(OP_LEI), Sys(OP_TJZ, 5), Sys(OP_PUSH, 9)}, 125, -1, false},
        {"compare and jump, one word free", {Slt(AD_VS, 0), Sys(OP_PUSH, 1), Bin(OP_NEI), Sys(OP_TJZ, 5), Sys(OP_PUSH, 9)}, 126, -1, false},
        {"compare and jump, full", {Slt(AD_VS, 0), Sys(OP_PUSH, 1), Bin(OP_CPI), Sys(OP_TJZ, 4)}, 127, -1, false},
        {"compare and jump, no frame", {Slt(AD_VS, 0), Sys(OP_PUSH, 1), Bin(OP_GRI), Sys(OP_TJZ, 4)}, 3, -1, true},
        {"jump into a run", {Sys(OP_JMP, 2), Slt(AD_VS, 0), Sys(OP_PUSH, 5), Mat(OP_MUI)}, 2, -1, false},
        {"push and divide", {Sys(OP_PUSH, 4), Mat(OP_DVI), Sys(OP_PUSH, -3), Mat(OP_MOD)}, 2, -1, false},
        {"divide by 0", {Sys(OP_PUSH, 0), Mat(OP_DVI), Sys(OP_PUSH, 0), Mat(OP_MOD)}, 2, -1, false},
        {"INT_MIN by -1", {Sys(OP_PUSH, kMin), Sys(OP_PUSH, -1), Mat(OP_DVI), Sys(OP_PUSH, kMin), Sys(OP_PUSH, -1), Mat(OP_MOD)}, 0, -1, false},
        {"push and add on an empty stack", {Sys(OP_PUSH, 4), Mat(OP_PLI), Sys(OP_PUSH, 4), Mat(OP_MII)}, -1, -1, false},
        {"push and multiply on a full stack", {Sys(OP_PUSH, 4), Mat(OP_MUI)}, 127, -1, false},
        {"load, push and arithmetic", {Slt(AD_VS, 1), Sys(OP_PUSH, 3), Mat(OP_MII), Slt(AD_VP, 0), Sys(OP_PUSH, -7), Mat(OP_MOD)}, 2, -1, false},
        {"load, push and divide by 0", {Slt(AD_VS, 1), Sys(OP_PUSH, 0), Mat(OP_DVI)}, 2, -1, false},
        {"load, push and add, one word free", {Slt(AD_VS, 1), Sys(OP_PUSH, 3), Mat(OP_PLI)}, 126, -1, false},
        {"load, push and add, no frame", {Slt(AD_VS, 0), Sys(OP_PUSH, 3), Mat(OP_PLI)}, 2, -1, true},
        {"load, push, arithmetic, then add or subtract",
         {Slt(AD_VS, 1), Sys(OP_PUSH, 3), Mat(OP_MUI), Mat(OP_PLI), Slt(AD_VP, 0), Sys(OP_PUSH, -7), Mat(OP_MOD), Mat(OP_MII)},
         2, -1, false},
        {"load, push, divide by 0, then add", {Slt(AD_VS, 1), Sys(OP_PUSH, 0), Mat(OP_DVI), Mat(OP_PLI)}, 2, -1, false},
        {"load, push, arithmetic, then add on an empty stack", {Slt(AD_VS, 0), Sys(OP_PUSH, 3), Mat(OP_PLI), Mat(OP_PLI)}, -1, -1, false},
        {"load, push, arithmetic, then add, one word free", {Slt(AD_VS, 1), Sys(OP_PUSH, 3), Mat(OP_MII), Mat(OP_MII)}, 126, -1, false},
        {"load, push, arithmetic, then add, no frame", {Slt(AD_VS, 0), Sys(OP_PUSH, 3), Mat(OP_MUI), Mat(OP_PLI)}, 2, -1, true},
        {"frame and call, saved top past the stack",
         {Sys(OP_PUSH, 200), Sys(OP_MOVI), Sys(OP_MVSP, 1), Sys(OP_PSIP), Sys(OP_CALL, 5), Sys(OP_JMP, 99)}, 1, -1, false},
        {"frame and call, full call stack", {Sys(OP_MVSP, 1), Sys(OP_PSIP), Sys(OP_CALL, 4), Sys(OP_JMP, 99), Sys(OP_PUSH, 1)}, 1, 127, false},
        {"return a frame word",
         {Sys(OP_PSST), Sys(OP_PUSH, 5), Sys(OP_MVSP, 1), Sys(OP_PSIP), Sys(OP_CALL, 7), Sys(OP_PPST), Sys(OP_JMP, 99),
          Sys(OP_NOP), Sys(OP_PSTO), Slt(AD_VP, 0), Sys(OP_RETA)},
         1, -1, false},
        {"return a frame word, scope to release",
         {Sys(OP_PSST), Sys(OP_PUSH, 5), Sys(OP_MVSP, 2), Sys(OP_PSIP), Sys(OP_CALL, 7), Sys(OP_PPST), Sys(OP_JMP, 99),
          Sys(OP_DEFS, 1), Sys(OP_PSTO), Slt(AD_VP, 0), Sys(OP_RETA)},
         1, -1, false},
        {"return a frame word, no frame", {Sys(OP_PSTO), Slt(AD_VP, 0), Sys(OP_RETA)}, 1, 3, true},
        {"return a frame word, short call stack", {Sys(OP_PSTO), Slt(AD_VP, 0), Sys(OP_RETA)}, 1, 0, false},
        // twice(5) through the whole calling sequence; the callee begins with its no-operation.
        {"frame and call",
         {Sys(OP_PSST), Sys(OP_PUSH, 5), Sys(OP_MVSP, 1), Sys(OP_PSIP), Sys(OP_CALL, 7), Sys(OP_PPST), Sys(OP_JMP, 99),
          Sys(OP_NOP), Sys(OP_PSTO), Slt(AD_VP, 0), Sys(OP_PUSH, 2), Mat(OP_MUI), Sys(OP_RETA)},
         1, -1, false},
        {"frame word ++ and --", {Slt(AD_VARS, 2), Mat(OP_INC), Slt(AD_VARS, 3), Mat(OP_DEC)}, 5, -1, false},
        {"frame word ++, one word free", {Slt(AD_VARS, 0), Mat(OP_INC)}, 126, -1, false},
        {"frame word ++, no frame", {Slt(AD_VARS, 0), Mat(OP_INC)}, 3, -1, true},
        {"frame word -- and jump", {Slt(AD_VARS, 1), Mat(OP_DEC), Sys(OP_JMP, 4), Sys(OP_PUSH, 1), Sys(OP_PUSH, 2)}, 5, -1, false},
        {"frame word ++ and jump, one word free", {Slt(AD_VARS, 0), Mat(OP_INC), Sys(OP_JMP, 4), Sys(OP_PUSH, 1)}, 126, -1, false},
        {"frame word ++ and jump, no frame", {Slt(AD_VARS, 0), Mat(OP_INC), Sys(OP_JMP, 4), Sys(OP_PUSH, 1)}, 3, -1, true},
        {"frame address and word", {Slt(AD_VARS, 1), Slt(AD_VP, 2), Slt(AD_VS, 0), Mat(OP_PLI), Asg(OP_AGI)}, 4, -1, false},
        {"frame address and word, two words free", {Slt(AD_VARS, 1), Slt(AD_VS, 2)}, 125, -1, false},
        {"frame address and word, one word free", {Slt(AD_VARS, 1), Slt(AD_VS, 2)}, 126, -1, false},
        {"frame address and word, no frame", {Slt(AD_VARS, 1), Slt(AD_VS, 0)}, 3, -1, true},
        {"push, arithmetic and store", {Slt(AD_VARS, 1), Slt(AD_VS, 2), Sys(OP_PUSH, 7), Mat(OP_MOD), Asg(OP_AGI),
                                        Slt(AD_VARS, 0), Slt(AD_VS, 0), Sys(OP_PUSH, -3), Mat(OP_MUI), Asg(OP_AGI)}, 4, -1, false},
        {"push, arithmetic and store, division by 0", {Slt(AD_VARS, 1), Slt(AD_VS, 2), Sys(OP_PUSH, 0), Mat(OP_DVI), Asg(OP_AGI)}, 4, -1, false},
        {"push, arithmetic and store, null address", {Sys(OP_PUSH, 0), Sys(OP_PUSH, 5), Sys(OP_PUSH, 2), Mat(OP_PLI), Asg(OP_AGI)}, 4, -1, false},
        {"push, arithmetic and store, one word", {Sys(OP_PUSH, 2), Mat(OP_MII), Asg(OP_AGI)}, 0, -1, false},
        {"loop with a scope",
         {Slt(AD_VARS, 0), Sys(OP_PUSH, 0), Asg(OP_AGI), Slt(AD_VS, 0), Sys(OP_PUSH, 5), Bin(OP_LSI), Sys(OP_TJZ, 15),
          Sys(OP_PSTO), Slt(AD_VARS, 1), Slt(AD_VS, 0), Asg(OP_PSI), Sys(OP_PPTO), Slt(AD_VARS, 0), Mat(OP_INC),
          Sys(OP_JMP, 3)},
         1, -1, false},
        {"loop end, empty call stack", {Sys(OP_PPTO), Slt(AD_VARS, 0), Mat(OP_DEC), Sys(OP_JMP, 4)}, 2, -1, false},
        {"loop end, resources to release",
         {Sys(OP_PSTO), Sys(OP_DEFS, 2), Sys(OP_PPTO), Slt(AD_VARS, 0), Mat(OP_INC), Sys(OP_JMP, 6)}, 3, -1, false},
        {"loop end, saved top below the stack", {Sys(OP_PUSH, -2), Sys(OP_MOVI), Sys(OP_PPTO), Slt(AD_VARS, 0), Mat(OP_INC), Sys(OP_JMP, 6)}, 3, 0, false},
        {"call", {Sys(OP_PSIP), Sys(OP_CALL, 3), Sys(OP_JMP, 99), Sys(OP_PUSH, 1), Sys(OP_RET, 0)}, -1, 3, false},
        {"call, full call stack", {Sys(OP_PSIP), Sys(OP_CALL, 3), Sys(OP_JMP, 99), Sys(OP_PUSH, 1)}, -1, 127, false},
    };
    struct tOutcome {
        int result;                // 1, or RUN_FAILED where a stack overflowed
        std::vector<tWord> words;  // the data stack up to two words above its top
        int32_t callTop;
        std::string log;
    };
    auto run = [](const tCase& c, bool spaced) {
        // A NOP after OP_PSIP would move the return address: the call run stays whole.
        auto nopAfter = [spaced](const tInstruction& ins) { return spaced && !(ins.category == CAT_SYS && ins.code == OP_PSIP); };
        std::vector<int32_t> address;
        int32_t next = 4;
        for (const tInstruction& ins : c.body) {
            address.push_back(next);
            next += nopAfter(ins) ? 2 : 1;
        }
        address.push_back(next);
        std::vector<tInstruction> body;
        for (tInstruction ins : c.body) {
            if (ins.category == CAT_SYS && (ins.code == OP_JMP || ins.code == OP_TJZ || ins.code == OP_CALL))
                ins.argument = ins.argument < static_cast<int32_t>(address.size()) ? address[ins.argument] : 1000;
            body.push_back(ins);
            if (nopAfter(ins))
                body.push_back(Sys(OP_NOP));
        }
        cLogCapture log;
        log.ClearDebug();
        cVMachine m(128, 128, ".csc", ".prs");
        Load(m, Program(body));
        cState* s = m.GetMainState();
        for (int i = 0; i <= c.dataTop; ++i)
            s->dataStack->Push(100 + i);
        for (int i = 0; i <= c.callTop; ++i)
            s->callStack->Push(0);
        if (c.nullFrame)
            s->framePtr = nullptr;
        tOutcome out;
        out.result = m.ExecuteFrom(4);
        const int top = s->dataStack->GetTop();
        tWord* base = s->dataStack->GetPointer();
        for (int i = 0; i < std::min(top + 3, 128); ++i) {
            // An address in the stack (a frame word's, left above the top) as its index.
            const tWord w = base[i];
            const bool inStack = w >= PtrToWord(base) && w < PtrToWord(base + 128);
            out.words.push_back(inStack ? At((w - PtrToWord(base)) / 4) : w);
        }
        out.callTop = s->callStack->GetTop();
        // The IPs differ between the two layouts.
        std::string text = log.DebugText();
        for (size_t at = text.find("IP: "); at != std::string::npos; at = text.find("IP: ", at + 1)) {
            size_t end = at + 4;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                ++end;
            text.erase(at + 4, end - at - 4);
        }
        out.log = text;
        return out;
    };
    for (const tCase& c : cases) {
        tOutcome together = run(c, false);
        tOutcome apart = run(c, true);
        EXPECT_EQ(together.result, apart.result) << c.name;
        EXPECT_EQ(together.words, apart.words) << c.name;
        EXPECT_EQ(together.callTop, apart.callTop) << c.name;
        EXPECT_EQ(together.log, apart.log) << c.name;
    }
    // The loop's own result: i = 10, s = 2, and the final s >= i test pushed nothing.
    tOutcome result = run(cases[0], false);
    ASSERT_GE(result.words.size(), 3u);
    EXPECT_EQ(result.words[0], 10u);
    EXPECT_EQ(result.words[1], 2u);
    // The whole call leaves its result on the caller's words, and both stacks as they were.
    for (const tCase& c : cases)
        if (std::string(c.name) == "frame and call" || std::string(c.name) == "return a frame word") {
            tOutcome twice = run(c, false);
            ASSERT_GE(twice.words.size(), 3u);
            EXPECT_EQ(twice.words[2], std::string(c.name) == "frame and call" ? 10u : 5u);
            EXPECT_EQ(twice.callTop, -1);
            EXPECT_EQ(twice.log, "");
        }
    // The call runs: the return address pushed, or the overflow reported once and the run ended.
    tOutcome call = run(cases[cases.size() - 2], false);
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.words[0], 1u);
    EXPECT_EQ(call.callTop, 3);
    EXPECT_EQ(call.log, "");
    tOutcome full = run(cases.back(), false);
    EXPECT_EQ(full.result, RUN_FAILED);
    EXPECT_EQ(full.callTop, 127);
    EXPECT_EQ(full.log, "[SCRIPTER]: SCRIPTER STACK OVERFLOW ERROR!\n");
}

// Code run in another state with return address 0 ends at OP_PESA and gives the
// caller's state back; one run with return address 2 continues at OP_PPSA.
TEST_F(InterpTest, StateSwitchesThroughThePrologue)
{
    cState* other = cState::GetState(0, 64, 32, 4, 1);
    // Stores 7 at the address given as the argument.
    Load(vm, Program({Sys(OP_PUSH, 7), Asg(OP_AGI), Sys(OP_RET, 0)}));
    // Arguments as OP_PSST and the pushes leave them: the frame pointer, resources, data top, then F[0].
    other->callStack->Push(PtrToWord(other->framePtr));
    other->callStack->Push(0);
    other->callStack->Push(Iw(-1));
    tWord* main = vm.GetMainState()->dataStack->GetPointer();
    other->dataStack->Push(PtrToWord(main));
    vm.GetMainState()->dataStack->Push(0);
    EXPECT_EQ(vm.ExecuteDirect(4, 1, other, 0, 0), 1);
    EXPECT_EQ(vm.GetCurrentState(), vm.GetMainState());
    EXPECT_EQ(main[0], 7u);
    EXPECT_EQ(other->ip, 1);
    EXPECT_EQ(other->dataStack->GetTop(), -1);
    EXPECT_EQ(other->callStack->GetTop(), -1);
    EXPECT_TRUE(vm.GetStateStack()->IsEmpty());
    other->Destroy();
}

cFncClass* GlobalFunction(int32_t entry, int params, int32_t returnType)
{
    cFncClass* f = new cFncClass;
    f->entry = entry;
    f->paramCount = params;
    f->localsSize = params * 4;
    f->returnType = returnType;
    return f;
}

// Native code runs a global function to completion: the arguments become its frame,
// its result lands in the result word and the machine's state is as before.
TEST_F(InterpTest, ExecuteAGlobalFunction)
{
    Load(vm, Program({
                 Sys(OP_PSTO), Slt(AD_VS, 0), Slt(AD_VS, 1), Mat(OP_PLI), Sys(OP_RETA, 0), Sys(OP_RET, 0),  // 4-9
                 Sys(OP_PUSH, 5), Sys(OP_RET, 0),                                                          // 10-11
             }));
    vm.AddFunction(GlobalFunction(4, 2, TYPE_INT));
    vm.AddFunction(GlobalFunction(10, 0, TYPE_VOID));
    vm.AddFunction(GlobalFunction(10, 18, TYPE_VOID));
    vm.AddFunction(GlobalFunction(10, 0, TYPE_INT));  // declared int, returns nothing
    cState* s = vm.GetMainState();
    s->dataStack->Push(3);
    tWord* frame = s->framePtr;

    EXPECT_EQ(vm.Execute(0, 20, 22, -1), 1);
    EXPECT_EQ(vm.GetResult()[0], 42u);
    EXPECT_EQ(vm.GetResultType(), TYPE_INT);
    EXPECT_EQ(DataWords(s), std::vector<tWord>{3});
    EXPECT_EQ(s->framePtr, frame);
    EXPECT_EQ(s->callStack->GetTop(), -1);

    // A void function leaves the result word as it was; -1 alone is its closing word.
    EXPECT_EQ(vm.Execute(1, -1), 1);
    EXPECT_EQ(vm.GetResult()[0], 42u);
    EXPECT_EQ(vm.GetResultType(), TYPE_VOID);
    EXPECT_EQ(DataWords(s), std::vector<tWord>{3});

    EXPECT_EQ(vm.Execute(3, -1), 1);
    EXPECT_EQ(DataWords(s), std::vector<tWord>{3});

    EXPECT_EQ(vm.Execute(2, -1), 0);
    EXPECT_EQ(vm.Execute(4, -1), 0);
    EXPECT_EQ(vm.Execute("Missing", -1), 0);
    EXPECT_EQ(vm.GetFunctionIndex(nullptr), -1);
    EXPECT_EQ(vm.GetClassID("Missing"), -1);
    EXPECT_EQ(capture.DebugText(), "");
}

class InterpObjectTest : public RuntimeTest {
protected:
    cVMachine vm{128, 128, ".csc", ".prs"};
    cLogCapture capture;

    void SetUp() override
    {
        RuntimeTest::SetUp();
        capture.ClearDebug();
    }
};

// OP_STT checks the state index: -1 is the class's own table, an index past the
// states changes nothing.
TEST_F(InterpObjectTest, StateSwitchChecksTheIndex)
{
    cScrClass* c = new cScrClass;
    c->ownCount = 1;
    c->ownTable = new tFncEntry[1]{{4, 3, 0}};
    c->states = new cPtrArray<cStaClass>(1, 1);
    cStaClass* fighting = new cStaClass;
    fighting->ownTable = new tFncEntry[1]{{5, 3, 0}};
    c->states->Append(fighting);
    vm.AddClass(c);

    cObjRecord* record = cObjRecord::GetObjRecord(1);
    record->scrClass = c;
    Manager().InsertObject(record);
    tWord* frame = record->FrameWord(0);
    record->state->dataStack->SetTop(2);
    frame[0] = 0;
    frame[1] = PtrToWord(c->ownTable);
    vm.SetCurrentState(record->state);

    const struct {
        int32_t index;
        tFncEntry* table;
        int32_t current;
        const char* log;
    } cases[] = {
        {0, fighting->ownTable, 0, nullptr},
        {0, fighting->ownTable, 0, nullptr},  // already there
        {5, fighting->ownTable, 0, "State index out of range 5"},
        {-2, fighting->ownTable, 0, "State index out of range -2"},
        {-1, c->ownTable, -1, nullptr},
    };
    for (const auto& k : cases) {
        capture.ClearDebug();
        Load(vm, Program({Sys(OP_STT, k.index)}));
        EXPECT_EQ(vm.ExecuteFrom(4), 1);
        EXPECT_EQ(frame[1], PtrToWord(k.table)) << k.index;
        EXPECT_EQ(record->currentState, k.current) << k.index;
        if (k.log)
            EXPECT_NE(capture.DebugText().find(k.log), std::string::npos) << capture.DebugText();
        else
            EXPECT_EQ(capture.DebugText(), "");
    }
    // An object waiting in a latent call keeps its state.
    cBaseClass waiting;
    waiting.m_latentActive = 1;
    record->native = &waiting;
    Load(vm, Program({Sys(OP_STT, 0)}));
    EXPECT_EQ(vm.ExecuteFrom(4), 1);
    EXPECT_EQ(record->currentState, -1);
    EXPECT_EQ(frame[1], PtrToWord(c->ownTable));
    record->native = nullptr;
    vm.SetCurrentState(vm.GetMainState());
}

// Native objects held by variables and references: what each instruction leaves in the
// frame and in the scope's resources.
TEST_F(InterpObjectTest, NativeObjectsAndReferences)
{
    g_classImports = new int32_t[1]{-1};
    g_classImportCount = 1;
    cState* s = vm.GetMainState();
    s->dataStack->SetTop(-1);
    for (int i = 0; i < 10; ++i)
        s->dataStack->Push(0x55);
    tWord* F = s->framePtr;
    Load(vm, Program({
                 Sys(OP_PUSH, 0), Sys(OP_DCF, 0),   // F[0]: a native object the scope owns
                 Sys(OP_PUSH, 1), Sys(OP_DCFM, 0),  // F[1..3]: a managed one
                 Sys(OP_PUSH, 4), Sys(OP_IEFM),     // F[4..6]: an empty reference
                 Sys(OP_PUSH, 9), Sys(OP_DCF, 5),   // no import 5
             }));
    EXPECT_EQ(vm.ExecuteFrom(4), 1);
    ASSERT_NE(F[0], 0u);
    cObjRecord* record = Manager().GetObject(static_cast<int32_t>(F[3]));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(F[1], PtrToWord(&record->native));
    EXPECT_EQ(record->native->m_objectID, record->objectID);
    EXPECT_EQ(F[4], 0u);
    EXPECT_EQ(F[6], Iw(-1));
    EXPECT_EQ(F[9], 0u);
    EXPECT_NE(capture.DebugText().find("Class ID out of range 5"), std::string::npos);
    ASSERT_EQ(s->ResourceCount(), 3);
    const int kinds[] = {RES_OBJECT, RES_REFERENCE, RES_REFERENCE};
    const int indices[] = {0, 3, 6};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ((*s->resources)[i].kind, kinds[i]) << i;
        EXPECT_EQ((*s->resources)[i].index, indices[i]) << i;
    }

    // A reference made from the ID of a native object holds what the managed variable holds;
    // an unknown ID empties it.
    Load(vm, Program({Slt(AD_VARS, 4), Sys(OP_PUSH, static_cast<int32_t>(F[3])), Sys(OP_SIDX),  //
                      Slt(AD_VARS, 7), Sys(OP_PUSH, 99), Sys(OP_SIDX), Slt(AD_VARS, 4), Sys(OP_GIDX)}));
    F[7] = F[8] = F[9] = 0x55;
    EXPECT_EQ(vm.ExecuteFrom(4), 1);
    EXPECT_EQ(F[4], F[1]);
    EXPECT_EQ(F[5], 0u);
    EXPECT_EQ(F[6], F[3]);
    EXPECT_EQ(F[7], 0u);
    EXPECT_EQ(F[8], 0u);
    EXPECT_EQ(F[9], 0u);
    EXPECT_EQ(s->dataStack->Top(0), F[3]);

    // The end of the scope destroys the object the variable held.
    vm.ReleaseScope(0, s);
    EXPECT_EQ(s->ResourceCount(), 0);
    FreeImportMaps();
}

// A call into another object runs in that object's state and gives its result back
// as the caller's top word once the caller's OP_PPST ends the call; both objects'
// stacks end as they were.
TEST_F(InterpObjectTest, CallIntoAnotherObject)
{
    cObjRecord* target = cObjRecord::GetObjRecord(1);
    Manager().InsertObject(target);
    static tFncEntry table[1] = {{12, 2, 0}};
    tWord* frame = target->FrameWord(0);
    frame[0] = 0;
    frame[1] = PtrToWord(table);
    cState* t = target->state;
    t->dataStack->SetTop(2);
    tWord* objectPtr = t->objectPtr;
    tWord* framePtr = t->framePtr;

    cState* s = vm.GetMainState();
    // The caller's object pointer is at a reference to the target.
    PushAll(s, {PtrToWord(frame), frame[1], frame[2]});
    Load(vm, Program({
                 Sys(OP_PSST), Sys(OP_PUSH, 20), Sys(OP_PUSH, 22), Sys(OP_PUSH, 2),                   // 4-7
                 Sys(OP_CSTL, 0), Sys(OP_CPST, 1), Sys(OP_PPST), Sys(OP_JMP, 1000),                   // 8-11
                 Sys(OP_PSTO), Slt(AD_VS, 0), Slt(AD_VS, 1), Mat(OP_PLI), Sys(OP_RETA, 0), Sys(OP_RET, 0),  // 12-17
             }));
    EXPECT_EQ(vm.ExecuteFrom(4), 1);
    EXPECT_EQ(vm.GetCurrentState(), s);
    EXPECT_EQ(DataWords(s), (std::vector<tWord>{PtrToWord(frame), frame[1], frame[2], 42}));
    EXPECT_EQ(s->callStack->GetTop(), -1);
    EXPECT_EQ(t->dataStack->GetTop(), 2);
    EXPECT_EQ(t->callStack->GetTop(), -1);
    EXPECT_EQ(t->objectPtr, objectPtr);
    EXPECT_EQ(t->framePtr, framePtr);
    EXPECT_EQ(capture.DebugText(), "");

    // A reference whose object is gone: logged, the result reads 0.
    s->dataStack->SetTop(-1);
    PushAll(s, {PtrToWord(frame), frame[1], 77});
    EXPECT_EQ(vm.ExecuteFrom(4), 1);
    EXPECT_EQ(DataWords(s), (std::vector<tWord>{PtrToWord(frame), frame[1], 77, 0}));
    EXPECT_EQ(s->callStack->GetTop(), -1);
    EXPECT_NE(capture.DebugText().find("Call into an object that no longer exists"), std::string::npos);
}

}  // namespace
