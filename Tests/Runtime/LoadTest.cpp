// Loading compiled units: modules rebased one after another, projects loaded once,
// the export chunk binding natives, and corrupt units refused whole.
#include "UnitFixture.h"

#include "Core/FileManager.h"
#include "Script/StrTable.h"
#include "Support/DataTree.h"

#include <algorithm>
#include <functional>

namespace {

// Scans the replicator list in order and returns the index of the first one whose name equals the
// argument, or -1 when none matches.
int ReplicatorID(const char* name)
{
    for (int id = 0; id < g_replicators->GetSize(); ++id)
        if (std::string((*g_replicators)[id]->name) == name)
            return id;
    return -1;
}

// The first module has 11 instructions, so every address in the second module moves up by 11. Its
// string 0 becomes the machine's string 2 and its class 0 becomes class 1. Addresses written
// inside the second module are relative to its own start. Native table entries are the one
// exception.
TEST_F(UnitTest, SecondModuleIsRebasedByTheFirstModulesCounts)
{
    cUnitBuilder b;
    b.Unit(SmallUnit("Ship"));  // 11 instructions, 2 strings, 1 class, 1 function
    tUnit second;
    // A later export chunk is skipped whole, even one that names nothing known.
    second.exports = {{1, "cNoSuchClass"}};
    second.functions = {{"Second", 2}};
    second.classes = {ShipClass("Boat")};
    second.strings = {"second"};
    // The second module's operands are all local to it: PUSS 0 is its own string 0, PUSC 0 its own
    // class 0, and CALL 2 and JMP 7 are positions within its eight instructions. The loader has to
    // translate every one of them.
    second.code = {Sys(OP_PUSS, 0), Sys(OP_PUSC, 0), Sys(OP_CALL, 2), Sys(OP_NOP), Sys(OP_NOP),
                   Sys(OP_NOP),     Sys(OP_JMP, 7),  Sys(OP_RET)};
    b.Unit(second);
    ASSERT_EQ(Load(b), 1) << log.DebugText();

    // The first module's instruction count, which is the offset added to each code address of the
    // second module.
    const int base = 11;
    ASSERT_EQ(vm->GetCodeCount(), base + 8);
    const tInstruction* code = vm->GetCode();
    EXPECT_STREQ(vm->GetString(code[base].argument), "second");
    EXPECT_STREQ(vm->GetString(code[4].argument), "");  // the first module's own string 1
    EXPECT_EQ(code[base + 1].argument, 1);              // class 0 of the module is class 1
    // The CALL target 2 is rebased to 11 + 2 = 13.
    EXPECT_EQ(code[base + 2].argument, base + 2);
    // The JMP target 7 is rebased to 11 + 7 = 18, which is the second module's RET.
    EXPECT_EQ(code[base + 6].argument, base + 7);
    EXPECT_EQ(code[5].argument, 7);  // the first module keeps its addresses

    cScrClass* boat = Class("Boat");
    ASSERT_NE(boat, nullptr);
    // Function-table entries of a loaded class are code addresses, so Boat's entries gain the same
    // 11. Ship's entry 4 does not move.
    EXPECT_EQ(boat->ownTable[0].entry, base + 4);
    EXPECT_EQ(boat->states->items[0]->ownTable[0].entry, base + 7);
    EXPECT_EQ(boat->baseTable[3].entry, -1);           // native entries stay negative
    EXPECT_EQ(boat->functions->items[0]->entry, 1);    // a member's entry is a table position
    EXPECT_EQ(Class("Ship")->ownTable[0].entry, 4);
    // Global function 1 is the second module's "Second". Its entry 2 is rebased to 13, the same
    // address the CALL now targets.
    EXPECT_EQ(vm->GetFncInfo(1)->entry, base + 2);
    // Each module adds one global function. The count is cumulative across modules, as the log
    // line also reports.
    EXPECT_EQ(g_globalFncCount, 2);
    ASSERT_NE(vm->GetDependencies(), nullptr);
    EXPECT_EQ(vm->GetDependencies()->Count(), 1);
    EXPECT_NE(log.DebugText().find("Global functions total: 2 this: 1 loaded: 1\n"), std::string::npos);
}

// Loading SmallUnit alone runs its export chunk. The chunk fills the class, function and variable
// import maps with indices into the native tables. It also writes its flag into the matching
// replicator's export info.
TEST_F(UnitTest, ExportChunkBindsTheMapsAndClassTables)
{
    cUnitBuilder b;
    b.Unit(SmallUnit());
    ASSERT_EQ(Load(b), 1) << log.DebugText();
    ASSERT_EQ(g_classImportCount, 2);
    // The first class import is expected to hold -1 rather than a replicator index.
    EXPECT_EQ(g_classImports[0], -1);
    const int entity = ReplicatorID("cBaseEntity");
    EXPECT_EQ(g_classImports[1], entity);
    ASSERT_EQ(g_fncImportCount, 1);
    EXPECT_STREQ(g_exportFunctions->items[g_fncImports[0]]->name, "Print");
    ASSERT_EQ(g_varImportCount, 1);
    EXPECT_STREQ(g_exportVariables->items[g_varImports[0]]->name, "g_detail");
    // The export record's flag value 1 is stored on cBaseEntity's replicator.
    EXPECT_EQ((*g_replicators)[entity]->exportInf->flags, 1);
}

// The export list is checked as a whole before anything is bound. An unknown class in the last
// record must undo the effect of the valid records ahead of it.
TEST_F(UnitTest, ExportNamingAnUnknownClassFailsAndBindsNothing)
{
    const int entity = ReplicatorID("cBaseEntity");
    const int flagsBefore = (*g_replicators)[entity]->exportInf->flags;
    const int rootFlags = g_baseExportInf->flags;
    tUnit u = SmallUnit();
    // The first two records are valid and carry flag 77. If binding happened record by record,
    // those flags would already have changed by the time cPhantom is rejected.
    u.exports = {{1, "cBaseClass", 77}, {1, "cBaseEntity", 77}, {1, "cPhantom"}};
    cUnitBuilder b;
    b.Unit(u);
    EXPECT_EQ(Load(b), 0);
    EXPECT_NE(log.DebugText().find("Loading Error: class invalid cPhantom!\n"), std::string::npos);
    // No half-filled maps for later loads to trust, no class table touched.
    EXPECT_EQ(g_classImports, nullptr);
    EXPECT_EQ(g_classImportCount, 0);
    EXPECT_EQ((*g_replicators)[entity]->exportInf->flags, flagsBefore);
    EXPECT_EQ(g_baseExportInf->flags, rootFlags);
}

TEST_F(UnitTest, ProjectIsFoundCompiledAndReadOnce)
{
    cUnitBuilder b;
    b.Unit(SmallUnit());
    // The built unit is written as a compiled .csc file under a temporary Data directory. That
    // directory is then registered with a file manager, so the project can be located by name.
    cDataTree tree("loader");
    tree.File("Data/Scripts/Demo.csc", std::string(b.bytes.begin(), b.bytes.end()));
    cFileManager fm(".zip", ".get");
    ASSERT_EQ(fm.AddDir(tree.Path("Data").c_str()), 1);
    cFileManager* saved = g_fileManager;
    // SmartLoadPrj finds files through the global file manager, so the test one is installed here
    // and the saved one is put back at the end.
    g_fileManager = &fm;

    // The request names a .prs project with backslashes. The log shows the compiled .csc beside it
    // was the file actually read.
    EXPECT_EQ(vm->SmartLoadPrj("Scripts\\Demo.prs", CHUNKS_DEFAULT), 1) << log.DebugText();
    EXPECT_NE(log.FileText().find("Found compiled script1: Scripts\\Demo.csc!"), std::string::npos);
    const std::string loaded = Snapshot();
    EXPECT_EQ(vm->GetClassCount(), 1);
    // The same project again, with or without extension: nothing is read.
    tree.Remove("Data/Scripts/Demo.csc");
    EXPECT_EQ(vm->SmartLoadPrj("Scripts\\Demo", CHUNKS_DEFAULT), 1);
    EXPECT_EQ(vm->SmartLoadPrj("Scripts\\Demo.csc", CHUNKS_DEFAULT), 1);
    EXPECT_EQ(vm->LoadPrj("Scripts\\Demo.prs", CHUNKS_DEFAULT), 1);
    EXPECT_EQ(Snapshot(), loaded);
    // A missing project is 0 without a message.
    log.ClearDebug();
    EXPECT_EQ(vm->SmartLoadPrj("Scripts\\Missing", CHUNKS_DEFAULT), 0);
    EXPECT_EQ(vm->LoadPrj("Scripts\\Missing.csc", CHUNKS_DEFAULT), 0);
    // A null name behaves like a missing project: it returns 0 and logs nothing.
    EXPECT_EQ(vm->SmartLoadPrj(static_cast<const char*>(nullptr), CHUNKS_DEFAULT), 0);
    EXPECT_EQ(log.DebugText(), "");
    g_fileManager = saved;
}

// Loading a project from a stream treats failure as fatal and throws. A plain unit Load instead
// returns 0.
TEST_F(UnitTest, ProjectThatDoesNotLoadEndsTheRun)
{
    cUnitBuilder bad;
    bad.Info();
    // Chunk kind 11 is unknown, so the project fails to load.
    bad.Begin(11);
    bad.End();
    std::unique_ptr<cMemFile> f(bad.Stream());
    EXPECT_ANY_THROW(vm->SmartLoadPrj(f.get(), CHUNKS_DEFAULT));
    EXPECT_NE(log.DebugText().find("Could not load the project!\n"), std::string::npos);

    // A source needs the compiler with the native declarations, which cannot be read
    // without a file system: also fatal.
    cFileManager* savedFiles = g_fileManager;
    // With no file manager, the native declarations a source needs for compiling cannot be opened.
    g_fileManager = nullptr;
    cUnitBuilder source;
    source.Text("class cShip {}\n");
    std::unique_ptr<cMemFile> s(source.Stream());
    EXPECT_ANY_THROW(vm->SmartLoadPrj(s.get(), CHUNKS_DEFAULT));
    EXPECT_NE(log.DebugText().find("Could not open script EXPort file!\n"), std::string::npos);
    g_fileManager = savedFiles;

    // A stream built from the same source with argument 1 is not fatal: the call returns 0 and no
    // class is loaded.
    std::unique_ptr<cMemFile> tiny(source.Stream(1));
    EXPECT_EQ(vm->SmartLoadPrj(tiny.get(), CHUNKS_DEFAULT), 0);
    EXPECT_EQ(vm->GetClassCount(), 0);
}

// Each case has a label for SCOPED_TRACE, a callback that writes the corrupt bytes, and a
// substring its refusal must put in the debug log.
struct tCorruptCase {
    const char* what;
    std::function<void(cUnitBuilder&)> build;
    const char* logged;
};

// A small unit changed by one field.
std::function<void(cUnitBuilder&)> Changed(std::function<void(tUnit&)> change)
{
    // The change is captured by value, so the returned builder stays usable from the static table
    // after Changed returns.
    return [change](cUnitBuilder& b) {
        // Each case starts from a fresh good unit, so exactly one field differs from a unit that
        // loads.
        tUnit u = SmallUnit("Bad");
        change(u);
        b.Unit(u);
    };
}

// A unit whose chunk of that kind claims n records.
std::function<void(cUnitBuilder&)> Counted(int kind, int32_t n)
{
    return [kind, n](cUnitBuilder& b) {
        b.Info();
        // Kind 2 is the export chunk itself. Every other kind gets a valid export chunk first, so
        // the only fault is the inflated count.
        if (kind != 2)
            b.Exp(UnitExports());
        b.Begin(kind);
        b.I32(n);
        // An export chunk's header holds three counts, as the cases at the end of the table show,
        // so two more zeros follow n here.
        if (kind == 2) {
            b.I32(0);
            b.I32(0);
        }
        // Only two words of body follow a claimed n records. The reader has to notice it is
        // running past the chunk's end rather than trust n; a count of -1 must be caught the same
        // way.
        b.I32(1);
        b.I32(1);
        b.End();
    };
}

std::function<void(cUnitBuilder&)> ChunkLength(int32_t length)
{
    return [length](cUnitBuilder& b) {
        b.Info();
        // Kind 6 holds the strings, with a single zero count. The explicit length is written in
        // place of the real one, and valid code follows so that only the length is wrong.
        b.Begin(6);
        b.I32(0);
        b.EndWithLength(length);
        b.Cod(Prologue());
    };
}

// Longer than the reader accepts for every name or text field in the cases below.
const std::string kLong(5000, 'x');

// Each entry must be refused whole, whichever chunk or field it breaks.
const tCorruptCase kCorrupt[] = {
    {"length 0", ChunkLength(0), "chunk length below its header"},
    {"length 4", ChunkLength(4), "chunk length below its header"},
    {"length 7", ChunkLength(7), "chunk length below its header"},
    {"length past the stream", ChunkLength(5000), "past the end of the stream"},
    {"unknown chunk kind",
     [](cUnitBuilder& b) {
         b.Info();
         b.Begin(11);
         b.End();
     },
     "Unknown CHUNK !: 11"},
    {"negative chunk kind",
     [](cUnitBuilder& b) {
         b.Info();
         // The log expects -16, so the kind 0xF0 is read as a signed byte.
         b.Begin(0xF0);
         b.End();
     },
     "Unknown CHUNK !: -16"},
    {"class header cut inside its chunk",
     [](cUnitBuilder& b) {
         b.Info();
         // A class chunk that claims one class but stops before that class's header is complete.
         b.Begin(4);
         b.I32(1);
         b.I32(4);
         b.I32(0);
         b.End();
     },
     "past the chunk's end"},
    {"export count 0x7FFFFFFF", Counted(2, 0x7FFFFFFF), "past the chunk's end"},
    {"function count 0x7FFFFFFF", Counted(3, 0x7FFFFFFF), "past the chunk's end"},
    {"class count 0x7FFFFFFF", Counted(4, 0x7FFFFFFF), "past the chunk's end"},
    {"string count 0x7FFFFFFF", Counted(6, 0x7FFFFFFF), "past the chunk's end"},
    {"code count 0x7FFFFFFF", Counted(7, 0x7FFFFFFF), "past the chunk's end"},
    {"include count 0x7FFFFFFF", Counted(9, 0x7FFFFFFF), "past the chunk's end"},
    {"link count 0x7FFFFFFF", Counted(10, 0x7FFFFFFF), "past the chunk's end"},
    {"class count -1", Counted(4, -1), "past the chunk's end"},
    {"5000-byte class name", Changed([](tUnit& u) { u.classes[0].name = kLong; }), "class name too long"},
    {"5000-byte parent name", Changed([](tUnit& u) { u.classes[0].parent = kLong; }), "parent name too long"},
    {"5000-byte function name", Changed([](tUnit& u) { u.functions[0].name = kLong; }), "function name too long"},
    {"5000-byte variable name", Changed([](tUnit& u) { u.classes[0].vars[0].name = kLong; }),
     "variable name too long"},
    {"5000-byte state name", Changed([](tUnit& u) { u.classes[0].states[0].name = kLong; }), "state name too long"},
    {"5000-byte string", Changed([](tUnit& u) { u.strings[0] = kLong; }), "text too long"},
    {"5000-byte include", Changed([](tUnit& u) { u.includes[0] = kLong; }), "text too long"},
    {"5000-byte export name", Changed([](tUnit& u) { u.exports[0].name = kLong; }), "export name too long"},
    {"5000-byte link name", Changed([](tUnit& u) { u.links = {{-1, kLong}}; }), "link name too long"},
    {"nameless class", Changed([](tUnit& u) { u.classes[0].name.clear(); }), "class without a name"},
    {"jump target at the code's end", Changed([](tUnit& u) { u.code[5].argument = 11; }), "jump target out of range"},
    {"negative jump target", Changed([](tUnit& u) { u.code[5] = Sys(OP_TJZ, -1); }), "jump target out of range"},
    {"call target far out", Changed([](tUnit& u) { u.code[5] = Sys(OP_CALL, 1000); }), "jump target out of range"},
    {"unknown class", Changed([](tUnit& u) { u.code[6].argument = 1; }), "unknown class"},
    {"unknown class of a managed object", Changed([](tUnit& u) { u.code[6] = Sys(OP_DEFM, 5); }), "unknown class"},
    {"unknown string", Changed([](tUnit& u) { u.code[4].argument = 2; }), "unknown string"},
    {"unknown native class", Changed([](tUnit& u) { u.code[7].argument = 2; }), "unknown native class"},
    {"unknown native function", Changed([](tUnit& u) { u.code[9].argument = 1; }), "unknown native function"},
    {"unknown native variable", Changed([](tUnit& u) { u.code[8].argument = -1; }), "unknown native variable"},
    {"negative slot", Changed([](tUnit& u) { u.code[8] = {CAT_SLT, AD_VARS, -1}; }), "slot out of range"},
    {"huge slot", Changed([](tUnit& u) { u.code[8] = Sys(OP_MVEP, 0x10000); }), "slot out of range"},
    {"negative count", Changed([](tUnit& u) { u.code[10].argument = -3; }), "negative operand"},
    {"unknown category", Changed([](tUnit& u) { u.code[8].category = 9; }), "unknown instruction category"},
    {"member outside its table", Changed([](tUnit& u) { u.classes[0].functions[0].entry = 2; }),
     "member function outside its function table"},
    {"state member outside its table", Changed([](tUnit& u) { u.classes[0].states[0].functions[0].entry = -1; }),
     "member function outside its function table"},
    {"table entry outside the code", Changed([](tUnit& u) { u.classes[0].own[1].entry = 11; }),
     "function table outside the unit's code"},
    {"state entry outside the code", Changed([](tUnit& u) { u.classes[0].states[0].own[0].entry = 0x7FFFFFF0; }),
     "code address out of range"},
    {"function entry outside the code", Changed([](tUnit& u) { u.functions[0].entry = 11; }),
     "function table outside the unit's code"},
    {"short base table", Changed([](tUnit& u) { u.classes[0].base.resize(5); }), "bad function table length"},
    {"native parent outside the exports", Changed([](tUnit& u) { u.classes[0].nativeParent = 2; }),
     "native parent outside the exports"},
    {"bound link operand", Changed([](tUnit& u) { u.links = {{0, "Ship"}}; }), "link with a bound operand"},
    {"export of unknown kind", Changed([](tUnit& u) { u.exports[2].kind = 2; }), "Loading Error: description invalid g_detail!"},
    {"unknown export function", Changed([](tUnit& u) { u.exports[3].name = "Scream"; }),
     "Loading Error: static function invalid Scream!"},
    {"unknown export variable", Changed([](tUnit& u) { u.exports[2].name = "g_none"; }),
     "Loading Error: static variabile invalid g_none!"},
    {"good module, then a bad one: both go",
     [](cUnitBuilder& b) {
         // The first module alone is valid. The second jumps to 40, so the whole unit is refused
         // and neither module stays loaded.
         b.Unit(SmallUnit("First"));
         tUnit u = SmallUnit("Second");
         u.code[5].argument = 40;
         b.Unit(u);
     },
     "jump target out of range"},
    {"export counts that do not add up",
     [](cUnitBuilder& b) {
         b.Info();
         // The first count (1) differs from the sum of the other two (2 + 0).
         b.Begin(2);
         b.I32(1);
         b.I32(2);
         b.I32(0);
         b.End();
     },
     "export counts do not add up"},
    {"export counts that do not match the records",
     [](cUnitBuilder& b) {
         b.Info();
         b.Begin(2);
         // Here the counts add up, but the single record that follows does not match them.
         b.I32(1);
         b.I32(0);
         b.I32(1);
         b.I32(0), b.I32(0), b.I32(3), b.I32(5), b.I32(0), b.I32(0);
         b.Text("Print");
         b.End();
     },
     "export counts do not match the records"},
};

// After a good unit is loaded, every corrupt unit must return 0 and log the general refusal plus
// its own reason. It must leave the snapshot and the global function count exactly as they were.
TEST_F(UnitTest, CorruptUnitsAreRefusedAndTheMachineKeepsWhatItHad)
{
    cUnitBuilder good;
    good.Unit(SmallUnit("Keep"));
    ASSERT_EQ(Load(good), 1) << log.DebugText();
    const std::string before = Snapshot();
    const int32_t total = g_globalFncCount;
    for (const tCorruptCase& c : kCorrupt) {
        SCOPED_TRACE(c.what);
        // Export chunks bind only while no maps exist.
        FreeImportMaps();
        log.ClearDebug();
        cUnitBuilder b;
        c.build(b);
        EXPECT_EQ(Load(b), 0);
        EXPECT_NE(log.DebugText().find("Compiled unit refused"), std::string::npos) << log.DebugText();
        EXPECT_NE(log.DebugText().find(c.logged), std::string::npos) << log.DebugText();
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(g_globalFncCount, total);
    }
    // Still loads good units.
    cUnitBuilder next;
    next.Unit(SmallUnit("Next"));
    EXPECT_EQ(Load(next), 1) << log.DebugText();
    // Only Keep and Next are counted, so no refused case left a class behind.
    EXPECT_EQ(vm->GetClassCount(), 2);
}

// Loads every prefix of a good unit, from 0 bytes up to one short of the whole.
TEST_F(UnitTest, EveryTruncationOfAGoodUnitIsRefusedOrHarmless)
{
    cUnitBuilder keep;
    keep.Unit(SmallUnit("Keep"));
    cUnitBuilder b;
    b.Unit(SmallUnit("Cut"));
    ASSERT_EQ(Load(keep), 1);
    const std::string before = Snapshot();
    for (size_t k = 0; k < b.bytes.size(); ++k) {
        SCOPED_TRACE(k);
        // A cut inside a chunk's body is refused; a cut inside a header ends the stream there.
        size_t chunk = 0;
        // Finds the start of the last chunk that begins at or before the cut point.
        for (size_t start : b.chunkStarts)
            if (start <= k)
                chunk = start;
        int result = Load(b, k);
        // Chunk headers are 8 bytes. A cut at least 8 bytes past a chunk's start lands in its body
        // and must be refused.
        if (k >= chunk + 8) {
            EXPECT_EQ(result, 0);
        }
        // A cut inside the very first header leaves no chunk at all, and that loads as an empty
        // success.
        if (k < 8) {
            EXPECT_EQ(result, 1);
        }
        if (result == 0 || k < 8) {
            EXPECT_EQ(Snapshot(), before);
            continue;
        }
        // Whole chunks before the code: nothing that points into code that is not there.
        for (int i = 0; i < vm->GetFunctionCount(); ++i)
            EXPECT_LT(vm->GetFncInfo(i)->entry, vm->GetCodeCount());
        // The partial load changed the machine, so it is cleared and Keep reloaded, restoring the
        // baseline for the next cut.
        vm->UnloadAll();
        ASSERT_EQ(Load(keep), 1);
        ASSERT_EQ(Snapshot(), before);
    }
}

TEST_F(UnitTest, ClassFileRegistryIsReadOnlyWhenAskedFor)
{
    cUnitBuilder b;
    b.Info();
    b.ClsInf({"Ship", "Boat", "Ship"});
    // Bit 0x200 enables reading the class-file registry chunk. A duplicate class name is logged,
    // not fatal.
    const int flags = CHUNKS_DEFAULT | 0x200;
    std::unique_ptr<cMemFile> f(b.Stream());
    EXPECT_EQ(vm->LoadPrj(f.get(), flags, "Scripts\\Ships.prs"), 1) << log.DebugText();
    EXPECT_NE(log.DebugText().find("Class allready defined : Ship!\n"), std::string::npos);
    f.reset(b.Stream());
    // A different case and extension still match the registered file. The log shows the name
    // without its extension.
    EXPECT_EQ(vm->LoadPrj(f.get(), flags, "SCRIPTS\\ships.csc"), 1);
    EXPECT_NE(log.DebugText().find("Script file allready registered : SCRIPTS\\ships!\n"), std::string::npos);
    // The registry keys classes by the file they came from: without a name it is refused.
    f.reset(b.Stream());
    EXPECT_EQ(vm->LoadPrj(f.get(), flags, nullptr), 0);
    // The game's flags skip it.
    f.reset(b.Stream());
    EXPECT_EQ(vm->LoadPrj(f.get(), CHUNKS_DEFAULT, nullptr), 1);
}

TEST_F(UnitTest, QueriesWalkTheClassChainAndStopOnLoops)
{
    // Builds a class with one variable. A non-negative nativeParent marks the parent as native
    // with parentKind 3; otherwise the parent is a script class with kind 2.
    auto cls = [](const char* name, const char* parent, int nativeParent, const char* var, int offset) {
        tUnitClass c;
        c.name = name;
        c.parent = parent;
        c.parentKind = nativeParent >= 0 ? 3 : 2;
        c.nativeParent = nativeParent;
        c.parentIsNative = nativeParent >= 0;
        c.vars = {{var, offset}};
        return c;
    };
    tUnit u;
    u.exports = UnitExports();
    u.functions = {{"Main", 4}};
    // Top inherits from Mid, and Mid from Root, which has native parent 0. LoopA and LoopB name
    // each other, so any walk up their chain must stop instead of cycling.
    u.classes = {cls("Root", "", 0, "hp", 0), cls("Mid", "Root", -1, "ammo", 4), cls("Top", "Mid", -1, "fuel", 8),
                 cls("LoopA", "LoopB", -1, "a", 0), cls("LoopB", "LoopA", -1, "b", 0)};
    u.code = Prologue();
    u.code.push_back(Sys(OP_RET));
    cUnitBuilder b;
    b.Unit(u);
    ASSERT_EQ(Load(b), 1) << log.DebugText();

    // Native variables report the index recorded in the base export info, not a script offset.
    const int lifeTime = g_baseExportInf->variables->items[g_baseExportInf->SearchVar("m_lifeTime")]->index;
    struct {
        int cls;
        const char* name;
        int position, kind;
    } handles[] = {{2, "ammo", 4, 0}, {2, "hp", 0, 0}, {2, "m_lifeTime", lifeTime, 1}, {2, "nothing", -1, -1},
                   {99, "hp", -1, -1}, {3, "nothing", -1, -1}};
    for (auto& h : handles) {
        SCOPED_TRACE(h.name);
        std::unique_ptr<tVarHandle> v(vm->GetVarHandle(h.cls, h.name));
        if (h.kind < 0) {
            EXPECT_EQ(v, nullptr);
            continue;
        }
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->position, h.position);
        EXPECT_EQ(v->kind, h.kind);
    }

