// Class sizes and member offsets, frame offsets of functions and local scopes, and the words
// that break, continue and return drop.
#include <cstdlib>

#include "Script/Compiler/FileInfo.h"
#include "Script/Compiler/ScrError.h"
#include "Script/Compiler/TreePass.h"
#include "Script/ImportInf.h"

namespace {

const int kMaxChain = 4096;

int Fail(tUnits* units, const cTreeNod* node, int code)
{
    return ScrError(units, node->m_unit, code, "", node->m_line, -1, nullptr, -1);
}

bool IsFunctionKind(int kind) { return kind == SNT_FNFUL || kind == SNT_FSFUL || kind == SNT_FLFUL; }

bool IsBreakableKind(int kind)
{
    return kind == SNT_DO || kind == SNT_FOR || kind == SNT_SWITCH || kind == SNT_SWISTR || kind == SNT_WHILE;
}

// A node whose record lays out a frame: a function, or a block that declares variables.
bool IsScope(const cTreeNod* n)
{
    return n->m_def && (n->m_def->m_cat == DEF_FUNCTION || n->m_def->m_cat == DEF_SCOPE);
}

int RoundUp4(int n) { return (n + 3) & ~3; }

bool IsPlainValue(int type)
{
    type = type < 0 ? -type : type;
    return type == TYP_INT || type == TYP_FLOAT || type == TYP_CHAR || type == TYP_BOOL;
}

// A call of a void script function, plain or through objects of the caller's frame or its
// own (no managed variable, whose object runs the call in its own state), that does not
// change the state.
bool CallMakesNoResource(const cTreeNod* call)
{
    const cTreeNod* callee = call->m_child[0];
    const cGlDef* f = call->m_eltDef;
    if (!callee || !f || (f->m_flags & DEFF_SETSTATE) || f->m_defType != TYP_VOID ||
        std::abs(call->m_resType) != TYP_VOID)
        return false;
    if (callee->m_elt != ELT_METHOD && callee->m_elt != ELT_GLFNC)
        return false;
    int depth = 0;
    for (const cTreeNod* left = callee; left->m_kind == SNT_VARS3; left = left->m_child[0]) {
        const cTreeNod* object = left->m_child[0];
        if (!object || object->m_elt != ELT_VARIABLE || ++depth > kMaxChain)
            return false;
    }
    return true;
}

// Whether a subtree provably leaves the data stack as it found it and makes no resource
// (string, block, object) that a scope end would release: plain int, float and char
// arithmetic, comparisons, assignments and control flow over them. Anything else, calls
// included, keeps the scope.
bool MakesNoResource(const cTreeNod* n, int depth)
{
    if (depth > kMaxChain)
        return false;
    for (; n; n = n->m_next) {
        switch (n->m_kind) {
        case SNT_IF:
        case SNT_WHILE:
        case SNT_DO:
        case SNT_FOR:
        case SNT_BREAK:
        case SNT_CONTI:
        case SNT_DISCAR:
        case SNT_RETUR:  // values and assigned names are checked below
        case SNT_ASN:
        case SNT_MINMIN:
        case SNT_PLSPLS:
        case SNT_PLASN:
        case SNT_MIASN:
        case SNT_MLASN:
        case SNT_DVASN:
        case SNT_MODASN:
        case SNT_ANDASN:
        case SNT_XORASN:
        case SNT_ORASN:
        case SNT_SLASN:
        case SNT_SRASN:
            break;
        case SNT_STMBLK:
            if (n->m_def)
                return false;
            break;
        case SNT_EQ:
        case SNT_NE:
        case SNT_GE:
        case SNT_LE:
        case SNT_LES:
        case SNT_GRT:
        case SNT_AND:
        case SNT_OR:
        case SNT_SHL:
        case SNT_SHR:
        case SNT_PLS:
        case SNT_MINUS:
        case SNT_NEG:
        case SNT_MUL:
        case SNT_DIV:
        case SNT_MOD:
        case SNT_DIF:
        case SNT_LAN:
        case SNT_LOR:
        case SNT_LXR:
        case SNT_LNG:
        case SNT_EIF:
        case SNT_INT:
        case SNT_FLOAT:
        case SNT_CHARCST:
        case SNT_VARS1:
        case SNT_VARS2:
        case SNT_VARS3:
        case SNT_VARS4:
            if (!IsPlainValue(n->m_resType))
                return false;
            break;
        case SNT_FNCAL:
            // A void script function's resources are all released when it returns; only the
            // arguments are the caller's work.
            if (!CallMakesNoResource(n) || !MakesNoResource(n->m_child[1], depth + 1))
                return false;
            continue;
        default:
            return false;
        }
        for (const cTreeNod* c : n->m_child)
            if (c && !MakesNoResource(c, depth + 1))
                return false;
    }
    return true;
}

// Break, continue and return drop two words for each block they leave that keeps its scope.
bool KeepsScope(const cTreeNod* p) { return p->m_kind == SNT_STMBLK && !p->m_noScope; }

}  // namespace

int GetBaseSize(int type)
{
    switch (type) {
    case TYP_SCALAR:
        return 2;
    case TYP_VOID:
    case TYP_BOOL:
    case TYP_STRING:
    case TYP_FLOAT:
    case TYP_INT:
        return 4;
    case TYP_CHAR:
        return 1;
    }
    return -1;
}

