// Code generation of names, member accesses, constants, operators and built-ins.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Log.h"
#include "Script/Compiler/CodeGen.h"

namespace {

bool WantsAddress(const cTreeNod* n)
{
    return (n->m_state & NST_ADDRESS) || (n->m_parent && n->m_parent->m_kind == SNT_VARS3);
}

bool IsMemberAccess(const cTreeNod* n) { return n && (n->m_kind == SNT_VARS3 || n->m_kind == SNT_VARS4); }

// A load converts by its form what its taker wants converted.
int LoadVariant(const cTreeNod* n)
{
    return n->m_valConv ? n->m_valConv : GetConvert(n->m_resType, n->m_parent, n->m_conv);
}

bool IsMember(const cGlDef* d) { return d && (d->m_flags & DEFF_MEMBER); }

int FloatBits(float f)
{
    int bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// A constant's word as its taker wants it.
int ConstantWord(const cTreeNod* n, int type, int word)
{
    if (n->m_valConv == VAR_FI && type != TYP_FLOAT)
        return FloatBits(float(word));
    if (n->m_valConv == VAR_IF && type == TYP_FLOAT) {
        float f;
        std::memcpy(&f, &word, sizeof f);
        return int(f);
    }
    return word;
}

// Address of a class parameter, reference parameter or managed variable (categories 11, 14).
// Word 0 of a reference, and the one word of a class parameter, hold the address of the
// object's native pointer (for a script object its frame): a script member is reached from the
// frame, a native member from the native object.
void ReferenceAddress(const cTreeNod* n, int w, cCodeSeq& s)
{
    bool member = IsMember(n->m_eltDef);
    const cTreeNod* p = n->m_parent;
    if (n->m_state & NST_OBJREF)
        s.Add(CAT_SLT, member ? AD_VAEP : AD_VARS, w);
    else if (IsMemberAccess(p) && p->m_elt == ELT_IMPVAR)
        s.Add(CAT_SLT, member ? AE_VX : AD_VX, w);
    else if (IsMemberAccess(p) && (p->m_elt == ELT_VARIABLE || p->m_elt == ELT_MANAGED) && n->m_elt == ELT_CLASSPAR)
        s.Add(CAT_SLT, member ? AE_VARX : AD_VARX, w);  // one word: no object ID to check it by
    else if (IsMemberAccess(p) && (p->m_elt == ELT_VARIABLE || p->m_elt == ELT_MANAGED))
        s.Add(CAT_SLT, member ? AE_VPRX : AD_VPRX, w);
    else
        s.Add(CAT_SLT, member ? AE_VARX : AD_VARX, w);
}

int Name(cTreeNod* n, tUnits* units, cCodeSeq& s)
{
    bool address = WantsAddress(n);
    cGlDef* d = n->m_eltDef;
    cImpTree* imp = n->m_eltImp;
    // Global natives are known by their place in g_infTable.
    if (!imp && (n->m_elt == ELT_GLIMPVAR || n->m_elt == ELT_GLIMPCONST) && g_infTable)
        imp = g_infTable->Get(n->m_eltIdx);
    int lv = LoadVariant(n);
    s.converted = true;
    switch (n->m_elt) {
    case ELT_IMPCLASS:
    case ELT_CLASS:
    case ELT_STATE:
    case ELT_GLFNC:
    case ELT_GLIMPFNC:
        s.Add(CAT_SYS, OP_NOP);
        return 1;
    case ELT_METHOD:
        s.Add(CAT_SYS, OP_PSEP);
        return 1;
    case ELT_IMPVAR:
    case ELT_IMPFNC:
    case ELT_GLIMPVAR:
    case ELT_GLIMPCONST:
        if (!imp)
            return CgError(n, units, -11, n->m_idx);
        break;
    case ELT_VARIABLE:
    case ELT_PARAMETER:
    case ELT_CLASSPAR:
    case ELT_MANAGED:
        if (!d)
            return CgError(n, units, -11, n->m_idx);
        break;
    default:
        return CgError(n, units, -111, n->m_idx);
    }
    int w = d ? WordIndex(d->m_slot) : 0;
    bool member = IsMember(d);
    switch (n->m_elt) {
    case ELT_IMPVAR:
        if (address)
            s.Add(CAT_SLT, AD_VARI, WordIndex(imp->m_index));
        else
            s.Add(CAT_SLT, AD_VI + lv, WordIndex(imp->m_index));
        break;
    case ELT_VARIABLE:
        if (address)
            s.Add(CAT_SLT, member ? AD_VAEP : AD_VARS, w);
        else
            s.Add(CAT_SLT, (member ? AD_VE : AD_VS) + lv, w);
        break;
    case ELT_IMPFNC:
        s.Add(CAT_SYS, OP_PUSH, imp->m_classIndex);
        break;
    case ELT_PARAMETER:
        s.Add(CAT_SLT, address ? AD_VARS : AD_VP + lv, w);
        break;
    case ELT_CLASSPAR:
    case ELT_MANAGED:
        if (address)
            ReferenceAddress(n, w, s);
        else
            s.Add(CAT_SLT, (member ? AE_VX : AD_VX) + lv, w);
        break;
    case ELT_GLIMPVAR:
        s.Add(CAT_SLT, address ? AD_VABI : AD_VB + lv, imp->m_index);
        break;
    default:  // ELT_GLIMPCONST
        s.Add(CAT_SYS, OP_PUSH, ConstantWord(n, imp->m_type, imp->m_words && imp->m_count > 0 ? imp->m_words[0] : 0));
        break;
    }
    return 1;
}

// The object pointer moves that make the object of a method call's left side current, outermost
// name first: the whole left side takes part, not only its last name.
int ObjectMoves(cTreeNod* left, tUnits* units, cCodeSeq& s)
{
    std::vector<cTreeNod*> chain;
    for (cTreeNod* e = left; e; e = e->m_kind == SNT_VARS3 ? e->m_child[0] : nullptr)
        chain.push_back(e);
    for (size_t i = chain.size(); i-- > 0;) {
        cTreeNod* e = chain[i];
        bool first = i + 1 == chain.size();
        bool last = i == 0;
        if (e->m_kind == SNT_VARS2 || e->m_kind == SNT_VARS4)
            return CgError(e, units, CGE_ARRAY, e->m_idx);
        if (e->m_kind != SNT_VARS1 && e->m_kind != SNT_VARS3)
            return CgError(e, units, -111);
        cGlDef* d = e->m_eltDef;
        switch (e->m_elt) {
        case ELT_IMPCLASS:
        case ELT_CLASS:
        case ELT_STATE:
            s.Add(CAT_SYS, OP_NOP);
            break;
        case ELT_VARIABLE:
        case ELT_PARAMETER:
        case ELT_MANAGED:
            // A reference is followed by the call itself, never in the middle of a chain.
            if (!d || (e->m_elt == ELT_MANAGED && !last))
                return CgError(e, units, -111, e->m_idx);
            s.Add(CAT_SYS, IsMember(d) || !first ? OP_MEEP : OP_MVEP, WordIndex(d->m_slot));
            break;
        case ELT_CLASSPAR:
            if (!d || !first)
                return CgError(e, units, -111, e->m_idx);
            s.Add(CAT_SYS, OP_STEP, WordIndex(d->m_slot));
            break;
        default:
            return CgError(e, units, -111, e->m_idx);
        }
    }
    return 1;
}

void DeleteCode(cTreeNod* list)
{
    if (!list || !list->m_code)
        return;
    if (list->m_codeEnd)
        list->m_codeEnd->next = nullptr;
    CgDelete(list->m_code);
    list->m_code = list->m_codeEnd = nullptr;
}

int MemberAccess(cTreeNod* n, tUnits* units, cCodeSeq& s)
{
    cTreeNod* left = n->m_child[0];
    if (!left)
        return CgError(n, units, -17);
    if (n->m_elt == ELT_METHOD) {
        // The call makes the left side's object current by pointer moves; its address code is not used.
        DeleteCode(left);
        s.Add(CAT_SYS, OP_PSEP);
        return ObjectMoves(left, units, s);
    }
    bool address = WantsAddress(n);
    cGlDef* d = n->m_eltDef;
    cImpTree* imp = n->m_eltImp;
    int lv = LoadVariant(n);
    s.converted = true;
    switch (n->m_elt) {
    case ELT_IMPCLASS:
    case ELT_CLASS:
        s.Child(left);
        s.Add(CAT_SYS, OP_NOP);
        return 1;
    case ELT_STATE:
        return CgError(n, units, -39, n->m_idx);
    case ELT_IMPVAR:
    case ELT_IMPFNC:
        if (!imp)
            return CgError(n, units, -11, n->m_idx);
        s.Child(left);
        if (n->m_elt == ELT_IMPFNC)
            s.Add(CAT_SYS, OP_PUSH, imp->m_classIndex);
        else if (address)
            s.Add(CAT_SLT, OF_VARI, WordIndex(imp->m_index));
        else
            s.Add(CAT_SLT, OF_VI + lv, WordIndex(imp->m_index));
        return 1;
    case ELT_VARIABLE:
    case ELT_MANAGED:
        if (!d)
            return CgError(n, units, -11, n->m_idx);
        break;
    default:
        return CgError(n, units, -111, n->m_idx);
    }
    int w = WordIndex(d->m_slot);
    s.Child(left);
    if (n->m_elt == ELT_VARIABLE) {
        s.Add(CAT_SLT, address ? OF_VARS : OF_VS + lv, w);
    } else if (!address) {
        s.Add(CAT_SLT, OF_VM + lv, w);
    } else if (n->m_state & NST_OBJREF) {
        s.Add(CAT_SLT, OF_VARS, w);  // the reference itself
    } else if (IsMemberAccess(n->m_parent) && n->m_parent->m_elt == ELT_IMPVAR) {
        s.Add(CAT_SLT, OF_VM, w);  // the native object, for its native member
    } else {
        // The reference's word 0, as a managed name's address is: the object's frame for the
        // next member, the address of the native pointer for a native call or a class argument.
        s.Add(CAT_SLT, OF_VS, w);
    }
    return 1;
}

int Indexed(cTreeNod* n, tUnits* units)
{
    if (n->m_kind == SNT_VARS2 && (n->m_elt == ELT_IMPCLASS || n->m_elt == ELT_CLASS)) {
        g_log.Print(LOG_SCRIPTER, "WARNING: Class slot. This should not be encountered !\n");
        return CgError(n, units, -111, n->m_idx);
    }
    // The machine cannot make or reach array elements: refuse the script.
    return CgError(n, units, CGE_ARRAY, n->m_idx);
}

struct tOperator {
    int kind;
    int category;
    int opcode;
    int arity;    // children used, in order
    int variant;  // 0 none, 1 the node's variant added, 3 the same with only I, F and FI forms
};

const tOperator s_operators[] = {
    {SNT_EQ, CAT_BIN, OP_CPI, 2, 1},    {SNT_APE, CAT_BIN, OP_AEI, 2, 1},   {SNT_NE, CAT_BIN, OP_NEI, 2, 1},
    {SNT_GE, CAT_BIN, OP_GEI, 2, 1},    {SNT_LE, CAT_BIN, OP_LEI, 2, 1},    {SNT_LES, CAT_BIN, OP_LSI, 2, 1},
    {SNT_GRT, CAT_BIN, OP_GRI, 2, 1},   {SNT_PLS, CAT_MAT, OP_PLI, 2, 1},   {SNT_MIN, CAT_MAT, OP_MII, 2, 1},
    {SNT_MUL, CAT_MAT, OP_MUI, 2, 1},   {SNT_DIV, CAT_MAT, OP_DVI, 2, 1},   {SNT_NEG, CAT_MAT, OP_NGI, 1, 1},
    {SNT_MOD, CAT_MAT, OP_MOD, 2, 0},   {SNT_AND, CAT_MAT, OP_MAND, 2, 0},  {SNT_OR, CAT_MAT, OP_MOR, 2, 0},
    {SNT_LXR, CAT_MAT, OP_MXOR, 2, 0},  {SNT_SHL, CAT_MAT, OP_MSHL, 2, 0},  {SNT_SHR, CAT_MAT, OP_MSHR, 2, 0},
    {SNT_LNG, CAT_MAT, OP_LNG, 1, 0},   {SNT_DIF, CAT_BIN, OP_DIF, 1, 0},   {SNT_LAN, CAT_BIN, OP_LAN, 2, 0},
    {SNT_LOR, CAT_BIN, OP_LOR, 2, 0},   {SNT_ABS, CAT_FNC, OP_AB, 1, 3},    {SNT_ATAN, CAT_FNC, OP_AT, 1, 3},
    {SNT_COS, CAT_FNC, OP_CO, 1, 3},    {SNT_EXP, CAT_FNC, OP_EX, 1, 3},    {SNT_LOG, CAT_FNC, OP_LG, 1, 3},
    {SNT_SIN, CAT_FNC, OP_SN, 1, 3},    {SNT_SQRT, CAT_FNC, OP_SQ, 1, 3},   {SNT_TAN, CAT_FNC, OP_TN, 1, 3},
    {SNT_MINUS, CAT_FNC, OP_MNI, 2, 1}, {SNT_MAX, CAT_FNC, OP_MXI, 2, 1},
    {SNT_CAPS, CAT_FNC, OP_SCAP, 1, 0}, {SNT_LEN, CAT_FNC, OP_LN, 1, 0},    {SNT_LEFT, CAT_FNC, OP_SLFT, 2, 0},
    {SNT_RIGHT, CAT_FNC, OP_SRGH, 2, 0}, {SNT_STRIN, CAT_FNC, OP_STST, 2, 0}, {SNT_RAND, CAT_FNC, OP_RN, 0, 0},
    {SNT_ATOI, CAT_FNC, OP_ATOI, 1, 0}, {SNT_ATOF, CAT_FNC, OP_ATOF, 1, 0}, {SNT_ALLOC, CAT_FNC, OP_ALOC, 1, 0},
    {SNT_GETIDX, CAT_SYS, OP_GIDX, 1, 0},
};

int Operator(cTreeNod* n, tUnits* units, cCodeSeq& s, const tOperator& op)
{
    for (int i = 0; i < op.arity; ++i)
        if (!n->m_child[i])
            return CgError(n, units, -17 - i);
    int opcode = op.opcode;
    if (op.variant == 3 && n->m_conv > VAR_FI)
        return CgError(n, units, -30);
    if (op.variant)
        opcode += n->m_conv;
    for (int i = 0; i < op.arity; ++i)
        s.Child(n->m_child[i]);
    s.Add(op.category, opcode);
    return 1;
}

}  // namespace

int CgExpression(cTreeNod* n, tUnits* units, cCodeSeq& s)
{
    switch (n->m_kind) {
    case SNT_VARS1:
        return Name(n, units, s);
    case SNT_VARS3:
        return MemberAccess(n, units, s);
    case SNT_VARS2:
    case SNT_VARS4:
        return Indexed(n, units);
    case SNT_INT:
        s.Add(CAT_SYS, OP_PUSH, n->m_conv == VAR_FI ? FloatBits(float(n->m_idx)) : ConstantWord(n, TYP_INT, n->m_idx));
        s.converted = true;
        return 1;
    case SNT_FLOAT:
        s.Add(CAT_SYS, OP_PUSH, ConstantWord(n, TYP_FLOAT, FloatBits(n->m_float)));
        s.converted = true;
        return 1;
    case SNT_CHARCST:
        // A character is one word like any other value.
        s.Add(CAT_SYS, OP_PUSH, int(static_cast<unsigned char>(n->m_char)));
        return 1;
    case SNT_STRCST: {
        cIntCod* c = s.Add(CAT_SYS, OPT_PUS, n->m_idx);
        if (c)
            c->unit = n->m_unit;
        return 1;
    }
    case SNT_CLSID: {
        cIntCod* c = s.Add(CAT_SYS, OP_PUSC, n->m_idx);
        if (c)
            c->unit = n->m_unit;
        return 1;
    }
    case SNT_CNVDBL:
        s.Add(CAT_SYS, OP_LSCD);
        return 1;
    case SNT_ISVALID:
        if (!n->m_child[0])
            return CgError(n, units, -17);
        s.Add(CAT_SYS, OP_PUSH, 0);
        s.Child(n->m_child[0]);
        s.Add(CAT_BIN, OP_LSI);
        return 1;
    case SNT_CLAMP: {
        // The machine clamps floats; a clamp typed by an int first operand leaves an int.
        int r = Operator(n, units, s, {SNT_CLAMP, CAT_FNC, OP_CLMP, 3, 0});
        if (r > 0 && std::abs(n->m_resType) != TYP_FLOAT)
            ConvertValue(VAR_IF, s);
        return r;
    }
    case SNT_MID: {
        // Three arguments: s i n -> OP_SMI2; two: s i -> OP_SMID, as the machine pops them.
        bool count = n->m_child[2] != nullptr;
        tOperator op = {SNT_MID, CAT_FNC, count ? OP_SMI2 : OP_SMID, count ? 3 : 2, 0};
        return Operator(n, units, s, op);
    }
    default:
        for (const tOperator& op : s_operators)
            if (op.kind == n->m_kind)
                return Operator(n, units, s, op);
        return 0;
    }
}
