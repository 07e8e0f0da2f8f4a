// Code of statements and control flow: the shapes of the loops and the switch, and on every
// path through a function the call-stack words that scopes push and break, continue and return
// drop.
#include "CodeGenFixture.h"

namespace {

class CodeGenFlowTest : public cCodeGenFixture {
protected:
    std::vector<std::string> Faults(const char* function = "f", int* paths = nullptr)
    {
        cTreeNod* f = harness->FindNamed(SNT_FNFUL, function);
        if (!f)
            return {"no function"};
        cStackWalk walk(f);
        if (paths)
            *paths = walk.paths;
        return walk.faults;
    }
};

TEST_F(CodeGenFlowTest, LoopShapes)
{
    struct tCase {
        const char* body;
        const char* code;
    } cases[] = {
        // The test comes before the body, the first run included; continue goes to the step.
        {"for (i = 0; i < 3; i++) i = 5;",
         "SLT AD_VARS 0; OP_PUSH 0; ASG OP_AGI; OP_PSTO; JMP_TRG; SLT AD_VS 0; OP_PUSH 3; BIN OP_LSI; OP_TJZ @18; "
         "SLT AD_VARS 0; OP_PUSH 5; ASG OP_AGI; JMP_CNT; SLT AD_VARS 0; MAT OP_INC; OP_JMP @6; JMP_BRK; OP_PPTO"},
        {"while (i > 0) i--;",
         "OP_PSTO; JMP_CNT; SLT AD_VS 0; OP_PUSH 0; BIN OP_GRI; OP_TJZ @11; SLT AD_VARS 0; MAT OP_DEC; OP_JMP @3; "
         "JMP_BRK; OP_PPTO"},
        {"do i--; while (i > 0)",
         "OP_PSTO; JMP_TRG; SLT AD_VARS 0; MAT OP_DEC; JMP_CNT; SLT AD_VS 0; OP_PUSH 0; BIN OP_GRI; OP_TJNZ @3; "
         "JMP_BRK; OP_PPTO"},
        // A constant false condition still pushes and pops the loop's words.
        {"while (false) i--;",
         "OP_PSTO; JMP_CNT; OP_PUSH 0; OP_TJZ @9; SLT AD_VARS 0; MAT OP_DEC; OP_JMP @3; JMP_BRK; OP_PPTO"},
        // A continue restarts the switch through an end and a new begin of its scope, which drop
        // the value word MOVI left on the data stack.
        {"switch (i) { case 1 or 2 or 3: i = 0; case 4: break; default: continue; }",
         "OP_PSTO; JMP_TRG; SLT AD_VS 0; OP_MOVI; OP_MOVS; OP_PUSH 1; BIN OP_CPI; OP_MOVS; OP_PUSH 2; BIN OP_CPI; "
         "BIN OP_LOR; OP_MOVS; OP_PUSH 3; BIN OP_CPI; BIN OP_LOR; OP_TJZ @21; SLT AD_VARS 0; OP_PUSH 0; "
         "ASG OP_AGI; JMP_TRG; OP_MOVS; OP_PUSH 4; BIN OP_CPI; OP_TJZ @28; OP_PUSH 0; OPT_BRK @36; JMP_TRG; "
         "OP_PUSH 1; OPT_CNT @32; OP_JMP @36; JMP_CNT; OP_PPTO; OP_PSTO; OP_JMP @3; JMP_BRK; OP_DISI; OP_PPTO"},
    };
    const std::string prologue = "OP_NOP; OP_NOP; ";
    for (const auto& c : cases) {
        ASSERT_EQ(Build(std::string("void f() { int i;\n") + c.body + "\n}"), 1) << c.body << "\n" << Log();
        std::string code = Function("f");
        EXPECT_EQ(code, prologue + c.code + "; OP_PPIP") << c.body;
        EXPECT_EQ(Faults(), std::vector<std::string>()) << c.body;
    }
}

TEST_F(CodeGenFlowTest, BreakAndContinueReachTheirOwnLoop)
{
    ASSERT_EQ(Build("void f() { int i;\n"
                    "while (i > 0) { for (i = 0; i < 3; i++) { if (i == 1) break; continue; } continue; } }"),
              1)
        << Log();
    // The for's break goes to its JMP_BRK (@34) and its continue to its restart (@30), which ends
    // and begins the loop's scope and jumps to the step (@26); the while's continue to its restart
    // (@39), which jumps to its test (@3). The loop bodies hold only int work, so they keep no
    // scope and nothing is dropped.
    EXPECT_EQ(Function("f"),
              "OP_NOP; OP_NOP; OP_PSTO; JMP_TRG; SLT AD_VS 0; OP_PUSH 0; BIN OP_GRI; OP_TJZ @43; "
              "SLT AD_VARS 0; OP_PUSH 0; ASG OP_AGI; OP_PSTO; JMP_TRG; SLT AD_VS 0; OP_PUSH 3; BIN OP_LSI; "
              "OP_TJZ @34; SLT AD_VS 0; OP_PUSH 1; BIN OP_CPI; OP_TJZ @23; OP_PUSH 0; OPT_BRK @34; "
              "JMP_TRG; OP_PUSH 0; OPT_CNT @30; JMP_TRG; SLT AD_VARS 0; MAT OP_INC; OP_JMP @12; JMP_CNT; "
              "OP_PPTO; OP_PSTO; OP_JMP @26; JMP_BRK; OP_PPTO; OP_PUSH 0; OPT_CNT @39; OP_JMP @3; JMP_CNT; "
              "OP_PPTO; OP_PSTO; OP_JMP @3; JMP_BRK; OP_PPTO; OP_PPIP");
    // A body that makes a string keeps its scope, and its break and continue drop its two words.
    ASSERT_EQ(Build("void f() { int i; string s;\n"
                    "while (i > 0) { s = left(s, 1); if (i == 1) break; continue; } }"),
              1)
        << Log();
    const std::string code = Function("f");
    EXPECT_NE(code.find("OP_PUSH 2; OPT_BRK"), std::string::npos) << code;
    EXPECT_NE(code.find("OP_PUSH 2; OPT_CNT"), std::string::npos) << code;
    EXPECT_EQ(Faults(), std::vector<std::string>()) << code;
}

TEST_F(CodeGenFlowTest, EveryPathKeepsTheCallStackBalanced)
{
    const char* bodies[] = {
        "for (i = 0; i < 9; i++) { if (i == 1) continue; if (i == 2) { break; } { { continue; } } }",
        "while (i > 0) { { if (i == 3) { break; } } i--; continue; }",
        "do { { { continue; } } if (i == 2) break; } while (i > 0)",
        // Nested loops: each break and continue belongs to its own loop.
        "while (i > 0) { for (i = 0; i < 3; i++) { if (i == 1) break; continue; } if (i != 0) { continue; } break; }",
        "for (i = 0; i < 3; i++) { while (i > 0) { do { break; } while (i > 1) continue; } continue; }",
        // Switches inside loops and loops inside switches.
        "while (i > 0) { switch (i) { case 1: break; case 2: { continue; } default: { while (i != 0) { break; } } } }",
        "switch (i) { case 1 or 2: while (i > 0) { if (i == 2) continue; break; } case 3: { break; } }",
        // Returns from every depth.
        "while (i > 0) { { return 1; } }",
        "for (i = 0; i < 3; i++) { switch (i) { case 1: { return 2; } default: return 3; } }",
        "switch (i) { case 1: while (i != 0) { switch (i) { case 2: return 4; } } }",
        "do { { { { return i; } } } } while (i > 0)",
        // Blocks that keep their scope (a string made, a local declared) around and inside ones that do not.
        "while (i > 0) { s = left(s, 1); { if (i == 3) { s = left(s, 2); break; } } { continue; } }",
        "for (i = 0; i < 3; i++) { int k; k = i; { { if (k == 1) continue; } return k; } }",
        "do { { s = left(s, 1); { { return i; } } } } while (i > 0)",
        "switch (i) { case 1: { s = left(s, 1); { break; } } case 2: { { continue; } } }",
    };
    for (const char* body : bodies) {
        ASSERT_EQ(Build(std::string("int f() { int i; string s;\n") + body + "\nreturn 0; }"), 1) << body << "\n" << Log();
        int paths = 0;
        EXPECT_EQ(Faults("f", &paths), std::vector<std::string>()) << body << "\n" << Function("f");
        EXPECT_GE(paths, 1) << body;
    }
}

TEST_F(CodeGenFlowTest, ReturnsDropTheWordsOfWhatTheyLeave)
{
    // Blocks of int work keep no scope: only the loop's words are dropped.
    ASSERT_EQ(Build("int f() { int i; while (i > 0) { { return 5; } } return 0; }"), 1) << Log();
    EXPECT_NE(Function("f").find("OP_PSTO; OP_PUSH 5; OP_RETA 2"), std::string::npos) << Function("f");
    // A block that makes a string or declares a local keeps its scope; the inner block does not.
    ASSERT_EQ(Build("int f() { int i; string s; while (i > 0) { s = left(s, 1); { return 5; } } return 0; }"), 1)
        << Log();
    EXPECT_NE(Function("f").find("OP_PSTO; OP_PUSH 5; OP_RETA 4"), std::string::npos) << Function("f");
    ASSERT_EQ(Build("int f() { int i; while (i > 0) { int k; { return 5; } } return 0; }"), 1) << Log();
    EXPECT_NE(Function("f").find("OP_PSTO; OP_PUSH 5; OP_RETA 4"), std::string::npos) << Function("f");
    // A switch also holds its value word.
    ASSERT_EQ(Build("void f() { int i; switch (i) { case 1: { return; } } }"), 1) << Log();
    EXPECT_NE(Function("f").find("OP_RET 3"), std::string::npos) << Function("f");
    ASSERT_EQ(Build("void f() { int i; return; }"), 1) << Log();
    EXPECT_EQ(Function("f"), "OP_NOP; OP_NOP; OP_RET 0; OP_PPIP");
}

TEST_F(CodeGenFlowTest, IfShapes)
{
    ASSERT_EQ(Build("void f() { int i; if (i > 1) i = 1; if (i != 0) i = 2; else { i = 3; } }"), 1) << Log();
    EXPECT_EQ(Function("f"),
              "OP_NOP; OP_NOP; SLT AD_VS 0; OP_PUSH 1; BIN OP_GRI; OP_TJZ @9; SLT AD_VARS 0; OP_PUSH 1; ASG OP_AGI; "
              "JMP_TRG; SLT AD_VS 0; OP_PUSH 0; BIN OP_NEI; OP_TJZ @18; SLT AD_VARS 0; OP_PUSH 2; ASG OP_AGI; "
              "OP_JMP @22; JMP_TRG; "  // the else block holds only int work: no scope
              "SLT AD_VARS 0; OP_PUSH 3; ASG OP_AGI; JMP_TRG; OP_PPIP");
}

// A class may hold a managed object of its own kind.
TEST_F(CodeGenFlowTest, StatementBuiltIns)
{
    ASSERT_EQ(Build("class A based cBaseEntity { A o <managed>; state S { void g() { } }\n"
                    "void f() { int i; setstate(S); invalidate(o); setidx(o, 3); settarget(getidx(o)); i = getidx(o);\n"
                    "breakpoint; ; } }"),
              1)
        << Log();
    EXPECT_EQ(Function("f"),
              "OP_NOP; OP_NOP; OP_STT 0; SLT AD_VAEP 5; OP_INV; SLT AD_VAEP 5; OP_PUSH 3; OP_SIDX; SLT AD_VAEP 5; "
              "OP_GIDX; OP_STTR; SLT AD_VARS 0; SLT AD_VAEP 5; OP_GIDX; ASG OP_AGI; OP_BKPT; OP_NOP; OP_PPIP");
}

TEST_F(CodeGenFlowTest, StringSwitchComparesTexts)
{
    ASSERT_EQ(Build("void f() { string s; switch$ (s) { case \"a\" or \"b\": break; } }"), 1) << Log();
    EXPECT_EQ(Function("f"),
              "OP_NOP; OP_DEFS 0; OP_PSTO; JMP_CNT; SLT AD_VSS 0; OP_MOVI; OP_MOVS; OPT_PUS 0; BIN OP_CPS; OP_MOVS; "
              "OPT_PUS 1; BIN OP_CPS; BIN OP_LOR; OP_TJZ @16; OP_PUSH 0; OPT_BRK @17; JMP_TRG; JMP_BRK; OP_DISI; "
              "OP_PPTO; OP_PPIP");
}

// A value computed for its effect alone in a for loop's head is popped, as a call statement's is:
// else every turn leaves a word on the data stack.
TEST_F(CodeGenFlowTest, ForHeadDiscardsUnusedValues)
{
    const char* const call = "OP_PSST; OP_NOP; OP_MVSP 0; OP_PSIP; OP_CALL 0; OP_PPST";
    ASSERT_EQ(Build("int g() { return 1; }\nvoid f() { int i; for (g(); i < 3; g()) i++; for (i = 0; i < 3; i++) ; }"),
              1)
        << Log();
    std::string code = Function("f");
    EXPECT_EQ(code.find(std::string("OP_NOP; OP_NOP; ") + call + "; OP_DIS; OP_PSTO"), 0u) << code;
    EXPECT_NE(code.find(std::string("JMP_CNT; ") + call + "; OP_DIS; OP_JMP"), std::string::npos) << code;
    EXPECT_EQ(Log().find("Return Lost") != std::string::npos, true) << Log();
    // Assignments and increments leave nothing.
    code = Render(harness->Find(SNT_FOR, 1));
    EXPECT_EQ(code.find("OP_DIS"), std::string::npos) << code;
}

TEST_F(CodeGenFlowTest, BreakOutsideALoopIsRefused)
{
    // The offsets pass refuses it first; code generation would refuse it the same way.
    EXPECT_EQ(Build("void f() { break; }"), -26);
}

}  // namespace
