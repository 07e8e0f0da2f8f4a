/*
 * Tests the unit writer by compiling a four-file project through driver fixtures and reading the
 * written bytes back with WalkUnits. DiskUnits compiles with a disk scanner into one proj.csc and
 * returns the walked units, and the first two tests share it. The memory test walks each unit's
 * own memFile and compares it chunk by chunk with the disk result, leaving out the first two bytes
 * of each chunk. The last two tests check that saves fail on over-long texts and names and on
 * output names outside the accepted length or path.
 */
#include <gtest/gtest.h>

#include "Compiler/DriverFixture.h"
#include "Script/Compiler/TreeNod.h"
#include "Script/ImportInf.h"
#include "Support/UnitWalker.h"

namespace {

// File a includes c, declares class A with native parent cBaseEntity and a state Idle, and defines
// G. File b derives B from A and calls G, so b's unit needs links into a's. File e holds only a
// comment and gives the empty unit.
const std::vector<std::pair<std::string, std::string>> kProject = {
    {"a.prs",
     "include \"c.prs\"\n"
     "class A based cBaseEntity { int x; void f() { x = 1; } void Update() { x = 2; }\n"
     "  state Idle { void f() { x = 3; } } }\n"
     "int G(string s) { Print(s); return 1; }\n"},
    {"c.prs", "void C() { Print(\"from c\"); Print(\"\"); }\n"},
    {"e.prs", "// nothing here\n"},
    {"b.prs", "class B based A { int y; void g() { y = G(\"hello\"); } }\nvoid H() { B b; G(\"there\"); }\n"},
};
// c is not listed. It is compiled through a's include, and the expected unit order "0:a 1:c 2:e
// 3:b" puts it right after the unit that includes it.
const char kLines[] = "a.prs\ne.prs\nb.prs\n";

// Copies the string's characters into the byte vector that WalkUnits reads.
std::vector<unsigned char> Bytes(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

// Joins the entries as "{a,b,c}" groups, so a whole table compares as one string, such as
// "{0,47,0}{0,71,0}".
std::string Entries(const std::vector<tWalkEntry>& entries)
{
    std::string s;
    for (const tWalkEntry& e : entries)
        s += "{" + std::to_string(e.a) + "," + std::to_string(e.b) + "," + std::to_string(e.c) + "}";
    return s;
}

}  // namespace

// The project compiled by a disk driver into one file, walked back.
static std::vector<tWalkUnit> DiskUnits(int* idA = nullptr)
{
    cDriverFixture<cDiskScaner> f("unit_disk");
    f.Files(kProject);
    std::string out = MakeTempDir("unit_disk_out");
    // Output is read back from out + "/proj.csc", so the save must land in out while here is
    // alive.
    cWorkDir here(out);
    std::vector<tWalkUnit> units;
    // EXPECT rather than ASSERT, so the helper still walks and returns whatever was written.
    EXPECT_EQ(f.CompileProject(kLines), 1) << f.Log();
    EXPECT_EQ(f.Units(), "0:a.csc 1:c.csc 2:e.csc 3:b.csc");
    std::string why;
    // The disk file holds all four units back to back. WalkUnits appends one tWalkUnit per unit
    // and puts the reason for a failure in why.
    EXPECT_TRUE(WalkUnits(Bytes(ReadWholeFile(out + "/proj.csc")), units, why)) << why;
    // The lookup has to happen here, while the fixture and its scaner still exist.
    if (idA)
        *idA = f.scaner->ids.Search("A");
    return units;
}

TEST(UnitWriter, ProjectOnDiskWalksChunksTablesAndLinks)
{
    int idA = -1;
    std::vector<tWalkUnit> units = DiskUnits(&idA);
    ASSERT_EQ(units.size(), 4u);  // a, its include c, the empty e, b
    // A's identifier index equals G's function index: a table key made from it would have been
    // G's link operand (-1), and G's link would have bound B's inherited entries.
    EXPECT_EQ(idA, 0);
    for (const tWalkUnit& u : units) {
        // Every unit, including the empty one, has the same nine chunks.
        EXPECT_EQ(ChunkLetters(u), "RS RS RS RS RS RS RS RS RS");
        // The export chunk is byte-for-byte the same in every unit.
        EXPECT_EQ(u.Chunk(CHUNK_EXP)->bytes, units[0].Chunk(CHUNK_EXP)->bytes);
        EXPECT_EQ(u.Chunk(CHUNK_ID)->length, 8);
        EXPECT_EQ(u.Chunk(CHUNK_INFO)->length, 10);
    }
    EXPECT_EQ(units[0].expNames, (std::vector<std::string>{"cBaseClass", "cBaseEntity", "cObjTarget", "cLoner",
                                                            "g_detail", "MAX_SHIPS", "HALF", "Print", "Random"}));
    EXPECT_EQ(units[0].expFunctions, 2);
    EXPECT_EQ(units[0].expVariables, 3);

    EXPECT_EQ(units[0].includes, std::vector<std::string>{"c.prs"});
    EXPECT_TRUE(units[3].includes.empty());
    // a's include name also lands in its own string table.
    EXPECT_EQ(units[0].strings, std::vector<std::string>{"c.prs"});
    EXPECT_EQ(units[1].strings, (std::vector<std::string>{"from c", ""}));  // the empty one: length 0
    EXPECT_EQ(units[3].strings, (std::vector<std::string>{"hello", "there"}));

    // What the loader insists on: named records, member entries inside their tables, base tables
    // of every base function or none, native parents among the exports, code positions in the unit.
    for (const tWalkUnit& u : units) {
        for (const tWalkFnc& fn : u.functions)
            EXPECT_TRUE(!fn.name.empty() && fn.entry >= 0 && fn.entry < int(u.code.size())) << fn.name;
        // Shared check for classes and states. Function entries index their own table, own entries
        // point into the unit's code, and a base table has either 0 or 11 entries.
        auto tables = [&](const std::string& name, const std::vector<tWalkFnc>& fncs,
                          const std::vector<tWalkEntry>& own, const std::vector<tWalkEntry>& base) {
            EXPECT_FALSE(name.empty());
            for (const tWalkFnc& fn : fncs)
                EXPECT_TRUE(!fn.name.empty() && fn.entry >= 0 && fn.entry < int(own.size())) << name << "." << fn.name;
            for (const tWalkEntry& e : own)
                EXPECT_LT(e.a, int(u.code.size())) << name;
            EXPECT_TRUE(base.empty() || base.size() == 11u) << name;
        };
        for (const tWalkClass& c : u.classes) {
            tables(c.name, c.functions, c.own, c.base);
            // parentIndex indexes the export list.
            EXPECT_LT(c.parentIndex, u.expCount);
            for (const tWalkVar& v : c.vars)
                EXPECT_TRUE(!v.name.empty() && v.offset >= 0);
            for (const tWalkState& st : c.states)
                tables(c.name + "." + st.name, st.functions, st.own, st.base);
        }
    }

    // The empty unit still has every chunk, each with a count of 0.
    const tWalkUnit& empty = units[2];
    EXPECT_TRUE(empty.functions.empty() && empty.classes.empty() && empty.strings.empty() && empty.links.empty() &&
                empty.includes.empty() && empty.code.empty());
    // 12 is the length each of these chunks has when it holds nothing.
    for (int kind : {CHUNK_DEPENDENCIES, CHUNK_GLFNC, CHUNK_CLS, CHUNK_STR, CHUNK_LNK, CHUNK_COD})
        EXPECT_EQ(empty.Chunk(kind)->length, 12) << kind;

    // Code: the prologue leads unit 0; G is unit 0's and H unit 3's global function.
    EXPECT_EQ(Entries(std::vector<tWalkEntry>(units[0].code.begin(), units[0].code.begin() + 4)),
              "{0,47,0}{0,71,0}{0,47,0}{0,70,0}");
    ASSERT_EQ(units[0].functions.size(), 1u);
    EXPECT_EQ(units[0].functions[0].name, "G");
    // A global function's entry lands on an OP_NPP instruction, in units 0 and 3 alike.
    EXPECT_EQ(units[0].code[units[0].functions[0].entry].b, OP_NPP);
    EXPECT_EQ(units[0].functions[0].params, std::vector<int32_t>{TYP_STRING});
    ASSERT_EQ(units[3].functions.size(), 1u);
    EXPECT_EQ(units[3].code[units[3].functions[0].entry].b, OP_NPP);

    // A: native parent cBaseEntity; its own functions in its unit; Update overrides a base function.
    const tWalkClass* a = units[0].Class("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->parentKind, 3);
    // 1 is cBaseEntity's position in expNames (index 0 is cBaseClass).
    EXPECT_EQ(a->parentIndex, 1);
    EXPECT_EQ(a->nativeParent, 1);
    EXPECT_EQ(a->parent, "");
    EXPECT_TRUE(a->flags & 2);
    ASSERT_EQ(a->own.size(), 3u);
    for (const tWalkEntry& e : a->own)
        EXPECT_TRUE(e.a > 3 && e.a < int(units[0].code.size()) && e.c == 0) << Entries(a->own);
    ASSERT_EQ(a->base.size(), 11u);
    // Slot 0 differs from the other ten, which take the form {-1, i, 0}.
    EXPECT_EQ(a->base[0], (tWalkEntry{-1, 0, -1}));
    for (int i = 1; i < 11; ++i)
        EXPECT_EQ(a->base[i], (tWalkEntry{-1, i, 0})) << i;
    ASSERT_EQ(a->states.size(), 1u);
    EXPECT_EQ(a->states[0].name, "Idle");
    ASSERT_EQ(a->states[0].own.size(), 3u);
    EXPECT_EQ(a->states[0].own[2], a->own[2]);  // Update, inherited by the state

    // B: script parent A of another unit; inherited entries carry A's class operand and share
    // one link with the code's references to A.
    const tWalkClass* b = units[3].Class("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->parentKind, 2);
    EXPECT_EQ(b->parent, "A");
    EXPECT_EQ(b->parentIndex, -1);
    EXPECT_EQ(b->nativeParent, 0);
    // {0,0,0} and {2,0,0} point into B's unit. The two middle entries are inherited from A and
    // carry operand -65536, the same operand as the A link checked below.
    EXPECT_EQ(Entries(b->own), "{0,0,0}{-1,0,-65536}{-1,0,-65536}{2,0,0}");
    std::string links;
    for (const tWalkLink& l : units[3].links)
        links += std::to_string(l.operand) + " " + std::to_string(l.unit) + " " + l.name + "; ";
    // One link for A, whose operand the inherited entries share, and one for each call to G. All
    // three are recorded with unit 3, and unit 0 needs none.
    EXPECT_EQ(links, "-65536 3 A; -1 3 G; -1 3 G; ");
    EXPECT_TRUE(units[0].links.empty());
    // B is class 1 of the compile and class 0 of its unit.
    bool localClass = false;
    // Looks for a CAT_SYS OP_DEF whose operand is 0, B's index inside its own unit.
    for (const tWalkEntry& ins : units[3].code)
        localClass |= ins.a == CAT_SYS && ins.b == OP_DEF && ins.c == 0;
    EXPECT_TRUE(localClass);
}

TEST(UnitWriter, MemoryUnitsHoldTheSameChunks)
{
    std::vector<tWalkUnit> disk = DiskUnits();
    cDriverFixture<cMemScaner> f("unit_mem");
    f.Files(kProject);
    ASSERT_EQ(f.CompileProject(kLines), 1) << f.Log();
    // The memory scanner keeps one memFile per unit instead of one combined file.
    ASSERT_EQ(f.scaner->units->Count(), int(disk.size()));
    // last is an inclusive index, so the loop runs Count() times.
    for (int i = 0; i <= f.scaner->units->last; ++i) {
        cMemFile* file = f.scaner->units->items[i]->memFile;
        ASSERT_NE(file, nullptr);
        std::vector<unsigned char> bytes(file->GetBuffer(), file->GetBuffer() + file->GetSize());
        std::vector<tWalkUnit> mem;
        std::string why;
        ASSERT_TRUE(WalkUnits(bytes, mem, why)) << why;
        ASSERT_EQ(mem.size(), 1u);  // the file is exactly the unit
        // Only the first chunk's letters match the disk layout.
        EXPECT_EQ(ChunkLetters(mem[0]), "RS FS FS FS FS FS FS FS FS");
        for (size_t c = 0; c < mem[0].chunks.size(); ++c) {
            std::vector<unsigned char> m = mem[0].chunks[c].bytes, d = disk[i].chunks[c].bytes;
            // Zeroes the first two bytes of each chunk on both sides, so the rest of every chunk
            // must match exactly.
            m[0] = d[0] = m[1] = d[1] = 0;
            EXPECT_EQ(m, d) << "unit " << i << " chunk " << c;
        }
    }
}

TEST(UnitWriter, TextsTheLoaderWouldRefuseFailTheSave)
{
    // Each length is one over the limit named in the expected messages (1279 and 259). The
    // accepted case below uses exactly the limits.
    std::string longString(1280, 'x'), longName(260, 'n');
    struct tCase {
        std::string source;
        const char* line;
    } cases[] = {
        {"void F() { Print(\"" + longString + "\"); }\n", "Text too long for a compiled unit (1280 bytes, at most 1279)"},
        {"void " + longName + "() { }\n", "Function name too long for a compiled unit (260 bytes, at most 259)"},
        {"class " + longName + " { int x; }\n", "Class name too long for a compiled unit (260 bytes, at most 259)"},
    };
    for (const tCase& c : cases) {
        cDriverFixture<cMemScaner> f("unit_long");
        f.Files({{"a.prs", c.source}});
        // 0 means the compile or save failed. The log must give both the specific reason and the
        // generic saving error.
        EXPECT_EQ(f.CompileProject("a.prs\n"), 0);
        EXPECT_NE(f.Log().find(c.line), std::string::npos) << f.Log();
        EXPECT_NE(f.Log().find("Error(s) saving ...\n"), std::string::npos);
    }
    // One byte less is accepted.
    cDriverFixture<cMemScaner> f("unit_long_ok");
    f.Files({{"a.prs", "void F() { Print(\"" + std::string(1279, 'x') + "\"); }\nvoid " + std::string(259, 'n') +
                           "() { }\n"}});
    EXPECT_EQ(f.CompileProject("a.prs\n"), 1) << f.Log();
}

TEST(UnitWriter, SaveNameIsChecked)
{
    cDriverFixture<cDiskScaner> f("unit_name");
    f.Files({{"a.prs", "void F() { }\n"}});
    std::string out = MakeTempDir("unit_name_out");
    cWorkDir here(out);
    std::unique_ptr<cMemFile> project(MemStream("a.prs\n"));
    // CompileIntern compiles without saving, so Save can then be tried with several names.
    ASSERT_EQ(f.scaner->CompileIntern(project.get()), 1);
    EXPECT_EQ(f.scaner->Save(nullptr), 0);
    EXPECT_EQ(f.scaner->Save("ab"), 0);
    // 289 + 4 = 293 characters, above the 3-to-291 range in the message. "ab" fails because it is
    // below that range.
    EXPECT_EQ(f.scaner->Save((std::string(289, 'p') + ".prs").c_str()), 0);
    EXPECT_NE(f.Log().find("Unable to save: output name of 293 characters (3 to 291)"), std::string::npos) << f.Log();
    // The name fails to open under a directory that does not exist. The message shows .prs turned
    // into .csc.
    EXPECT_EQ(f.scaner->Save("sub\\none.prs"), 0);
    EXPECT_NE(f.Log().find("Unable to open file (sub\\none.csc)!"), std::string::npos) << f.Log();
    EXPECT_EQ(f.scaner->Save("out.prs"), 1);
    // Saving "out.prs" writes out.csc in the working directory.
    EXPECT_FALSE(ReadWholeFile(out + "/out.csc").empty());
}
