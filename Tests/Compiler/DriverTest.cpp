/*
 * Drives a cMemScaner through cDriverFixture and judges each compile by its return value, its
 * SCRIPTER log lines, the unit list and the listing of the code it hands back. Project tests write
 * script files into a data folder and compile a project text that names them. Buffer tests compile
 * source held in memory and check the code and string table returned with it. The last tests call
 * WriteToBuffer and ImportClass on a bare cMemScaner.
 */
#include <gtest/gtest.h>

#include "Compiler/DriverFixture.h"
#include "Script/Compiler/Parser.h"
#include "Script/Compiler/TreeNod.h"
#include "Script/ImportInf.h"

// The search restarts one past each hit, so overlapping matches count: "aa" in "aaa" gives 2.
static int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(DriverIncludes, CycleParsesEachFileOnce)
{
    cDriverFixture<cMemScaner> f("drv_cycle");
    ASSERT_EQ(f.imported, 1);
    // b.prs includes "A.PRS", which matches a.prs only because unit names are compared without
    // case. That match ends the cycle, leaving two parses and two units whose output names take
    // .csc in place of .prs.
    f.Files({{"a.prs", "include \"b.prs\"\nvoid A() {}\n"}, {"b.prs", "include \"A.PRS\"\nvoid B() {}\n"}});
    EXPECT_EQ(f.CompileProject("a.prs\n"), 1) << f.Log();
    EXPECT_EQ(Count(f.Log(), "Parsing file: "), 2) << f.Log();
    EXPECT_EQ(f.Units(), "0:a.csc 1:b.csc");
}

TEST(DriverIncludes, WorkListOrderAndNoSecondParseOfAProjectLine)
{
    cDriverFixture<cMemScaner> f("drv_order");
    f.Files({{"main.prs", "include \"a.prs\"\ninclude \"b.prs\"\ninclude \"c.prs\"\nvoid M() {}\n"},
             {"a.prs", "void A() {}\n"},
             {"b.prs", "void B() {}\n"},
             {"c.prs", "void C() {}\n"}});
    // b.prs named again on a project line (in other case) is already a unit.
    EXPECT_EQ(f.CompileProject("main.prs\nB.prs\n"), 1) << f.Log();
    // The pinned order main, a, c, b is the order the units were created in this run: b.prs comes
    // last although main includes it before c.prs.
    EXPECT_EQ(f.Units(), "0:main.csc 1:a.csc 2:c.csc 3:b.csc");
    EXPECT_EQ(Count(f.Log(), "Parsing file: "), 4) << f.Log();
    EXPECT_EQ(Count(f.Log(), "Parsing file: B.prs"), 0);
}

TEST(DriverIncludes, SyntaxErrorInIncludeStillParsesSiblingsAndNeverLinks)
{
    cDriverFixture<cMemScaner> f("drv_syntax");
    f.Files({{"main.prs", "include \"a.prs\"\ninclude \"b.prs\"\ninclude \"c.prs\"\nvoid M() {}\n"},
             {"a.prs", "void A( {}\n"},
             {"b.prs", "void B() {}\n"},
             {"c.prs", "\n\nvoid C() { int }\n"}});
    // Parsing goes on past the errors in a.prs and c.prs, so b.prs is still parsed, but the
    // project returns 0 and never links.
    EXPECT_EQ(f.CompileProject("main.prs\nother.prs\n"), 0);
    std::string log = f.Log();
    EXPECT_EQ(Count(log, "Syntax error on line : 1"), 1) << log;
    EXPECT_EQ(Count(log, "Syntax error on line : 3"), 1) << log;
    EXPECT_EQ(Count(log, "Parsing file: "), 4) << log;  // the second project line is never reached
    EXPECT_EQ(Count(log, "Linking ..."), 0);
    EXPECT_EQ(Count(log, "Error(s) compiling ...\n"), 1);
}

TEST(DriverStages, LogLinesOfASuccessfulCompile)
{
    cDriverFixture<cMemScaner> f("drv_lines");
    f.Files({{"a.prs", "void A() {}\n"}, {"b.prs", "void B() {}\n"}});
    // The project text holds a comment line, a blank line and a last line with no line feed. Only
    // a.prs and b.prs are parsed.
    ASSERT_EQ(f.CompileProject("a.prs\n//comment\n\nb.prs"), 1) << f.Log();
    std::vector<std::string> expected = {"Parsing file: a.prs", "Parsing file: b.prs", "Linking ...",
                                         "Definitions done ...", "Inheritance done ...", "Checks done ...",
                                         "Sizes done ...", "Offsets done ...", "Compilation done ...",
                                         "Intermediary done ...", "Optimization done ...",
                                         "Code generation done ...", "Output done ...", "Output done ...",
                                         "Compilation done ..."};
    EXPECT_EQ(f.Lines(), expected);
}