    // Starts at 5 so the checks can show that IsBasedOn overwrites it.
    int native = 5;
    EXPECT_EQ(vm->IsBasedOn(2, "Root", &native), 1);
    EXPECT_EQ(vm->IsBasedOn(2, "Top", &native), 1);
    EXPECT_EQ(vm->IsBasedOn(2, "Other", &native), 0);
    // After a failed search along Top's chain, the native parent found at its root (0) is
    // reported.
    EXPECT_EQ(native, 0);
    EXPECT_EQ(vm->IsBasedOn(3, "Other", &native), 0);
    // The looping chain has no native root, so -1 is reported.
    EXPECT_EQ(native, -1);
    native = 5;
    EXPECT_EQ(vm->IsBasedOn(-1, "Root", &native), 0);
    EXPECT_EQ(native, -1);

    // Only Main was defined, so indices 1 and -1 both give no function.
    ASSERT_NE(vm->GetFncInfo(0), nullptr);
    EXPECT_STREQ(vm->GetFncInfo(0)->name, "Main");
    EXPECT_EQ(vm->GetFncInfo(1), nullptr);
    EXPECT_EQ(vm->GetFncInfo(-1), nullptr);
}

TEST_F(UnitTest, UnloadAllForgetsEveryProjectAndBuffersNeedTheCompiler)
{
    const std::string empty = Snapshot();
    cUnitBuilder b;
    b.Unit(SmallUnit());
    ASSERT_EQ(Load(b), 1);
    // UnloadAll returns the machine to the empty snapshot and drops the dependency list, but the
    // main state remains. The same bytes load again afterwards.
    vm->UnloadAll();
    EXPECT_EQ(Snapshot(), empty);
    EXPECT_EQ(vm->GetDependencies(), nullptr);
    EXPECT_NE(vm->GetMainState(), nullptr);
    ASSERT_EQ(Load(b), 1) << log.DebugText();
    EXPECT_EQ(vm->GetClassCount(), 1);

    // A one-character buffer parses, and running an empty null buffer returns 0.
    EXPECT_EQ(vm->ParseBuffer("x", 1), 1);
    EXPECT_EQ(vm->RunBuffer(nullptr, 0), 0);
    // Without the native declarations a buffer cannot compile: fatal, and the machine is
    // not left busy.
    cFileManager* savedFiles = g_fileManager;
    g_fileManager = nullptr;
    // Even a buffer with no declared natives must be compiled against them, so with no file
    // manager this throws.
    EXPECT_ANY_THROW(vm->RunBuffer("Print(\"hi\");", 14));
    EXPECT_NE(log.DebugText().find("Could not open script EXPort file!\n"), std::string::npos);
    log.ClearDebug();
    // The second call fails the same way, rather than being turned away as if the first were still
    // running.
    EXPECT_ANY_THROW(vm->RunBuffer("Print(\"hi\");", 14));
    EXPECT_NE(log.DebugText().find("Could not open script EXPort file!\n"), std::string::npos);
    g_fileManager = savedFiles;
}

}  // namespace
