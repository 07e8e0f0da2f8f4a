// Definition and inheritance passes, name resolution from a node and the global searches.
#include <cstdlib>
#include <cstring>

#include "Script/Compiler/FileInfo.h"
#include "Script/Compiler/ScrError.h"
#include "Script/Compiler/TreePass.h"
#include "Script/ImportInf.h"

// Chains of bases, owners and parents are walked at most this far: a damaged chain ends the walk.
static const int kMaxChain = 4096;

// Reports the error through ScrError with the node's unit and line, and hands back ScrError's
// result; every caller returns that value at once, so it travels up the pass unchanged.
static int Fail(tUnits* units, const cTreeNod* node, int code, int identifier = -1)
{
    return ScrError(units, node->m_unit, code, "", node->m_line, identifier, nullptr, -1);
}

// Yields null when there is no identifier table, so each text-based search below then returns -1.
static const char* IdText(int name) { return g_idTable ? g_idTable->Text(name) : nullptr; }

// ---- global searches

int SearchImp(int name)
{
    // Compares texts across every imported entry, index 0 through last inclusive; the first match
    // wins, so a repeated name gives its lowest index.
    const char* text = IdText(name);
    if (!text || !g_infTable)
        return -1;
    for (int i = 0; i <= g_infTable->last; ++i) {
        cImpTree* e = g_infTable->items[i];
        if (e && e->m_name && std::strcmp(e->m_name, text) == 0)
            return i;
    }
    return -1;
}

// Like SearchImp, but native class entries are skipped, so a class name never matches here.
int SearchImpGl(int name)
{
    const char* text = IdText(name);
    if (!text || !g_infTable)
        return -1;
    for (int i = 0; i <= g_infTable->last; ++i) {
        cImpTree* e = g_infTable->items[i];
        if (e && e->m_kind != IMP_CLASS && e->m_name && std::strcmp(e->m_name, text) == 0)
            return i;
    }
    return -1;
}

// Matches the identifier number itself rather than its text, and only among class records already
// appended.
int SearchGl(int name)
{
    if (!g_classDefs)
        return -1;
    for (int i = 0; i <= g_classDefs->last; ++i)
        if (g_classDefs->items[i] && g_classDefs->items[i]->m_name == name)
            return i;
    return -1;
}

// The hash maps a function's text to the slot that DefFunction gave it in g_functionDefs.
int SearchGlFnc(int name)
{
    const char* text = IdText(name);
    if (!text || !g_globalFncHash)
        return -1;
    return g_globalFncHash->Find(text);
}

// Searches imports, then classes, then global functions, and returns the index in whichever table
// hit. On an import hit def is left untouched, so callers set it to nullptr first to tell the
// cases apart; DefClass relies on this through found.
int SearchAll(int name, cGlDef** def)
{
    int i = SearchImp(name);
    if (i >= 0)
        return i;
    i = SearchGl(name);
    if (i >= 0) {
        if (def)
            *def = g_classDefs->items[i];
        return i;
    }
    i = SearchGlFnc(name);
    if (i >= 0 && def)
        *def = g_functionDefs ? g_functionDefs->Get(i) : nullptr;
    return i;
}

// Global functions come first, then non-class imports; classes are never found here, and def is
// set only on a function hit.
int SearchGlAll(int name, cGlDef** def)
{
    int i = SearchGlFnc(name);
    if (i >= 0) {
        if (def)
            *def = g_functionDefs ? g_functionDefs->Get(i) : nullptr;
        return i;
    }
    return SearchImpGl(name);
}

// ---- class chains