TEST(DriverStages, EmptyProjectAndMissingFileFail)
{
    cDriverFixture<cMemScaner> f("drv_empty");
    f.Files({{"a.prs", "void A() {}\n"}});
    // A project with no file lines still goes on to link and fails there, so the error line
    // follows Linking at once.
    EXPECT_EQ(f.CompileProject("\n//only a comment\n"), 0);
    EXPECT_NE(f.Log().find("Linking ...\nError(s) compiling ...\n"), std::string::npos) << f.Log();
    EXPECT_EQ(f.CompileProject("missing.prs\n"), 0);
    EXPECT_EQ(f.scaner->CompileProject("nothing.prs"), 0);
    EXPECT_EQ(f.scaner->CompileProject(static_cast<const char*>(nullptr)), 0);
}

TEST(DriverStages, ProjectByNameReportsAParseThatGaveUp)
{
    cDriverFixture<cMemScaner> f("drv_byname");
    // p.prs is itself a project that lists a.prs. The semicolon after the class body is what
    // a.prs's parse rejects; the same class without it parses in the other tests.
    f.Files({{"p.prs", "a.prs\n"}, {"a.prs", "class A { int x; };\n"}});
    EXPECT_EQ(f.scaner->CompileProject("p.prs"), 0);
    std::vector<std::string> expected = {"Parsing file: a.prs", "Syntax error on line : 1 : parse error",
                                         "Error(s) parsing script ..", "Error(s) compiling ...",
                                         "Errors compiling project: p.prs"};
    EXPECT_EQ(f.Lines(), expected);
}

TEST(DriverStages, PassFailureStopsAtItsStage)
{
    cDriverFixture<cMemScaner> f("drv_pass");
    f.Files({{"a.prs", "class A { int x; }\nclass A { int y; }\n"}});
    EXPECT_EQ(f.CompileProject("a.prs\n"), 0);
    std::string log = f.Log();
    EXPECT_NE(log.find("Linking ...\na.csc : LINE 2: A ERROR: Classes allready defined !"), std::string::npos) << log;
    EXPECT_NE(log.find("Error(s) generating definition header ...\nError(s) compiling ...\n"), std::string::npos)
        << log;
    EXPECT_EQ(Count(log, "Definitions done"), 0);
}

// A compile that fails in code generation frees what it made (valgrind shows it) and leaves the
// compiler ready for the next project, whose code is then complete.
TEST(DriverStages, FailedCodeGenerationFreesItsCodeAndTheNextCompileWorks)
{
    cDriverFixture<cMemScaner> f("drv_cgfail");
    f.Files({{"bad.prs", "include \"good.prs\"\nvoid A() { int i; int a[3]; i = 1 + 2; a[1] = i; }\n"},
             {"good.prs", "int B(int v) { if (v > 1) return v; return B(v + 1); }\nvoid C() { B(1); }\n"}});
    // bad.prs gets past the offset pass and then fails, and intCod is left null afterwards.
    EXPECT_EQ(f.CompileProject("bad.prs\n"), 0);
    std::string log = f.Log();
    EXPECT_NE(log.find("Offsets done ...\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error(s) compiling ...\n"), std::string::npos) << log;
    EXPECT_EQ(f.scaner->intCod, nullptr);
    // Alternating failing and passing compiles on one compiler: bad fails the same way twice, good
    // succeeds and keeps its intCod, and bad still fails after that.
    EXPECT_EQ(f.CompileProject("bad.prs\n"), 0);
    EXPECT_EQ(f.CompileProject("good.prs\n"), 1) << f.Log();
    EXPECT_NE(f.scaner->intCod, nullptr);
    EXPECT_EQ(f.CompileProject("bad.prs\n"), 0);
}

TEST(DriverBuffer, StatementGivesPrologueCodeAndStrings)
{
    cDriverFixture<cMemScaner> f("drv_buffer");
    tBuffer b;
    // Strings get table indices in the order they appear, so "hi" is 0 and "there" is 1, and each
    // OP_PUSS carries that index as its argument.
    CompileText(*f.scaner, "Print(\"hi\"); Print(\"there\");\n", b);
    ASSERT_EQ(b.result, 1) << f.Log();
    ASSERT_NE(b.strings, nullptr);
    EXPECT_EQ(b.strings->Count(), 2);
    EXPECT_STREQ(b.strings->Text(0), "hi");
    EXPECT_STREQ(b.strings->Text(1), "there");
    // sizeof on the array counts its terminating NUL, so one is taken off to compare just the four
    // prologue lines.
    EXPECT_EQ(b.listing.substr(0, sizeof kPrologueListing - 1), kPrologueListing);
    EXPECT_NE(b.listing.find("SYS OP_PUSS 0\n"), std::string::npos) << b.listing;
    EXPECT_NE(b.listing.find("SYS OP_PUSS 1\n"), std::string::npos) << b.listing;
    // Nothing of the text stays in the compiler.
    EXPECT_EQ(f.scaner->units->Count(), 0);
    EXPECT_EQ(f.scaner->tree, nullptr);
    EXPECT_EQ(g_strTable, nullptr);

    tBuffer cls;
    CompileText(*f.scaner, "class T { int v; void f() { v = 2; } }\nPrint(\"c\");\n", cls);
    EXPECT_EQ(cls.result, 1) << f.Log();
    EXPECT_EQ(g_classDefs->Count(), 0);
}

