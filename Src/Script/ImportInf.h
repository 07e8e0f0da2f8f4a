// The native export declarations as the compiler sees them: the reader of the
// declaration file and the imported definitions, cImpTree, in g_infTable.
//
// File (all int32 little-endian; a name is a length and that many bytes):
//   N, then N + 1 class records (the root class first), F, V,
//   V variable records, F function records.
//   class:    f, v, n, size, parent index, name, v variable records, f function records
//   variable: type, n, index, k, name, k values
//   function: k, return type, n, base-function ID, index, latent, name, k parameter types
#pragma once
#include <cstddef>
#include <cstdint>

#include "Core/PtrArray.h"
#include "Script/ScriptTypes.h"

class cFile;

enum eImpKind : uint8_t {
    IMP_CLASS = 1,
    IMP_FUNCTION = 3,
    IMP_VARIABLE = 4,
    IMP_CONSTANT = 8  // a variable record with at least one value
};

enum { IMP_FLAG_BASE = 1 };  // the class is the root class or descends from it

// One imported definition: a class, a function, a variable or a constant.
class cImpTree {
public:
    cImpTree();
    virtual ~cImpTree();

    cImpTree(const cImpTree&) = delete;
    cImpTree& operator=(const cImpTree&) = delete;

    // Positions of the first member of that name (exact), or -1.
    virtual int SearchVar(const char* name);
    virtual int SearchFnc(const char* name);
    // First identifier-list entry whose second word equals identifier, or -1.
    virtual int SearchFnc(int identifier);
    // Variables, then functions, then the parent classes through g_infTable.
    // The position is within the list of the class that holds the member.
    virtual int SearchAll(const char* name, cImpTree** found);
    // Debugging aid: one SCRIPTER line per definition and member.
    virtual void Show(int depth);

    int32_t m_type;         // return or value type; TYPE_CLASS for a class
    int32_t m_count;        // parameters of a function, values of a constant
    char* m_name;           // owned, never null once imported
    int32_t* m_words;       // owned: parameter types, or the constant's values
    int32_t m_classIndex;   // a member's class in the file; 0 otherwise
    int32_t m_index;        // the file's index field
    uint8_t m_kind;         // eImpKind
    int32_t m_baseFunction;
    int32_t m_size;         // a class's instance size
    int32_t m_parent;       // a class's parent index, -1 for none
    int32_t m_latent;
    int32_t m_flags;
    cPtrArray<cImpTree>* m_functions;  // owned, made on the first member
    cPtrArray<cImpTree>* m_variables;
    cPtrArray<int32_t>* m_identifiers;  // never filled by the import
};

// Every imported definition, owned: the classes (position = file index), then
// the global variables and constants, then the global functions.
extern cPtrArray<cImpTree>* g_infTable;
// One more than the root class's highest base-function ID; -1 when it has no functions.
extern int g_baseFunctionCount;
extern int g_importFncCount;
extern int g_importVarCount;

enum { LINKER_PATH_SIZE = 256 };
extern char g_linkerPath[LINKER_PATH_SIZE];

// Copies the path whole into g_linkerPath; 0 (nothing changed) when it does not fit.
int SetLinkerPath(const char* path);

// Deletes every record of g_infTable and makes it empty; DeleteImpTable also drops the table.
void ResetImpTable();
void DeleteImpTable();

class cImpReader {
public:
    // Sets g_linkerPath from name when it is empty, then reads the file that
    // g_linkerPath names through the file manager. 0 for a null name or a file that cannot be opened.
    static int ImportInf(const char* name);
    // Reads the whole stream. A bad file is reported on SCRIPTER and rejected:
    // 0, and g_infTable and the counts keep what they held.
    static int ImportInf(cFile* stream);
    static int ImportInf(const void* bytes, size_t size);
};
