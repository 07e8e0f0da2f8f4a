// The syntax tree node and the passes that run over the trees of a compile.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Core/PtrArray.h"
#include "Core/StrHash.h"
#include "Script/Compiler/FileInfo.h"
#include "Script/Compiler/GlDef.h"
#include "Script/Compiler/IntCod.h"
#include "Script/ImportInf.h"

// Node kinds; SNT_NAMES below gives the names the log shows.
enum eNodeKind {
    SNT_CLASS = 1, SNT_IF, SNT_STATE, SNT_FNFUL, SNT_CLSID, SNT_TIPDF, SNT_ASN, SNT_BREAK, SNT_CONTI,
    SNT_RETUR, SNT_DO, SNT_FOR, SNT_SWITCH, SNT_SWISTR, SNT_CASE, SNT_DEFAULT, SNT_TRACE, SNT_DUMMY,
    SNT_WHILE, SNT_FNCAL, SNT_VARS1, SNT_VARS2, SNT_VARS3, SNT_VARS4, SNT_MINMIN, SNT_PLSPLS,
    SNT_PLASN, SNT_MIASN, SNT_MLASN, SNT_DVASN, SNT_MODASN, SNT_ANDASN, SNT_XORASN, SNT_ORASN,
    SNT_SLASN, SNT_SRASN, SNT_EQ, SNT_APE, SNT_NE, SNT_GE, SNT_LE, SNT_AND, SNT_OR, SNT_SHL, SNT_SHR,
    SNT_PLS, SNT_MINUS, SNT_NEG, SNT_MUL, SNT_DIV, SNT_MOD, SNT_LES, SNT_GRT, SNT_DIF, SNT_LAN,
    SNT_LOR, SNT_LXR, SNT_LNG, SNT_EIF, SNT_INT, SNT_FLOAT, SNT_V2D, SNT_V3D, SNT_STRCST,
    SNT_CHARCST, SNT_TFLOAT, SNT_TINT, SNT_TSTRING, SNT_TVECTOR2, SNT_TVECTOR3, SNT_BASET,
    SNT_VARDEF, SNT_VAADEF, SNT_CLSDF, SNT_START, SNT_PRIVA, SNT_PUBLI, SNT_FSFUL, SNT_INCLUD,
    SNT_INVALI, SNT_STMBLK, SNT_BASEX, SNT_ABS, SNT_ATAN, SNT_CAPS, SNT_CLAMP, SNT_COS, SNT_EXP,
    SNT_LOG, SNT_LEN, SNT_LEFT, SNT_MID, SNT_MIN, SNT_MAX, SNT_RAND, SNT_RIGHT, SNT_SIN, SNT_SQRT,
    SNT_STRIN, SNT_TAN, SNT_VAAMNG, SNT_CNVDBL, SNT_FLFUL, SNT_SETST, SNT_VAAINS, SNT_ISVALID,
    SNT_GETIDX, SNT_SETIDX, SNT_SPRINT, SNT_SSCANF, SNT_ATOI, SNT_ATOF, SNT_ALLOC, SNT_DISCAR,
    SNT_SETTARGET, SNT_BRKPT,
    SNT_KIND_COUNT  // one past the last kind
};

// Type codes. Every value below them is a class type (identifier or class index); a negative code
// in a parameter-type list marks a reference parameter.
enum eTypeCode : int32_t {
    TYP_STRUCT = 0,
    TYP_OBJREF = 0x7FFFFFD7,
    TYP_CLASSREF = 0x7FFFFFD8,
    TYP_SCALAR = 0x7FFFFFD9,
    TYP_VOID = 0x7FFFFFDA,
    TYP_MEMBER = 0x7FFFFFDB,
    TYP_NAME = 0x7FFFFFDC,
    TYP_BOOL = 0x7FFFFFDD,
    TYP_COND = 0x7FFFFFDE,
    TYP_SAME = 0x7FFFFFDF,
    TYP_CALL = 0x7FFFFFE0,
    TYP_CASE = 0x7FFFFFE1,
    TYP_STATEMENT = 0x7FFFFFE2,
    TYP_DECL = 0x7FFFFFE3,
    TYP_CLASSDEF = 0x7FFFFFE4,
    TYP_FUNCDEF = 0x7FFFFFE6,
    TYP_STRING = 0x7FFFFFE7,
    TYP_CHAR = 0x7FFFFFE8,
    TYP_FLOAT = 0x7FFFFFE9,
    TYP_INT = 0x7FFFFFEA
};

// Node state flags (m_state).
enum {
    NST_INHDONE = 2,
    NST_INHBUSY = 4,
    NST_ADDRESS = 8,    // the value is wanted as an address
    NST_OBJREF = 0x40,  // the value is an object held by reference
    NST_NOTOWNER = 0x80 // m_def is not owned by this node
};

// Extra check flags (m_chkExtra).
enum { CHX_FORMAT = 2, CHX_CALLSTMT = 4, CHX_ROOTED = 8 };

// Check mask bit that a class-typed declaration adds.
enum { CHK_CLASSDECL = 0x100000 };

// Node classes given by the parser select the check mask and extra flags.
enum { NODE_CLASS_COUNT = 44 };
extern const uint32_t g_nodeClassMask[NODE_CLASS_COUNT];
extern const uint32_t g_nodeClassExtra[NODE_CLASS_COUNT];

// Kind k has the name at position k; position 0 is unused.
extern const char* const SNT_NAMES[SNT_KIND_COUNT];

