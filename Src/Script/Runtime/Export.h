// Export records: how every subsystem publishes its natives to scripts.
//
// An export function fills them by exactly one of five recipes:
//   1. global function   ExportFnc(...), set address, AppendGlobalFunction
//   2. member function   ExportFnc(...), set address (and base ID), cExportInf::AddFunction
//   3. global variable   ExportGlobalVariable
//   4. constant          ExportConstant (global or declared by a class)
//   5. member variable   cExportInf::AddVariable
#pragma once
#include <cstddef>
#include <cstdint>

#include "Core/PtrArray.h"
#include "Script/ScriptTypes.h"

class cStrHash;

enum { EXPORT_MAX_PARAMS = 17 };

// One exported function, variable or constant.
class cExportKey {
public:
    cExportKey();
    virtual ~cExportKey();

    cExportKey(const cExportKey&) = delete;
    cExportKey& operator=(const cExportKey&) = delete;

    // Heap block for a name or a value array; null when the heap is exhausted.
    static void* AllocMem(size_t size);
    static cExportKey* GetExportKey();
    // Reads parameter type codes after index until -1, at most 17 of them.
    static cExportKey* ExportFnc(const char* name, int latent, int32_t returnType, int32_t index, ...);
    // Deletes the record; nothing on null.
    static void Destroy(cExportKey* key);

    // Replaces the name with a heap copy; false when the heap is exhausted.
    bool SetName(const char* text);

    int32_t type;          // return type of a function, value type otherwise
    char* name;            // owned
    int32_t index;         // list position; for a member variable its byte offset in the object
    void* address;         // function handler or global variable storage; null otherwise
    int32_t count;         // parameters of a function, values of a constant
    int32_t* values;       // owned: parameter types or the constant's value
    int32_t baseFunction;  // overridable base operation 0 to 10, or -1
    int32_t latent;        // 1 when a call suspends the calling script
};

typedef cPtrArray<cExportKey> tExportList;

// The export table of one native class.
class cExportInf {
public:
    cExportInf();
    virtual ~cExportInf();

    cExportInf(const cExportInf&) = delete;
    cExportInf& operator=(const cExportInf&) = delete;

    static void* AllocMem(size_t size) { return cExportKey::AllocMem(size); }
    static cExportInf* GetExportInf();
    static void Destroy(cExportInf* inf);

    // Position of the first member of that name (exact), or -1.
    virtual int SearchFnc(const char* name) const;
    virtual int SearchVar(const char* name) const;

    bool SetParentName(const char* text);
    // Recipe 2: appends and sets the index to the position; returns it, or -1 for null.
    int AddFunction(cExportKey* key);
    // Recipe 5: the index stays the byte offset of the member in the object.
    cExportKey* AddVariable(const char* name, int32_t type, int32_t byteOffset);

    int32_t size;
    tExportList* functions;  // owned, with their records
    tExportList* variables;
    char* parentName;  // owned; "none" for the root class
    int32_t parentClassId;
    int32_t flags;
};

enum { EXPORT_VAR_HASH_BUCKETS = 64 };

// The global lists: made by InitExportLists before any export function runs.
extern tExportList* g_exportFunctions;
extern tExportList* g_exportVariables;  // global variables and constants
extern cStrHash* g_exportVarHash;       // variable name -> position; constants are not entered
// The root class's table: the root class has no replicator of its own.
extern cExportInf* g_baseExportInf;

// Makes the lists empty (freeing any that exist).
void InitExportLists();
// Destroys every record of both lists, the lists, the hash and g_baseExportInf.
void FreeExportLists();

// Recipe 1: appends to g_exportFunctions and sets the index; returns it, or -1.
int AppendGlobalFunction(cExportKey* key);
// Recipe 3: storage is a 32-bit int or float of the program.
cExportKey* ExportGlobalVariable(const char* name, int32_t type, void* storage);
// Recipe 4: a float constant passes its bits.
cExportKey* ExportConstant(const char* name, int32_t type, int32_t value);
cExportKey* ExportConstant(const char* name, float value);
