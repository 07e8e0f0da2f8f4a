/*
 * Syntax tree nodes and the drivers that run each compile pass over a sibling list. Nodes come
 * from the compile arena and link to five child lists through m_child and to siblings through
 * m_next and m_prev, and a chain's head keeps m_last for appends. GetDef, GetInheritance and
 * Offsets stop at the first negative result, Check visits every node, and Compile also joins each
 * node's generated code onto the first node's chain. Release frees a whole tree without recursion.
 * New nodes copy g_unitCount, so it must name the unit being parsed before its nodes are built,
 * and ResetClassTable recreates the shared class and function tables.
 */
#include "Script/Compiler/TreeNod.h"

#include <cstring>
#include <new>

#include "Core/Log.h"
#include "Script/Compiler/CompileArena.h"
#include "Script/Compiler/ScrError.h"

cPtrArray<cExternLink>* g_externLinks = nullptr;
cPtrArray<cGlDef>* g_classDefs = nullptr;
cPtrArray<cGlDef>* g_functionDefs = nullptr;
cStrHash* g_globalFncHash = nullptr;
int g_unitCount = 0;
cPtrArray<tIncludePair>* g_includeList = nullptr;

// Indexed by the parser's node class; the constructor copies the entry into m_chkMask, and a class
// outside 0..NODE_CLASS_COUNT-1 leaves 0.
const uint32_t g_nodeClassMask[NODE_CLASS_COUNT] = {
    0,          0,          0,          0x4,        0,          0x800,      0x8,        0x10,
    0x30,       0x40,       0x100,      0x100,      0x80,       0x200,      0x400,      0x2,
    0x12,       0x1002,     0x3002,     0x40404000, 0x30000,    0x8000,     0x80080,    0x41014000,
    0x34000,    0x444000,   0x404080,   0x100000,   0x200000,   0x20000,    0x2000000,  0x6080000,
    0x40014000, 0x10000000, 0x6000000,  0x8000000,  0x20100000, 0x14000,    0x80000000, 0x800000,
    0x4800000,  0x2000000,  0x2000000,  0x20000,
};

// Only the last three classes carry flags: 41 and 42 get CHX_FORMAT, 43 gets CHX_ROOTED.
const uint32_t g_nodeClassExtra[NODE_CLASS_COUNT] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 8,
};

const char* const SNT_NAMES[SNT_KIND_COUNT] = {
    "",            "SNT_CLASS",   "SNT_IF",      "SNT_STATE",     "SNT_FNFUL",   "SNT_CLSID",
    "SNT_TIPDF",   "SNT_ASN",     "SNT_BREAK",   "SNT_CONTI",     "SNT_RETUR",   "SNT_DO",
    "SNT_FOR",     "SNT_SWITCH",  "SNT_SWISTR",  "SNT_CASE",      "SNT_DEFAULT", "SNT_TRACE",
    "SNT_DUMMY",   "SNT_WHILE",   "SNT_FNCAL",   "SNT_VARS1",     "SNT_VARS2",   "SNT_VARS3",
    "SNT_VARS4",   "SNT_MINMIN",  "SNT_PLSPLS",  "SNT_PLASN",     "SNT_MIASN",   "SNT_MLASN",
    "SNT_DVASN",   "SNT_MODASN",  "SNT_ANDASN",  "SNT_XORASN",    "SNT_ORASN",   "SNT_SLASN",
    "SNT_SRASN",   "SNT_EQ",      "SNT_APE",     "SNT_NE",        "SNT_GE",      "SNT_LE",
    "SNT_AND",     "SNT_OR",      "SNT_SHL",     "SNT_SHR",       "SNT_PLS",     "SNT_MINUS",
    "SNT_NEG",     "SNT_MUL",     "SNT_DIV",     "SNT_MOD",       "SNT_LES",     "SNT_GRT",
    "SNT_DIF",     "SNT_LAN",     "SNT_LOR",     "SNT_LXR",       "SNT_LNG",     "SNT_EIF",
    "SNT_INT",     "SNT_FLOAT",   "SNT_V2D",     "SNT_V3D",       "SNT_STRCST",  "SNT_CHARCST",
    "SNT_TFLOAT",  "SNT_TINT",    "SNT_TSTRING", "SNT_TVECTOR2",  "SNT_TVECTOR3", "SNT_BASET",
    "SNT_VARDEF",  "SNT_VAADEF",  "SNT_CLSDF",   "SNT_START",     "SNT_PRIVA",   "SNT_PUBLI",
    "SNT_FSFUL",   "SNT_INCLUD",  "SNT_INVALI",  "SNT_STMBLK",    "SNT_BASEX",   "SNT_ABS",
    "SNT_ATAN",    "SNT_CAPS",    "SNT_CLAMP",   "SNT_COS",       "SNT_EXP",     "SNT_LOG",
    "SNT_LEN",     "SNT_LEFT",    "SNT_MID",     "SNT_MIN",       "SNT_MAX",     "SNT_RAND",
    "SNT_RIGHT",   "SNT_SIN",     "SNT_SQRT",    "SNT_STRIN",     "SNT_TAN",     "SNT_VAAMNG",
    "SNT_CNVDBL",  "SNT_FLFUL",   "SNT_SETST",   "SNT_VAAINS",    "SNT_ISVALID", "SNT_GETIDX",
    "SNT_SETIDX",  "SNT_SPRINT",  "SNT_SSCANF",  "SNT_ATOI",      "SNT_ATOF",    "SNT_ALLOC",
    "SNT_DISCAR",  "SNT_SETTARGET", "SNT_BRKPT",
};

