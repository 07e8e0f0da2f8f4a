// What the machine knows of the loaded script code: classes, their variables,
// functions and states, and the handles of functions found by name.
// Every record owns its texts and sub-records.
#pragma once
#include "Core/PtrArray.h"

#include <cstdint>

class cStrHash;

// One entry of an own-function or base-function table.
struct tFncEntry {
    int32_t entry;      // code address; negative when not bound
    int32_t frameSize;  // in words
    int32_t link;
};

enum { SCRCLASS_MANAGED = 1, SCRCLASS_NATIVE_PARENT = 2 };
enum { SCRPARENT_NONE = 1, SCRPARENT_SCRIPT = 2, SCRPARENT_NATIVE = 3 };
enum { SCRCLASS_STATE_BUCKETS = 32 };

class cVarClass {
public:
    cVarClass();
    ~cVarClass();
    cVarClass(const cVarClass&) = delete;
    cVarClass& operator=(const cVarClass&) = delete;

    char* name;
    int32_t type;
    int32_t offset;  // bytes into the instance's script data
};

class cFncClass {
public:
    cFncClass();
    ~cFncClass();
    cFncClass(const cFncClass&) = delete;
    cFncClass& operator=(const cFncClass&) = delete;

    char* name;
    int32_t returnType;
    int32_t paramCount;
    int32_t entry;       // global: code index; member: position in the owner's own-function table
    int32_t localsSize;  // bytes
    int32_t* paramTypes;
};

class cStaClass {
public:
    cStaClass();
    ~cStaClass();
    cStaClass(const cStaClass&) = delete;
    cStaClass& operator=(const cStaClass&) = delete;

    char* name;
    int32_t type;
    int32_t slot;
    int32_t reserved;
    int32_t ownCount;
    int32_t baseCount;
    cPtrArray<cFncClass>* functions;
    cStrHash* fncHash;
    tFncEntry* ownTable;
    tFncEntry* baseTable;
};

class cScrClass {
public:
    cScrClass();
    virtual ~cScrClass();
    virtual int SearchFnc(const char* name, int unused);
    virtual int SearchVar(const char* name, int unused);
    cScrClass(const cScrClass&) = delete;
    cScrClass& operator=(const cScrClass&) = delete;

    // The class's base-function table for state < 0, else that state's; null when missing.
    tFncEntry* GetAtb(int state);

    char* name;
    char* parentName;
    int32_t size;  // bytes of script data per instance
    int8_t parentKind;
    int32_t nativeParent;
    int8_t parentIsNative;
    int32_t flags;
    int32_t varCount;
    int32_t ownCount;
    int32_t baseCount;
    tFncEntry* baseTable;
    cPtrArray<cVarClass>* variables;
    cPtrArray<cFncClass>* functions;
    cPtrArray<cStaClass>* states;
    cStrHash* stateHash;
    tFncEntry* ownTable;
};

class tFncHandle {
public:
    tFncHandle();
    ~tFncHandle();
    tFncHandle(const tFncHandle&) = delete;
    tFncHandle& operator=(const tFncHandle&) = delete;

    char* name;
    int32_t nameKey;  // bucket of the name in a 32-bucket hash
    int32_t entry;    // script: code index
    void* handler;    // native: the handler
    int32_t localsSize;
    int32_t paramCount;
    int32_t returnType;
    int32_t classIndex;
    int32_t native;
};

// Heap text helpers shared by the records: malloc'd copies, freed with std::free.
char* ScrCopyText(const char* text);
