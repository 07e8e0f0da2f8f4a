// Definition record of one named thing of a script compile: class, state, function, variable,
// parameter or anonymous local scope.
#pragma once
#include "Core/PtrArray.h"

class cIntCod;
class cTreeNod;
class cImpTree;

// Categories (m_cat).
enum {
    DEF_CLASS = 1,
    DEF_STATE = 2,
    DEF_FUNCTION = 3,
    DEF_VARIABLE = 4,
    DEF_PARAMETER = 5,
    DEF_CLASSPAR = 6,
    DEF_MANAGED = 7,
    DEF_SCOPE = 9
};

// Base kinds (m_baseKind).
enum { BASE_NONE = 1, BASE_SCRIPT = 2, BASE_NATIVE = 3 };

// Flags (m_flags).
enum {
    DEFF_ROOTED = 1,        // derives, through its first native base, from cBaseClass
    DEFF_NATIVE = 2,        // the base (or a class-typed variable's class) is native
    DEFF_LATENT = 4,
    DEFF_SETSTATE = 8,      // function that changes the object's state
    DEFF_MEMBER = 0x10,
    DEFF_OTHERUNIT = 0x20,  // the base class belongs to another unit
    DEFF_AUTODONE = 0x40    // base-function table done
};

// Entry of a class's or state's own-function table: the function's entry instruction, frame size
// in words and link key (as the unit writer stores it).
struct tFncEntry {
    cIntCod* code = nullptr;
    int frameWords = 0;
    int linkKey = -1;
};

// Entry of a base-function table: script override {code, frame words, -1, unit}, or native
// function {null, function index, imported class index, -1}.
struct tAutoEntry {
    cIntCod* code = nullptr;
    int word1 = 0;
    int word2 = 0;
    int unit = -1;
};

class cGlDef {
public:
    cGlDef();
    virtual ~cGlDef();

    cGlDef(const cGlDef&) = delete;
    cGlDef& operator=(const cGlDef&) = delete;

    // Position in the list of the first record named so, or -1 (also when the list does not exist).
    virtual int SearchState(int name);
    virtual int SearchState(const char* text);
    virtual int SearchVar(int name);
    virtual int SearchVar(const char* text);
    virtual int SearchFnc(int name);
    virtual int SearchFnc(const char* text);
    // Resolves an identifier from this record: own lists, then the base, then the owners.
    // 1 when found. native gets 2 when found through a native base, 0 when the answer is a
    // script base class itself. Any output may be null.
    virtual int FindLocal(int name, int* native, cGlDef** def, cImpTree** imp);
    // A state of that name in this record, its script bases or its owners. 1 when found.
    virtual int FindState(int name, cGlDef** def);

    // Appends to a list, making it on first use (capacity 1, step 1).
    void AddState(cGlDef* d);
    void AddFnc(cGlDef* d);
    void AddVar(cGlDef* d);
    // Makes the table of base-function entries, replacing an earlier one.
    void NewAutoTable(int count);
    void DeleteFncTable();
    cIntCod* Code() const;  // first instruction of a function, through m_codeRef

    int m_name;
    int m_base;
    unsigned char m_cat;
    int m_size;
    unsigned char m_baseKind;
    int m_flags;
    int m_defType;
    int m_parCount;
    int* m_parTypes;  // owned; negated for a reference parameter
    int m_unit;
    cPtrArray<cGlDef>* m_states;  // lists do not own the records
    cPtrArray<cGlDef>* m_fncs;
    cPtrArray<cGlDef>* m_vars;
    cPtrArray<tFncEntry>* m_fncTable;  // owns its entries
    tAutoEntry* m_autoTable;           // owned
    int m_autoCount;
    cIntCod** m_codeRef;  // the m_code field of the defining node
    cGlDef* m_owner;
    cTreeNod* m_node;
    int m_clsIdx;
    int m_slot;
    int m_frameSize;
    int m_staSlot;
    int m_baseIdx;

private:
    int FindLocalAt(int name, int* native, cGlDef** def, cImpTree** imp, int depth);
    int FindStateAt(int name, cGlDef** def, int depth);
    // The imported class at classIndex of g_infTable when it is named so, else its member of that name.
    static bool FindInNativeClass(int classIndex, int name, cImpTree** imp);
};
