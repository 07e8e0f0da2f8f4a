/*
 * Reads a binary declaration image of classes, their variables and functions, and the global
 * variables and functions into cImpTree records held in g_infTable, and answers name lookups on
 * those records. cDeclParser walks the bytes with bounds checks and keeps the first fault it
 * meets. ImportInf parses into a private list, checks that parent chains end, sets the base flags,
 * and only then replaces the global table and the import counts. The stream overload reads
 * everything into memory first. The name overload stores its path in g_linkerPath only when none
 * is set, and always opens that stored path.
 */
#include "Script/ImportInf.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/FileManager.h"
#include "Core/Log.h"

cPtrArray<cImpTree>* g_infTable = nullptr;
// Stays -1 until an import succeeds. It is then one more than the highest base-function ID among
// the root class's functions, or -1 when the root has none.
int g_baseFunctionCount = -1;
// Set from the counts of global functions and variables in the last accepted image.
int g_importFncCount = 0;
int g_importVarCount = 0;
// Stays empty until SetLinkerPath succeeds. Once set, ImportInf(name) opens this path instead of
// the name it is given.
char g_linkerPath[LINKER_PATH_SIZE] = {};

// ---- cImpTree

cImpTree::cImpTree()
    : m_type(-1), m_count(0), m_name(nullptr), m_words(nullptr), m_classIndex(0), m_index(0), m_kind(0),
      m_baseFunction(-1), m_size(0), m_parent(-1), m_latent(0), m_flags(0), m_functions(nullptr),
      m_variables(nullptr), m_identifiers(nullptr)
{
}

// Frees each member record and then the array, and nulls the owner's pointer.
static void DeleteMembers(cPtrArray<cImpTree>*& list)
{
    if (!list)
        return;
    for (int i = 0; i <= list->last; ++i)
        delete list->items[i];
    delete list;
    list = nullptr;
}

cImpTree::~cImpTree()
{
    // Names and value words come from malloc in the parser, so they are released with free.
    std::free(m_name);
    std::free(m_words);
    DeleteMembers(m_functions);
    DeleteMembers(m_variables);
    delete m_identifiers;
}

// Linear search that returns the first member whose name matches exactly; a null list or name
// gives -1.
static int SearchMembers(const cPtrArray<cImpTree>* list, const char* name)
{
    if (!list || !name)
        return -1;
    for (int i = 0; i <= list->last; ++i) {
        const cImpTree* m = list->items[i];
        if (m && m->m_name && std::strcmp(m->m_name, name) == 0)
            return i;
    }
    return -1;
}

int cImpTree::SearchVar(const char* name)
{
    return SearchMembers(m_variables, name);
}

int cImpTree::SearchFnc(const char* name)
{
    return SearchMembers(m_functions, name);
}

// Matches the second word of each identifier entry and returns that entry's position in
// m_identifiers, not an index into m_functions.
int cImpTree::SearchFnc(int identifier)
{
    if (!m_identifiers)
        return -1;
    for (int i = 0; i <= m_identifiers->last; ++i) {
        const int32_t* entry = m_identifiers->items[i];
        if (entry && entry[1] == identifier)
            return i;
    }
    return -1;
}

// Searches the class's variables before its functions, then moves to the parent through its
// g_infTable index. The index returned belongs to whichever list matched, so a caller needs *found
// to know which record it names.
int cImpTree::SearchAll(const char* name, cImpTree** found)
{
    cImpTree* cls = this;
    // The walk is bounded by the table, so a parent cycle made by hand cannot hang it.
    int steps = g_infTable ? g_infTable->Count() : 0;
    for (;;) {
        int at = cls->SearchVar(name);
        cPtrArray<cImpTree>* list = cls->m_variables;
        if (at < 0) {
            at = cls->SearchFnc(name);
            list = cls->m_functions;
        }
        if (at >= 0) {
            if (found)
                *found = list->items[at];
            return at;
        }
        // At most Count() parent hops are taken. A parent index outside the table, or a class
        // naming itself, ends the search with -1.
        if (cls->m_parent < 0 || steps-- <= 0 || !g_infTable)
            return -1;
        cImpTree* parent = g_infTable->Get(cls->m_parent);
        if (!parent || parent == cls)
            return -1;
        cls = parent;
    }
}

static const char* KindName(int kind)
{
    static const char* const names[] = {"CLASS",     "STATE",     "FUNCTION", "VARIABILE",
                                        "PARAMETER", "CLASS PAR", "VAR. MNG."};
    // Kinds 1 to 7 index the names; any other value prints UNKNOWN.
    return kind >= 1 && kind <= 7 ? names[kind - 1] : "UNKNOWN";
}

