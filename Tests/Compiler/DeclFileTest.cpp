/*
 * Imports declaration files built by the test builder into the global import table, either from
 * memory through a cMemFile or by name through the global file manager. Each test checks the
 * table's entries, the counters g_baseFunctionCount, g_importFncCount and g_importVarCount, and
 * the linker path. The fixture deletes the table and clears the path before and after each test.
 * The rejection tests first import the good fixture and then feed it cut or edited copies. Each
 * copy must return 0 and log a reason while the earlier import stays in place.
 */
#include "Script/ImportInf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "Core/File.h"
#include "Core/FileManager.h"
#include "Support/DeclFileBuilder.h"
#include "Support/LogCapture.h"

namespace {

// Hands the bytes to ImportInf as the in-memory loader would and returns its result, which these
// tests read as 1 for accepted and 0 for rejected.
int ImportBytes(const std::vector<unsigned char>& bytes)
{
    // Through a memory file, as the in-memory compiler's loader reads.
    char* block = static_cast<char*>(std::malloc(bytes.size() + 1));
    // An empty vector's data() may be null, so the copy is skipped; malloc asks for one extra byte
    // so that even a zero-length file gets a real block.
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    cMemFile file;
    file.Open(block, int(bytes.size()));
    return cImpReader::ImportInf(&file);
}

// Gives null when nothing has been imported yet, instead of dereferencing a missing table.
cImpTree* Entry(int i)
{
    return g_infTable ? g_infTable->Get(i) : nullptr;
}

// Both the table and the linker path are globals, so clearing them on both sides keeps one test's
// import from reaching the next.
struct DeclFile : ::testing::Test {
    void SetUp() override
    {
        DeleteImpTable();
        g_linkerPath[0] = 0;
    }
    void TearDown() override
    {
        DeleteImpTable();
        g_linkerPath[0] = 0;
    }
    // The fixture is in use: a rejected file must leave it whole.
    void ExpectFixtureStillImported()
    {
        ASSERT_NE(g_infTable, nullptr);
        // These are the fixture's own figures: 9 entries, 11 root functions, 2 global functions,
        // and 3 for g_detail, MAX_SHIPS and HALF, so the variable counter includes constants.
        EXPECT_EQ(g_infTable->Count(), 9);
        EXPECT_EQ(g_baseFunctionCount, 11);
        EXPECT_EQ(g_importFncCount, 2);
        EXPECT_EQ(g_importVarCount, 3);
        EXPECT_STREQ(Entry(8)->m_name, "Random");
    }
};

}  // namespace