TEST(DriverBuffer, SyntaxErrorLeavesCodeAloneAndStringsWithTheCaller)
{
    cDriverFixture<cMemScaner> f("drv_buffer_err");
    tBuffer b;
    CompileText(*f.scaner, "Print(\"kept\") Print(;\n", b);
    EXPECT_EQ(b.result, 0);
    // On a syntax error, count keeps tBuffer's -1 and code stays null. The string table is still
    // handed over with the string read before the error, and the caller frees it.
    EXPECT_EQ(b.count, -1);
    EXPECT_EQ(b.code, nullptr);
    ASSERT_NE(b.strings, nullptr);
    EXPECT_STREQ(b.strings->Text(0), "kept");
    EXPECT_NE(f.Log().find("Syntax error on line : 1"), std::string::npos) << f.Log();
    // The next text compiles: the error flag went with the reset.
    tBuffer next;
    CompileText(*f.scaner, "Print(\"ok\");\n", next);
    EXPECT_EQ(next.result, 1) << f.Log();
    int count = 0;
    EXPECT_EQ(f.scaner->CompileBuffer(nullptr, 0, &count, nullptr, nullptr), 0);
}

TEST(DriverBuffer, TextAfterAProjectOnTheSameCompiler)
{
    cDriverFixture<cMemScaner> f("drv_buffer_after");
    f.Files({{"a.prs", "class A { int x; }\nvoid G() { Print(\"project\"); }\n"}});
    ASSERT_EQ(f.CompileProject("a.prs\n"), 1) << f.Log();
    ASSERT_NE(f.scaner->units->items[0]->memFile, nullptr);
    tBuffer b;
    CompileText(*f.scaner, "Print(\"text\");\n", b);
    ASSERT_EQ(b.result, 1) << f.Log();
    // The text's table holds only its own string, at index 0; the project's "project" string is
    // not carried into it.
    EXPECT_EQ(b.strings->Count(), 1);
    EXPECT_NE(b.listing.find("SYS OP_PUSS 0\n"), std::string::npos) << b.listing;
    // The project's class is gone from the text's compile; the import stays for the next project.
    ASSERT_EQ(f.CompileProject("a.prs\n"), 1) << f.Log();
}

TEST(DriverBuffer, WriteToBufferOverwritesInsideAndGrowsPastTheEnd)
{
    cMemScaner m;
    ASSERT_EQ(m.WriteToBuffer("abcdef", 6, -1), 1);
    EXPECT_EQ(m.end, 6);
    ASSERT_EQ(m.WriteToBuffer("XY", 2, 1), 1);
    EXPECT_EQ(m.end, 6);
    // Writing past the end moves end to position plus length: 8 + 1 gives 9, with capacity at
    // least that. The earlier write at 1 replaced bytes inside without moving end.
    ASSERT_EQ(m.WriteToBuffer("Z", 1, 8), 1);
    EXPECT_EQ(m.end, 9);
    EXPECT_GE(m.capacity, 9);
    EXPECT_EQ(std::string(m.block, 2), "aX");
    EXPECT_EQ(m.block[8], 'Z');
    // A position that would run past the largest size is refused, and nothing moves.
    EXPECT_EQ(m.WriteToBuffer("Q", 2, 0x7FFFFFFF), 0);
    EXPECT_EQ(m.end, 9);
}

TEST(DriverImport, SingleRecordsReadFromAStream)
{
    cMemScaner m;
    std::vector<unsigned char> decl = MakeDeclFixture().Bytes();
    // The stream skips the first four bytes of the declaration fixture, so ImportClass reads the
    // record whose name is cBaseClass.
    std::unique_ptr<cMemFile> stream(MemStream(std::string(decl.begin() + 4, decl.end())));
    cImpTree root;
    ASSERT_EQ(m.ImportClass(stream.get(), &root, 0), 1);
    EXPECT_STREQ(root.m_name, "cBaseClass");
    ASSERT_NE(root.m_functions, nullptr);
    EXPECT_EQ(root.m_functions->Count(), 11);
    EXPECT_STREQ(root.m_functions->items[4]->m_name, "Pause");
    EXPECT_EQ(root.m_functions->items[4]->m_latent, 1);
    EXPECT_EQ(root.m_variables->items[0]->m_kind, IMP_VARIABLE);
    // A stream that ends inside a record fails.
    std::unique_ptr<cMemFile> cut(MemStream(std::string(decl.begin() + 4, decl.begin() + 40)));
    cImpTree partial;
    EXPECT_EQ(m.ImportClass(cut.get(), &partial, 0), 0);
}
