// Loading of projects and compiled units into the machine, and the queries over the
// loaded classes. A unit is checked as it is read: every length, count and operand
// against its chunk and the loaded tables. A bad unit is refused whole, and the
// machine keeps exactly what it had before the load.
#include "Script/Runtime/VMachine.h"

#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/FileManager.h"
#include "Core/Log.h"
#include "Core/StrHash.h"
#include "Script/Runtime/BaseClass.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Export.h"
#include "Script/Runtime/Replicator.h"
#include "Script/Runtime/ScrClass.h"
#include "Script/Runtime/UnitReader.h"
#include "Script/StrTable.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

// Loads compiled units into the machine's code, string, class and function tables, checking each
// value against its chunk and the tables already loaded. LoadPrj(cFile*) takes a tLoadMark, sets
// the module bases with BeginModule and sends each selected chunk to its loader. After each code
// chunk it relocates that module, checks that its function tables point into its own code, and
// starts the next module. A refused unit is rolled back to the mark, and SmartLoadPrj relinks from
// the first new class once a project is in. g_globalFncCount holds the global function total after
// the latest function chunk and is restored with the mark.
int32_t g_globalFncCount = 0;

namespace {

// A record's fixed words, one by one; false at the first that does not fit.
template <size_t N>
bool ReadWords(cChunkReader& r, int32_t (&w)[N])
{
    // Words are read in array order and the loop stops at the first failed read, so earlier words
    // are already written; a caller must not use the array after false.
    for (int32_t& x : w)
        if (!r.I32(x))
            return false;
    return true;
}

// Kinds are numbered from 1. CHUNK_KIND_COUNT is one past the last kind and bounds both the kind
// check in LoadPrj and the size of ChunkFlag's table.
enum {
    CHUNK_INFO = 1,
    CHUNK_EXP,
    CHUNK_GLFNC,
    CHUNK_CLS,
    CHUNK_ID,
    CHUNK_STR,
    CHUNK_COD,
    CHUNK_CLSINF,
    CHUNK_DEPENDENCIES,
    CHUNK_LNK,
    CHUNK_KIND_COUNT
};

// Smallest sizes of the records, so that a count is checked before anything is made for it.
enum {
    // Each size is the least number of bytes one record takes. It is passed to the reader's Fits
    // with a record count, so a corrupt count is refused before any array is made for it.
    EXP_RECORD_SIZE = 24,
    FNC_RECORD_SIZE = 24,
    VAR_RECORD_SIZE = 16,
    STATE_RECORD_SIZE = 28,
    CLASS_RECORD_SIZE = 48,
    ENTRY_SIZE = 12,
    LINK_RECORD_SIZE = 12,
    HASH_BUCKETS = 128,
    MEMBER_HASH_BUCKETS = 32
};

// No frame, object or native part has this many words: a slot at or above it is corrupt.
const int32_t kSlotLimit = 0x10000;
// The code array's byte size must fit a 32-bit signed count.
const int32_t kCodeLimit = 0x7FFFFFFF / INSTRUCTION_SIZE;

// Maps a chunk kind to its bit in LoadPrj's flags; only chunks whose bit is set are loaded. For
// example, CHUNK_COD (7) gives 0x80. Dependencies take 0x200 and links 0x100, out of kind order.
// Kind 0 and out-of-range kinds give 0, so they are never selected.
int ChunkFlag(int kind)
{
    static const int flags[CHUNK_KIND_COUNT] = {0, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x200, 0x100, 0x400};
    return kind > 0 && kind < CHUNK_KIND_COUNT ? flags[kind] : 0;
}

// Assembles a little-endian word: bytes 10 00 00 00 give 16. Each byte is widened to unsigned
// before shifting, so the top byte's shift cannot overflow a signed int.
int32_t ReadLe32(const unsigned char* b)
{
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

// Removes every entry whose value is at or above mark.
void DropHashFrom(cStrHash* hash, int mark)
{
    // Each bucket's head node is only the start of its chain and is dereferenced without a check,
    // so every bucket must hold one. Only the nodes after the head are tested.
    if (!hash)
        return;
    for (int i = 0; i < hash->count; ++i)
        for (cHNod* prev = hash->buckets[i]; prev->next;) {
            cHNod* n = prev->next;
            // Values are indices into a table that Restore has cut back to mark, so entries at or
            // above it would name freed items. prev advances only past a kept node, so runs of
            // removed nodes are all seen.
            if (n->value >= mark) {
                prev->next = n->next;
                delete n;
            } else {
                prev = n;
            }
        }
}

// The project's key: the name up to its last '.', unless that '.' leads the name.
std::string ProjectKey(const char* name)
{
    // For example, "game.scr" gives "game", "a.b.c" gives "a.b", and both "game" and ".scr" stay
    // whole.
    const char* dot = std::strrchr(name, '.');
    if (!dot || dot == name)
        return name;
    return std::string(name, dot - name);
}

// Adds the code base to a bound entry; an entry the sum would overflow is refused.
bool Rebase(int32_t& entry, int32_t codeBase, cChunkReader& r)
{
    // A negative entry is unbound: it waits for the relink and is left as it is.
    if (entry < 0)
        return true;
    // The test is written as a subtraction so that it cannot overflow itself. With codeBase 100,
    // an entry of 5 becomes 105.
    if (entry > kCodeLimit - codeBase)
        return r.Fail("code address out of range");
    entry += codeBase;
    return true;
}

// *table is set before any entry is read, so a partial table stays reachable from its owner when a
// read fails.
bool ReadEntries(cChunkReader& r, int32_t count, int32_t codeBase, tFncEntry** table)
{
    *table = nullptr;
    if (count <= 0)
        return true;
    if (!r.Fits(count, ENTRY_SIZE, "function table past the chunk's end"))
        return false;
    tFncEntry* t = new tFncEntry[count];
    *table = t;
    // Each entry is three words: code address, frame size and link operand (ENTRY_SIZE 12). Only
    // the address is rebased.
    for (int32_t i = 0; i < count; ++i)
        if (!r.I32(t[i].entry) || !r.I32(t[i].frameSize) || !r.I32(t[i].link) || !Rebase(t[i].entry, codeBase, r))
            return false;
    return true;
}

// Every bound entry lies in the module's code.
bool EntriesInCode(const tFncEntry* table, int32_t count, int32_t from, int32_t to)
{
    // The range is half-open, [from, to). Unbound negative entries pass.
    for (int32_t i = 0; i < count; ++i)
        if (table[i].entry >= 0 && (table[i].entry < from || table[i].entry >= to))
            return false;
    return true;
}

// Deletes the links from index from on; with deleteList the list goes too.
void FreeLinks(cPtrArray<cExternLink>*& links, int from, bool deleteList = false)
{
    // last is set to from - 1 so the list keeps its first from links. deleteList is used when no
    // list existed before the load being undone.
    if (!links)
        return;
    for (int i = from; i <= links->last; ++i)
        delete links->items[i];
    if (links->last >= from)
        links->last = from - 1;
    if (deleteList) {
        delete links;
        links = nullptr;
    }
}

void TruncateTable(cStrTable* table, int from)
{
    if (!table)
        return;
    // Removes entries from the top down, first the hash's entry for index i and then the item.
    for (int i = table->last; i >= from; --i) {
        if (table->hash)
            table->hash->Delete(i);
        delete table->items[i];
    }
    if (table->last >= from)
        table->last = from - 1;
}

// The replicator of exactly that name, searching class IDs from 0 up; -1 when none.
int FindReplicator(const char* name)
{
    // A linear search, so when names repeat the lowest id wins.
    if (!g_replicators)
        return -1;
    for (int id = 0; id < g_replicators->GetSize(); ++id) {
        cClassReplicator* r = (*g_replicators)[id];
        if (r && r->name && std::strcmp(r->name, name) == 0)
            return id;
    }
    return -1;
}

// Returns a position in the export list, which is what the import maps hold.
int FindExport(const tExportList* list, const char* name)
{
    if (!list)
        return -1;
    for (int i = 0; i <= list->last; ++i)
        if (list->items[i] && list->items[i]->name && std::strcmp(list->items[i]->name, name) == 0)
            return i;
    return -1;
}

}  // namespace

// What the machine held before a load, to give it back when a unit is refused.
struct cVMachine::tLoadMark {
    // Each field is a table's item count (one past its last index) at the time of the mark.
    // hadLinks tells an absent link list from an empty one.
    int32_t code, strings, classes, functions, unresolved, links, dependencies, files, globalFncCount;
    bool hadLinks;
};

cVMachine::tLoadMark cVMachine::Mark() const
{
    // m_strings, m_classes and m_functions are read without a null check, so they must exist;
    // UnloadAll recreates them after FreeProgram.
    return {m_codeCount,
            m_strings->last + 1,
            m_classes->last + 1,
            m_functions->last + 1,
            static_cast<int32_t>(m_unresolved.size()),
            m_links ? m_links->last + 1 : 0,
            m_dependencies ? m_dependencies->last + 1 : 0,
            m_files ? m_files->last + 1 : 0,
            g_globalFncCount,
            m_links != nullptr};
}

void cVMachine::Restore(const tLoadMark& mark)
{
    // The code array is not shrunk, only its count. Instructions past the mark stay allocated and
    // are overwritten by the next code chunk.
    m_codeCount = mark.code;
    ++m_codeVersion;
    // Strings come from the reader's Text and are released with free, while classes and functions
    // are deleted. Each table is cut from the top down before its hash drops the indices at or
    // above the mark.
    for (int i = m_strings->last; i >= mark.strings; --i)
        std::free(m_strings->items[i]);
    if (m_strings->last >= mark.strings)
        m_strings->last = mark.strings - 1;
    for (int i = m_classes->last; i >= mark.classes; --i)
        delete m_classes->items[i];
    if (m_classes->last >= mark.classes)
        m_classes->last = mark.classes - 1;
    DropHashFrom(m_classHash, mark.classes);
    for (int i = m_functions->last; i >= mark.functions; --i)
        delete m_functions->items[i];
    if (m_functions->last >= mark.functions)
        m_functions->last = mark.functions - 1;
    DropHashFrom(m_fncHash, mark.functions);
    // Drops the instruction positions that Relocate queued during this load.
    m_unresolved.resize(mark.unresolved);
    FreeLinks(m_links, mark.links, !mark.hadLinks);
    TruncateTable(m_dependencies, mark.dependencies);
    TruncateTable(m_files, mark.files);
    // Values in m_classFiles are file indices, so they are dropped by the file mark.
    DropHashFrom(m_classFiles, mark.files);
    g_globalFncCount = mark.globalFncCount;
}

// Records where the next module starts in each table. Relocate adds m_codeBase and the class and
// string bases to module-relative operands, CheckInstruction counts classes and strings from these
// bases, and CheckModule checks only items past them. It runs at the start of a load, after each
// code chunk, and after a rollback.
void cVMachine::BeginModule()
{
    m_strBase = m_strings->last + 1;
    m_codeBase = m_codeCount;
    m_classBase = m_classes->last + 1;
    m_fncBase = m_functions->last + 1;
}

// --- project loading ----------------------------------------------------------

int cVMachine::SmartLoadPrj(const char* name, int flags)
{
    TRACE_BEGIN("cVMachine::SmartLoadPrj");
    if (!name)
        return 0;
    // The key drops the extension, so "ai.src" and "ai" name the same project and the second
    // request returns 1 without opening anything.
    std::string key = ProjectKey(name);
    if (!m_projects)
        m_projects = new cStrHash(HASH_BUCKETS);
    if (m_projects->Find(key.c_str()) != -1)
        return 1;
    if (!g_fileManager)
        return 0;
    cFile* file = nullptr;
    const char* dot = std::strrchr(name, '.');
    // With a dot, "ai.src" first tries "ai" plus the compiled extension and then "ai.src" itself.
    // Without a dot, "ai" tries the compiled and then the source extension. Only the dotless form
    // adds m_sourceExt.
    if (dot) {
        std::string compiled = std::string(name, dot - name) + (m_compiledExt ? m_compiledExt : "");
        file = g_fileManager->Open(compiled.c_str());
        if (file)
            g_log.Print(LOG_TALVER, "Found compiled script1: %s!\n", compiled.c_str());
        else
            file = g_fileManager->Open(name);
    } else {
        std::string compiled = std::string(name) + (m_compiledExt ? m_compiledExt : "");
        file = g_fileManager->Open(compiled.c_str());
        if (file) {
            g_log.Print(LOG_TALVER, "Found compiled script2: %s!\n", compiled.c_str());
        } else {
            std::string source = std::string(name) + (m_sourceExt ? m_sourceExt : "");
            file = g_fileManager->Open(source.c_str());
        }
    }
    if (!file)
        return 0;
    // Entered before loading: a project is loaded or attempted once per machine.
    m_projects->Add(key.c_str(), 1);
    int result = 0;
    // The file is closed and deleted on any exception before it is rethrown, as well as on a
    // normal return.
    try {
        result = SmartLoadPrj(file, flags);
    } catch (...) {
        file->Close();
        delete file;
        throw;
    }
    file->Close();
    delete file;
    return result;
    TRACE_END;
}

int cVMachine::SmartLoadPrj(cFile* file, int flags)
{
    TRACE_BEGIN("cVMachine::SmartLoadPrj");
    if (!file)
        return 0;
    // Taken before loading, so Relink binds only the tables of classes this project adds.
    int firstClass = m_classes->last + 1;
    unsigned char magic[2];
    if (file->Read(magic, 2) < 2)
        return 0;
    file->Seek(0, 0);
    // The two bytes "RS" mark a compiled unit; anything else goes to the compiler. The seek back
    // lets either path read from the first byte.
    if (magic[0] == 'R' && magic[1] == 'S') {
        g_log.Print(LOG_TALVER, "Loading compiled script !\n");
        if (!LoadPrj(file, flags, nullptr))
            RaiseFatal(LOG_SCRIPTER, "Could not load the project!\n");
    } else if (!CompileAndLoad(file, flags)) {
        RaiseFatal(LOG_SCRIPTER, "Could not compile main project!\n");
    }
    // Runs once the whole project is in, so symbols that one unit takes from another can be found.
    Relink(firstClass);
    return 1;
    TRACE_END;
}

// Unlike SmartLoadPrj, the key is entered only after a successful load, so a project whose load
// failed can be tried again.
int cVMachine::LoadPrj(const char* name, int flags)
{
    TRACE_BEGIN("cVMachine::LoadPrj");
    if (!name)
        return 0;
    std::string key = ProjectKey(name);
    if (!m_projects)
        m_projects = new cStrHash(HASH_BUCKETS);
    if (m_projects->Find(key.c_str()) != -1)
        return 1;
    cFile* file = g_fileManager ? g_fileManager->Open(name) : nullptr;
    if (!file)
        return 0;
    int result = LoadPrj(file, flags, nullptr);
    file->Close();
    delete file;
    if (result)
        m_projects->Add(key.c_str(), 1);
    return result;
    TRACE_END;
}

int cVMachine::LoadPrj(cFile* file, int flags, const char* fileName)
{
    TRACE_BEGIN("cVMachine::LoadPrj");
    if (!file)
        return 0;
    const tLoadMark mark = Mark();
    const int32_t streamSize = file->GetSize();
    int kind = 0;
    int32_t start = 0;
    const char* why = nullptr;
    BeginModule();
    while (!why) {
        // start is where each chunk begins. Byte 2 of the header holds the kind and bytes 4 to 7
        // the length, which counts the header, so the next chunk starts at start + length.
        start = file->GetPos();
        unsigned char header[CHUNK_HEADER_SIZE];
        if (start < 0 || file->Read(header, CHUNK_HEADER_SIZE) < CHUNK_HEADER_SIZE)
            break;  // no further header: the stream is done
        // Read as a signed byte, so a kind byte above 127 becomes negative and is refused as
        // unknown.
        kind = static_cast<int8_t>(header[2]);
        const int32_t length = ReadLe32(header + 4);
        if (kind < 1 || kind >= CHUNK_KIND_COUNT) {
            g_log.Print(LOG_SCRIPTER, "Unknown CHUNK !: %i\n", kind);
            why = "unknown chunk kind";
            break;
        }
        // A length below the header would read the same header again without end.
        if (length < CHUNK_HEADER_SIZE) {
            why = "chunk length below its header";
            break;
        }
        // Compared as streamSize - start so that start + length cannot overflow.
        if (streamSize < 0 || length > streamSize - start) {
            why = "chunk runs past the end of the stream";
            break;
        }
        // An unselected chunk is still checked for its bounds and is then skipped by the seek
        // below.
        if (flags & ChunkFlag(kind)) {
            // The reader covers only the chunk's body, from just after the header up to start +
            // length.
            cChunkReader reader(file, start + CHUNK_HEADER_SIZE, start + length);
            if (!LoadChunk(kind, reader, fileName)) {
                why = reader.Why() ? reader.Why() : "chunk refused";
                break;
            }
            // Classes and global functions are rebased with m_codeBase while they are read, and
            // CheckModule compares them with the code chunk that closes the module. So a module's
            // class and function chunks must come before its code chunk.
            if (kind == CHUNK_COD) {
                Relocate();
                if (!CheckModule()) {
                    why = "function table outside the unit's code";
                    break;
                }
                BeginModule();
            }
        }
        // The seek goes to the next chunk however much the loader read, so unread trailing bytes
        // are skipped.
        if (file->Seek(start + length, 0) != 0)
            why = "cannot seek to the next chunk";
    }
    // Chunks after the last code chunk form a module without code.
    if (!why && !CheckModule())
        why = "function table outside the unit's code";
    if (why) {
        g_log.Print(LOG_SCRIPTER, "Compiled unit refused: chunk %i at %i: %s\n", kind, start, why);
        // Restore gives the tables back their sizes at the mark. BeginModule then makes the bases
        // match them again for the next load.
        Restore(mark);
        BeginModule();
        return 0;
    }
    return 1;
    TRACE_END;
}

int cVMachine::LoadChunk(int kind, cChunkReader& r, const char* fileName)
{
    // ID and info chunks are accepted without reading their bodies; LoadPrj's seek skips them.
    switch (kind) {
    case CHUNK_INFO:
        return LoadInfo(r);
    case CHUNK_EXP:
        return LoadExp(r);
    case CHUNK_GLFNC:
        return LoadGlFnc(r);
    case CHUNK_CLS:
        return LoadCls(r);
    case CHUNK_ID:
        return 1;
    case CHUNK_STR:
        return LoadStr(r);
    case CHUNK_COD:
        return LoadCod(r);
    case CHUNK_CLSINF:
        return LoadClsInf(r, fileName);
    case CHUNK_DEPENDENCIES:
        return LoadDependencies(r);
    case CHUNK_LNK:
        return LoadLnk(r);
    default:
        return 0;
    }
}

bool cVMachine::CheckModule()
{
    // Only classes and functions loaded since the module began are checked; earlier modules were
    // checked against their own code.
    for (int i = m_classBase; i <= m_classes->last; ++i) {
        cScrClass* c = m_classes->items[i];
        if (!EntriesInCode(c->ownTable, c->ownCount, m_codeBase, m_codeCount) ||
            !EntriesInCode(c->baseTable, c->baseCount, m_codeBase, m_codeCount))
            return false;
        for (int s = 0; c->states && s <= c->states->last; ++s) {
            cStaClass* st = c->states->items[s];
            if (!EntriesInCode(st->ownTable, st->ownCount, m_codeBase, m_codeCount) ||
                !EntriesInCode(st->baseTable, st->baseCount, m_codeBase, m_codeCount))
                return false;
        }
    }
    for (int i = m_fncBase; i <= m_functions->last; ++i) {
        int32_t entry = m_functions->items[i]->entry;
        if (entry < m_codeBase || entry >= m_codeCount)
            return false;
    }
    return true;
}

// --- chunk loaders --------------------------------------------------------------

int cVMachine::LoadInfo(cChunkReader&)
{
    return 1;
}

int cVMachine::LoadExp(cChunkReader& r)
{
    TRACE_BEGIN("cVMachine::LoadExp");
    // The first export chunk of the run binds every later unit: they are compiled
    // against the same declaration file.
    if (g_classImports)
        return 1;
    int32_t total, functions, variables;
    if (!r.I32(total) || !r.I32(functions) || !r.I32(variables))
        return 0;
    // The sum is taken in 64 bits so that two large counts cannot wrap. Because every record must
    // be a class, function or variable, and both of those counts are matched later, the classes
    // are exactly total - functions - variables.
    if (functions < 0 || variables < 0 || int64_t(functions) + variables > total)
        return r.Fail("export counts do not add up");
    if (!r.Fits(total, EXP_RECORD_SIZE, "export records past the chunk's end"))
        return 0;
    // When either export list is missing, cClassManager::InitLists is called before any name is
    // looked up.
    if (!g_exportFunctions || !g_exportVariables)
        cClassManager::InitLists();

    // Resolve every record first: a failure leaves the maps and the class tables untouched.
    struct tRecord {
        // A record is six words: w[2] is the kind, w[3] the name length and w[5] the flags. The
        // other words are not used here.
        int32_t kind, flags, target;
        std::string name;
    };
    std::vector<tRecord> records;
    records.reserve(total);
    int32_t classes = 0, fncs = 0, vars = 0;
    for (int32_t i = 0; i < total; ++i) {
        int32_t w[6];
        if (!ReadWords(r, w))
            return 0;
        char* name = nullptr;
        if (!r.Text(w[3], UNIT_NAME_LIMIT, &name, "export name too long"))
            return 0;
        tRecord rec{w[2], w[5], -1, name};
        std::free(name);
        // Kind 1 is a class, 3 a static function, and 4 or 8 a variable. A class named cBaseClass
        // keeps target -1.
        switch (rec.kind) {
        case 1:
            ++classes;
            if (rec.name != "cBaseClass") {
                rec.target = FindReplicator(rec.name.c_str());
                if (rec.target < 0) {
                    g_log.Print(LOG_SCRIPTER, "Loading Error: class invalid %s!\n", rec.name.c_str());
                    return r.Fail("export names an unknown class");
                }
            }
            break;
        case 3:
            ++fncs;
            rec.target = FindExport(g_exportFunctions, rec.name.c_str());
            if (rec.target < 0) {
                g_log.Print(LOG_SCRIPTER, "Loading Error: static function invalid %s!\n", rec.name.c_str());
                return r.Fail("export names an unknown function");
            }
            break;
        case 4:
        case 8:
            ++vars;
            rec.target = FindExport(g_exportVariables, rec.name.c_str());
            if (rec.target < 0) {
                g_log.Print(LOG_SCRIPTER, "Loading Error: static variabile invalid %s!\n", rec.name.c_str());
                return r.Fail("export names an unknown variable");
            }
            break;
        default:
            g_log.Print(LOG_SCRIPTER, "Loading Error: description invalid %s!\n", rec.name.c_str());
            return r.Fail("export record of unknown kind");
        }
        records.push_back(std::move(rec));
    }
    if (fncs != functions || vars != variables)
        return r.Fail("export counts do not match the records");

    // Everything resolved: bind the class tables and install the maps.
    int32_t* classMap = new int32_t[classes > 0 ? classes : 1];
    int32_t* fncMap = new int32_t[fncs > 0 ? fncs : 1];
    int32_t* varMap = new int32_t[vars > 0 ? vars : 1];
    int32_t nc = 0, nf = 0, nv = 0;
    for (const tRecord& rec : records) {
        if (rec.kind == 3) {
            fncMap[nf++] = rec.target;
            continue;
        }
        if (rec.kind != 1) {
            varMap[nv++] = rec.target;
            continue;
        }
        classMap[nc++] = rec.target;
        // Target -1 (cBaseClass) goes into the class map as -1, which FindNative and GetVarHandle
        // read as g_baseExportInf, and its flags go there.
        if (rec.target < 0) {
            if (g_baseExportInf)
                g_baseExportInf->flags = rec.flags;
            continue;
        }
        cClassReplicator* rep = (*g_replicators)[rec.target];
        if (!rep->exportInf) {
            g_log.Print(LOG_SCRIPTER, "Replicator export member not found: %s\n", rec.name.c_str());
            continue;
        }
        // Searches every replicator for the parent's name and does not stop at a match, so with
        // duplicate names the highest id is taken.
        if (rep->parent && rep->parent->name)
            for (int id = 0; id < g_replicators->GetSize(); ++id) {
                cClassReplicator* p = (*g_replicators)[id];
                if (p && p->name && std::strcmp(p->name, rep->parent->name) == 0)
                    rep->exportInf->parentClassId = id;
            }
        rep->exportInf->flags = rec.flags;
    }
    // The maps are replaced only now, after every record has resolved, so a refused chunk leaves
    // the earlier maps in place.
    FreeImportMaps();
    g_classImports = classMap;
    g_classImportCount = nc;
    g_fncImports = fncMap;
    g_fncImportCount = nf;
    g_varImports = varMap;
    g_varImportCount = nv;
    return 1;
    TRACE_END;
}

bool cVMachine::ImportClsFnc(cChunkReader& r, cFncClass* f)
{
    // A function record is six words: w[0] return type, w[1] parameter count, w[2] name length,
    // w[3] entry, w[4] locals size. The name and then one type word per parameter follow it.
    int32_t w[6];
    if (!ReadWords(r, w))
        return false;
    f->returnType = w[0];
    f->entry = w[3];
    f->localsSize = w[4];
    if (w[2] < 1)
        return r.Fail("function without a name");
    if (!r.Text(w[2], UNIT_NAME_LIMIT, &f->name, "function name too long"))
        return false;
    if (!r.Fits(w[1], 4, "parameter count past the chunk's end"))
        return false;
    f->paramCount = w[1];
    if (w[1] > 0) {
        // paramTypes is attached to f before it is filled, so a failed read leaves it with f for
        // the caller to delete.
        f->paramTypes = new int32_t[w[1]];
        for (int32_t i = 0; i < w[1]; ++i)
            if (!r.I32(f->paramTypes[i]))
                return false;
    }
    return true;
}

bool cVMachine::ImportClsVar(cChunkReader& r, cVarClass* v)
{
    // A variable record is four words: w[0] type, w[1] name length, w[2] byte offset. The name
    // follows.
    int32_t w[4];
    if (!ReadWords(r, w))
        return false;
    v->type = w[0];
    v->offset = w[2];
    if (w[1] < 1)
        return r.Fail("variable without a name");
    if (w[2] < 0)
        return r.Fail("negative variable offset");
    return r.Text(w[1], UNIT_NAME_LIMIT, &v->name, "variable name too long");
}

bool cVMachine::ImportFunctions(cChunkReader& r, int32_t count, int32_t ownCount, cPtrArray<cFncClass>** list)
{
    if (count <= 0)
        return true;
    if (!r.Fits(count, FNC_RECORD_SIZE, "functions past the chunk's end"))
        return false;
    *list = new cPtrArray<cFncClass>(count, 1);
    for (int32_t i = 0; i < count; ++i) {
        // Each function is appended before it is read, so a failure leaves it in the list, which
        // the owner deletes.
        cFncClass* f = new cFncClass;
        (*list)->Append(f);
        if (!ImportClsFnc(r, f))
            return false;
        // A member's entry is its position in the owner's own-function table.
        if (f->entry < 0 || f->entry >= ownCount)
            return r.Fail("member function outside its function table");
    }
    return true;
}

bool cVMachine::ImportClsSta(cChunkReader& r, cStaClass* s)
{
    // A state record is seven words: w[0] type, w[1] name length, w[2] slot, w[3] reserved, w[4]
    // function count, w[5] own-table length, w[6] base-table length. The name, functions, own
    // entries and base entries follow in that order.
    int32_t w[7];
    if (!ReadWords(r, w))
        return false;
    s->type = w[0];
    s->slot = w[2];
    s->reserved = w[3];
    if (w[1] < 1)
        return r.Fail("state without a name");
    if (!r.Text(w[1], UNIT_NAME_LIMIT, &s->name, "state name too long"))
        return false;
    if (w[5] < 0 || (w[6] != 0 && w[6] != BASEFNC_COUNT))
        return r.Fail("bad function table length");
    // The two table lengths are added in 64 bits, and a sum past the 32-bit range is passed as -1
    // instead of wrapping.
    if (!r.Fits(int64_t(w[5]) + w[6] > 0x7FFFFFFF ? -1 : w[5] + w[6], ENTRY_SIZE, "state tables past the chunk's end"))
        return false;
    if (!ImportFunctions(r, w[4], w[5], &s->functions))
        return false;
    if (s->functions) {
        // Maps each function name to its position in the state's list. BindBaseFunctions looks
        // base functions up here.
        s->fncHash = new cStrHash(MEMBER_HASH_BUCKETS);
        for (int i = 0; i <= s->functions->last; ++i)
            s->fncHash->Add(s->functions->items[i]->name, i);
    }
    if (!ReadEntries(r, w[5], m_codeBase, &s->ownTable))
        return false;
    s->ownCount = w[5];
    if (!ReadEntries(r, w[6], m_codeBase, &s->baseTable))
        return false;
    s->baseCount = w[6];
    return true;
}

cScrClass* cVMachine::ImportCls(cChunkReader& r)
{
    // A class record is twelve words: w[0] name length, w[1] parent name length (0 for none), w[2]
    // size, w[3] and w[5] bytes for parent kind and native flag, w[4] native parent, w[6] variable
    // count, w[7] function count, w[8] state count, w[9] and w[10] table lengths, w[11] flags.
    int32_t w[12];
    if (!ReadWords(r, w))
        return nullptr;
    cScrClass* c = new cScrClass;
    c->size = w[2];
    c->parentKind = static_cast<int8_t>(w[3] & 0xFF);
    c->nativeParent = w[4];
    c->parentIsNative = static_cast<int8_t>(w[5] & 0xFF);
    c->flags = w[11];
    // Each step runs only while ok holds, and a failure deletes c with whatever it has gained so
    // far.
    bool ok = true;
    if (w[0] < 1)
        ok = r.Fail("class without a name");
    else if (w[2] < 0)
        ok = r.Fail("negative class size");
    else if (w[9] < 0 || (w[10] != 0 && w[10] != BASEFNC_COUNT))
        ok = r.Fail("bad function table length");
    // The native parent is a position in the export chunk.
    else if (w[4] >= 0 && (!g_classImports || w[4] >= g_classImportCount))
        ok = r.Fail("native parent outside the exports");
    // The body follows the words in this order: name, parent name, functions, variables, states,
    // own entries, base entries.
    ok = ok && r.Text(w[0], UNIT_NAME_LIMIT, &c->name, "class name too long");
    if (ok && w[1] > 0)
        ok = r.Text(w[1], UNIT_NAME_LIMIT, &c->parentName, "parent name too long");
    else if (ok && w[1] < 0)
        ok = r.Fail("negative parent name length");
    // Member entries are checked against w[9], the own-table length, before the own table itself
    // is read.
    ok = ok && ImportFunctions(r, w[7], w[9], &c->functions);
    if (ok && w[6] != 0) {
        ok = r.Fits(w[6], VAR_RECORD_SIZE, "variables past the chunk's end");
        if (ok) {
            c->variables = new cPtrArray<cVarClass>(w[6], 1);
            for (int32_t i = 0; ok && i < w[6]; ++i) {
                cVarClass* v = new cVarClass;
                c->variables->Append(v);
                ok = ImportClsVar(r, v);
            }
            c->varCount = w[6];
        }
    }
    if (ok && w[8] != 0) {
        ok = r.Fits(w[8], STATE_RECORD_SIZE, "states past the chunk's end");
        if (ok) {
            c->states = new cPtrArray<cStaClass>(w[8], 1);
            c->stateHash = new cStrHash(MEMBER_HASH_BUCKETS);
            for (int32_t i = 0; ok && i < w[8]; ++i) {
                cStaClass* s = new cStaClass;
                c->states->Append(s);
                ok = ImportClsSta(r, s);
                if (ok) {
                    // A later state of the same name replaces the earlier one.
                    int earlier = c->stateHash->Find(s->name);
                    if (earlier != -1)
                        c->stateHash->Delete(earlier);
                    c->stateHash->Add(s->name, i);
                }
            }
        }
    }
    if (ok) {
        ok = ReadEntries(r, w[9], m_codeBase, &c->ownTable);
        c->ownCount = w[9];
    }
    if (ok) {
        ok = ReadEntries(r, w[10], m_codeBase, &c->baseTable);
        c->baseCount = w[10];
    }
    if (!ok) {
        delete c;
        return nullptr;
    }
    return c;
}

int cVMachine::LoadCls(cChunkReader& r)
{
    TRACE_BEGIN("cVMachine::LoadCls");
    int32_t n;
    // Each class is added and hashed as soon as it is read. A later failure leaves the earlier
    // ones to LoadPrj's Restore, which removes classes and hash entries past the mark.
    if (!r.I32(n) || !r.Fits(n, CLASS_RECORD_SIZE, "classes past the chunk's end"))
        return 0;
    if (!m_classHash)
        m_classHash = new cStrHash(HASH_BUCKETS);
    for (int32_t i = 0; i < n; ++i) {
        cScrClass* c = ImportCls(r);
        if (!c)
            return 0;
        int index = AddClass(c);
        m_classHash->Add(c->name, index);
    }
    return 1;
    TRACE_END;
}

int cVMachine::LoadGlFnc(cChunkReader& r)
{
    TRACE_BEGIN("cVMachine::LoadGlFnc");
    int32_t n;
    if (!r.I32(n) || !r.Fits(n, FNC_RECORD_SIZE, "functions past the chunk's end"))
        return 0;
    int before = m_functions->last + 1;
    g_log.Print(LOG_SCRIPTER, "Global functions total: %i this: %i loaded: %i\n", before + n, n, before);
    // Set before the records are read; a refused unit gets the old value back from the mark.
    g_globalFncCount = before + n;
    if (!m_fncHash)
        m_fncHash = new cStrHash(HASH_BUCKETS);
    for (int32_t i = 0; i < n; ++i) {
        cFncClass* f = new cFncClass;
        // A global function must be bound. With m_codeBase 200, entry 12 becomes 212, and
        // CheckModule later requires it to lie in this module's code. f is deleted here because it
        // has not been added yet.
        if (!ImportClsFnc(r, f) || f->entry < 0 || !Rebase(f->entry, m_codeBase, r)) {
            r.Fail("bad global function");
            delete f;
            return 0;
        }
        int index = AddFunction(f);
        m_fncHash->Add(f->name, index);
    }
    return 1;
    TRACE_END;
}

// Reads a table of texts: n, n lengths, the texts.
bool cVMachine::ImportIDTbl(cChunkReader& r, std::vector<char*>& texts)
{
    // The table is laid out as a count, then that many lengths, then the texts. A count below 1
    // yields no texts. All lengths are summed in 64 bits and checked against the remaining bytes
    // before any text is made, and a length of 0 is allowed.
    int32_t n;
    if (!r.I32(n))
        return false;
    if (n < 1)
        return true;
    if (!r.Fits(n, 4, "text count past the chunk's end"))
        return false;
    std::vector<int32_t> lengths(n);
    int64_t sum = 0;
    for (int32_t& l : lengths) {
        if (!r.I32(l))
            return false;
        if (l < 0 || l > UNIT_TEXT_LIMIT)
            return r.Fail("text too long");
        sum += l;
    }
    if (sum > r.Remaining())
        return r.Fail("texts past the chunk's end");
    for (int32_t l : lengths) {
        char* t = nullptr;
        if (!r.Text(l, UNIT_TEXT_LIMIT, &t, "text too long"))
            return false;
        // Texts already read stay in the vector when a later one fails, and the caller frees them.
        texts.push_back(t);
    }
    return true;
}

int cVMachine::LoadStr(cChunkReader& r)
{
    TRACE_BEGIN("cVMachine::LoadStr");
    std::vector<char*> texts;
    bool ok = ImportIDTbl(r, texts);
    // Texts are appended only when the whole table was read. PUSS operands index them from
    // m_strBase, so a module's string chunk must come before its code chunk.
    for (char* t : texts) {
        if (ok)
            m_strings->Append(t);
        else
            std::free(t);
    }
    return ok ? 1 : 0;
    TRACE_END;
}

int cVMachine::LoadDependencies(cChunkReader& r)
{
    TRACE_BEGIN("cVMachine::LoadID");
    std::vector<char*> texts;
    bool ok = ImportIDTbl(r, texts);
    // The table is created only when there is a text to add. Every text is freed here whether or
    // not it was added.
    if (ok && !texts.empty() && !m_dependencies)
        m_dependencies = new cStrTable;
    for (char* t : texts) {
        if (ok)
            m_dependencies->Add(t);
        std::free(t);
    }
    return ok ? 1 : 0;
    TRACE_END;
}

bool cVMachine::CheckInstruction(const tInstruction& ins, int32_t count, cChunkReader& r) const
{
    // count is this chunk's instruction count, and operands are still module-relative. With count
    // 50, a jump to 49 passes and a jump to 50 is refused.
    if (ins.category < 0 || ins.category >= CAT_COUNT)
        return r.Fail("unknown instruction category");
    const int32_t a = ins.argument;
    switch (OperandKind(ins.category, ins.code)) {
    case OPD_CODE:
        // An extern call keeps its negative symbol until relinking.
        if (ins.code == OP_EXCL && a < 0)
            return true;
        return (a >= 0 && a < count) || r.Fail("jump target out of range");
    case OPD_CLASS:
        // A negative class operand is an extern symbol that Relocate queues for the relink.
        // Otherwise it must name a class loaded since m_classBase.
        return a < 0 || a < m_classes->last + 1 - m_classBase || r.Fail("unknown class");
    case OPD_STRING:
        if (ins.code != OP_PUSS)
            return true;
        return (a >= 0 && a < m_strings->last + 1 - m_strBase) || r.Fail("unknown string");
    case OPD_NATIVE_CLASS:
        // Native operands index the import maps, so an export chunk must have been loaded before
        // this code.
        return (g_classImports && a >= 0 && a < g_classImportCount) || r.Fail("unknown native class");
    case OPD_STATIC_FUNCTION:
        return (g_fncImports && a >= 0 && a < g_fncImportCount) || r.Fail("unknown native function");
    case OPD_STATIC_VARIABLE:
        return (g_varImports && a >= 0 && a < g_varImportCount) || r.Fail("unknown native variable");
    case OPD_SLOT:
        return (a >= 0 && a < kSlotLimit) || r.Fail("slot out of range");
    case OPD_COUNT:
    case OPD_ENTRY:
    case OPD_FUNCTION:
        return a >= 0 || r.Fail("negative operand");
    default:
        return true;
    }
}

int cVMachine::LoadCod(cChunkReader& r)
{
    TRACE_BEGIN("cVMachine::LoadCod");
    int32_t n;
    if (!r.I32(n))
        return 0;
    if (n < 1)
        return 1;
    if (!r.Fits(n, INSTRUCTION_SIZE, "code past the chunk's end"))
        return 0;
    // Written as a subtraction so that the total cannot overflow, and kCodeLimit keeps the array's
    // byte size within a 32-bit count.
    if (n > kCodeLimit - m_codeCount)
        return r.Fail("code too large");
    // The array is grown before reading. On a failed read the growth is kept, but m_codeCount does
    // not advance, so partial instructions lie past the count.
    tInstruction* code = static_cast<tInstruction*>(std::realloc(m_code, sizeof(tInstruction) * (m_codeCount + n)));
    if (!code)
        return r.Fail("out of memory");
    m_code = code;
    for (int32_t i = 0; i < n; ++i) {
        tInstruction& ins = m_code[m_codeCount + i];
        // Each instruction is three words: category, code and argument.
        if (!r.I32(ins.category) || !r.I32(ins.code) || !r.I32(ins.argument) || !CheckInstruction(ins, n, r))
            return 0;
    }
    m_codeCount += n;
    ++m_codeVersion;
    return 1;
    TRACE_END;
}

int cVMachine::LoadLnk(cChunkReader& r)
{
    TRACE_BEGIN("cVMachine::LoadLnk");
    int32_t n;
    // Links pile up across chunks and units until Relink binds them and deletes the list.
    if (!r.I32(n) || !r.Fits(n, LINK_RECORD_SIZE, "links past the chunk's end"))
        return 0;
    if (!m_links)
        m_links = new cPtrArray<cExternLink>(n, 1);
    for (int32_t i = 0; i < n; ++i) {
        int32_t operand, unit, length;
        if (!r.I32(operand) || !r.I32(unit) || !r.I32(length))
            return 0;
        // The operand is the negative placeholder that queued instructions and unbound table
        // entries carry. Relink matches it to bind them, so an operand of 0 or more is refused.
        if (operand >= 0)
            return r.Fail("link with a bound operand");
        if (length < 1)
            return r.Fail("link without a name");
        char* name = nullptr;
        if (!r.Text(length, UNIT_NAME_LIMIT, &name, "link name too long"))
            return 0;
        cExternLink* link = new cExternLink;
        link->operand = operand;
        link->unit = unit;
        link->SetName(name);
        std::free(name);
        m_links->Append(link);
    }
    return 1;
    TRACE_END;
}

int cVMachine::LoadClsInf(cChunkReader& r, const char* fileName)
{
    TRACE_BEGIN("cVMachine::LoadClsInf");
    // Registers the classes of one file under its ProjectKey. A file already registered, compared
    // without case, returns 1 at once and LoadPrj's seek skips the rest of the chunk.
    if (!fileName)
        return r.Fail("class registry without a file name");
    std::string key = ProjectKey(fileName);
    if (key.size() > UNIT_FILE_LIMIT)
        return r.Fail("file name too long");
    for (int i = 0; m_files && i <= m_files->last; ++i) {
        const char* t = m_files->Text(i);
        if (t && strcasecmp(t, key.c_str()) == 0) {
            g_log.Print(LOG_SCRIPTER, "Script file allready registered : %s!\n", key.c_str());
            return 1;
        }
    }
    int32_t n;
    if (!r.I32(n))
        return 0;
    if (n <= 0)
        return 1;
    if (!r.Fits(n, 4, "class count past the chunk's end"))
        return 0;
    // All lengths are read before the registries are created or the file is entered.
    std::vector<int32_t> lengths(n);
    for (int32_t& l : lengths)
        if (!r.I32(l))
            return 0;
    if (!m_files)
        m_files = new cStrTable;
    if (!m_classFiles)
        m_classFiles = new cStrHash(HASH_BUCKETS);
    // The file's index from Add is stored for each class name. A name already present keeps its
    // first file and is only logged.
    int file = m_files->Add(key.c_str());
    for (int32_t l : lengths) {
        char* name = nullptr;
        if (!r.Text(l, UNIT_FILE_LIMIT, &name, "class name too long"))
            return 0;
        if (m_classFiles->Find(name) != -1)
            g_log.Print(LOG_SCRIPTER, "Class allready defined : %s!\n", name);
        else
            m_classFiles->Add(name, file);
        std::free(name);
    }
    return 1;
    TRACE_END;
}

// --- unloading ------------------------------------------------------------------

void cVMachine::FreeLoading()
{
    // Frees the loading bookkeeping but not the program. Deleting m_projects lets the same
    // projects be loaded again.
    delete m_dependencies;
    m_dependencies = nullptr;
    delete m_projects;
    m_projects = nullptr;
    FreeLinks(m_links, 0, true);
    delete m_files;
    m_files = nullptr;
    delete m_classFiles;
    m_classFiles = nullptr;
    m_unresolved.clear();
    m_strBase = m_codeBase = m_classBase = m_fncBase = 0;
}

void cVMachine::FreeProgram()
{
    // Leaves the tables null; UnloadAll recreates them because Mark, BeginModule and the loaders
    // dereference them without checks.
    std::free(m_code);
    m_code = nullptr;
    m_codeCount = 0;
    ++m_codeVersion;
    for (int i = 0; m_strings && i <= m_strings->last; ++i)
        std::free(m_strings->items[i]);
    delete m_strings;
    m_strings = nullptr;
    for (int i = 0; m_classes && i <= m_classes->last; ++i)
        delete m_classes->items[i];
    delete m_classes;
    m_classes = nullptr;
    for (int i = 0; m_functions && i <= m_functions->last; ++i)
        delete m_functions->items[i];
    delete m_functions;
    m_functions = nullptr;
    delete m_classHash;
    m_classHash = nullptr;
    delete m_fncHash;
    m_fncHash = nullptr;
}

void cVMachine::UnloadAll()
{
    TRACE_BEGIN("cVMachine::UnloadAll");
    FreeProgram();
    FreeLoading();
    m_strings = new cPtrArray<char>(16, 16);
    m_classes = new cPtrArray<cScrClass>(8, 8);
    m_functions = new cPtrArray<cFncClass>(8, 8);
    // Pops every state and destroys all but the main state, which is destroyed once below before a
    // new one is made with m_dataWords and m_callWords.
    while (m_stateStack && !m_stateStack->IsEmpty()) {
        cState* s = m_stateStack->Pop();
        if (s && s != m_mainState)
            s->Destroy();
    }
    delete m_stateStack;
    if (m_mainState)
        m_mainState->Destroy();
    m_mainState = cState::GetState(0, m_dataWords, m_callWords, 4, 1);
    m_current = m_mainState;
    m_stateStack = new cStateStack(STATE_STACK_CAPACITY, STATE_STACK_GROWTH);
    TRACE_END;
}

// --- buffers --------------------------------------------------------------------

int cVMachine::ParseBuffer(const char*, int)
{
    // Accepts any text without reading it and returns 1.
    return 1;
}

// RunBuffer and CompileAndLoad: VMachineCompile.cpp.

// --- queries --------------------------------------------------------------------

cFncClass* cVMachine::GetFncInfo(int index)
{
    // Null for any index outside the loaded functions; m_functions must exist.
    return index >= 0 && index <= m_functions->last ? m_functions->items[index] : nullptr;
}

// Follows script parents by name and returns 1 only if a class of that name is on the chain, for
// example B whose parent is A, asked for "A". It stops at the first class with a native parent and
// returns 0 with that class's nativeParent, an export position, in *nativeIndex. nativeIndex may
// be null.
int cVMachine::IsBasedOn(int classIndex, const char* name, int* nativeIndex)
{
    TRACE_BEGIN("cVMachine::IsBasedOn");
    int dummy;
    int& out = nativeIndex ? *nativeIndex : dummy;
    out = -1;
    cScrClass* c = GetClass(classIndex);
    // A chain is never longer than the classes there are: a parent loop ends there.
    for (int steps = 0; c && name && steps <= m_classes->last; ++steps) {
        if (c->name && std::strcmp(c->name, name) == 0)
            return 1;
        if (c->parentIsNative) {
            out = c->nativeParent;
            return 0;
        }
        int parent = m_classHash && c->parentName ? m_classHash->Find(c->parentName) : -1;
        c = GetClass(parent);
    }
    // The chain ended without a match or a native parent, so no native position is reported.
    out = -1;
    return 0;
    TRACE_END;
}

// Looks for a variable by name through the script parents, then through the native ancestry of the
// first native parent. The new handle holds a script variable's offset with 0, or a native
// member's index with 1.
tVarHandle* cVMachine::GetVarHandle(int classIndex, const char* name)
{
    TRACE_BEGIN("cVMachine::GetVarHandle");
    cScrClass* c = GetClass(classIndex);
    for (int steps = 0; c && name && steps <= m_classes->last; ++steps) {
        int v = c->SearchVar(name, 0);
        if (v >= 0)
            return new tVarHandle{c->variables->items[v]->offset, 0};
        if (c->nativeParent >= 0) {
            if (!g_classImports || c->nativeParent >= g_classImportCount)
                return nullptr;
            int id = g_classImports[c->nativeParent];
            int limit = g_replicators ? g_replicators->GetSize() : 0;
            // Hops are bounded by the replicator count, so a loop in parentClassId ends. An id of
            // -1 stands for g_baseExportInf.
            for (int hops = 0; hops <= limit; ++hops) {
                cClassReplicator* rep = id >= 0 && id < limit ? (*g_replicators)[id] : nullptr;
                cExportInf* inf = id == -1 ? g_baseExportInf : (rep ? rep->exportInf : nullptr);
                if (!inf)
                    return nullptr;
                int m = inf->SearchVar(name);
                if (m >= 0)
                    return new tVarHandle{inf->variables->items[m]->index, 1};
                id = inf->parentClassId;
                if (id < 0)
                    return nullptr;
            }
            return nullptr;
        }
        int parent = m_classHash && c->parentName ? m_classHash->Find(c->parentName) : -1;
        c = GetClass(parent);
    }
    return nullptr;
    TRACE_END;
}