TEST_F(DeclFile, FixtureRoundTrip)
{
    ASSERT_EQ(ImportBytes(MakeDeclFixture().Bytes()), 1);
    ASSERT_EQ(g_infTable->Count(), 9);
    EXPECT_EQ(g_baseFunctionCount, 11);
    EXPECT_EQ(g_importFncCount, 2);
    EXPECT_EQ(g_importVarCount, 3);

    // Classes by file index, then globals: variables and constants, then functions.
    struct {
        const char* name;
        int kind, type, count;
    } order[] = {
        {"cBaseClass", IMP_CLASS, TYPE_CLASS, 0}, {"cBaseEntity", IMP_CLASS, TYPE_CLASS, 0},
        {"cObjTarget", IMP_CLASS, TYPE_CLASS, 0}, {"cLoner", IMP_CLASS, TYPE_CLASS, 0},
        {"g_detail", IMP_VARIABLE, TYPE_INT, 0},  {"MAX_SHIPS", IMP_CONSTANT, TYPE_INT, 1},
        {"HALF", IMP_CONSTANT, TYPE_FLOAT, 1},    {"Print", IMP_FUNCTION, TYPE_VOID, 1},
        {"Random", IMP_FUNCTION, TYPE_INT, 2},
    };
    // Every top-level entry, class or global, has class index 0; only members carry the index of
    // their class.
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(order[i].name);
        cImpTree* e = Entry(i);
        EXPECT_STREQ(e->m_name, order[i].name);
        EXPECT_EQ(e->m_kind, order[i].kind);
        EXPECT_EQ(e->m_type, order[i].type);
        EXPECT_EQ(e->m_count, order[i].count);
        EXPECT_EQ(e->m_classIndex, 0);
    }

    // Constants carry their values, variables none.
    EXPECT_EQ(Entry(4)->m_words, nullptr);
    // MAX_SHIPS holds its value in its first word; HALF's word is copied out bit for bit, because
    // m_words holds words and not floats.
    EXPECT_EQ(Entry(5)->m_words[0], 32);
    float half;
    std::memcpy(&half, Entry(6)->m_words, 4);
    EXPECT_EQ(half, 0.5f);
    // Random's second parameter type sits in m_words[1], next to its count of 2.
    EXPECT_EQ(Entry(8)->m_words[1], TYPE_INT);
    EXPECT_EQ(Entry(8)->m_index, 1);

    // Root and its descendants are flagged; a class without a parent is not.
    EXPECT_EQ(Entry(0)->m_flags, IMP_FLAG_BASE);
    EXPECT_EQ(Entry(1)->m_flags, IMP_FLAG_BASE);
    EXPECT_EQ(Entry(2)->m_flags, IMP_FLAG_BASE);
    EXPECT_EQ(Entry(3)->m_flags, 0);
    EXPECT_EQ(Entry(2)->m_parent, 1);
    EXPECT_EQ(Entry(3)->m_parent, -1);
    EXPECT_EQ(Entry(1)->m_size, 200);

    // Members: order, class index, base IDs, the latent one.
    cImpTree* root = Entry(0);
    // The root's 11 functions give g_baseFunctionCount, and each root function's base ID equals
    // its position: Pause is at 4 with base function 4.
    ASSERT_EQ(root->m_functions->Count(), 11);
    cImpTree* pause = root->m_functions->Get(4);
    EXPECT_STREQ(pause->m_name, "Pause");
    EXPECT_EQ(pause->m_latent, 1);
    EXPECT_EQ(pause->m_baseFunction, 4);
    EXPECT_EQ(pause->m_words[0], TYPE_FLOAT);
    EXPECT_EQ(root->m_functions->Get(0)->m_latent, 0);
    EXPECT_EQ(root->m_variables->Get(0)->m_index, 4);
    // Lock is a member of cObjTarget, so it carries class index 2; it is not one of the root's
    // functions, so its base function is -1.
    cImpTree* lock = Entry(2)->m_functions->Get(0);
    EXPECT_EQ(lock->m_classIndex, 2);
    EXPECT_EQ(lock->m_baseFunction, -1);
    EXPECT_EQ(Entry(2)->m_variables, nullptr);
    EXPECT_EQ(Entry(3)->m_functions, nullptr);
}

// SearchAll looks in the class's own lists, then in its parent's, then in its grandparent's. It
// returns the position within the list where the name was found, for example 1 for GetSpeed in
// cBaseEntity and 10 for SetName in the root. The match is case-sensitive.
TEST_F(DeclFile, SearchAllClimbsToTheGrandparent)
{
    ASSERT_EQ(ImportBytes(MakeDeclFixture().Bytes()), 1);
    cImpTree* target = Entry(2);
    cImpTree* found = nullptr;
    EXPECT_EQ(target->SearchAll("Lock", &found), 0);
    EXPECT_EQ(found, target->m_functions->Get(0));
    EXPECT_EQ(target->SearchAll("GetSpeed", &found), 1);  // position in the parent's list
    EXPECT_EQ(target->SearchAll("m_lifeTime", &found), 0);
    EXPECT_EQ(found, Entry(0)->m_variables->Get(0));
    EXPECT_EQ(target->SearchAll("SetName", nullptr), 10);
    found = nullptr;
    EXPECT_EQ(target->SearchAll("setname", &found), -1);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(Entry(3)->SearchAll("Update", nullptr), -1);  // no parent
    EXPECT_EQ(target->SearchFnc(7), -1);                   // the identifier list stays empty
    // Variables and functions are searched in separate lists, so m_health is found only by
    // SearchVar.
    EXPECT_EQ(Entry(1)->SearchVar("m_health"), 0);
    EXPECT_EQ(Entry(1)->SearchFnc("m_health"), -1);
}

