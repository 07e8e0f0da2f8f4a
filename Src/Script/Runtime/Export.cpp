/*
 * Builds, owns and frees the export records that natives publish to scripts. A cExportKey owns its
 * name and value array, both from AllocMem (malloc), and cExportInf owns its function and variable
 * lists together with every record in them. The global function and variable lists and the
 * variable-name hash are made by InitExportLists, or made lazily on the first global export.
 * FreeExportLists tears all of them down, along with g_baseExportInf. Global variables are entered
 * in the hash; constants and member variables are not.
 */
#include "Script/Runtime/Export.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Core/StrHash.h"

tExportList* g_exportFunctions = nullptr;
tExportList* g_exportVariables = nullptr;
cStrHash* g_exportVarHash = nullptr;
cExportInf* g_baseExportInf = nullptr;

// Returns an AllocMem block that the owner releases with std::free. A null text becomes an empty
// string, and the result is null only when the heap is exhausted.
static char* CopyText(const char* text)
{
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(cExportKey::AllocMem(length + 1));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// ---- cExportKey

cExportKey::cExportKey()
    : type(TYPE_VOID), name(nullptr), index(0), address(nullptr), count(0), values(nullptr), baseFunction(-1),
      latent(0)
{
}

cExportKey::~cExportKey()
{
    // Both blocks come from AllocMem, which uses malloc, so they are released with free rather
    // than delete.
    std::free(name);
    std::free(values);
}

void* cExportKey::AllocMem(size_t size)
{
    // A zero-size request still gets a block of its own, so "no values" is not "no memory".
    return std::malloc(size ? size : 1);
}

// With nothrow, a failed allocation returns null instead of throwing, which every caller checks
// for.
cExportKey* cExportKey::GetExportKey()
{
    return new (std::nothrow) cExportKey;
}

cExportKey* cExportKey::ExportFnc(const char* name, int latent, int32_t returnType, int32_t index, ...)
{
    int32_t types[EXPORT_MAX_PARAMS];
    int count = 0;
    va_list args;
    va_start(args, index);
    // Past the 17th the terminator is not read.
    while (count < EXPORT_MAX_PARAMS) {
        // Each code is read as an int32_t, so callers pass int-sized values; for example (...,
        // TYPE_INT, TYPE_FLOAT, -1) gives count 2 and values {TYPE_INT, TYPE_FLOAT}.
        int32_t t = va_arg(args, int32_t);
        if (t == -1)
            break;
        types[count++] = t;
    }
    va_end(args);

    cExportKey* key = GetExportKey();
    if (!key)
        return nullptr;
    key->type = returnType;
    key->index = index;
    key->latent = latent;
    key->count = count;
    // For count 0, AllocMem still returns a block, so a non-null values means success even when
    // there are no parameters.
    key->values = static_cast<int32_t*>(AllocMem(sizeof(int32_t) * count));
    if (!key->SetName(name) || !key->values) {
        // The destructor frees name and values, so deleting the half-built key releases whichever
        // of the two was made.
        delete key;
        return nullptr;
    }
    if (count)
        std::memcpy(key->values, types, sizeof(int32_t) * count);
    return key;
}

void cExportKey::Destroy(cExportKey* key)
{
    delete key;
}

bool cExportKey::SetName(const char* text)
{
    char* copy = CopyText(text);
    if (!copy)
        return false;
    // The old name is freed only after the copy succeeded, so on failure the key keeps its old
    // name.
    std::free(name);
    name = copy;
    return true;
}

// ---- cExportInf

cExportInf::cExportInf()
    : size(0), functions(new tExportList(1, 1)), variables(new tExportList(1, 1)), parentName(nullptr),
      parentClassId(-1), flags(0)
{
}

static void DestroyList(tExportList*& list)
{
    if (!list)
        return;
    // last is the index of the final item, so the loop includes it; every record in the list is
    // destroyed with it.
    for (int i = 0; i <= list->last; ++i)
        cExportKey::Destroy(list->items[i]);
    delete list;
    // The pointer is reset through the reference so that the global or member never points at the
    // freed list.
    list = nullptr;
}

cExportInf::~cExportInf()
{
    DestroyList(functions);
    DestroyList(variables);
    std::free(parentName);
}

cExportInf* cExportInf::GetExportInf()
{
    return new (std::nothrow) cExportInf;
}

void cExportInf::Destroy(cExportInf* inf)
{
    delete inf;
}

static int SearchList(const tExportList* list, const char* name)
{
    if (!list || !name)
        return -1;
    for (int i = 0; i <= list->last; ++i) {
        const cExportKey* key = list->items[i];
        // This is a linear scan with an exact, case-sensitive compare; records without a name are
        // skipped, and when names repeat the first one wins.
        if (key && key->name && std::strcmp(key->name, name) == 0)
            return i;
    }
    return -1;
}

int cExportInf::SearchFnc(const char* name) const
{
    return SearchList(functions, name);
}

// Bounded by the variables themselves, whatever the number of functions.
int cExportInf::SearchVar(const char* name) const
{
    return SearchList(variables, name);
}

bool cExportInf::SetParentName(const char* text)
{
    char* copy = CopyText(text);
    if (!copy)
        return false;
    std::free(parentName);
    parentName = copy;
    return true;
}

int cExportInf::AddFunction(cExportKey* key)
{
    if (!key)
        return -1;
    // The index is overwritten with the record's position in the table, so any index passed to
    // ExportFnc is lost.
    key->index = functions->Append(key);
    return key->index;
}

cExportKey* cExportInf::AddVariable(const char* name, int32_t type, int32_t byteOffset)
{
    cExportKey* key = cExportKey::GetExportKey();
    if (!key)
        return nullptr;
    if (!key->SetName(name)) {
        delete key;
        return nullptr;
    }
    key->type = type;
    // Here index holds the byte offset, not a list position, and the variable is not entered in
    // any hash.
    key->index = byteOffset;
    variables->Append(key);
    return key;
}

// ---- the global lists

void InitExportLists()
{
    // Freeing first makes a repeated call start empty, and it also destroys g_baseExportInf.
    FreeExportLists();
    g_exportFunctions = new tExportList(1, 1);
    g_exportVariables = new tExportList(1, 1);
    g_exportVarHash = new cStrHash(EXPORT_VAR_HASH_BUCKETS);
}

void FreeExportLists()
{
    DestroyList(g_exportFunctions);
    DestroyList(g_exportVariables);
    delete g_exportVarHash;
    g_exportVarHash = nullptr;
    cExportInf::Destroy(g_baseExportInf);
    g_baseExportInf = nullptr;
}

// An export function running before the lists exist still finds them.
static void EnsureLists()
{
    if (!g_exportFunctions || !g_exportVariables || !g_exportVarHash)
        InitExportLists();
}

int AppendGlobalFunction(cExportKey* key)
{
    if (!key)
        return -1;
    EnsureLists();
    key->index = g_exportFunctions->Append(key);
    return key->index;
}

static cExportKey* NewVariable(const char* name, int32_t type)
{
    cExportKey* key = cExportKey::GetExportKey();
    if (key && !key->SetName(name)) {
        delete key;
        return nullptr;
    }
    if (key)
        key->type = type;
    return key;
}

cExportKey* ExportGlobalVariable(const char* name, int32_t type, void* storage)
{
    cExportKey* key = NewVariable(name, type);
    if (!key)
        return nullptr;
    EnsureLists();
    key->address = storage;
    key->index = g_exportVariables->Append(key);
    // Only global variables are entered in the hash, mapping the name to the list position; for
    // example, the third variable appended maps to 2.
    g_exportVarHash->Add(key->name, key->index);
    return key;
}

cExportKey* ExportConstant(const char* name, int32_t type, int32_t value)
{
    cExportKey* key = NewVariable(name, type);
    if (!key)
        return nullptr;
    // A constant keeps its value as the single entry of values, and its address stays null.
    key->values = static_cast<int32_t*>(cExportKey::AllocMem(sizeof(int32_t)));
    if (!key->values) {
        delete key;
        return nullptr;
    }
    key->count = 1;
    key->values[0] = value;
    EnsureLists();
    key->index = g_exportVariables->Append(key);
    return key;
}

cExportKey* ExportConstant(const char* name, float value)
{
    int32_t bits;
    // This copies the bits rather than converting the value, so a reader recovers the float with
    // the same memcpy.
    std::memcpy(&bits, &value, sizeof bits);
    return ExportConstant(name, TYPE_FLOAT, bits);
}
