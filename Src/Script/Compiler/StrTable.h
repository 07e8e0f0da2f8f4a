// The compiler's string tables and the records of one compile's units and extern links.
#pragma once
#include "Core/PtrArray.h"
#include "Core/StrHash.h"

class cIntCod;
class cTreeNod;
class cMemFile;

// One entry of a cStrTable.
class cIDName {
public:
    cIDName();
    virtual ~cIDName();

    cIDName(const cIDName&) = delete;
    cIDName& operator=(const cIDName&) = delete;

    char* text;  // owned copy; null for an entry added with a null or empty text
};

// Indexed table of texts; the index of an entry is its slot. Owns its entries.
class cStrTable : public cPtrArray<cIDName> {
public:
    cStrTable();
    virtual ~cStrTable();

    // Appends a new entry (never looks for an equal text) and returns its index.
    virtual int Add(const char* text);
    // Index of the first entry with that text, or -1.
    virtual int Search(const char* text);
    // Destroys every entry; a hashed table gets a fresh 128-bucket index. The slots stay.
    virtual void Reset();
    // Replaces the hash index by an empty one of 256 buckets: call it while the table is empty.
    virtual void AddHash();

    // Text of entry i; null for an entry without text or an index outside the table.
    const char* Text(int i) const;
    int Count() const { return last + 1; }

    cStrHash* hash;  // owned; null when the table has none

private:
    void DestroyEntries();
};

// The current identifier table (hashed) and string-constant table of the compile; the compiler
// driver points them at its own tables. Defined in StrTable.cpp.
extern cStrTable* g_idTable;
extern cStrTable* g_strTable;

// Record of one compiled unit (one source file) of a compile.
class cFileInfo {
public:
    cFileInfo();
    virtual ~cFileInfo();

    cFileInfo(const cFileInfo&) = delete;
    cFileInfo& operator=(const cFileInfo&) = delete;

    // Heap copy of the source name with everything from its last point replaced by ".csc"
    // (".csc" appended when there is no point or the only point leads the name). Null for null.
    static char* MakeOutName(const char* sourceName);
    // Replaces outName by MakeOutName(sourceName).
    void SetOutName(const char* sourceName);

    // Frees the compiled unit's block and deletes the memory file.
    void ReleaseMemFile();

    int codeStart;  // first instruction in the numbered sequence of the compile
    int codeCount;
    int unit;       // -1 until numbered by the driver
    int strStart;   // first string constant of the unit in g_strTable
    int strCount;
    int* defRemap;  // owned; per class-definition entry: entries before it that belong to other units
    char* outName;  // owned; null for a compile into memory
    cIntCod* firstCode;  // not owned
    cTreeNod* tree;      // not owned
    cMemFile* memFile;   // owned, together with the block it reads
};

// A reference from one unit's code to a class or global function that another unit defines.
class cExternLink {
public:
    cExternLink();
    virtual ~cExternLink();

    cExternLink(const cExternLink&) = delete;
    cExternLink& operator=(const cExternLink&) = delete;

    void SetName(const char* text);

    // Operand forms: -(index) - 0x10000 for a class definition, -(index) - 1 for a global function.
    static int ClassOperand(int index) { return -index - 0x10000; }
    static int FunctionOperand(int index) { return -index - 1; }

    int unit;     // -1
    int operand;  // 0
    char* name;   // owned
};