void cImpTree::Show(int depth)
{
    char indent[64];
    // Example: depth 1 gives width 4 and the indent "| |>". Depth 31 or more would not fit the
    // 64-byte buffer, so nothing is printed.
    int width = 2 * depth + 2;
    if (depth < 0 || width >= (int)sizeof indent)
        return;
    for (int i = 0; i < width; ++i)
        indent[i] = (i % 2 == 0) ? '|' : ' ';
    indent[width - 1] = '>';
    indent[width] = 0;
    g_log.Print(LOG_SCRIPTER, "%s%s %s Ret: %i DLn %i\n", indent, KindName(m_kind), m_name ? m_name : "", m_type,
                m_count);
    // Functions are listed before variables, each one level deeper.
    for (cPtrArray<cImpTree>* list : {m_functions, m_variables})
        if (list)
            for (int i = 0; i <= list->last; ++i)
                list->items[i]->Show(depth + 1);
}

// ---- the table and the path

static void DeleteTable(cPtrArray<cImpTree>* table)
{
    if (!table)
        return;
    for (int i = 0; i <= table->last; ++i)
        delete table->items[i];
    delete table;
}

// Leaves an empty table in place, whereas DeleteImpTable leaves none.
void ResetImpTable()
{
    DeleteTable(g_infTable);
    g_infTable = new cPtrArray<cImpTree>(1, 1);
}

void DeleteImpTable()
{
    DeleteTable(g_infTable);
    g_infTable = nullptr;
}

int SetLinkerPath(const char* path)
{
    if (!path)
        return 0;
    size_t length = std::strlen(path);
    // A cut path would name another file.
    if (length >= LINKER_PATH_SIZE)
        return 0;
    // Copies the terminator too. A rejected path leaves the previous one unchanged.
    std::memcpy(g_linkerPath, path, length + 1);
    return 1;
}

// ---- the reader

namespace {

// Reads fields from the file image, never past its end, and names the first fault.
class cDeclParser {
public:
    cDeclParser(const unsigned char* data, size_t size) : start(data), p(data), left(size), fault(nullptr) {}

    // Keeps only the first fault, and returns false so that a failed check can end an && chain
    // directly.
    bool Fail(const char* what)
    {
        if (!fault)
            fault = what;
        return false;
    }

    bool Int(int32_t& v, const char* what)
    {
        // A short read consumes nothing. The word is assembled least significant byte first.
        if (left < 4)
            return Fail(what);
        v = static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                 uint32_t(p[3]) << 24);
        p += 4;
        left -= 4;
        return true;
    }

    // A count of records of at least recordSize bytes each, checked against what remains.
    bool Count(int32_t& v, int64_t recordSize, const char* what)
    {
        if (!Int(v, what))
            return false;
        // Example: a count of 3 with records of at least 20 bytes needs 60 bytes left, so a huge
        // count fails before anything is allocated.
        if (v < 0 || int64_t(v) * recordSize > int64_t(left))
            return Fail(what);
        return true;
    }

    bool Name(int32_t length, char*& out)
    {
        if (length < 0 || size_t(length) > left)
            return Fail("name length");
        // A zero length yields an empty, terminated string.
        out = static_cast<char*>(std::malloc(size_t(length) + 1));
        if (!out)
            return Fail("out of memory");
        std::memcpy(out, p, size_t(length));
        out[length] = 0;
        p += length;
        left -= size_t(length);
        return true;
    }

    bool Words(int32_t count, int32_t*& out)
    {
        out = nullptr;
        if (count == 0)
            return true;
        // The whole run is checked up front, so the per-word reads below cannot fail and their
        // results can be ignored.
        if (count < 0 || int64_t(count) * 4 > int64_t(left))
            return Fail("value count");
        out = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(count)));
        if (!out)
            return Fail("out of memory");
        for (int32_t i = 0; i < count; ++i)
            Int(out[i], "value count");
        return true;
    }

    bool Type(int32_t type)
    {
        return IsValueType(type) || Fail("type code");
    }

    bool ParamType(int32_t type)
    {
        return IsParamType(type) || Fail("parameter type code");
    }

    size_t Offset() const { return size_t(p - start); }
    const char* Fault() const { return fault; }

    bool Class(cImpTree* out, int classIndex, int classCount);
    bool Variable(cImpTree* out, int classIndex);
    bool Function(cImpTree* out, int classIndex);

    int rootFunctionCount = 0;  // bounds every base-function ID

private:
    const unsigned char* start;
    const unsigned char* p;
    size_t left;
    const char* fault;
};

