/*
 * Defines the records that describe loaded script classes, their variables, functions, states and
 * function handles. Each record owns its name text, made by ScrCopyText with malloc and released
 * with std::free, as well as its arrays and sub-records. Destructors release these, and DeleteAll
 * also deletes each element of an owned pointer array. Lookups are linear scans by exact name.
 */
#include "Script/Runtime/ScrClass.h"

#include "Core/StrHash.h"

#include <cstdlib>
#include <cstring>

// Returns null for null input or a failed allocation; the copy includes the terminating NUL.
char* ScrCopyText(const char* text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    char* c = static_cast<char*>(std::malloc(n));
    if (c)
        std::memcpy(c, text, n);
    return c;
}

namespace {

// Deletes elements 0 through last, then the array itself, and nulls the caller's pointer so that a
// second call does nothing.
template <class T>
void DeleteAll(cPtrArray<T>*& list)
{
    if (!list)
        return;
    for (int i = 0; i <= list->last; ++i)
        delete list->items[i];
    delete list;
    list = nullptr;
}

}  // namespace

cVarClass::cVarClass() : name(nullptr), type(0), offset(0) {}

cVarClass::~cVarClass()
{
    std::free(name);
}

cFncClass::cFncClass() : name(nullptr), returnType(0), paramCount(0), entry(0), localsSize(0), paramTypes(nullptr) {}

cFncClass::~cFncClass()
{
    delete[] paramTypes;
    std::free(name);
}

cStaClass::cStaClass()
    : name(nullptr),
      type(0),
      slot(0),
      reserved(0),
      ownCount(0),
      baseCount(0),
      functions(nullptr),
      fncHash(nullptr),
      ownTable(nullptr),
      baseTable(nullptr)
{
}

cStaClass::~cStaClass()
{
    delete fncHash;
    DeleteAll(functions);
    delete[] ownTable;
    delete[] baseTable;
    std::free(name);
}

cScrClass::cScrClass()
    : name(nullptr),
      parentName(nullptr),
      size(0),
      parentKind(0),
      nativeParent(0),
      parentIsNative(0),
      flags(0),
      varCount(0),
      ownCount(0),
      baseCount(0),
      baseTable(nullptr),
      variables(nullptr),
      functions(nullptr),
      states(nullptr),
      stateHash(nullptr),
      ownTable(nullptr)
{
}

cScrClass::~cScrClass()
{
    DeleteAll(variables);
    DeleteAll(functions);
    DeleteAll(states);
    delete[] baseTable;
    delete[] ownTable;
    delete stateHash;
    std::free(name);
    std::free(parentName);
}

// Returns the index of the first exact name match; the second argument is ignored.
int cScrClass::SearchFnc(const char* fncName, int)
{
    if (!functions || !fncName)
        return -1;
    for (int i = 0; i <= functions->last; ++i) {
        cFncClass* f = functions->items[i];
        if (f && f->name && std::strcmp(f->name, fncName) == 0)
            return i;
    }
    return -1;
}

int cScrClass::SearchVar(const char* varName, int)
{
    if (!variables || !varName)
        return -1;
    // Stops at the smaller of varCount and the list size. With varCount 3 and five entries, only
    // indexes 0 to 2 are searched.
    int n = varCount < variables->last + 1 ? varCount : variables->last + 1;
    for (int i = 0; i < n; ++i) {
        cVarClass* v = variables->items[i];
        if (v && v->name && std::strcmp(v->name, varName) == 0)
            return i;
    }
    return -1;
}

tFncEntry* cScrClass::GetAtb(int state)
{
    // Any negative state means the class's own base table.
    if (state < 0)
        return baseTable;
    // A state past the list, or an empty slot, gives null.
    if (!states || state > states->last || !states->items[state])
        return nullptr;
    return states->items[state]->baseTable;
}

// classIndex starts at -1, meaning it belongs to no class.
tFncHandle::tFncHandle()
    : name(nullptr),
      nameKey(0),
      entry(0),
      handler(nullptr),
      localsSize(0),
      paramCount(0),
      returnType(0),
      classIndex(-1),
      native(0)
{
}

tFncHandle::~tFncHandle()
{
    std::free(name);
}