TEST_F(DeclFile, SmallFiles)
{
    // Only the root class: no flags; a trailing byte is ignored.
    tDeclFile only;
    // With no class based on the root, the root gets no flag, yet its 11 functions still set the
    // base count.
    only.classes.push_back(MakeDeclFixture().classes[0]);
    std::vector<unsigned char> bytes = only.Bytes();
    // The reader stops after the last declared item, so the extra byte is not read.
    bytes.push_back(0xAB);
    ASSERT_EQ(ImportBytes(bytes), 1);
    EXPECT_EQ(g_infTable->Count(), 1);
    EXPECT_EQ(Entry(0)->m_flags, 0);
    EXPECT_EQ(g_baseFunctionCount, 11);

    // A root without functions has no base functions; an empty name reads as "".
    tDeclFile bare;
    // The class has an empty name, size 8, parent -1 and no members, so the base count falls to
    // -1.
    bare.classes.push_back({"", 8, -1, {}, {}, {}, {}, {}});
    ASSERT_EQ(ImportBytes(bare.Bytes()), 1);
    EXPECT_EQ(g_baseFunctionCount, -1);
    EXPECT_STREQ(Entry(0)->m_name, "");
}

TEST_F(DeclFile, TruncatedAtEveryByteIsRejected)
{
    std::vector<unsigned char> bytes = MakeDeclFixture().Bytes();
    ASSERT_EQ(ImportBytes(bytes), 1);
    cLogCapture log;
    // Every prefix is tried, from zero bytes up to one byte short, so each field's read is checked
    // at each of its bytes.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<unsigned char> part(bytes.begin(), bytes.begin() + cut);
        ASSERT_EQ(ImportBytes(part), 0) << "cut at " << cut;
    }
    ExpectFixtureStillImported();
    // The reason is written only to the debug output; the file log gets no rejection line.
    EXPECT_NE(log.DebugText().find("Script export file rejected: bad "), std::string::npos);
    EXPECT_EQ(log.FileText().find("rejected"), std::string::npos);  // SCRIPTER never reaches the file
}

TEST_F(DeclFile, HostileFilesAreRejected)
{
    struct tCase {
        const char* what;
        std::function<void(tDeclFile&)> edit;
    };
    // Each case changes one count, length, parent, type code or base ID in a fresh copy of the
    // good fixture, so whatever rejects it is that one field.
    const tCase cases[] = {
        {"negative class count", [](tDeclFile& f) { f.classCount = -1; }},
        {"huge class count", [](tDeclFile& f) { f.classCount = 0x7FFFFFFF; }},
        {"class count one too many", [](tDeclFile& f) { f.classCount = 4; }},
        {"name length -1", [](tDeclFile& f) { f.classes[0].nameLength = -1; }},
        {"name length past the end", [](tDeclFile& f) { f.classes[1].nameLength = 0x7FFFFFF0; }},
        {"huge member function count", [](tDeclFile& f) { f.classes[1].fncCount = 0x40000000; }},
        {"negative member variable count", [](tDeclFile& f) { f.classes[1].varCount = -5; }},
        {"parent past N", [](tDeclFile& f) { f.classes[2].parent = 4; }},
        {"parent below -1", [](tDeclFile& f) { f.classes[2].parent = -7; }},
        {"own parent", [](tDeclFile& f) { f.classes[3].parent = 3; }},
        {"parent cycle", [](tDeclFile& f) { f.classes[1].parent = 2; }},
        {"root with a parent", [](tDeclFile& f) { f.classes[0].parent = 1; }},
        {"variable name length -1", [](tDeclFile& f) { f.vars[0].nameLength = -1; }},
        {"huge value count", [](tDeclFile& f) { f.vars[1].valueCount = 0x3FFFFFFF; }},
        {"negative value count", [](tDeclFile& f) { f.vars[1].valueCount = -1; }},
        {"huge parameter count", [](tDeclFile& f) { f.fncs[1].paramCount = 0x7FFFFFFF; }},
        {"huge global function count", [](tDeclFile& f) { f.fncCount = 0x10000000; }},
        {"negative global variable count", [](tDeclFile& f) { f.varCount = -1; }},
        {"unknown type code", [](tDeclFile& f) { f.vars[0].type = 12; }},
        {"unknown parameter type", [](tDeclFile& f) { f.fncs[0].params[0] = 0x7FFFFFD8; }},
        {"base-function ID past the root's", [](tDeclFile& f) { f.classes[1].fncs[0].baseId = 11; }},
        {"huge base-function ID", [](tDeclFile& f) { f.classes[0].fncs[10].baseId = 0x7FFFFFFF; }},
    };
    ASSERT_EQ(ImportBytes(MakeDeclFixture().Bytes()), 1);
    cLogCapture log;
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.what);
        tDeclFile file = MakeDeclFixture();
        c.edit(file);
        // Cleared for each case, so the search below sees only this case's messages.
        log.ClearDebug();
        EXPECT_EQ(ImportBytes(file.Bytes()), 0);
        EXPECT_NE(log.DebugText().find("Script export file rejected"), std::string::npos);
    }
    ExpectFixtureStillImported();
}

