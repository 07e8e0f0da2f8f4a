// Code generation of calls: native member functions, script methods, global script functions
// and global native functions. docs/CALLS.md gives the protocol the machine follows for them.
#include "Script/Compiler/CodeGen.h"

namespace {

// The callee's left side in left.f(), or null.
cTreeNod* LeftOf(const cTreeNod* callee) { return callee->m_kind == SNT_VARS3 ? callee->m_child[0] : nullptr; }

int NativeMember(cTreeNod* n, cTreeNod* callee, tUnits* units, cCodeSeq& s)
{
    cImpTree* f = callee->m_eltImp;
    if (!f)
        return CgError(n, units, -112);
    bool latent = f->m_latent != 0;
    cTreeNod* left = LeftOf(callee);
    int category = CAT_SYS;
    int opcode = OP_CCL;
    if (!left || ((left->m_elt == ELT_IMPCLASS || left->m_elt == ELT_CLASS) && !LeftOf(left))) {
        // The current object's native part.
        category = latent ? CAT_SPC : CAT_SYS;
        opcode = latent ? int(OP_CCLL) : int(OP_CCEL);
    } else if (latent && (left->m_elt == ELT_CLASSPAR || left->m_elt == ELT_MANAGED)) {
        opcode = OP_CMLL;
    }
    s.Child(n->m_child[1]);
    s.Child(callee);
    s.Add(category, opcode, f->m_index);
    return 1;
}

// OP_NOP ; OP_PSEP ; OP_PSST ; arguments ; object moves ; middle ; OP_PPST ; OP_PPEP.
// The arguments are evaluated before the left side's object becomes current, so that they see
// the caller's members.
int ScriptMethod(cTreeNod* n, cTreeNod* callee, cGlDef* r, tUnits* units, cCodeSeq& s)
{
    cIntCod* psep = callee->m_code;
    cIntCod* moves = psep != callee->m_codeEnd ? psep->next : nullptr;
    cIntCod* movesEnd = callee->m_codeEnd;
    cTreeNod* left = LeftOf(callee);
    int e = r->m_slot;
    s.Add(CAT_SYS, OP_NOP);
    s.Put(psep);
    s.Add(CAT_SYS, OP_PSST);
    s.Child(n->m_child[1]);
    if (moves)
        s.Put(moves, movesEnd);
    if (left && left->m_elt == ELT_MANAGED) {
        // The object runs the function in its own state; its result words come back.
        int results = cTreeNod::SizeOf(r->m_defType);
        s.Add(CAT_SYS, OP_PUSH, r->m_parCount);
        s.AddRef(CAT_SYS, OP_CSTL, e, r, n->m_unit);
        s.Add(CAT_SYS, OP_CPST, results > 0 ? results : 0);
    } else if (left && left->m_elt == ELT_CLASS) {
        // ClassName.f(): the named class's table, not the object's. OP_VSCL takes the class off
        // the data stack and drops the OP_PSIP word.
        cGlDef* cls = left->m_eltDef;
        if (!cls)
            return CgError(left, units, -11, left->m_idx);
        s.Add(CAT_SYS, OP_MVSP, WordIndex(r->m_frameSize));
        s.Add(CAT_SYS, OP_PSIP);
        cIntCod* c = s.Add(CAT_SYS, OP_PUSC, cls->m_clsIdx);
        if (c)
            c->unit = n->m_unit;
        s.AddRef(CAT_SYS, OP_VSCL, e, r, n->m_unit);
    } else {
        s.AddRef(CAT_SYS, OP_CVLL, e, r, n->m_unit);
    }
    s.Add(CAT_SYS, OP_PPST);
    s.Add(CAT_SYS, OP_PPEP);
    return 1;
}

int GlobalFunction(cTreeNod* n, cTreeNod* callee, cGlDef* r, cCodeSeq& s)
{
    s.Add(CAT_SYS, OP_PSST);
    s.Child(n->m_child[1]);
    s.Child(callee);
    s.Add(CAT_SYS, OP_MVSP, WordIndex(r->m_frameSize));
    s.Add(CAT_SYS, OP_PSIP);
    if (r->m_unit == n->m_unit) {
        s.AddRef(CAT_SYS, OP_CALL, r->m_slot, r, n->m_unit);
    } else {
        cIntCod* c = s.Add(CAT_SYS, OP_EXCL, r->m_slot);
        if (c)
            c->unit = n->m_unit;
    }
    s.Add(CAT_SYS, OP_PPST);
    return 1;
}

int GlobalNative(cTreeNod* n, cTreeNod* callee, tUnits* units, cCodeSeq& s)
{
    cImpTree* f = g_infTable ? g_infTable->Get(callee->m_eltIdx) : nullptr;
    if (!f)
        f = callee->m_eltImp;
    if (!f)
        return CgError(n, units, -112);
    s.Child(n->m_child[1]);
    s.Child(callee);
    s.Add(CAT_SYS, OP_CCB, f->m_index);
    return 1;
}

}  // namespace

int CgCall(cTreeNod* n, tUnits* units, cCodeSeq& s)
{
    if (n->m_kind != SNT_FNCAL)
        return 0;
    cTreeNod* callee = n->m_child[0];
    if (!callee)
        return CgError(n, units, -17);
    cGlDef* r = n->m_eltDef;
    switch (callee->m_elt) {
    case ELT_IMPFNC:
        return NativeMember(n, callee, units, s);
    case ELT_METHOD:
        if (!r)
            return CgError(n, units, -112);
        return ScriptMethod(n, callee, r, units, s);
    case ELT_GLFNC:
        if (!r)
            return CgError(n, units, -112);
        return GlobalFunction(n, callee, r, s);
    case ELT_GLIMPFNC:
        return GlobalNative(n, callee, units, s);
    default:
        return CgError(n, units, -111);
    }
}