// The fixed word fields of each record kind come to 5, 4 and 6 words. They serve as minimum record
// sizes when counts are checked against the bytes left.
enum { CLASS_HEAD = 20, VARIABLE_HEAD = 16, FUNCTION_HEAD = 24 };

bool cDeclParser::Variable(cImpTree* out, int classIndex)
{
    int32_t type, length, index, count;
    if (!Int(type, "variable record") || !Int(length, "variable record") || !Int(index, "variable record") ||
        !Int(count, "variable record"))
        return false;
    if (!Type(type) || !Name(length, out->m_name) || !Words(count, out->m_words))
        return false;
    out->m_type = type;
    out->m_index = index;
    out->m_count = count;
    out->m_classIndex = classIndex;
    // A variable that carries values is a constant; a count of 0 makes a plain variable.
    out->m_kind = count < 1 ? IMP_VARIABLE : IMP_CONSTANT;
    return true;
}

bool cDeclParser::Function(cImpTree* out, int classIndex)
{
    int32_t count, type, length, baseId, index, latent;
    if (!Int(count, "function record") || !Int(type, "function record") || !Int(length, "function record") ||
        !Int(baseId, "function record") || !Int(index, "function record") || !Int(latent, "function record"))
        return false;
    if (!Type(type) || !Name(length, out->m_name) || !Words(count, out->m_words))
        return false;
    // The value words of a function are its parameter types.
    for (int32_t i = 0; i < count; ++i)
        if (!ParamType(out->m_words[i]))
            return false;
    // Base-function IDs number the root class's functions.
    if (baseId < -1 || baseId >= rootFunctionCount)
        return Fail("base-function ID");
    out->m_count = count;
    out->m_type = type;
    out->m_baseFunction = baseId;
    out->m_index = index;
    out->m_latent = latent;
    out->m_classIndex = classIndex;
    out->m_kind = IMP_FUNCTION;
    return true;
}

// Sized for the whole count at once: a long list never grows slot by slot.
static void Append(cPtrArray<cImpTree>*& list, cImpTree* item, int32_t expected)
{
    // On first use the list is created with capacity expected + 1.
    if (!list)
        list = new cPtrArray<cImpTree>(expected + 1, 1);
    list->Append(item);
}

bool cDeclParser::Class(cImpTree* out, int classIndex, int classCount)
{
    int32_t fncCount, varCount, length, size, parent;
    if (!Int(fncCount, "class record") || !Int(varCount, "class record") || !Int(length, "class record") ||
        !Int(size, "class record") || !Int(parent, "class record"))
        return false;
    if (!Name(length, out->m_name))
        return false;
    // Example: 2 functions and 3 variables need at least 2 * 24 + 3 * 16 = 96 bytes after the
    // name.
    if (fncCount < 0 || varCount < 0 ||
        int64_t(fncCount) * FUNCTION_HEAD + int64_t(varCount) * VARIABLE_HEAD > int64_t(left))
        return Fail("member count");
    // The root class has no parent; any other names a class of this file, not itself.
    if (parent < -1 || parent > classCount || parent == classIndex || (classIndex == 0 && parent != -1))
        return Fail("parent index");
    out->m_size = size;
    out->m_parent = parent;
    out->m_type = TYPE_CLASS;
    out->m_kind = IMP_CLASS;
    // Set before the root's own functions are read, so their IDs are checked against it, and so
    // are those of every later record.
    if (classIndex == 0)
        rootFunctionCount = fncCount;
    for (int32_t i = 0; i < varCount; ++i) {
        cImpTree* m = new cImpTree;
        // The member is added before it is parsed, so a record that fails halfway is still owned
        // by the list and freed with its class.
        Append(out->m_variables, m, varCount);
        if (!Variable(m, classIndex))
            return false;
    }
    for (int32_t i = 0; i < fncCount; ++i) {
        cImpTree* m = new cImpTree;
        Append(out->m_functions, m, fncCount);
        if (!Function(m, classIndex))
            return false;
    }
    return true;
}

typedef std::vector<std::unique_ptr<cImpTree>> tImpList;

// Every class's parent chain must end at -1 or at the root: N + 1 steps at most.
static bool ChainsEnd(const tImpList& table, int classCount)
{
    // The walk stops at 0 or -1. Example: with classCount 2 and parents 1 to 2 and 2 to 1, the
    // walk from class 1 exceeds 2 steps and fails.
    for (int i = 1; i <= classCount; ++i) {
        int at = i;
        for (int steps = 0; at > 0; ++steps) {
            if (steps > classCount)
                return false;
            at = table[at]->m_parent;
        }
    }
    return true;
}