void* cTreeNod::operator new(size_t size) { return ArenaOf<cTreeNod>().AllocateOrThrow(size); }

// The sized form gives the arena the byte count the node was allocated with.
void cTreeNod::operator delete(void* p, size_t size) noexcept { cCompileArena::Free(p, size); }

void cTreeNod::BeginPool() { ArenaOf<cTreeNod>().Begin(); }

cTreeNod::cTreeNod(int nodeClass, int kind, int type, int idx, int tip, int line, cTreeNod* child0,
                   cTreeNod* child1, cTreeNod* child2, cTreeNod* child3, cTreeNod* child4)
    : m_child{child0, child1, child2, child3, child4}, m_next(nullptr), m_prev(nullptr), m_parent(nullptr),
      m_last(nullptr), m_code(nullptr), m_codeEnd(nullptr), m_def(nullptr), m_eltDef(nullptr), m_eltImp(nullptr),
      m_kind(kind), m_type(type), m_resType(-1), m_idx(idx), m_tip(tip), m_chkMask(0), m_chkExtra(0), m_float(0.0f),
      m_frame(0), m_drop(0), m_unit(g_unitCount), m_eltIdx(-1), m_line(uint16_t(line)), m_state(0), m_char(0),
      m_conv(0), m_valConv(0), m_noScope(false), m_elt(ELT_NONE)
{
    // The class is cut to a signed byte first: 200 becomes -56 and 300 becomes 44, both rejected,
    // while 261 becomes 5 and is accepted.
    int cls = int(int8_t(nodeClass));
    if (cls >= 0 && cls < NODE_CLASS_COUNT) {
        m_chkMask = g_nodeClassMask[cls];
        m_chkExtra = g_nodeClassExtra[cls];
    }
    // A child may already be a chain, so every sibling in it gets this node as parent, not only
    // the head; m_chlType stays -1 until CheckRec fills it.
    for (int i = 0; i < CHILD_COUNT; ++i) {
        m_chlType[i] = -1;
        for (cTreeNod* n = m_child[i]; n; n = n->m_next)
            n->m_parent = this;
    }
}

cTreeNod::~cTreeNod()
{
    if (!(m_state & NST_NOTOWNER))
        delete m_def;
}

// Frees only what hangs below and after this node, not the node itself; afterwards its child and
// next links are null and, with m_last cleared, AppendSibling treats it as its own tail.
void cTreeNod::Release()
{
    // Pending nodes are stacked through m_prev, which no released node needs any more.
    cTreeNod* stack = nullptr;
    auto push = [&stack](cTreeNod*& link) {
        if (link) {
            link->m_prev = stack;
            stack = link;
            link = nullptr;
        }
    };
    for (int i = 0; i < CHILD_COUNT; ++i)
        push(m_child[i]);
    push(m_next);
    // push clears each link before the node is deleted, so the destructor reaches nothing but
    // m_def.
    while (stack) {
        cTreeNod* n = stack;
        stack = n->m_prev;
        for (int i = 0; i < CHILD_COUNT; ++i)
            push(n->m_child[i]);
        push(n->m_next);
        delete n;
    }
    m_last = nullptr;
}