int GetClSize(cGlDef* var)
{
    if (!var)
        return -1;
    if (var->m_cat == DEF_MANAGED)
        return 12;
    if (var->m_cat == DEF_CLASSPAR)
        return 4;
    if (var->m_flags & DEFF_NATIVE) {
        cImpTree* cls = g_infTable ? g_infTable->Get(var->m_baseIdx) : nullptr;
        return cls ? cls->m_size : -1;
    }
    int idCount = g_idTable ? g_idTable->Count() : 0;
    if (var->m_defType >= 0 && var->m_defType < idCount + 1) {
        cGlDef* cls = g_classDefs ? g_classDefs->Get(var->m_baseIdx) : nullptr;
        return cls ? cls->m_size : -1;
    }
    return GetBaseSize(var->m_defType);
}

int cTreeNod::Sizes(tUnits* units)
{
    if (!g_classDefs)
        return 1;
    for (bool progress = true; progress;) {
        progress = false;
        for (int i = 0; i <= g_classDefs->last; ++i) {
            cGlDef* cls = g_classDefs->items[i];
            if (!cls || cls->m_cat != DEF_CLASS || cls->m_size >= 1)
                continue;
            int size = 0;
            if (cls->m_baseIdx >= 0 && (cls->m_flags & DEFF_NATIVE)) {
                size = 12;
            } else if (cls->m_baseIdx >= 0) {
                cGlDef* base = g_classDefs->Get(cls->m_baseIdx);
                if (!base || base->m_size < 1)
                    continue;
                size = base->m_size;
            }
            size = RoundUp4(size) + 8;
            cPtrArray<cGlDef>* vars = cls->m_vars;
            for (int v = 0; vars && v <= vars->last && size > 0; ++v) {
                int bytes = GetClSize(vars->items[v]);
                vars->items[v]->m_slot = size;
                size = bytes < 1 ? 0 : size + bytes;
            }
            if (size > 0) {
                cls->m_size = size;
                progress = true;
            }
        }
    }
    for (int i = 0; i <= g_classDefs->last; ++i) {
        cGlDef* cls = g_classDefs->items[i];
        if (cls && cls->m_cat == DEF_CLASS && cls->m_size < 1)
            return ScrError(units, -1, -27, "", -1, cls->m_name, nullptr, -1);
    }
    return 1;
}

int cTreeNod::OffsetsRec(tUnits* units)
{
    int r = 1;
    if (m_kind == SNT_CLASS) {
        // Members are laid out by Sizes.
    } else if (IsScope(this)) {
        cGlDef* d = m_def;
        int offset = 0;
        cTreeNod* fn = this;
        if (d->m_cat == DEF_SCOPE) {
            if (!m_parent)
                return Fail(units, this, -11);
            // A nested scope begins after every variable still live around it, so no two
            // live locals share a slot; sibling scopes reuse the same slots.
            cTreeNod* outer = m_parent;
            int depth = 0;
            while (outer && !IsScope(outer) && depth++ < kMaxChain)
                outer = outer->m_parent;
            offset = outer && IsScope(outer) ? outer->m_frame : 0;
            fn = this;
            for (depth = 0; fn && !IsFunctionKind(fn->m_kind) && depth < kMaxChain; ++depth)
                fn = fn->m_parent;
        }
        m_frame = offset;
        for (int i = 0; d->m_vars && i <= d->m_vars->last; ++i) {
            cGlDef* var = d->m_vars->items[i];
            int bytes = GetClSize(var);
            if (bytes < 1) {
                m_frame = 0;
                offset = -1;
                break;
            }
            var->m_slot = offset;
            offset += bytes;
        }
        if (offset >= 0) {
            m_frame = offset;
            if (offset > 0 && offset > d->m_size)
                d->m_size = d->m_frameSize = offset;
            // The function's frame reserves room down to its deepest scope.
            cGlDef* f = fn && fn != this ? fn->m_def : nullptr;
            if (f && offset > f->m_size)
                f->m_size = f->m_frameSize = offset;
        }
    } else {
        if (m_kind == SNT_STMBLK)
            m_noScope = m_child[0] && MakesNoResource(m_child[0], 0);
        m_drop = 0;
        int depth = 0;
        if (m_kind == SNT_BREAK || m_kind == SNT_CONTI) {
            cTreeNod* p = m_parent;
            for (; p && !IsBreakableKind(p->m_kind) && depth < kMaxChain; p = p->m_parent, ++depth)
                if (KeepsScope(p))
                    m_drop += 2;
            if (!p || !IsBreakableKind(p->m_kind))
                return Fail(units, this, -26);
        } else if (m_kind == SNT_RETUR) {
            cTreeNod* p = m_parent;
            for (; p && !IsFunctionKind(p->m_kind) && depth < kMaxChain; p = p->m_parent, ++depth)
                if (KeepsScope(p) || IsBreakableKind(p->m_kind))
                    m_drop += 2;
            if (!p || !IsFunctionKind(p->m_kind))
                return Fail(units, this, -16);
        }
    }
    for (cTreeNod* list : m_child)
        if (list) {
            int c = Offsets(list, units);
            if (c < r)
                r = c;
            if (c < 0)
                break;
        }
    return r;
}
