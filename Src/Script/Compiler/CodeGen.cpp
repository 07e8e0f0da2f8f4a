// Code generation: the common part of every node, declarations, classes, states, functions
// and the base-function tables.
#include "Script/Compiler/CodeGen.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Script/Compiler/ScrError.h"

int g_codeAllocBudget = -1;

// Every instruction made since the compile began is in the instruction pool begun here,
// until the driver takes the list over.
void ResetCodeGen()
{
    cIntCod::BeginPool();
    ClearLoopLabels();
}

void CgDiscard()
{
    cIntCod::DiscardPool();
    ClearLoopLabels();
}

void CgDelete(cIntCod* list)
{
    cIntCod::DeleteList(list);
}

cIntCod* cCodeSeq::Make(int category, int opcode, int argument, cIntCod* target)
{
    if (g_codeAllocBudget == 0) {
        failed = true;
        return nullptr;
    }
    if (g_codeAllocBudget > 0)
        --g_codeAllocBudget;
    cIntCod* c = new (std::nothrow) cIntCod(category, opcode, argument, nullptr, target);
    if (!c)
        failed = true;
    return c;
}

cIntCod* cCodeSeq::Add(int category, int opcode, int argument, cIntCod* target)
{
    cIntCod* c = Make(category, opcode, argument, target);
    Put(c);
    return c;
}

cIntCod* cCodeSeq::AddRef(int category, int opcode, int argument, cGlDef* def, int unit)
{
    cIntCod* c = Add(category, opcode, argument);
    if (c) {
        c->defRef = def;
        c->unit = unit;
    }
    return c;
}

void cCodeSeq::Put(cIntCod* from, cIntCod* to)
{
    if (!from || !to)
        return;
    to->next = nullptr;
    if (last)
        last->next = from;
    else
        first = from;
    last = to;
}

void cCodeSeq::Child(const cTreeNod* list)
{
    if (list)
        Put(list->m_code, list->m_codeEnd);
}

int CgError(cTreeNod* node, tUnits* units, int code, int identifier)
{
    return ScrError(units, node->m_unit, code, "", node->m_line, identifier, nullptr, -1);
}

int GetConvert(int type, const cTreeNod* parent, int variant)
{
    if (parent && parent->m_kind == SNT_FNCAL)
        return variant;
    if (type == TYP_STRING)
        return VAR_S;
    if (type == TYP_FLOAT)
        return VAR_F;
    return VAR_I;
}

// The machine has no conversion instruction of its own: trunc(v) is -(-trunc(v)), and float(v)
// is float(v) + 0.0.
void ConvertValue(int variant, cCodeSeq& seq)
{
    if (variant == VAR_IF) {
        seq.Add(CAT_MAT, OP_NGIF);
        seq.Add(CAT_MAT, OP_NGI);
    } else if (variant == VAR_FI) {
        seq.Add(CAT_SYS, OP_PUSH, 0);
        seq.Add(CAT_MAT, OP_PLIF);
    }
}

// Imported class chains come from the declaration file; a cycle must end the walk.
static const int kMaxChain = 4096;

cIntCod* EntryOf(cGlDef* function, cCodeSeq* seq)
{
    if (!function)
        return nullptr;
    if (function->m_codeRef && *function->m_codeRef)
        return *function->m_codeRef;
    cTreeNod* node = function->m_node;
    if (!node)
        return nullptr;
    // The function is compiled later (or in a base of another unit): its node takes this entry.
    cIntCod* entry = seq->Make(CAT_SYS, OP_NOP);
    node->m_code = entry;
    function->m_codeRef = &node->m_code;
    return entry;
}

// Same count, and every given type fits its parameter without conversion.
static bool ParamsMatch(tUnits* units, const int* expected, int expectedCount, const int* given, int count)
{
    if (expectedCount != count)
        return false;
    for (int i = 0; i < count; ++i) {
        int variant = 0;
        if (!expected || !given || CheckType(units, expected[i], given[i], 0, &variant, 0, 0) < 0)
            return false;
    }
    return true;
}

static bool NameIs(int identifier, const char* text)
{
    const char* own = g_idTable ? g_idTable->Text(identifier) : nullptr;
    return own && text && std::strcmp(own, text) == 0;
}