int ResolveClassType(cGlDef* var, int className)
{
    // A native class name wins: m_baseIdx then holds an import index, which DEFF_NATIVE marks. An
    // import of that name that is not a class fails without trying script classes.
    int imp = SearchImp(className);
    if (imp >= 0) {
        if (g_infTable->items[imp]->m_kind != IMP_CLASS)
            return 0;
        var->m_baseIdx = imp;
        var->m_flags |= DEFF_NATIVE;
        return 1;
    }
    cGlDef* cls = nullptr;
    // Imports are already ruled out here, so a hit is a class or a global function; a function is
    // rejected by the category test.
    int at = SearchAll(className, &cls);
    if (at < 0 || !cls || cls->m_cat != DEF_CLASS)
        return 0;
    var->m_baseIdx = at;
    if (cls->m_unit != var->m_unit)
        var->m_flags |= DEFF_OTHERUNIT;
    return 1;
}

// The record itself counts: a class returns itself, and a state or method returns its owning
// class.
cGlDef* ClassOf(cGlDef* def)
{
    for (int n = 0; def && n < kMaxChain; ++n, def = def->m_owner)
        if (def->m_cat == DEF_CLASS)
            return def;
    return nullptr;
}

// Follows script bases until one carries DEFF_NATIVE and returns that class's import index. The
// result is -1 if a class has no base or the chain runs past kMaxChain.
int NativeRoot(cGlDef* cls)
{
    for (int n = 0; cls && n < kMaxChain; ++n) {
        if (cls->m_baseIdx < 0)
            return -1;
        if (cls->m_flags & DEFF_NATIVE)
            return cls->m_baseIdx;
        cls = g_classDefs ? g_classDefs->Get(cls->m_baseIdx) : nullptr;
    }
    return -1;
}

// Climbs m_parent links in the import table. For example 5 → 2 → 0 gives true, provided entry 0
// exists; a parent below 0 gives false.
bool DerivesFromRoot(int nativeIndex)
{
    for (int n = 0; nativeIndex > 0 && n < kMaxChain; ++n) {
        cImpTree* cls = g_infTable ? g_infTable->Get(nativeIndex) : nullptr;
        if (!cls)
            return false;
        nativeIndex = cls->m_parent;
    }
    return nativeIndex == 0 && g_infTable && g_infTable->Get(0);
}

// ---- member reordering

static bool IsVarKind(int kind)
{
    // These four kinds are the ones Reorder puts first and DefVariable turns into records.
    return kind == SNT_VARDEF || kind == SNT_VAADEF || kind == SNT_VAAMNG || kind == SNT_VAAINS;
}

// Variables first, then other nodes, then states; order kept within each group.
static void Reorder(cTreeNod* node)
{
    // The members are the sibling list under the first child; other child lists are not touched.
    cTreeNod* list = node->m_child[0];
    if (!list)
        return;
    cTreeNod* heads[3] = {};
    cTreeNod* tails[3] = {};
    for (cTreeNod* n = list; n;) {
        cTreeNod* next = n->m_next;
        // Group 0 holds variables, 2 holds states, and 1 holds everything else.
        int g = IsVarKind(n->m_kind) ? 0 : n->m_kind == SNT_STATE ? 2 : 1;
        n->m_next = nullptr;
        n->m_prev = tails[g];
        // Each node's m_last is cleared; only the new head gets it back, pointing at the new tail.
        n->m_last = nullptr;
        if (tails[g])
            tails[g]->m_next = n;
        else
            heads[g] = n;
        tails[g] = n;
        n = next;
    }
    // Example: [state S, var a, fn f, var b] becomes [a, b, f, S].
    cTreeNod* head = nullptr;
    cTreeNod* tail = nullptr;
    for (int g = 0; g < 3; ++g) {
        if (!heads[g])
            continue;
        if (tail) {
            tail->m_next = heads[g];
            heads[g]->m_prev = tail;
        } else {
            head = heads[g];
        }
        tail = tails[g];
    }
    // head is set here, since the list had at least one node.
    head->m_prev = nullptr;
    head->m_last = tail;
    node->m_child[0] = head;
}

// ---- definitions

static cGlDef* NewDef(const cTreeNod* node, int cat, int name, int type, cGlDef* owner)
{
    // Unit comes from the node; owner links a member to its class, function or scope record.
    cGlDef* d = new cGlDef;
    d->m_unit = node->m_unit;
    d->m_cat = (unsigned char)cat;
    d->m_name = name;
    d->m_defType = type;
    d->m_owner = owner;
    return d;
}

