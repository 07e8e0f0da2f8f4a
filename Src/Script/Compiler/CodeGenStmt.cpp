// Code generation of statements and control flow.
//
// Loops and switches keep two call-stack words while they run (OP_PSTO .. OP_PPTO), a switch a
// third one with its value (OP_MOVI .. OP_DISI). Every path out of or back into them leaves the
// call stack as it found it: break and continue drop the words of the blocks they leave and jump
// to labels of their own loop: a break to its end, a continue to a restart of its scope.
#include <unordered_map>

#include "Script/Compiler/CodeGen.h"

namespace {

struct tLoopLabels {
    cIntCod* brk = nullptr;
    cIntCod* cnt = nullptr;
};

// Breaks and continues are compiled before their loop: the labels they jump to wait here,
// keyed by the loop's node, until the loop places them.
std::unordered_map<const cTreeNod*, tLoopLabels> s_loopLabels;

bool IsBreakable(int kind)
{
    return kind == SNT_DO || kind == SNT_FOR || kind == SNT_SWITCH || kind == SNT_SWISTR || kind == SNT_WHILE;
}

bool IsSwitch(int kind) { return kind == SNT_SWITCH || kind == SNT_SWISTR; }

bool EndsScope(int kind)
{
    return kind == SNT_FNFUL || kind == SNT_FSFUL || kind == SNT_FLFUL || kind == SNT_CLASS || kind == SNT_STATE;
}

cTreeNod* EnclosingBreakable(const cTreeNod* node)
{
    for (cTreeNod* p = node->m_parent; p; p = p->m_parent) {
        if (IsBreakable(p->m_kind))
            return p;
        if (EndsScope(p->m_kind))
            return nullptr;
    }
    return nullptr;
}

cIntCod* LoopLabel(const cTreeNod* loop, bool brk, cCodeSeq& seq)
{
    tLoopLabels& l = s_loopLabels[loop];
    cIntCod*& label = brk ? l.brk : l.cnt;
    if (!label)
        label = seq.Make(CAT_SYS, brk ? JMP_BRK : JMP_CNT);
    return label;
}

// The loop's labels, made by its breaks and continues or now; the loop places them.
// continued tells whether a continue of the loop was compiled.
tLoopLabels TakeLabels(const cTreeNod* loop, cCodeSeq& seq, bool* continued)
{
    tLoopLabels l;
    auto it = s_loopLabels.find(loop);
    if (it != s_loopLabels.end()) {
        l = it->second;
        s_loopLabels.erase(it);
    }
    *continued = l.cnt != nullptr;
    if (!l.brk)
        l.brk = seq.Make(CAT_SYS, JMP_BRK);
    if (!l.cnt)
        l.cnt = seq.Make(CAT_SYS, JMP_CNT);
    return l;
}

// Where continues land: LC ; PPTO ; PSTO ; JMP again (without a continue, LC marks again). Ending and beginning the loop's scope
// puts the data top back where the loop began (a switch's value word goes) and frees what
// the iteration made, so the next one starts as the first did. Only loops with a continue
// have it; it stands where no run falls into it.
void ContinueEntry(const tLoopLabels& l, cIntCod* again, cCodeSeq& s)
{
    s.Put(l.cnt);
    s.Add(CAT_SYS, OP_PPTO);
    s.Add(CAT_SYS, OP_PSTO);
    s.Add(CAT_SYS, OP_JMP, 0, again);
}

// Missing child i is error -17 - i, before anything is emitted.
int Need(cTreeNod* node, tUnits* units, unsigned mask)
{
    for (int i = 0; i < cTreeNod::CHILD_COUNT; ++i)
        if ((mask & (1u << i)) && !node->m_child[i])
            return CgError(node, units, -17 - i);
    return 1;
}

// Call-stack words a return leaves behind beyond those the offsets counted: the value word of
// every switch it leaves.
int SwitchWords(const cTreeNod* node)
{
    int words = 0;
    for (const cTreeNod* p = node->m_parent; p && !EndsScope(p->m_kind); p = p->m_parent)
        if (IsSwitch(p->m_kind))
            ++words;
    return words;
}

int Assignment(cTreeNod* n, tUnits* units, cCodeSeq& s)
{
    int r = Need(n, units, n->m_kind == SNT_MINMIN || n->m_kind == SNT_PLSPLS ? 1 : 3);
    if (r < 0)
        return r;
    cTreeNod* target = n->m_child[0];
    s.Child(target);
    s.Child(n->m_child[1]);
    int v = n->m_conv;
    switch (n->m_kind) {
    case SNT_ASN:
        // An object copy: the variant 0 between two class-typed sides.
        if (v == 0 && target->m_resType >= 0 && target->m_resType < 1000000) {
            // A managed variable holds a reference, the other side an object: no copy has a
            // meaning that both layouts share.
            if ((target->m_elt == ELT_MANAGED) != (n->m_child[1]->m_elt == ELT_MANAGED))
                return CgError(n, units, -30, target->m_idx);
            // A class parameter that stands for its object has the size of the other side's.
            bool named = target->m_elt == ELT_CLASSPAR && !(target->m_state & NST_OBJREF);
            s.Add(CAT_ASG, OP_AGC, GetClSize((named ? n->m_child[1] : target)->m_eltDef));
        }
        else
            s.Add(CAT_ASG, OP_AGI + v);
        break;
    case SNT_MINMIN:
        s.Add(CAT_MAT, OP_DEC);
        break;
    case SNT_PLSPLS:
        s.Add(CAT_MAT, OP_INC);
        break;
    case SNT_PLASN:
        s.Add(CAT_ASG, OP_PSI + v);
        break;
    case SNT_MIASN:
        s.Add(CAT_ASG, OP_MSI + v);
        break;
    case SNT_MLASN:
        s.Add(CAT_ASG, OP_MLI + v);
        break;
    case SNT_DVASN:
        s.Add(CAT_ASG, OP_DAI + v);
        break;
    case SNT_MODASN:
        s.Add(CAT_ASG, OP_MAI);
        break;
    default:  // &= ^= |= <<= >>=, in the order of their codes
        s.Add(CAT_ASG, OP_AANDI + (n->m_kind - SNT_ANDASN));
        break;
    }
    return 1;
}

int If(cTreeNod* n, tUnits* units, cCodeSeq& s)
{
    int r = Need(n, units, 3);
    if (r < 0)
        return r;
    cIntCod* l1 = s.Label();
    s.Child(n->m_child[0]);
    s.Add(CAT_SYS, OP_TJZ, 0, l1);
    s.Child(n->m_child[1]);
    if (n->m_child[2]) {
        cIntCod* l2 = s.Label();
        s.Add(CAT_SYS, OP_JMP, 0, l2);
        s.Put(l1);
        s.Child(n->m_child[2]);
        s.Put(l2);
    } else {
        s.Put(l1);
    }
    return 1;
}

int Conditional(cTreeNod* n, tUnits* units, cCodeSeq& s)
{
    int r = Need(n, units, 7);
    if (r < 0)
        return r;
    cIntCod* l1 = s.Label();
    cIntCod* l2 = s.Label();
    s.Child(n->m_child[0]);
    s.Add(CAT_SYS, OP_TJZ, 0, l1);
    s.Child(n->m_child[1]);
    s.Add(CAT_SYS, OP_JMP, 0, l2);
    s.Put(l1);
    s.Child(n->m_child[2]);
    s.Put(l2);
    return 1;
}

// while: PSTO ; LT ; cond ; TJZ LB ; body ; JMP LT ; LB ; PPTO
// do:    PSTO ; L0 ; body ; LT ; cond ; TJNZ L0 ; LB ; PPTO
// for:   init ; PSTO ; LT ; cond ; TJZ LB ; body ; LS ; step ; JMP LT ; LB ; PPTO
// A continue goes through ContinueEntry to LT (while, do) or LS (for).
int Loop(cTreeNod* n, tUnits* units, cCodeSeq& s)
{
    bool continued;
    tLoopLabels l = TakeLabels(n, s, &continued);
    unsigned need = n->m_kind == SNT_FOR ? 15 : 3;
    int r = Need(n, units, need);
    if (r < 0)
        return r;
    cTreeNod* const* c = n->m_child;
    // The point a continue restarts at: LT of while and do, LS of for.
    cIntCod* again = continued ? s.Label() : l.cnt;
    switch (n->m_kind) {
    case SNT_WHILE:
        s.Add(CAT_SYS, OP_PSTO);
        s.Put(again);
        s.Child(c[0]);
        s.Add(CAT_SYS, OP_TJZ, 0, l.brk);
        s.Child(c[1]);
        s.Add(CAT_SYS, OP_JMP, 0, again);
        if (continued)
            ContinueEntry(l, again, s);
        break;
    case SNT_DO: {
        cIntCod* body = s.Label();
        s.Add(CAT_SYS, OP_PSTO);
        s.Put(body);
        s.Child(c[0]);
        s.Put(again);
        s.Child(c[1]);
        s.Add(CAT_SYS, OP_TJNZ, 0, body);
        if (continued) {
            s.Add(CAT_SYS, OP_JMP, 0, l.brk);
            ContinueEntry(l, again, s);
        }
        break;
    }
    default: {  // for: the condition is tested before every run of the body, the first included
        cIntCod* test = s.Label();
        s.Child(c[0]);
        s.Add(CAT_SYS, OP_PSTO);
        s.Put(test);
        s.Child(c[1]);
        s.Add(CAT_SYS, OP_TJZ, 0, l.brk);
        s.Child(c[3]);
        s.Put(again);
        s.Child(c[2]);
        s.Add(CAT_SYS, OP_JMP, 0, test);
        if (continued)
            ContinueEntry(l, again, s);
        break;
    }
    }
    s.Put(l.brk);
    s.Add(CAT_SYS, OP_PPTO);
    return 1;
}

// PSTO ; LT ; value ; MOVI ; cases ; LB ; DISI ; PPTO. A continue inside restarts the switch at
// LT through ContinueEntry, with the value word dropped from both stacks.
int Switch(cTreeNod* n, tUnits* units, cCodeSeq& s)
{
    bool continued;
    tLoopLabels l = TakeLabels(n, s, &continued);
    int r = Need(n, units, 3);
    if (r < 0)
        return r;
    cIntCod* top = continued ? s.Label() : l.cnt;
    s.Add(CAT_SYS, OP_PSTO);
    s.Put(top);
    s.Child(n->m_child[0]);
    s.Add(CAT_SYS, OP_MOVI);
    s.Child(n->m_child[1]);
    if (continued) {
        s.Add(CAT_SYS, OP_JMP, 0, l.brk);
        ContinueEntry(l, top, s);
    }
    s.Put(l.brk);
    s.Add(CAT_SYS, OP_DISI);
    s.Add(CAT_SYS, OP_PPTO);
    return 1;
}

// Every value of the label is compared with the switch value; any equal one runs the statement.
int Case(cTreeNod* n, tUnits* units, cCodeSeq& s)
{
    int r = Need(n, units, 3);
    if (r < 0)
        return r;
    int v = n->m_conv;
    const cTreeNod* sw = n->m_parent;
    if (sw && sw->m_kind == SNT_SWISTR && v == VAR_I)
        v = VAR_S;
    cIntCod* l1 = s.Label();
    for (cTreeNod* value = n->m_child[0]; value; value = value->m_next) {
        s.Add(CAT_SYS, OP_MOVS);
        s.Put(value->m_code, value->m_codeEnd);
        s.Add(CAT_BIN, OP_CPI + v);
        if (value != n->m_child[0])
            s.Add(CAT_BIN, OP_LOR);
    }
    s.Add(CAT_SYS, OP_TJZ, 0, l1);
    s.Child(n->m_child[1]);
    s.Put(l1);
    return 1;
}

int BreakOrContinue(cTreeNod* n, tUnits* units, cCodeSeq& s)
{
    bool brk = n->m_kind == SNT_BREAK;
    cTreeNod* loop = EnclosingBreakable(n);
    if (!loop)
        return CgError(n, units, brk ? -26 : -28);
    int drop = n->m_drop;
    if (!brk && IsSwitch(loop->m_kind))
        ++drop;  // the switch value word: the restart pushes it again
    cIntCod* label = LoopLabel(loop, brk, s);
    s.Add(CAT_SYS, OP_PUSH, drop);
    s.Add(CAT_SYS, brk ? OPT_BRK : OPT_CNT, 0, label);
    return 1;
}

int Return(cTreeNod* n, cCodeSeq& s)
{
    int drop = n->m_drop + SwitchWords(n);
    if (!n->m_child[0]) {
        s.Add(CAT_SYS, OP_RET, drop);
        return 1;
    }
    s.Add(CAT_SYS, OP_PSTO);
    s.Child(n->m_child[0]);
    s.Add(CAT_SYS, OP_RETA, drop);
    return 1;
}

int SetState(cTreeNod* n, tUnits* units, cCodeSeq& s)
{
    cGlDef* st = n->m_eltDef;
    if (!st || st->m_cat != DEF_STATE) {
        st = nullptr;
        if (!n->FindState(units, n->m_idx, &st) || !st)
            return CgError(n, units, -11, n->m_idx);
    }
    s.Add(CAT_SYS, OP_STT, st->m_staSlot);
    return 1;
}

// Children in order, then one instruction.
int Simple(cTreeNod* n, tUnits* units, cCodeSeq& s, unsigned need, int category, int opcode, int argument = 0)
{
    int r = Need(n, units, need);
    if (r < 0)
        return r;
    for (int i = 0; i < cTreeNod::CHILD_COUNT; ++i)
        if (need & (1u << i))
            s.Child(n->m_child[i]);
    s.Add(category, opcode, argument);
    return 1;
}

}  // namespace