int cTreeNod::SearchScrFnc(tUnits* units, const char* name, int* parTypes, int count, int* frameSize,
                           int* impClass, cIntCod** entry, cGlDef** scope)
{
    if (!entry)
        return CgError(this, units, -52);
    for (cTreeNod* n = this; n; n = n->m_parent) {
        cGlDef* d = n->m_def;
        if (n->m_kind == SNT_CLASS && !d)
            return CgError(n, units, -11);
        if (d && d->m_fncs) {
            for (int i = 0; i <= d->m_fncs->last; ++i) {
                cGlDef* f = d->m_fncs->items[i];
                if (!f || !NameIs(f->m_name, name) || !ParamsMatch(units, f->m_parTypes, f->m_parCount, parTypes, count))
                    continue;
                cCodeSeq made;
                *entry = EntryOf(f, &made);
                if (made.failed)
                    return CgError(this, units, CGE_MEMORY);
                if (frameSize)
                    *frameSize = f->m_frameSize;
                if (scope)
                    *scope = d;
                return i;
            }
        }
        if (n->m_kind != SNT_CLASS)
            continue;
        // The class's own functions failed: the native root's functions serve.
        int cls = NativeRoot(d);
        for (int depth = 0; g_infTable && cls >= 0 && cls <= g_infTable->last && depth < kMaxChain; ++depth) {
            cImpTree* imp = g_infTable->items[cls];
            for (int i = 0; imp && imp->m_functions && i <= imp->m_functions->last; ++i) {
                cImpTree* f = imp->m_functions->items[i];
                if (!f || !f->m_name || !name || std::strcmp(f->m_name, name) != 0 ||
                    !ParamsMatch(units, f->m_words, f->m_count, parTypes, count))
                    continue;
                if (frameSize)
                    *frameSize = f->m_index;
                if (impClass)
                    *impClass = cls;
                if (scope)
                    *scope = nullptr;
                *entry = nullptr;
                return f->m_index;
            }
            cls = imp ? imp->m_parent : -1;
        }
        return -1;
    }
    return -1;
}

int cTreeNod::InitAutoTable(tUnits* units)
{
    cGlDef* rec = m_def;
    if (!rec)
        return 0;
    if (g_baseFunctionCount > 0) {
        rec->NewAutoTable(g_baseFunctionCount);
        cImpTree* root = g_infTable ? g_infTable->Get(0) : nullptr;
        if (!root || !root->m_functions) {
            rec->NewAutoTable(0);
            return 0;
        }
        for (int i = 0; i <= root->m_functions->last; ++i) {
            cImpTree* f = root->m_functions->items[i];
            // The machine finds a base function by its ID; functions without one have no entry.
            if (!f || f->m_baseFunction < 0 || f->m_baseFunction >= rec->m_autoCount)
                continue;
            int frame = 0;
            int cls = -1;
            cIntCod* entry = nullptr;
            cGlDef* scope = nullptr;
            int r = SearchScrFnc(units, f->m_name, f->m_words, f->m_count, &frame, &cls, &entry, &scope);
            if (r < 0) {
                rec->NewAutoTable(0);
                return 0;
            }
            tAutoEntry& e = rec->m_autoTable[f->m_baseFunction];
            if (scope)
                e = {entry, WordIndex(frame), -1, scope->m_unit};
            else
                e = {nullptr, r, cls, -1};
        }
    }
    rec->m_flags |= DEFF_AUTODONE;
    return 1;
}

// The own-function table entries of a class or state, one per function of its table.
static void FillFncTable(cGlDef* rec, cCodeSeq& seq)
{
    for (int i = 0; rec->m_fncs && i <= rec->m_fncs->last; ++i) {
        cGlDef* f = rec->m_fncs->items[i];
        tFncEntry* e = new tFncEntry;
        e->code = EntryOf(f, &seq);
        if (e->code) {
            e->code->defRef = f;
            e->frameWords = WordIndex(f->m_frameSize);
        }
        int slot = rec->m_fncTable->Append(e);
        if (f && f->m_owner == rec)
            f->m_slot = slot;
    }
}

static void NewFncTable(cGlDef* rec)
{
    rec->DeleteFncTable();
    rec->m_fncTable = new cPtrArray<tFncEntry>(1, 1);
    rec->m_fncTable->Append(new tFncEntry);
}

