// The instruction listings: the intermediate list with labels and pseudo-instructions under
// their own names, and the final code array.
#include "CodeGenFixture.h"
#include "Support/LogCapture.h"

namespace {

class CodeGenListingTest : public cCodeGenFixture {};

// OutputIntCod writes one tab-separated line per instruction: number, category name, opcode name
// and argument, then JMP and the target's number for jumps.
TEST_F(CodeGenListingTest, IntermediateListing)
{
    ASSERT_EQ(Build("void f() { int i; while (i > 0) { if (i == 2) break; trace(\"x\"); } }"), 1) << Log();
    // Number the list the way the optimiser does, so the jump targets read.
    int n = 0;
    // Targets are listed by number, so each node takes its list position; the OP_TJZ at 8 then
    // shows 21, its JMP_BRK.
    for (cIntCod* c = code; c; c = c->next)
        c->number = uint16_t(n++);
    // The expected text begins with the first OP_NOP as 0, so this head node must leave no line.
    cIntCod bad(7, 0, 0);
    bad.next = code;  // categories above 6 are not listed
    std::string dir = MakeTempDir("listing");
    // The file is written through a backslash path and read back through a slash, so both must
    // name the same file.
    OutputIntCod(&bad, (dir + "\\int.asm").c_str());
    EXPECT_EQ(ReadWholeFile(dir + "/int.asm"),
              "0\tSYS\tOP_NOP\t0\t\t\t\n"
              "1\tSYS\tOP_NOP\t0\t\t\t\n"
              "2\tSYS\tOP_NOP\t2147483626\t\t\t\n"
              "3\tSYS\tOP_PSTO\t0\t\t\t\n"
              "4\tSYS\tJMP_CNT\t0\t\t\t\n"
              "5\tSLT\tAD_VS\t0\t\t\t\n"
              "6\tSYS\tOP_PUSH\t0\t\t\t\n"
              "7\tBIN\tOP_GRI\t0\t\t\t\n"
              "8\tSYS\tOP_TJZ\t0\t\tJMP\t21\n"
              "9\tSYS\tOP_PSTO\t0\t\t\t\n"
              "10\tSLT\tAD_VS\t0\t\t\t\n"
              "11\tSYS\tOP_PUSH\t2\t\t\t\n"
              "12\tBIN\tOP_CPI\t0\t\t\t\n"
              "13\tSYS\tOP_TJZ\t0\t\tJMP\t16\n"
              "14\tSYS\tOP_PUSH\t2\t\t\t\n"
              "15\tSYS\tOPT_BRK\t0\t\tJMP\t21\n"
              "16\tSYS\tJMP_TRG\t0\t\t\t\n"
              "17\tSYS\tOPT_PUS\t0\t\t\t\n"
              "18\tSYS\tOP_TRC\t1\t\t\t\n"
              "19\tSYS\tOP_PPTO\t0\t\t\t\n"
              "20\tSYS\tOP_JMP\t0\t\tJMP\t4\n"
              "21\tSYS\tJMP_BRK\t0\t\t\t\n"
              "22\tSYS\tOP_PPTO\t0\t\t\t\n"
              "23\tSYS\tOP_PPIP\t0\t\t\t\n");
}

// OutputCod lists the first count entries as index, category, opcode, an empty column and
// argument; the category-9 entry gets no line and the others keep their array index.
TEST_F(CodeGenListingTest, FinalCodeListing)
{
    const tInstruction code[] = {{CAT_SYS, OP_NPP, 0}, {CAT_SYS, OP_PESA, 0}, {9, 1, 1},
                                 {CAT_MAT, OP_PLF, 0}, {CAT_ASG, OP_AANDI, 0}, {CAT_SPC, OP_CCLL, 4}};
    std::string dir = MakeTempDir("listing");
    OutputCod(code, 6, (dir + "/code.asm").c_str());
    EXPECT_EQ(ReadWholeFile(dir + "/code.asm"),
              "0\tSYS\tOP_NPP\t\t0\n"
              "1\tSYS\tOP_PESA\t\t0\n"
              "3\tMAT\tOP_PLF\t\t0\n"
              "4\tASG\tOP_AANDI\t\t0\n"
              "5\tSPC\tOP_CCLL\t\t4\n");
}

// A null path writes nothing and logs no Unable message; a path into directories that do not exist
// logs it with the path.
TEST_F(CodeGenListingTest, NoPathOrNoFile)
{
    cLogCapture capture;
    cIntCod one(CAT_SYS, OP_NOP, 0);
    OutputIntCod(&one, nullptr);
    OutputCod(nullptr, 0, nullptr);
    EXPECT_EQ(capture.DebugText().find("Unable"), std::string::npos);
    std::string missing = MakeTempDir("listing") + "/no/such/dir/x.asm";
    OutputIntCod(&one, missing.c_str());
    EXPECT_NE(capture.DebugText().find("Unable to open asm output file (" + missing + ")!"), std::string::npos)
        << capture.DebugText();
}

}  // namespace