TEST_F(DeclFile, ImportByNameThroughTheFileManager)
{
    std::string dir = MakeTempDir("declfile");
    ASSERT_EQ(mkdir((dir + "/Scripts").c_str(), 0755), 0);
    std::vector<unsigned char> bytes = MakeDeclFixture().Bytes();
    std::ofstream(dir + "/Scripts/linker.slk", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    // A directory that holds Scripts/linker.slk is added to a local file manager, which is swapped
    // in for the global one and restored at the end.
    cFileManager files(".zip", ".get");
    ASSERT_EQ(files.AddDir(dir.c_str()), 1);
    cFileManager* saved = g_fileManager;
    g_fileManager = &files;

    // With no name there is nothing to open, so the import returns 0.
    EXPECT_EQ(cImpReader::ImportInf((const char*)nullptr), 0);
    // The first name becomes the path; later names are not used.
    EXPECT_EQ(cImpReader::ImportInf("Scripts\\linker.slk"), 1);
    EXPECT_STREQ(g_linkerPath, "Scripts\\linker.slk");
    EXPECT_EQ(g_infTable->Count(), 9);
    // The path is already set, so the missing name is not used and the import of linker.slk
    // succeeds again.
    EXPECT_EQ(cImpReader::ImportInf("Scripts\\missing.slk"), 1);

    g_linkerPath[0] = 0;
    // Once the path is cleared, the missing name becomes the path and the open fails.
    EXPECT_EQ(cImpReader::ImportInf("Scripts\\missing.slk"), 0);

    // A name that does not fit the path buffer is refused, not cut.
    g_linkerPath[0] = 0;
    // At 300 characters the name is longer than the 255 that SetLinkerPath accepts, so the path
    // stays empty and a message is logged.
    std::string longName(300, 'x');
    cLogCapture log;
    EXPECT_EQ(cImpReader::ImportInf(longName.c_str()), 0);
    EXPECT_EQ(g_linkerPath[0], 0);
    EXPECT_NE(log.DebugText().find("too long"), std::string::npos);

    g_fileManager = saved;
}

TEST_F(DeclFile, LinkerPathBounds)
{
    // 255 characters fit; 256 are refused and leave the previous path unchanged, and a null name
    // is refused as well.
    std::string fits(255, 'a'), over(256, 'b');
    EXPECT_EQ(SetLinkerPath(fits.c_str()), 1);
    EXPECT_EQ(std::string(g_linkerPath), fits);
    EXPECT_EQ(SetLinkerPath(over.c_str()), 0);
    EXPECT_EQ(std::string(g_linkerPath), fits);
    EXPECT_EQ(SetLinkerPath(nullptr), 0);
}

TEST_F(DeclFile, ShowWritesTheTree)
{
    tDeclFile file;
    // A root class with one float variable and one void function, so the dump has exactly three
    // lines.
    tDeclClass root{"cBaseClass", 48, -1, {}, {}, {}, {}, {}};
    root.vars.push_back({TYPE_FLOAT, "m_lifeTime", 4, {}, {}, {}});
    root.fncs.push_back({TYPE_VOID, "Update", 0, 0, 0, {}, {}, {}});
    file.classes.push_back(root);
    ASSERT_EQ(ImportBytes(file.Bytes()), 1);
    cLogCapture log;
    // The import's own messages are dropped so that only Show's lines are compared.
    log.ClearDebug();
    Entry(0)->Show(0);
    // Each level of depth adds "| " before the "|>" marker, and a class lists its functions before
    // its variables.
    EXPECT_EQ(log.DebugText(), "[SCRIPTER]: |>CLASS cBaseClass Ret: 2147483604 DLn 0\n"
                               "[SCRIPTER]: | |>FUNCTION Update Ret: 2147483610 DLn 0\n"
                               "[SCRIPTER]: | |>VARIABILE m_lifeTime Ret: 2147483625 DLn 0\n");
}