// GetDef, GetInheritance and Offsets: the smallest result, stopping at the first failure.
template <class tVisit>
static int VisitUntilFailure(cTreeNod* list, tVisit visit)
{
    // An empty list gives 1; results 3, 0, -5 give -5, and nodes after the -5 are not visited.
    int result = 1;
    for (cTreeNod* n = list; n; n = n->m_next) {
        int r = visit(n);
        if (r < result)
            result = r;
        if (r < 0)
            break;
    }
    return result;
}

int cTreeNod::GetDef(cTreeNod* list, tUnits* units, int ignored)
{
    return VisitUntilFailure(list, [&](cTreeNod* n) { return n->GetDefRec(units, ignored); });
}

int cTreeNod::GetInheritance(cTreeNod* list, tUnits* units)
{
    return VisitUntilFailure(list, [&](cTreeNod* n) { return n->GetInheritanceRec(units); });
}

int cTreeNod::Offsets(cTreeNod* list, tUnits* units)
{
    return VisitUntilFailure(list, [&](cTreeNod* n) { return n->OffsetsRec(units); });
}

// The first node's result stands for the list: results 7, 3 give 7, while 7, -2, 5 give -2.
int cTreeNod::Check(cTreeNod* list, tUnits* units)
{
    // Every node is checked, so one compile reports the errors of all of them.
    int first = 1;
    int worst = 1;
    for (cTreeNod* n = list; n; n = n->m_next) {
        int r = n->CheckRec(units);
        if (n == list)
            first = r;
        if (r < worst)
            worst = r;
    }
    return worst < 0 ? worst : first;
}

int cTreeNod::Compile(cTreeNod* list, tUnits* units)
{
    int result = 1;
    cTreeNod* holder = list;
    bool parameters = list && (list->m_kind == SNT_BASET || list->m_kind == SNT_BASEX);
    // A class's members each keep their own code.
    bool members = list && list->m_parent && list->m_parent->m_kind == SNT_CLASS;
    for (cTreeNod* n = list; n; n = n->m_next) {
        int r = n->CompileRec(units);
        if (r < result)
            result = r;
        if (r < 0)
            break;
        // A node without both code ends ends the list with error -100 at its line, whatever
        // earlier nodes returned.
        if (!n->m_code || !n->m_codeEnd)
            return ScrError(units, n->m_unit, -100, "", n->m_line, -1, nullptr, -1);
        // The first node's code is the chain the others join.
        if (n == holder)
            continue;
        // Each node is put in front: for A, B, C the chain becomes C, B, A, and holder's m_codeEnd
        // stays at the end of A's code.
        if (parameters) {
            // Parameter code comes out in reverse order.
            n->m_codeEnd->next = holder->m_code;
            holder->m_code = n->m_code;
        } else if (!members) {
            holder->m_codeEnd->next = n->m_code;
            holder->m_codeEnd = n->m_codeEnd;
        }
    }
    return result;
}

// Value types give 1, void gives 0, and class types and the marker codes give -1.
int cTreeNod::SizeOf(int type)
{
    switch (type) {
    case TYP_SCALAR:
    case TYP_BOOL:
    case TYP_STRING:
    case TYP_CHAR:
    case TYP_FLOAT:
    case TYP_INT:
        return 1;
    case TYP_VOID:
        return 0;
    default:
        return -1;
    }
}

const char* cTreeNod::GetDesc(int category)
{
    static const char* const names[] = {"CLASS",     "STATE",     "FUNCTION", "VARIABILE",
                                        "PARAMETER", "CLASS PAR", "VAR. MNG."};
    // Only the low byte counts: 0x105 gives 5, "PARAMETER"; 0 or anything above 7 gives "UNKNOWN".
    int c = category & 0xFF;
    return c >= 1 && c <= 7 ? names[c - 1] : "UNKNOWN";
}