// A class or global function (or any imported element) already holds the name.
static bool NameTaken(int name)
{
    // SearchAll needs d to start as null; its value is not used.
    cGlDef* d = nullptr;
    return SearchAll(name, &d) >= 0;
}

// Called right after AddVar, so the variable count already includes the new parameter. Old types
// are copied up to count-1, capped by the old m_parCount. Example: count 2 and m_parCount 1 give
// types {old[0], type} and m_parCount 2.
static void AddParType(cGlDef* fn, int type)
{
    int count = fn->m_vars ? fn->m_vars->Count() : 0;
    int* types = new int[count > 0 ? count : 1];
    for (int i = 0; i < count - 1 && i < fn->m_parCount; ++i)
        types[i] = fn->m_parTypes[i];
    types[count - 1] = type;
    delete[] fn->m_parTypes;
    fn->m_parTypes = types;
    fn->m_parCount = count;
}

// The enclosing definition record of a node's parent chain, for a new scope's owner.
static cGlDef* EnclosingDef(cTreeNod* node)
{
    // The search starts at the parent and skips the node itself; the result is the nearest
    // ancestor that has a record.
    for (cTreeNod* p = node ? node->m_parent : nullptr; p; p = p->m_parent)
        if (p->m_def)
            return p->m_def;
    return nullptr;
}

static int DefClass(cTreeNod* n, tUnits* units)
{
    cGlDef* found = nullptr;
    int at = SearchAll(n->m_idx, &found);
    // A usable name has a script class record without a node, as DefClassDecl makes, and is not
    // also an import name. Any other prior holder of the name fails with -5.
    bool declared = at >= 0 && found && found->m_cat == DEF_CLASS && !found->m_node && SearchImp(n->m_idx) < 0;
    if (at >= 0 && !declared)
        return Fail(units, n, -5, n->m_idx);
    int base = -1;
    int baseKind = BASE_NONE;
    // m_tip names the base; a native class is preferred over a script class of the same name.
    if (n->m_tip >= 0) {
        int imp = SearchImp(n->m_tip);
        if (imp >= 0 && g_infTable->items[imp]->m_kind == IMP_CLASS) {
            base = imp;
            baseKind = BASE_NATIVE;
        } else if ((base = SearchGl(n->m_tip)) >= 0) {
            baseKind = BASE_SCRIPT;
        } else {
            return Fail(units, n, -2, n->m_tip);
        }
    }
    cGlDef* d = declared ? found : NewDef(n, DEF_CLASS, n->m_idx, n->m_idx, nullptr);
    // The declaration's node keeps owning a record it made.
    if (declared)
        n->m_state |= NST_NOTOWNER;
    d->m_unit = n->m_unit;
    d->m_cat = DEF_CLASS;
    d->m_base = base;
    d->m_baseIdx = base;
    d->m_baseKind = (unsigned char)baseKind;
    if (baseKind == BASE_NATIVE)
        d->m_flags |= DEFF_NATIVE;
    d->m_name = d->m_defType = n->m_idx;
    d->m_node = n;
    n->m_def = d;
    // m_clsIdx is the slot returned by this Append, which InheritState later copies into a state's
    // m_baseIdx.
    d->m_clsIdx = g_classDefs->Append(d);
    // Variables come first in the member list from here on.
    Reorder(n);
    return 1;
}

// The member list of a class node holds a state node of that name.
static bool ClassHasStateNode(cTreeNod* cls, int name)
{
    // This reads the class's nodes rather than its records, so a state defined later in the class
    // is still found.
    for (cTreeNod* m = cls->m_child[0]; m; m = m->m_next)
        if (m->m_kind == SNT_STATE && m->m_idx == name)
            return true;
    return false;
}