static void SetBaseFlags(tImpList& table, int classCount)
{
    // Runs only after ChainsEnd has passed, so each walk ends. The root, and every class whose
    // chain reaches it, get IMP_FLAG_BASE; a chain ending at -1 does not.
    if (classCount > 0)
        table[0]->m_flags |= IMP_FLAG_BASE;
    for (int i = 1; i <= classCount; ++i) {
        int at = i;
        while (at > 0)
            at = table[at]->m_parent;
        if (at == 0)
            table[i]->m_flags |= IMP_FLAG_BASE;
    }
}

static cImpTree* NewEntry(tImpList& table)
{
    // The list owns each entry, so an early return frees everything read so far.
    table.emplace_back(new cImpTree);
    return table.back().get();
}

}  // namespace

int cImpReader::ImportInf(const void* bytes, size_t size)
{
    TRACE_BEGIN("cImpReader::ImportInf");
    const unsigned char* data = static_cast<const unsigned char*>(bytes);
    // A null image is read as empty, so the first count fails without any bytes being read.
    if (!data)
        size = 0;
    cDeclParser in(data, size);
    // Read aside: a bad file leaves the table in use as it was.
    tImpList table;
    int32_t classCount = 0, fncCount = 0, varCount = 0;

    // classCount counts the classes after the root: records 0 through classCount are read, the
    // first one being the root.
    bool ok = in.Count(classCount, CLASS_HEAD, "class count");
    for (int32_t i = 0; ok && i <= classCount; ++i)
        ok = in.Class(NewEntry(table), i, classCount);
    if (ok && !ChainsEnd(table, classCount))
        ok = in.Fail("parent cycle");
    ok = ok && in.Int(fncCount, "function count") && in.Int(varCount, "variable count");
    if (ok && (fncCount < 0 || varCount < 0 ||
               int64_t(fncCount) * FUNCTION_HEAD + int64_t(varCount) * VARIABLE_HEAD > int64_t(size)))
        ok = in.Fail("global counts");
    // Global records follow the classes, variables first. They get class index 0 and are stored
    // after the classes in the table.
    for (int32_t i = 0; ok && i < varCount; ++i)
        ok = in.Variable(NewEntry(table), 0);
    for (int32_t i = 0; ok && i < fncCount; ++i)
        ok = in.Function(NewEntry(table), 0);
    if (!ok) {
        // The fault names the first failed check, and the offset is where reading stopped.
        g_log.Print(LOG_SCRIPTER, "Script export file rejected: bad %s at byte %i\n", in.Fault(), (int)in.Offset());
        return 0;
    }

    SetBaseFlags(table, classCount);
    int baseCount = -1;
    // Example: root base IDs 2, -1 and 0 give baseCount 3.
    if (const cPtrArray<cImpTree>* rootFncs = table[0]->m_functions) {
        baseCount = 0;
        for (int i = 0; i <= rootFncs->last; ++i)
            if (rootFncs->items[i]->m_baseFunction + 1 > baseCount)
                baseCount = rootFncs->items[i]->m_baseFunction + 1;
    }

    // The old table is replaced only here, once the whole image has been accepted.
    DeleteTable(g_infTable);
    g_infTable = new cPtrArray<cImpTree>(int(table.size()) + 1, 1);
    for (auto& entry : table)
        g_infTable->Append(entry.release());
    g_baseFunctionCount = baseCount;
    g_importFncCount = fncCount;
    g_importVarCount = varCount;
    return 1;
    TRACE_END;
}
int cImpReader::ImportInf(cFile* stream)
{
    if (!stream)
        return 0;
    std::vector<unsigned char> bytes;
    unsigned char chunk[4096];
    int got;
    // Reads 4096-byte pieces until Read returns 0 or less. An empty stream gives an empty image,
    // which the parser rejects.
    while ((got = stream->Read(chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    return ImportInf(bytes.data(), bytes.size());
}

int cImpReader::ImportInf(const char* name)
{
    if (!name)
        return 0;
    // The name is stored only when no path is set yet.
    if (!g_linkerPath[0] && !SetLinkerPath(name)) {
        g_log.Print(LOG_SCRIPTER, "Script export file name too long: %.64s...\n", name);
        return 0;
    }
    if (!g_fileManager)
        return 0;
    cFile* file = g_fileManager->Open(g_linkerPath);
    if (!file)
        return 0;
    int result = ImportInf(file);
    // The file is closed and freed whether or not parsing succeeded.
    file->Close();
    delete file;
    return result;
}