void ClearLoopLabels() { s_loopLabels.clear(); }

int CgStatement(cTreeNod* n, tUnits* units, cCodeSeq& s)
{
    switch (n->m_kind) {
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
        return Assignment(n, units, s);
    case SNT_STMBLK:
        if (!n->m_child[0]) {
            s.Add(CAT_SYS, OP_NOP, n->m_idx);
            return 1;
        }
        if (n->m_noScope) {  // nothing for a scope end to release or reset
            s.Child(n->m_child[0]);
            return 1;
        }
        s.Add(CAT_SYS, OP_PSTO);
        s.Child(n->m_child[0]);
        s.Add(CAT_SYS, OP_PPTO);
        return 1;
    case SNT_IF:
        return If(n, units, s);
    case SNT_EIF:
        return Conditional(n, units, s);
    case SNT_WHILE:
    case SNT_DO:
    case SNT_FOR:
        return Loop(n, units, s);
    case SNT_SWITCH:
    case SNT_SWISTR:
        return Switch(n, units, s);
    case SNT_CASE:
        return Case(n, units, s);
    case SNT_DEFAULT: {
        int r = Need(n, units, 1);
        if (r < 0)
            return r;
        s.Child(n->m_child[0]);
        return 1;
    }
    case SNT_BREAK:
    case SNT_CONTI:
        return BreakOrContinue(n, units, s);
    case SNT_RETUR:
        return Return(n, s);
    case SNT_TRACE:
        return Simple(n, units, s, 1, CAT_SYS, OP_TRC, n->m_idx);
    case SNT_SPRINT:
        if (n->m_child[0] && n->m_child[0]->m_kind == SNT_STRCST)
            return CgError(n, units, CGE_CONST_DEST);
        return Simple(n, units, s, 1, CAT_SYS, OP_SPR, n->m_idx);
    case SNT_SETST:
        return SetState(n, units, s);
    case SNT_INVALI:
        return Simple(n, units, s, 1, CAT_SYS, OP_INV);
    case SNT_SETIDX:
        return Simple(n, units, s, 3, CAT_SYS, OP_SIDX);
    case SNT_SETTARGET:
        return Simple(n, units, s, 1, CAT_SYS, OP_STTR);
    case SNT_BRKPT:
        s.Add(CAT_SYS, OP_BKPT);
        return 1;
    case SNT_DISCAR:
        s.Add(CAT_SYS, OP_DIS);
        return 1;
    default:
        return 0;
    }
}