// The parent node must carry a class record: -3 when there is no parent or it is not a class, -11
// when it has no record.
static int DefState(cTreeNod* n, tUnits* units)
{
    cTreeNod* p = n->m_parent;
    if (!p)
        return Fail(units, n, -3, n->m_idx);
    cGlDef* cls = p->m_def;
    if (!cls)
        return Fail(units, n, -11, n->m_idx);
    if (cls->m_cat != DEF_CLASS)
        return Fail(units, n, -3, n->m_idx);
    if (NameTaken(n->m_idx))
        return Fail(units, n, -6, n->m_idx);
    // At this pass the class table holds only its own states. The same node already listed means
    // it was defined twice (-4); another node with that name has its slot taken over at 309.
    int same = cls->SearchState(n->m_idx);
    if (same >= 0 && cls->m_states->items[same]->m_node == n)
        return Fail(units, n, -4, n->m_idx);
    int base = -1;
    if (n->m_tip >= 0) {
        // A base state may be defined further down the class: the inheritance pass resolves it.
        if (!ClassHasStateNode(p, n->m_tip))
            return Fail(units, n, -4, n->m_tip);
        // The base may not have a record yet, so m_base can stay -1 here; InheritState sets it
        // later.
        base = cls->SearchState(n->m_tip);
    }
    cGlDef* d = NewDef(n, DEF_STATE, n->m_idx, n->m_idx, cls);
    d->m_base = base;
    d->m_node = n;
    n->m_def = d;
    if (same >= 0) {
        cls->m_states->items[same] = d;
        d->m_staSlot = same;
    } else {
        cls->AddState(d);
        d->m_staSlot = cls->m_states->last;
    }
    return 1;
}

// A function under a parent node with no record fails with -11; a parentless function is global.
static int DefFunction(cTreeNod* n, tUnits* units)
{
    cGlDef* owner = nullptr;
    if (n->m_parent) {
        owner = n->m_parent->m_def;
        if (!owner)
            return Fail(units, n, -11, n->m_idx);
    }
    // The node's m_tip becomes the record's type, and SNT_FLFUL marks the function latent.
    cGlDef* d = NewDef(n, DEF_FUNCTION, n->m_idx, n->m_tip, owner);
    if (n->m_kind == SNT_FLFUL)
        d->m_flags |= DEFF_LATENT;
    d->m_node = n;
    // This points into the node's own code, so the record depends on the node staying alive.
    d->m_codeRef = &n->m_code;
    n->m_def = d;
    if (owner) {
        owner->AddFnc(d);
    } else {
        // A global function goes into g_functionDefs and, when its name has text, into the hash
        // that SearchGlFnc reads; without text it cannot be found by name.
        d->m_slot = g_functionDefs->Append(d);
        const char* text = IdText(n->m_idx);
        if (text)
            g_globalFncHash->Add(text, d->m_slot);
    }
    return 1;
}

// The parent must be a function record: -8 when it is missing or of another category, -11 when it
// has no record.
static int DefParameter(cTreeNod* n, tUnits* units)
{
    cTreeNod* p = n->m_parent;
    if (!p)
        return Fail(units, n, -8, n->m_idx);
    cGlDef* fn = p->m_def;
    if (!fn)
        return Fail(units, n, -11, n->m_idx);
    if (fn->m_cat != DEF_FUNCTION)
        return Fail(units, n, -8, n->m_idx);
    if (NameTaken(n->m_idx))
        return Fail(units, n, -7, n->m_idx);
    // A SNT_BASEX parameter becomes a DEF_CLASSPAR, and its type is stored negated in m_parTypes;
    // a type of 7 is stored as -7.
    bool byRef = n->m_kind == SNT_BASEX;
    cGlDef* d = NewDef(n, byRef ? DEF_CLASSPAR : DEF_PARAMETER, n->m_idx, n->m_tip, fn);
    d->m_node = n;
    n->m_def = d;
    fn->AddVar(d);
    AddParType(fn, byRef ? -n->m_tip : n->m_tip);
    return 1;
}