// Symbol categories of a resolved name (m_elt).
enum {
    ELT_NONE = 1,
    ELT_IMPCLASS = 2,
    ELT_CLASS = 3,
    ELT_IMPVAR = 4,
    ELT_VARIABLE = 5,
    ELT_IMPFNC = 6,
    ELT_METHOD = 7,
    ELT_STATE = 8,
    ELT_GLFNC = 9,
    ELT_PARAMETER = 10,
    ELT_CLASSPAR = 11,
    ELT_GLIMPFNC = 12,
    ELT_GLIMPVAR = 13,
    ELT_MANAGED = 14,
    ELT_GLIMPCONST = 15
};

// The units array of a compile, which every pass receives for its error reports.
typedef cPtrArray<cFileInfo> tUnits;

// An include statement: its path's string-constant index and the including unit.
struct tIncludePair {
    int str;
    int unit;
};

class cTreeNod {
public:
    enum { CHILD_COUNT = 5 };

    // Sets m_parent of every node of every child list to the new node; m_unit from g_unitCount.
    cTreeNod(int nodeClass, int kind, int type, int idx, int tip, int line, cTreeNod* child0 = nullptr,
             cTreeNod* child1 = nullptr, cTreeNod* child2 = nullptr, cTreeNod* child3 = nullptr,
             cTreeNod* child4 = nullptr);
    // Deletes m_def unless m_state has NST_NOTOWNER; the children and siblings go with Release.
    virtual ~cTreeNod();

    cTreeNod(const cTreeNod&) = delete;
    cTreeNod& operator=(const cTreeNod&) = delete;

    // Nodes live as long as one compile: they come from the compile's arena.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;
    // A compile begins: later nodes go into a pool of their own.
    static void BeginPool();

    // Deletes every child list and every following sibling, with all they hold. Iterative, so
    // long lists and deep trees cannot exhaust the stack.
    virtual void Release();

    // The passes, one node each (they recurse into the children). Positive on success, a negative
    // error code on failure; CheckRec returns the node's result type.
    virtual int CheckRec(tUnits* units);
    virtual int CompileRec(tUnits* units);
    virtual int OffsetsRec(tUnits* units);
    virtual int GetDefRec(tUnits* units, int ignored);
    virtual int GetInheritanceRec(tUnits* units);
    virtual int FindLocal(int name, int* index, cGlDef** def, cImpTree** imp);
    virtual int FindState(tUnits* units, int name, cGlDef** def);
    virtual int SearchFnc(tUnits* units, const char* name, int* argTypes, int count, cGlDef** def,
                          cImpTree** imp);
    virtual int SearchScrFnc(tUnits* units, const char* name, int* parTypes, int count, int* frameSize,
                             int* impClass, cIntCod** entry, cGlDef** scope);
    virtual int OvrCheck(const char* name, int* parTypes, int count, int* latent);
    virtual int HasRet();
    // Writes this node, its children and its following siblings on the SCRIPTER channel.
    virtual void ShowT(int depth);
    virtual const char* GetIdxStr();
    virtual const char* GetBixStr();
    virtual int InitAutoTable(tUnits* units);

    // List drivers over a sibling list.
    static int GetDef(cTreeNod* list, tUnits* units, int ignored);
    static int GetInheritance(cTreeNod* list, tUnits* units);
    static int Offsets(cTreeNod* list, tUnits* units);
    static int Check(cTreeNod* list, tUnits* units);
    static int Compile(cTreeNod* list, tUnits* units);
    static int Sizes(tUnits* units);

    static int SizeOf(int type);
    static const char* GetDesc(int category);
    static int GetElt(int index, cGlDef* def, cImpTree* imp);

    static void ResetInfTable();
    static void DeleteInfTable();
    static void ResetClassTable();
    static void DeleteClassTable();

    // Pointers first, then the words, then the bytes: no padding between them, which
    // matters at a few nodes per source line.
    cTreeNod* m_child[CHILD_COUNT];
    cTreeNod* m_next;
    cTreeNod* m_prev;
    cTreeNod* m_parent;
    cTreeNod* m_last;
    cIntCod* m_code;
    cIntCod* m_codeEnd;
    cGlDef* m_def;
    cGlDef* m_eltDef;
    cImpTree* m_eltImp;
    int m_kind;
    int m_type;
    int m_resType;
    int m_idx;
    int m_tip;
    uint32_t m_chkMask;
    uint32_t m_chkExtra;
    float m_float;
    int m_chlType[CHILD_COUNT];
    int m_frame;
    int m_drop;
    int m_unit;
    int m_eltIdx;
    uint16_t m_line;
    uint8_t m_state;
    char m_char;
    uint8_t m_conv;
    // CNV_FI or CNV_IF when whatever takes this node's value wants it as float or as int: code
    // generation converts the value itself. 0 otherwise.
    uint8_t m_valConv;
    // A block that needs no scope of its own: it declares nothing and can hold no resource, so
    // code generation leaves out its OP_PSTO .. OP_PPTO (set by Offsets).
    bool m_noScope;
    uint8_t m_elt;
};

// Appends item, with the sibling chain it heads, behind the last node of head's chain; returns
// the chain's head (item when head is null). Nothing happens for a null item.
cTreeNod* AppendSibling(cTreeNod* head, cTreeNod* item);

// Shared tables of one compile.
// g_infTable, the imported native definitions, lives with the declaration reader.
extern cPtrArray<cExternLink>* g_externLinks;  // owns its records
extern cPtrArray<cGlDef>* g_classDefs;         // records belong to their nodes
extern cPtrArray<cGlDef>* g_functionDefs;      // records belong to their nodes
extern cStrHash* g_globalFncHash;              // global function name -> index in g_functionDefs
extern int g_unitCount;                        // unit being parsed, copied into every new node
extern cPtrArray<tIncludePair>* g_includeList; // owns its pairs; made on the first include