static bool IsFunctionOrState(const cTreeNod* n)
{
    return n->m_kind == SNT_FNFUL || n->m_kind == SNT_FLFUL || n->m_kind == SNT_STATE;
}

static int CompileClass(cTreeNod* node, tUnits* units, cCodeSeq& seq)
{
    cGlDef* rec = node->m_def;
    if (!node->m_child[0] || !rec)
        return ScrError(units, node->m_unit, -17, "class / state", node->m_line, -1, nullptr, -1);
    int root = NativeRoot(rec);
    cImpTree* native = root >= 0 && g_infTable ? g_infTable->Get(root) : nullptr;
    if (native && (native->m_flags & IMP_FLAG_BASE))
        rec->m_flags |= DEFF_ROOTED;

    NewFncTable(rec);
    if (rec->m_baseKind == BASE_NATIVE || (rec->m_flags & DEFF_NATIVE)) {
        seq.Add(CAT_SYS, OP_PUSH, 0);
        seq.Add(CAT_SYS, OP_DCE, rec->m_base);
    } else if (rec->m_baseKind == BASE_SCRIPT) {
        cIntCod* c = seq.Add(CAT_SYS, OP_DCAL, rec->m_base);
        if (c)
            c->unit = node->m_unit;
    } else {
        seq.Add(CAT_SYS, OP_NOP);
    }
    rec->m_fncTable->items[0]->code = seq.first;
    for (int i = 0; rec->m_states && i <= rec->m_states->last; ++i) {
        cGlDef* st = rec->m_states->items[i];
        // An inherited state's table belongs to the base class: its construction stays.
        if (st && st->m_owner == rec && st->m_fncTable && st->m_fncTable->last >= 0)
            st->m_fncTable->items[0]->code = seq.first;
    }

    int result = 1;
    cTreeNod* m = node->m_child[0];
    for (; m && !IsFunctionOrState(m); m = m->m_next) {
        if (!m->m_codeEnd) {
            result = CgError(m, units, -14);
            continue;
        }
        seq.Put(m->m_code, m->m_codeEnd);
    }
    seq.Add(CAT_SYS, OP_PPIP);
    for (; m; m = m->m_next)
        seq.Put(m->m_code, m->m_codeEnd);
    node->m_child[0]->m_codeEnd = seq.last;

    FillFncTable(rec, seq);
    return result;
}

static int CompileState(cTreeNod* node, tUnits* units, cCodeSeq& seq)
{
    cGlDef* rec = node->m_def;
    if (!node->m_child[0] || !rec)
        return ScrError(units, node->m_unit, -17, "class / state", node->m_line, -1, nullptr, -1);
    NewFncTable(rec);
    FillFncTable(rec, seq);
    seq.Child(node->m_child[0]);
    return 1;
}

static int CompileFunction(cTreeNod* node, tUnits* units, cCodeSeq& seq)
{
    if (!node->m_child[1])
        return CgError(node, units, -18);
    cIntCod* entry = node->m_code ? node->m_code : seq.Make(CAT_SYS, OP_NOP);
    seq.Put(entry);
    if (entry && node->m_def) {
        node->m_def->m_codeRef = &node->m_code;
        entry->defRef = node->m_def;
    }
    seq.Child(node->m_child[0]);
    seq.Child(node->m_child[1]);
    seq.Add(CAT_SYS, OP_PPIP);
    return 1;
}

// Word index, class index, membership and unit of a declared variable.
struct tVarInfo {
    cGlDef* def;
    int w;
    int k;
    bool member;
};

static int VarInfo(cTreeNod* node, tUnits* units, tVarInfo* out)
{
    cGlDef* d = node->m_def;
    if (!node->m_parent || !d)
        return CgError(node, units, -111, node->m_idx);
    *out = {d, WordIndex(d->m_slot), d->m_baseIdx, (d->m_flags & DEFF_MEMBER) != 0};
    return 1;
}

static bool NativeTyped(const cGlDef* d) { return (d->m_flags & DEFF_NATIVE) != 0; }

