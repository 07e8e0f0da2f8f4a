// The script compiler's driver: runs a project through parsing, the tree passes, code
// generation, the optimiser and the unit writers. The compiler's working state is global, so
// one compilation runs at a time in the process, whichever driver object runs it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Core/PtrArray.h"
#include "Script/Compiler/FileInfo.h"

class cFile;
class cGlDef;
class cImpTree;
class cIntCod;
class cTreeNod;
struct tInstruction;

// Chunk kinds of a compiled unit.
enum eUnitChunk {
    CHUNK_INFO = 1,
    CHUNK_EXP = 2,
    CHUNK_GLFNC = 3,
    CHUNK_CLS = 4,
    CHUNK_ID = 5,
    CHUNK_STR = 6,
    CHUNK_COD = 7,
    CHUNK_CLSINF = 8,
    CHUNK_DEPENDENCIES = 9,
    CHUNK_LNK = 10
};

enum {
    UNIT_CHUNK_HEADER = 8,
    UNIT_CHUNK_VERSION = 1,
    // Longest texts the unit loader accepts.
    UNIT_MAX_NAME = 259,   // identifiers, export names, link names
    UNIT_MAX_TEXT = 1279,  // string constants and include names
    // Instruction numbers within a unit are 16 bits wide.
    UNIT_MAX_CODE = 0x10000,
    // Longest name Save accepts.
    SAVE_MAX_NAME = 291,
    PROJECT_LINE_SIZE = 260
};

class cDiskScaner {
public:
    cDiskScaner();
    virtual ~cDiskScaner();

    cDiskScaner(const cDiskScaner&) = delete;
    cDiskScaner& operator=(const cDiskScaner&) = delete;

    // Resets everything and imports the native declarations; 1 when the import succeeded.
    virtual int Init(const char* linkerPath);
    // Compiles the project and saves its units; 1 on success.
    virtual int CompileProject(cFile* project, const char* name);
    // Opens the project through the file manager, then as above.
    virtual int CompileProject(const char* name);
    // Empties the class tables and reads the declaration file into g_infTable.
    virtual int ImportInf(cFile* stream);
    virtual int ImportInf(const char* name);
    // Parses every file the project names, with the files they include, then links.
    virtual int CompileIntern(cFile* project);
    // Reads the whole source and parses it.
    virtual int FScan(cFile* source);
    // Parses text; its last two bytes (length counts them) become NULs.
    virtual int BufferScan(char* text, int length);
    // Writes every unit into one compiled file named after name ("x.prs" gives "x.csc").
    virtual int Save(const char* name);
    // Parses one source file into a new unit.
    virtual int ParseFile(const char* name);
    // Code generation, numbering, optimisation and final code.
    virtual int Compile();
    // Single declaration records from a stream; 1 or 0.
    virtual int ImportFncKey(cFile* stream, cImpTree* out);
    virtual int ImportVarKey(cFile* stream, cImpTree* out);
    virtual int ImportClass(cFile* stream, cImpTree* out, int classIndex);
    virtual int Optimize();
    // Packs the optimised list into 12-byte instructions; *code is a new[] array.
    virtual int GenerateCode(int* count, tInstruction** code);
    // The tree passes, then Compile.
    virtual int Linker();
    virtual void Reset();
    virtual void ResetIntCod();
    // Listings of the intermediate list and of the final code.
    virtual void OutputIntCod(const char* path);
    virtual void OutputCod(const char* path);
    virtual int Reserved(int a, int b);

    // Record writers: 1, or 0 when a write fails or a text is too long for the loader; *size
    // gets the bytes written. The memory driver ignores out.
    virtual int ExportFncKey(FILE* out, cImpTree* key, int* size);
    virtual int ExportVarKey(FILE* out, cImpTree* key, int* size);
    virtual int ExportClass(FILE* out, cImpTree* entry, int* size);
    virtual int ExportGlFnc(FILE* out, cGlDef* fnc, int* size);
    virtual int ExportCls(FILE* out, cGlDef* cls, int* size);
    // The variable record; variable only tells the two forms apart.
    virtual int ExportClsFnc(FILE* out, cGlDef* var, int* size, bool variable);
    virtual int ExportClsFnc(FILE* out, cGlDef* fnc, int* size);
    virtual int ExportClsSta(FILE* out, cGlDef* state, cGlDef* parent, int unit, int* size);
    virtual int ExportStrTbl(FILE* out, cStrTable* table, int* size, cFileInfo* info);

    // Chunk writers, one chunk of the unit each.
    virtual int SaveInfo(FILE* out, cFileInfo* info);
    virtual int SaveDependencies(FILE* out, cFileInfo* info);
    virtual int SaveExp(FILE* out, cFileInfo* info);
    virtual int SaveLnk(FILE* out, cFileInfo* info);
    virtual int SaveGlFnc(FILE* out, cFileInfo* info);
    virtual int SaveClsinf(FILE* out, cFileInfo* info);
    virtual int SaveCls(FILE* out, cFileInfo* info);
    virtual int SaveID(FILE* out, cFileInfo* info);
    virtual int SaveStr(FILE* out, cFileInfo* info);
    virtual int SaveCod(FILE* out, cFileInfo* info);

    // Numbers the list within each unit and records each unit's code range; the whole count,
    // or -1 without units array.
    int NumberIntCod();

    cPtrArray<cFileInfo>* units;  // owned, with the records
    cStrTable ids;                // identifier table, hashed
    cStrTable strs;               // string constants of every unit
    cTreeNod* tree;               // the whole project's top-level chain
    cIntCod* intCod;              // the intermediate list, taken from the tree
    tInstruction* code;           // final code of the whole project (new[])
    int codeCount;

protected:
    // Where the writers' bytes go: appended at the end, or laid over earlier bytes at pos.
    virtual int Put(FILE* out, const void* data, int size);
    virtual int PutAt(FILE* out, int pos, const void* data, int size);
    virtual int Tell(FILE* out);
    // The two letters of a chunk header.
    virtual const char* ChunkLetters(int kind);

    // Chunk frame: header with length 8, then body, then the header again with the length.
    int BeginChunk(FILE* out, int kind, int* start);
    int EndChunk(FILE* out, int kind, int start);
    int PutInt(FILE* out, int32_t value, int* size);
    int PutByte(FILE* out, uint8_t value, int* size);
    int PutText(FILE* out, const char* text, int length, int* size);
    int PutEntry(FILE* out, int32_t a, int32_t b, int32_t c, int* size);
    // A counted table: n, n lengths, n texts; texts beyond limit are refused.
    int PutTextTable(FILE* out, const char* const* texts, int count, int limit, int* size);
    // Own-function and base-function table entries of a class or state.
    int PutOwnEntries(FILE* out, cGlDef* owner, cGlDef* parent, int unit, int* size);
    int PutBaseEntries(FILE* out, cGlDef* owner, int* size);
    // One function record; entry is its first instruction's number or its own-table slot.
    int PutFunction(FILE* out, cGlDef* fnc, int32_t entry, int* size);
    // A unit's chunks in their order.
    int SaveUnit(FILE* out, cFileInfo* info);
    // Makes a unit record for g_unitCount and appends it, fixing the previous unit's strings.
    cFileInfo* NewUnit(const char* sourceName);
    // Appends a file's chain to the tree.
    void ChainTree(cTreeNod* chain);

private:
    int ParseAndChain(const char* name, cStrHash* parsed, cStrTable* pending, int* success);
};

// Length of an identifier text, or -1 (logged) when the loader would refuse it.
int CheckedNameLength(const char* text, int limit, const char* what);
