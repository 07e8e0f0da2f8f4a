// The records of one compile: its current tables, its units.
#pragma once
#include "Script/StrTable.h"

class cIntCod;
class cTreeNod;
class cMemFile;

// The current identifier table (hashed) and string-constant table of the compile; the compiler
// driver points them at its own tables. Defined in FileInfo.cpp.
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