static int CompileVariable(cTreeNod* node, tUnits* units, cCodeSeq& seq)
{
    cGlDef* d = node->m_def;
    if (!d)
        return CgError(node, units, -11, node->m_idx);
    int w = WordIndex(d->m_slot);
    bool member = (d->m_flags & DEFF_MEMBER) != 0;
    if (node->m_tip == TYP_STRING) {
        seq.Add(CAT_SYS, member ? OP_DEES : OP_DEFS, w);
    } else if (!IsClassType(node->m_tip)) {
        seq.Add(CAT_SYS, OP_NOP, node->m_tip);
    } else if (NativeTyped(d)) {
        seq.Add(CAT_SYS, OP_PUSH, w);
        seq.Add(CAT_SYS, member ? OP_DCE : OP_DCF, d->m_baseIdx);
    } else {
        seq.Add(CAT_SYS, OP_PSEP);
        seq.Add(CAT_SYS, OP_PUSH, w);
        cIntCod* c = seq.Add(CAT_SYS, member ? OP_DEE : OP_DEF, d->m_baseIdx);
        if (c)
            c->unit = node->m_unit;
        seq.Add(CAT_SYS, OP_PPEP);
    }
    return 1;
}

static int CompileManaged(cTreeNod* node, tUnits* units, cCodeSeq& seq)
{
    tVarInfo v;
    int r = VarInfo(node, units, &v);
    if (r < 0)
        return r;
    bool instance = node->m_kind == SNT_VAAINS;
    if (NativeTyped(v.def)) {
        seq.Add(CAT_SYS, OP_PUSH, v.w);
        if (instance)
            seq.Add(CAT_SYS, v.member ? OP_ICEM : OP_ICFM, v.k);
        else
            seq.Add(CAT_SYS, v.member ? OP_DCEM : OP_DCFM, v.k);
        return 1;
    }
    if (!instance) {
        cGlDef* cls = g_classDefs ? g_classDefs->Get(v.k) : nullptr;
        if (!cls || !cls->m_node)
            return CgError(node, units, -11, node->m_idx);
        // Its construction and base-function table must be known before an object is made;
        // a class may hold objects of its own kind, whose table is made here.
        for (const cTreeNod* p = node->m_parent; p && !(cls->m_flags & DEFF_AUTODONE); p = p->m_parent)
            if (p == cls->m_node)
                cls->m_node->InitAutoTable(units);
        if (!(cls->m_flags & DEFF_AUTODONE))
            return CgError(node, units, -40, node->m_idx);
    }
    seq.Add(CAT_SYS, OP_PSEP);
    seq.Add(CAT_SYS, OP_PUSH, v.w);
    int op = instance ? (v.member ? OP_IEEM : OP_IEFM) : (v.member ? OP_DEEM : OP_DEFM);
    cIntCod* c = seq.Add(CAT_SYS, op, v.k);
    if (c)
        c->unit = node->m_unit;
    if (!instance)
        seq.Add(CAT_SYS, v.member ? OP_SEO : OP_SSO, v.w);
    seq.Add(CAT_SYS, OP_PPEP);
    return 1;
}

static void AddInclude(cTreeNod* node)
{
    if (!g_includeList)
        g_includeList = new cPtrArray<tIncludePair>(1, 1);
    g_includeList->Append(new tIncludePair{node->m_idx, node->m_unit});
}

// The code of the kinds this file owns; 0 for the others.
static int CgDefinition(cTreeNod* node, tUnits* units, cCodeSeq& seq)
{
    switch (node->m_kind) {
    case SNT_CLASS:
        return CompileClass(node, units, seq);
    case SNT_STATE:
        return CompileState(node, units, seq);
    case SNT_FNFUL:
    case SNT_FLFUL:
        return CompileFunction(node, units, seq);
    case SNT_VARDEF:
        return CompileVariable(node, units, seq);
    case SNT_VAADEF:
        // The machine has no array instructions: refuse rather than compile to nothing.
        return CgError(node, units, CGE_ARRAY, node->m_idx);
    case SNT_VAAMNG:
    case SNT_VAAINS:
        return CompileManaged(node, units, seq);
    case SNT_INCLUD:
        AddInclude(node);
        seq.Add(CAT_SYS, OP_NOP);
        return 1;
    case SNT_BASET:
        seq.Add(CAT_SYS, OP_NOP, node->m_tip);
        return 1;
    case SNT_BASEX:
        seq.Add(CAT_SYS, OP_NOP, node->m_idx);
        return 1;
    case SNT_DUMMY:
    case SNT_TIPDF:
    case SNT_V2D:
    case SNT_V3D:
    case SNT_TFLOAT:
    case SNT_TINT:
    case SNT_TSTRING:
    case SNT_TVECTOR2:
    case SNT_TVECTOR3:
    case SNT_FSFUL:
    case SNT_CLSDF:
    case SNT_START:
    case SNT_PRIVA:
    case SNT_PUBLI:
    case SNT_SSCANF:
        // No code of their own; one empty instruction keeps the list joinable.
        seq.Add(CAT_SYS, OP_NOP);
        return 1;
    default:
        return 0;
    }
}