// Writes 2*depth+3 chars with the terminator: depth 0 gives "|>", depth 1 gives "| |>".
static void Indent(char* out, int depth)
{
    int n = 2 * depth + 2;
    for (int i = 0; i < n; ++i)
        out[i] = i % 2 == 0 ? '|' : ' ';
    out[n - 1] = '>';
    out[n] = 0;
}

void cTreeNod::ShowT(int depth)
{
    if (depth < 0)
        depth = 0;
    // Deep trees get a prefix the log cuts anyway; keep the buffer bounded.
    char prefix[2 * 128 + 3];
    // The prefix is capped at depth 128, but the recursion into children still goes as deep as the
    // tree.
    Indent(prefix, depth < 128 ? depth : 128);
    for (cTreeNod* n = this; n; n = n->m_next) {
        const char* name = n->m_kind > 0 && n->m_kind < SNT_KIND_COUNT ? SNT_NAMES[n->m_kind] : "";
        g_log.Print(LOG_SCRIPTER, "%s%s \n", prefix, name);
        for (int i = 0; i < CHILD_COUNT; ++i)
            if (n->m_child[i])
                n->m_child[i]->ShowT(depth + 1);
    }
}

const char* cTreeNod::GetIdxStr()
{
    if (m_idx == -1)
        return nullptr;
    // An integer constant always shows "-1"; a string constant's index is looked up in g_strTable,
    // any other kind's in g_idTable, and a missing table gives null.
    if (m_kind == SNT_INT)
        return "-1";
    cStrTable* table = m_kind == SNT_STRCST ? g_strTable : g_idTable;
    return table ? table->Text(m_idx) : nullptr;
}

const char* cTreeNod::GetBixStr()
{
    if (m_tip == -1)
        return nullptr;
    // For these kinds m_tip is a type code, and only string, float and int have names; any other
    // kinds treat m_tip as an identifier index.
    if (m_kind == SNT_BASET || m_kind == SNT_VARDEF || m_kind == SNT_VAADEF || m_kind == SNT_BASEX) {
        switch (m_tip) {
        case TYP_STRING:
            return "tString";
        case TYP_FLOAT:
            return "tFloat";
        case TYP_INT:
            return "tInt";
        }
        g_log.Print(LOG_SCRIPTER, "m_tip: %i (%c)\n", m_kind, m_kind);
        return "wrong";
    }
    return g_idTable ? g_idTable->Text(m_tip) : nullptr;
}

static void DeleteExternLinks()
{
    if (!g_externLinks)
        return;
    // Items 0 through last are deleted before the array itself.
    for (int i = 0; i <= g_externLinks->last; ++i)
        delete g_externLinks->items[i];
    delete g_externLinks;
    g_externLinks = nullptr;
}

void cTreeNod::DeleteClassTable()
{
    DeleteExternLinks();
    // Only the arrays go; their records belong to the nodes.
    delete g_classDefs;
    g_classDefs = nullptr;
    delete g_functionDefs;
    g_functionDefs = nullptr;
    delete g_globalFncHash;
    g_globalFncHash = nullptr;
}

// The old tables are freed first, so a second call leaks nothing; g_includeList is left as it is.
void cTreeNod::ResetClassTable()
{
    DeleteClassTable();
    g_externLinks = new cPtrArray<cExternLink>(1, 1);
    g_classDefs = new cPtrArray<cGlDef>(1, 1);
    g_functionDefs = new cPtrArray<cGlDef>(1, 1);
    g_globalFncHash = new cStrHash(256);
}

// Only chain heads keep m_last, and a null m_last means the node is its own tail. Appending B to a
// lone A sets A.m_last to A, links A to B, then sets A.m_last to B; appending chain C-D afterwards
// makes A.m_last D.
cTreeNod* AppendSibling(cTreeNod* head, cTreeNod* item)
{
    if (!item)
        return head;
    if (!item->m_last)
        item->m_last = item;
    if (!head) {
        item->m_prev = nullptr;
        item->m_parent = nullptr;
        return item;
    }
    if (!head->m_last)
        head->m_last = head;
    cTreeNod* tail = head->m_last;
    item->m_prev = tail;
    // Only the first appended node takes the head's parent; the nodes after it keep theirs.
    item->m_parent = head->m_parent;
    tail->m_next = item;
    head->m_last = item->m_last;
    return head;
}
