/*
 * Checks the optimiser and final code generation, both through the compiler driver on script text
 * and on instruction lists built by hand. Driver tests compile with cDriverFixture, then assert on
 * the positions and arguments of SYS instructions in the result: the fixed four-instruction
 * prologue, where break and continue jump, and the extern links between two units. Hand-built
 * tests chain cIntCod nodes behind a start tree node, call Optimize and then GenerateCode on the
 * same scaner, and read errors back from the captured debug log.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Compiler/DriverFixture.h"
#include "Script/Compiler/GlDef.h"
#include "Script/Compiler/IntCod.h"
#include "Script/Compiler/TreeNod.h"

namespace {

// Positions of the instructions of one SYS opcode, in order.
std::vector<int> Find(const tBuffer& b, int opcode)
{
    // Scans the whole buffer, so positions come out in ascending order.
    std::vector<int> at;
    for (int i = 0; i < b.count; ++i)
        if (b.code[i].category == CAT_SYS && b.code[i].code == opcode)
            at.push_back(i);
    return at;
}

int Arg(const tBuffer& b, int at) { return b.code[at].argument; }

// Checks the prologue text at the head of the listing and that no SYS OP_NOP is left except
// possibly in the last slot, which the loop skips because the final instruction may stay empty.
void ExpectPrologueAndNoNop(const tBuffer& b)
{
    // Four is the prologue's length, so a shorter buffer cannot hold it.
    ASSERT_GE(b.count, 4);
    EXPECT_EQ(b.listing.substr(0, sizeof kPrologueListing - 1), kPrologueListing);
    for (int i = 0; i + 1 < b.count; ++i)
        EXPECT_FALSE(b.code[i].category == CAT_SYS && b.code[i].code == OP_NOP) << "at " << i << "\n" << b.listing;
}

}  // namespace

TEST(OptimizeFinal, PrologueFirstAndNoEmptyInstructionLeft)
{
    cDriverFixture<cMemScaner> f("opt_prologue");
    // A lone function, a class with a method plus a function, and a top-level statement.
    for (const char* source : {"void F() { }\n", "class A { int x; void f() { x = 1; } }\nvoid G() { int i; i = 2; }\n",
                               "Print(\"top\");\n"}) {
        tBuffer b;
        CompileText(*f.scaner, source, b);
        // A result of 1 is success.
        ASSERT_EQ(b.result, 1) << source << f.Log();
        ExpectPrologueAndNoNop(b);
    }
}

TEST(OptimizeFinal, BreakAndContinueReachTheirOwnStatement)
{
    cDriverFixture<cMemScaner> f("opt_loops");
    {
        // A continue in a switch inside a loop restarts the switch, not the loop.
        tBuffer b;
        CompileText(*f.scaner,
                    "void F() { int i; int k; while (i < 3) { switch (k) { case 1: continue; } i++; } }\n", b);
        ASSERT_EQ(b.result, 1) << f.Log();
        ExpectPrologueAndNoNop(b);
        // One continue and three jumps: the switch's two and the loop's jump back.
        std::vector<int> cnt = Find(b, OP_CNT), jmp = Find(b, OP_JMP);
        ASSERT_EQ(cnt.size(), 1u);
        // The loop's jump back is the last; the continue lands on the switch's restart (its
        // scope ended and begun again), whose jump goes back to the switch, inside the loop.
        ASSERT_EQ(jmp.size(), 3u) << b.listing;
        // The loop's jump back is the last JMP, so its argument is the loop's start.
        int loopStart = Arg(b, jmp.back());
        int restart = Arg(b, cnt[0]);
        ASSERT_LT(restart + 2, b.count);
        // The continue target is PPTO, PSTO, then a JMP back into the switch, which must lie after
        // the loop start and before the continue itself.
        EXPECT_EQ(b.code[restart].code, OP_PPTO) << b.listing;
        EXPECT_EQ(b.code[restart + 1].code, OP_PSTO) << b.listing;
        ASSERT_EQ(b.code[restart + 2].code, OP_JMP) << b.listing;
        EXPECT_GT(Arg(b, restart + 2), loopStart) << b.listing;
        EXPECT_LT(Arg(b, restart + 2), cnt[0]) << b.listing;
    }
    {
        // A break ahead of a nested loop leaves the outer loop.
        tBuffer b;
        CompileText(*f.scaner,
                    "void F() { int a; int c; while (a < 1) { if (a == 2) break; while (c < 1) { c++; } } a = 5; }\n",
                    b);
        ASSERT_EQ(b.result, 1) << f.Log();
        std::vector<int> brk = Find(b, OP_BRK), tjz = Find(b, OP_TJZ);
        ASSERT_EQ(brk.size(), 1u);
        ASSERT_EQ(tjz.size(), 3u) << b.listing;  // outer condition, if, inner condition
        // The break goes where the outer condition's TJZ goes when false, past the outer loop, and
        // not where the inner loop's TJZ exits.
        EXPECT_EQ(Arg(b, brk[0]), Arg(b, tjz[0])) << b.listing;
        EXPECT_NE(Arg(b, brk[0]), Arg(b, tjz[2])) << b.listing;
    }
    {
        // Two loops in a row, and two continues in one body: each goes to the restart of its own
        // loop, whose jump goes to the loop's start, as the loop's own jump back does.
        tBuffer b;
        CompileText(*f.scaner,
                    "void F() { int a; int b; while (a < 1) { if (a == 2) continue; a++; continue; }\n"
                    "  while (b < 1) { b++; continue; } }\n",
                    b);
        ASSERT_EQ(b.result, 1) << f.Log();
        std::vector<int> cnt = Find(b, OP_CNT), jmp = Find(b, OP_JMP);
        ASSERT_EQ(cnt.size(), 3u) << b.listing;
        // Per loop: the jump back, then the restart's jump.
        ASSERT_EQ(jmp.size(), 4u) << b.listing;
        // Each restart sits two instructions before its JMP, so jmp[1] - 2 is the first loop's
        // restart: both of its continues land there, and the second loop's one continue lands at
        // jmp[3] - 2.
        EXPECT_EQ(Arg(b, cnt[0]), jmp[1] - 2) << b.listing;
        EXPECT_EQ(Arg(b, cnt[1]), jmp[1] - 2) << b.listing;
        EXPECT_EQ(Arg(b, cnt[2]), jmp[3] - 2) << b.listing;
        // A restart's jump and its loop's own jump back share one target, and the two loops'
        // targets differ.
        EXPECT_EQ(Arg(b, jmp[0]), Arg(b, jmp[1])) << b.listing;
        EXPECT_EQ(Arg(b, jmp[2]), Arg(b, jmp[3])) << b.listing;
        EXPECT_NE(Arg(b, jmp[0]), Arg(b, jmp[2]));
    }
}

TEST(OptimizeFinal, ExternLinksOfATwoUnitProject)
{
    cDriverFixture<cMemScaner> f("opt_links");
    f.Files({{"a.prs", "class A { int x; }\nint G() { return 1; }\nint K() { return G(); }\n"},
             {"b.prs", "class B based A { int y; }\nvoid H() { int r; A a; r = G(); r = G(); }\n"}});
    // CompileProject takes the project as newline-separated file names and returns 1 on success.
    ASSERT_EQ(f.CompileProject("a.prs\nb.prs\n"), 1) << f.Log();
    cDiskScaner& s = *f.scaner;
    ASSERT_EQ(s.units->Count(), 2);
    cFileInfo* second = s.units->items[1];
    // Every reference of unit 1 to unit 0's class A (index 0) and function G (index 0) is a link.
    std::string seen;
    // Only unit 1's slice of the shared code array, from codeStart for codeCount instructions, is
    // walked.
    for (int i = second->codeStart; i < second->codeStart + second->codeCount; ++i) {
        const tInstruction& ins = s.code[i];
        if (ins.category == CAT_SYS && (ins.code == OP_EXCL || ins.code == OP_DEF || ins.code == OP_DCAL))
            seen += std::string(Mnemonic(CAT_SYS, ins.code)) + " " + std::to_string(ins.argument) + "; ";
    }
    // The class uses give DCAL and DEF with -65536 and both calls to G give EXCL -1, the same
    // operands that g_externLinks records for A and G below.
    EXPECT_EQ(seen, "OP_DCAL -65536; OP_DEF -65536; OP_EXCL -1; OP_EXCL -1; ") << seen;
    // In its own unit G is called directly, at its unit-relative position.
    int calls = 0;
    // The loop starts at index 0 of s.code, so it takes unit 0 to begin there.
    for (int i = 0; i < s.units->items[0]->codeCount; ++i)
        if (s.code[i].category == CAT_SYS && s.code[i].code == OP_CALL) {
            ++calls;
            // K's call to G targets G's code number directly, and the instruction at that position
            // is OP_NPP.
            EXPECT_EQ(s.code[i].argument, int(g_functionDefs->items[0]->Code()->number));
            EXPECT_EQ(s.code[s.code[i].argument].code, OP_NPP);
        }
    EXPECT_EQ(calls, 1) << Listing(s.code, s.codeCount);
    std::string links;
    // last is an inclusive index.
    for (int i = 0; i <= g_externLinks->last; ++i) {
        const cExternLink* l = g_externLinks->items[i];
        links += std::to_string(l->unit) + " " + std::to_string(l->operand) + " " + l->name + "; ";
    }
    EXPECT_EQ(links.substr(0, 48), "1 -65536 A; 1 -65536 A; 1 -1 G; 1 -1 G; ") << links;
}

namespace {

// A driver with one unit (number unit) whose code is a hand-built list.
struct tHandBuilt {
    cLogCapture log{"opt_hand.dbg"};
    cMemScaner scaner;
    // The start node's m_code heads the instruction list that Put builds.
    cTreeNod start{0, SNT_START, 0, -1, -1, 1};
    std::vector<cIntCod*> made;

    // ResetClassTable clears classes left by earlier tests; the single unit record gets the given
    // unit number and points at the start node.
    explicit tHandBuilt(int unit = 0)
    {
        cTreeNod::ResetClassTable();
        cFileInfo* info = new cFileInfo;
        info->unit = unit;
        info->tree = &start;
        scaner.units->Append(info);
    }
    // Clears the record's pointer to start, a member that dies with this struct.
    ~tHandBuilt() { scaner.units->items[0]->tree = nullptr; }
    // Appends an instruction of unit 0 to the list.
    cIntCod* Add(int opcode, int argument = 0, cIntCod* target = nullptr)
    {
        return Put(new cIntCod(CAT_SYS, opcode, argument, nullptr, target));
    }
    // The first instruction becomes both the scaner's intCod and the start node's m_code, and
    // later ones are linked through next; each takes unit 0's unit number.
    cIntCod* Put(cIntCod* c)
    {
        c->unit = scaner.units->items[0]->unit;
        if (made.empty())
            scaner.intCod = start.m_code = c;
        else
            made.back()->next = c;
        made.push_back(c);
        return c;
    }
    std::string Script() const
    {
        // Collects the text after each "[SCRIPTER]: " tag up to and including its newline: at + 12
        // skips the 12-character tag, and nl - at - 11 counts through the '\n'.
        std::string text = log.DebugText(), out;
        for (size_t at = text.find("[SCRIPTER]: "); at != std::string::npos; at = text.find("[SCRIPTER]: ", at + 1))
            out += text.substr(at + 12, text.find('\n', at) - at - 11);
        return out;
    }
};

}  // namespace

TEST(OptimizeHandBuilt, BreakOrContinueWithoutItsLabelFails)
{
    for (int op : {int(OPT_BRK), int(OPT_CNT)}) {
        tHandBuilt h;
        h.Add(OP_PUSH, 1);
        cIntCod* wrong = h.Add(JMP_TRG);
        // The break gets no target and the continue points at a plain JMP_TRG; each must fail
        // Optimize and log its error at line -1.
        h.Add(op, 0, op == OPT_BRK ? nullptr : wrong);
        EXPECT_EQ(h.scaner.Optimize(), 0);
        EXPECT_NE(h.Script().find(op == OPT_BRK ? " : LINE -1:  ERROR : Breakable block not found \n"
                                                : " : LINE -1:  ERROR : Continue block not found \n"),
                  std::string::npos)
            << h.Script();
    }
}

TEST(OptimizeHandBuilt, JumpsThreadPastLabelsAndTheLastEmptyInstructionStays)
{
    tHandBuilt h;
    // loopEnd and tail are made first so that earlier instructions can point forward at them; Put
    // appends them in place later.
    cIntCod* loopEnd = new cIntCod(CAT_SYS, JMP_BRK, 0);
    cIntCod* tail = new cIntCod(CAT_SYS, JMP_TRG, 0);
    cIntCod* loopStart = h.Add(JMP_CNT);
    h.Add(OP_PUSH, 7);
    h.Add(OPT_CNT, 0, loopStart);
    h.Add(OPT_BRK, 0, loopEnd);
    h.Put(loopEnd);
    h.Add(OP_JMP, 0, tail);
    h.Put(tail);
    h.Add(OP_NOP);
    ASSERT_EQ(h.scaner.Optimize(), 1) << h.Script();
    int count = 0;
    tInstruction* code = nullptr;
    ASSERT_EQ(h.scaner.GenerateCode(&count, &code), 1);
    // Labels take no slot: after the 4-instruction prologue PUSH is 4, CNT goes to 4 where its
    // label stood, BRK to 7 where its label stood before the JMP, JMP to 8 past the tail label
    // onto the NOP, and the final NOP is kept.
    EXPECT_EQ(Listing(code, count), kPrologueListing + std::string("4 SYS OP_PUSH 7\n5 SYS OP_CNT 4\n6 SYS OP_BRK 7\n7 SYS OP_JMP 8\n8 SYS OP_NOP 0\n"));
    delete[] code;
}

TEST(OptimizeHandBuilt, AClassReferenceWithoutItsUnitRecordFails)
{
    tHandBuilt h(0);
    cGlDef* cls = new cGlDef;
    cls->m_cat = DEF_CLASS;
    // A class in unit 5 while the only unit record is unit 0.
    cls->m_unit = 5;
    g_classDefs->Append(cls);
    h.Add(OP_PUSH, 1);
    h.Add(OP_DEF, 0)->unit = 5;
    EXPECT_EQ(h.scaner.Optimize(), 0);
    EXPECT_NE(h.Script().find("Unable to find file info \n"), std::string::npos);
    delete cls;
}

TEST(OptimizeHandBuilt, AUnitOfMoreThan65536InstructionsFails)
{
    // With the 4-instruction prologue, UNIT_MAX_CODE - 4 fills a unit exactly and UNIT_MAX_CODE -
    // 3 is one instruction over.
    for (int body : {UNIT_MAX_CODE - 4, UNIT_MAX_CODE - 3}) {
        tHandBuilt h;
        // body - 1 pushes plus the closing jump make body instructions.
        for (int i = 0; i < body - 1; ++i)
            h.Add(OP_PUSH, i);
        // A jump from the end to the start: its target's number must not wrap.
        h.Add(OP_JMP, 0, h.made[0]);
        ASSERT_EQ(h.scaner.Optimize(), 1);
        int count = 0;
        tInstruction* code = nullptr;
        int ok = h.scaner.GenerateCode(&count, &code);
        if (body + 4 <= UNIT_MAX_CODE) {
            ASSERT_EQ(ok, 1);
            EXPECT_EQ(count, UNIT_MAX_CODE);
            // The closing JMP targets made[0], numbered 4 after the prologue; the instruction
            // before it is the last PUSH, whose argument is body - 2.
            EXPECT_EQ(code[count - 1].argument, 4);
            EXPECT_EQ(code[count - 2].argument, body - 2);
        } else {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(code, nullptr);
            // The oversized case logs its total and the limit, and GenerateCode leaves code null.
            EXPECT_NE(h.Script().find("unit too large: 65537 instructions, at most 65536"), std::string::npos);
        }
        delete[] code;
    }
}

TEST(OptimizeFinal, ListingOfTheFinalCode)
{
    cDriverFixture<cMemScaner> f("opt_listing");
    f.Files({{"a.prs", "void F() { int i; i = 1; }\n"}});
    ASSERT_EQ(f.CompileProject("a.prs\n"), 1) << f.Log();
    std::string dir = MakeTempDir("opt_listing_out");
    f.scaner->OutputCod((dir + "\\final.asm").c_str());
    f.scaner->OutputIntCod((dir + "\\inter.asm").c_str());
    std::string listing = ReadWholeFile(dir + "/final.asm");
    std::string prologue = "0\tSYS\tOP_NPP\t\t0\n1\tSYS\tOP_PESA\t\t0\n2\tSYS\tOP_NPP\t\t0\n3\tSYS\tOP_PPSA\t\t0\n";
    EXPECT_EQ(listing.substr(0, prologue.size()), prologue);
    // One line per final instruction.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), f.scaner->codeCount);
    // The optimised list, numbered as the final code.
    std::string inter = ReadWholeFile(dir + "/inter.asm");
    // The intermediate listing uses the final numbering, so it also starts with the prologue's
    // OP_NPP at 0 and has codeCount lines, though its column layout differs.
    EXPECT_EQ(inter.substr(0, 18), "0\tSYS\tOP_NPP\t0\t\t\t\n");
    EXPECT_EQ(std::count(inter.begin(), inter.end(), '\n'), f.scaner->codeCount);
}