// A parent without a record, such as a plain block, gets a DEF_SCOPE record owned by the nearest
// enclosing record. That scope stays even if the name check below fails.
static int DefVariable(cTreeNod* n, tUnits* units)
{
    cTreeNod* p = n->m_parent;
    if (!p)
        return Fail(units, n, -9, n->m_idx);
    if (!p->m_def) {
        cGlDef* scope = NewDef(p, DEF_SCOPE, -1, -1, EnclosingDef(p));
        scope->m_node = p;
        p->m_def = scope;
    }
    if (NameTaken(n->m_idx))
        return Fail(units, n, -7, n->m_idx);
    cGlDef* owner = p->m_def;
    bool managed = n->m_kind == SNT_VAAMNG || n->m_kind == SNT_VAAINS;
    cGlDef* d = NewDef(n, managed ? DEF_MANAGED : DEF_VARIABLE, n->m_idx, n->m_tip, owner);
    // Variables owned by a class or a state are flagged as members.
    if (owner->m_cat == DEF_CLASS || owner->m_cat == DEF_STATE)
        d->m_flags |= DEFF_MEMBER;
    d->m_node = n;
    n->m_def = d;
    owner->AddVar(d);
    return 1;
}

// This is a forward declaration: a name already taken is accepted quietly. The record has no node,
// so a later DefClass can adopt it.
static int DefClassDecl(cTreeNod* n, tUnits* units)
{
    if (NameTaken(n->m_idx))
        return 1;
    cGlDef* d = NewDef(n, DEF_CLASS, n->m_idx, n->m_idx, nullptr);
    n->m_def = d;
    d->m_clsIdx = g_classDefs->Append(d);
    return 1;
}

// The first child names the native class. The function record made here goes into no table and is
// reached only through the node.
static int DefNativeBody(cTreeNod* n, tUnits* units)
{
    cTreeNod* owner = n->m_child[0];
    if (!owner)
        return Fail(units, n, -17, n->m_idx);
    int cls = SearchImp(owner->m_idx);
    cImpTree* imp = cls >= 0 ? g_infTable->items[cls] : nullptr;
    if (!imp || imp->m_kind != IMP_CLASS)
        return Fail(units, n, -2, owner->m_idx);
    cGlDef* d = NewDef(n, DEF_FUNCTION, n->m_idx, n->m_tip, nullptr);
    d->m_node = n;
    d->m_codeRef = &n->m_code;
    n->m_def = d;
    return 1;
}

// A node's own record is made before its children are visited, which the Def functions need when
// they read a parent's m_def. The lowest result is kept, and the walk stops at the first negative
// one.
int cTreeNod::GetDefRec(tUnits* units, int ignored)
{
    int r = 1;
    switch (m_kind) {
    case SNT_CLASS:
        r = DefClass(this, units);
        break;
    case SNT_STATE:
        r = DefState(this, units);
        break;
    case SNT_FNFUL:
    case SNT_FLFUL:
        r = DefFunction(this, units);
        break;
    case SNT_BASET:
    case SNT_BASEX:
        r = DefParameter(this, units);
        break;
    case SNT_VARDEF:
    case SNT_VAADEF:
    case SNT_VAAMNG:
    case SNT_VAAINS:
        r = DefVariable(this, units);
        break;
    case SNT_CLSDF:
        r = DefClassDecl(this, units);
        break;
    case SNT_FSFUL:
        r = DefNativeBody(this, units);
        break;
    case SNT_STMBLK:
        Reorder(this);
        break;
    }
    if (r < 0)
        return r;
    for (cTreeNod* list : m_child)
        if (list) {
            int c = GetDef(list, units, ignored);
            if (c < r)
                r = c;
            if (c < 0)
                break;
        }
    return r;
}

// ---- inheritance

// Parameters of two functions agree: same count and every type accepted without widening.
static bool SameSignature(cGlDef* a, cGlDef* b)
{
    // CheckType is called without units; any negative result counts as a mismatch.
    if (a->m_parCount != b->m_parCount)
        return false;
    for (int i = 0; i < a->m_parCount; ++i) {
        int v;
        if (CheckType(nullptr, a->m_parTypes[i], b->m_parTypes[i], 0, &v, 0, 0) < 0)
            return false;
    }
    return true;
}