// The node's result is a class and an assignment, invalidate, getidx or setidx takes it.
static void MarkObjectOperand(cTreeNod* node)
{
    const cTreeNod* p = node->m_parent;
    if (!p || !IsClassType(node->m_resType))
        return;
    if (p->m_kind != SNT_ASN && p->m_kind != SNT_INVALI && p->m_kind != SNT_GETIDX && p->m_kind != SNT_SETIDX)
        return;
    node->m_state |= NST_ADDRESS;
    // Between two references an assignment copies the reference. A class parameter assigned
    // to or from an object stands for the object it names: its bytes are copied, not the
    // frame words at the parameter.
    auto reference = [](const cTreeNod* n) { return n && (n->m_elt == ELT_CLASSPAR || n->m_elt == ELT_MANAGED); };
    const cTreeNod* other = p->m_kind == SNT_ASN ? (p->m_child[0] == node ? p->m_child[1] : p->m_child[0]) : nullptr;
    if (node->m_elt == ELT_MANAGED || (node->m_elt == ELT_CLASSPAR && (p->m_kind != SNT_ASN || reference(other))))
        node->m_state |= NST_OBJREF;
}

// The slots of a class's or state's own functions, known before its members are compiled so
// that calls among them name their entries.
static void PresetSlots(cGlDef* rec)
{
    for (int i = 0; rec && rec->m_fncs && i <= rec->m_fncs->last; ++i) {
        cGlDef* f = rec->m_fncs->items[i];
        if (f && f->m_owner == rec)
            f->m_slot = i + 1;
    }
}

int cTreeNod::CompileRec(tUnits* units)
{
    // The first node of the whole list: a new compile, whose instructions are tracked afresh.
    if (!m_parent && !m_prev)
        ResetCodeGen();
    if (m_kind == SNT_CLASS || m_kind == SNT_STATE)
        PresetSlots(m_def);
    // A native function body is not part of any unit's code.
    bool children = m_kind != SNT_FSFUL;
    for (int i = 0; children && i < CHILD_COUNT; ++i) {
        cTreeNod* list = m_child[i];
        if (!list)
            continue;
        int r;
        if (m_kind == SNT_CASE && i == 0) {
            // Each value of a case label is compared on its own: no joining.
            r = 1;
            for (cTreeNod* v = list; v && r > 0; v = v->m_next)
                r = v->CompileRec(units);
        } else {
            r = Compile(list, units);
        }
        if (r < 0)
            return r;
        if (!list->m_code)
            return CgError(this, units, -101 - i);
        if (!list->m_codeEnd)
            return CgError(this, units, -106 - i);
    }
    MarkObjectOperand(this);

    cCodeSeq seq;
    int r = CgDefinition(this, units, seq);
    if (r == 0)
        r = CgStatement(this, units, seq);
    if (r == 0)
        r = CgCall(this, units, seq);
    if (r == 0)
        r = CgExpression(this, units, seq);
    if (r == 0) {
        // Constructs no generator knows make one empty instruction.
        seq.Add(CAT_SYS, OP_NOP);
        r = 1;
    }
    if (r > 0 && !seq.converted)
        ConvertValue(m_valConv, seq);
    if (seq.failed)
        return CgError(this, units, CGE_MEMORY);
    if (r < 0)
        return r;
    m_code = seq.first;
    m_codeEnd = seq.last;
    if (m_kind == SNT_CLASS || m_kind == SNT_STATE)
        InitAutoTable(units);
    return 1;
}