// A copy of the base table with own entries taking the base slot they match, the rest appended.
template <class tMatch>
static cPtrArray<cGlDef>* MergeTable(cPtrArray<cGlDef>* base, cPtrArray<cGlDef>* own, tMatch match)
{
    // Own entries are matched only against the first n slots, which are the base's, so two own
    // entries never replace each other. Example: base [f(int), g()] and own [g(), h()] give
    // [f(int), own g, h].
    cPtrArray<cGlDef>* merged = new cPtrArray<cGlDef>(1, 1);
    int n = base ? base->Count() : 0;
    for (int i = 0; i < n; ++i)
        merged->Append(base->items[i]);
    for (int i = 0; own && i <= own->last; ++i) {
        cGlDef* d = own->items[i];
        int at = -1;
        for (int j = 0; j < n && at < 0; ++j)
            if (match(merged->items[j], d))
                at = j;
        if (at >= 0)
            merged->items[at] = d;
        else
            merged->Append(d);
    }
    return merged;
}

// An empty merge leaves the list null rather than an empty array.
static void ReplaceList(cPtrArray<cGlDef>*& list, cPtrArray<cGlDef>* merged)
{
    delete list;
    list = merged->Count() > 0 ? merged : nullptr;
    if (!list)
        delete merged;
}

// Overrides must agree in both name and parameter types.
static auto s_sameFunction = [](cGlDef* a, cGlDef* b) { return a->m_name == b->m_name && SameSignature(a, b); };

static int InheritClass(cTreeNod* n, tUnits* units)
{
    cGlDef* d = n->m_def;
    if (!d)
        return Fail(units, n, -11, n->m_idx);
    cGlDef* base = nullptr;
    // Only script bases are merged; a native base contributes no tables here.
    if (d->m_base >= 0 && !(d->m_flags & DEFF_NATIVE)) {
        base = g_classDefs->Get(d->m_base);
        if (base && base->m_unit != d->m_unit)
            d->m_flags |= DEFF_OTHERUNIT;
        // The base's tables must be complete before they are copied, whatever the order of definition.
        if (base && base->m_node && base->m_node != n) {
            cTreeNod* bn = base->m_node;
            if (bn->m_state & NST_INHBUSY)
                return Fail(units, n, -44, n->m_idx);
            if (!(bn->m_state & NST_INHDONE)) {
                n->m_state |= NST_INHBUSY;
                int r = bn->GetInheritanceRec(units);
                n->m_state &= ~NST_INHBUSY;
                if (r < 0)
                    return r;
            }
        }
    }
    ReplaceList(d->m_fncs, MergeTable(base ? base->m_fncs : nullptr, d->m_fncs, s_sameFunction));
    ReplaceList(d->m_states, MergeTable(base ? base->m_states : nullptr, d->m_states,
                                        [](cGlDef* a, cGlDef* b) { return a->m_name == b->m_name; }));
    // Own states are renumbered to their merged slots, while inherited states keep the slots the
    // base gave them.
    for (int i = 0; d->m_states && i <= d->m_states->last; ++i)
        if (d->m_states->items[i]->m_owner == d)
            d->m_states->items[i]->m_staSlot = i;
    Reorder(n);
    return 1;
}

static int InheritState(cTreeNod* n, tUnits* units)
{
    cGlDef* d = n->m_def;
    cGlDef* cls = d ? d->m_owner : nullptr;
    if (!d || !cls)
        return Fail(units, n, -11, n->m_idx);
    if (n->m_state & NST_INHBUSY)
        return Fail(units, n, -44, n->m_idx);
    n->m_state |= NST_INHBUSY;
    cPtrArray<cGlDef>* from = cls->m_fncs;
    // With no base state, the state inherits the class's merged functions; the class node is
    // handled before its member states.
    if (n->m_tip < 0) {
        d->m_baseIdx = cls->m_clsIdx;
    } else {
        int at = cls->SearchState(n->m_tip);
        cGlDef* base = at >= 0 ? cls->m_states->items[at] : nullptr;
        if (!base) {
            n->m_state &= ~NST_INHBUSY;
            return Fail(units, n, -4, n->m_tip);
        }
        d->m_base = at;
        cTreeNod* bn = base->m_node;
        // The base state's own functions are merged first, so overrides chain through base states.
        if (bn && !(bn->m_state & NST_INHDONE)) {
            int r = bn->GetInheritanceRec(units);
            if (r < 0) {
                n->m_state &= ~NST_INHBUSY;
                return r;
            }
        }
        from = base->m_fncs;
    }
    ReplaceList(d->m_fncs, MergeTable(from, d->m_fncs, s_sameFunction));
    return 1;
}

int cTreeNod::GetInheritanceRec(tUnits* units)
{
    int r = 1;
    // Every class is known now: members reached through a class-typed variable resolve even when
    // the check pass meets the use before the declaration.
    if ((m_chkMask & CHK_CLASSDECL) && m_def && m_def->m_baseIdx < 0)
        ResolveClassType(m_def, m_tip);
    // Each node is processed only once. The done flag is set and the busy flag cleared even after
    // a failure, so a failed node is not retried.
    if (!(m_state & NST_INHDONE)) {
        if (m_kind == SNT_CLASS)
            r = InheritClass(this, units);
        else if (m_kind == SNT_STATE)
            r = InheritState(this, units);
        m_state = uint8_t((m_state | NST_INHDONE) & ~NST_INHBUSY);
    }
    if (r < 0)
        return r;
    for (cTreeNod* list : m_child)
        if (list) {
            int c = GetInheritance(list, units);
            if (c < r)
                r = c;
            if (c < 0)
                break;
        }
    return r;
}

// ---- name resolution from a node

int cTreeNod::FindLocal(int name, int* index, cGlDef** def, cImpTree** imp)
{
    // A node with a resolved element record hands the whole lookup to that record.
    int depth = 0;
    for (cTreeNod* n = this; n && depth < kMaxChain; n = n->m_parent, ++depth) {
        if (n->m_eltDef)
            return n->m_eltDef->FindLocal(name, index, def, imp);
        if (n->m_eltImp) {
            const char* text = IdText(name);
            cImpTree* found = nullptr;
            int at = -1;
            // A native class also searches its functions and its parents' functions; other native
            // elements search only their variables.
            if (text && n->m_elt == ELT_IMPCLASS) {
                // A native class name: its functions too, and its parents', as in Base.f().
                at = n->m_eltImp->SearchAll(text, &found);
            } else if (text) {
                at = n->m_eltImp->SearchVar(text);
                if (at >= 0)
                    found = n->m_eltImp->m_variables->items[at];
            }
            // A miss inside a native element ends the upward walk and goes straight to the global
            // search.
            if (at < 0)
                break;
            if (index)
                *index = at;
            if (imp)
                *imp = found;
            return 1;
        }
        if (n->m_def && n->m_def->FindLocal(name, index, def, imp))
            return 1;
    }
    // Falls back to global functions, then non-class imports; def is set only on a function hit.
    int at = SearchGlAll(name, def);
    if (at < 0)
        return 0;
    if (index)
        *index = at;
    return 1;
}

// Finds the nearest class node, counting this node itself. A class node without a record reports
// -11 and gives 0.
int cTreeNod::FindState(tUnits* units, int name, cGlDef** def)
{
    cTreeNod* n = this;
    for (int depth = 0; n && n->m_kind != SNT_CLASS && depth < kMaxChain; ++depth)
        n = n->m_parent;
    if (!n || n->m_kind != SNT_CLASS)
        return 0;
    if (!n->m_def) {
        Fail(units, this, -11, name);
        return 0;
    }
    return n->m_def->FindState(name, def);
}
