// The check pass: names and calls resolved, typing rules enforced, conversion variants chosen.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Script/Compiler/FileInfo.h"
#include "Script/Compiler/ScrError.h"
#include "Script/Compiler/TreePass.h"
#include "Script/ImportInf.h"

namespace {

// Caps the steps up a parent chain or a native class's parent links, so a chain that loops back
// ends the walk as if nothing matched.
const int kMaxChain = 4096;

int Fail(tUnits* units, const cTreeNod* node, int code, int identifier = -1)
{
    // Logs at the node's own unit and line with empty text and returns ScrError's code, which
    // callers pass on as their negative result.
    return ScrError(units, node->m_unit, code, "", node->m_line, identifier, nullptr, -1);
}

bool IsFunctionKind(int kind) { return kind == SNT_FNFUL || kind == SNT_FSFUL || kind == SNT_FLFUL; }

bool IsBreakableKind(int kind)
{
    return kind == SNT_DO || kind == SNT_FOR || kind == SNT_SWITCH || kind == SNT_SWISTR || kind == SNT_WHILE;
}

// Operators that only take integers: a float operand has no instruction form.
bool IsIntegerOperator(int kind)
{
    switch (kind) {
    case SNT_MOD:
    case SNT_AND:
    case SNT_OR:
    case SNT_SHL:
    case SNT_SHR:
    case SNT_LXR:
    case SNT_MODASN:
    case SNT_ANDASN:
    case SNT_XORASN:
    case SNT_ORASN:
    case SNT_SLASN:
    case SNT_SRASN:
        return true;
    }
    return false;
}

template <class tPred>
cTreeNod* Ancestor(cTreeNod* node, tPred pred)
{
    // The walk starts at node's parent, so node itself is never returned even when pred holds for
    // it.
    int depth = 0;
    for (cTreeNod* p = node ? node->m_parent : nullptr; p && depth < kMaxChain; p = p->m_parent, ++depth)
        if (pred(p))
            return p;
    return nullptr;
}

cTreeNod* EnclosingFunction(cTreeNod* node)
{
    return Ancestor(node, [](cTreeNod* p) { return IsFunctionKind(p->m_kind); });
}

// Links node into the sibling list right after at, with at's parent.
void InsertAfter(cTreeNod* at, cTreeNod* node)
{
    // node's old links are overwritten, so it must not already be in a list; it takes at's parent
    // so later ancestor walks from it pass the same nodes.
    node->m_prev = at;
    node->m_next = at->m_next;
    node->m_parent = at->m_parent;
    if (at->m_next)
        at->m_next->m_prev = node;
    at->m_next = node;
    // The first sibling keeps the tail in m_last: it moves to node only when node now ends the
    // list and m_last was unset or pointed at at.
    cTreeNod* head = at;
    while (head->m_prev)
        head = head->m_prev;
    if (!head->m_last || head->m_last == at)
        head->m_last = node->m_next ? head->m_last : node;
}

cTreeNod* NewNode(cTreeNod* like, int kind, int type, int idx, int line)
{
    // The unit is copied so that an error on the synthesized node names the same source unit.
    cTreeNod* n = new cTreeNod(0, kind, type, idx, -1, line);
    n->m_unit = like->m_unit;
    n->m_resType = type;
    return n;
}

const char* IdText(int name) { return g_idTable ? g_idTable->Text(name) : nullptr; }

bool SameText(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// Every argument fits its parameter; the variants go to out.
bool Fits(const int32_t* params, int count, const int* args, int* out)
{
    // report is 0, so a mismatch logs nothing and the caller can try its next candidate; out may
    // already be partly written when this fails.
    for (int i = 0; i < count; ++i)
        if (CheckType(nullptr, params ? params[i] : -1, args[i], 0, &out[i], 0, 0) < 0)
            return false;
    return true;
}

bool FitsImp(cImpTree* f, const char* name, const int* args, int count, int* out)
{
    return f && f->m_count == count && SameText(f->m_name, name) && Fits(f->m_words, count, args, out);
}

bool FitsDef(cGlDef* f, const char* name, const int* args, int count, int* out)
{
    return f && f->m_cat == DEF_FUNCTION && f->m_parCount == count && SameText(IdText(f->m_name), name) &&
           Fits(f->m_parTypes, count, args, out);
}

// The functions of an imported class and its parents, in order: the position in the list that
// holds the match, or -1.
int SearchNativeFnc(int cls, const char* name, const int* args, int count, int* out, cImpTree** found)
{
    // The index returned is the position within the class where the match was found, not a
    // table-wide index. When a class lacks the name, its m_parent is searched next, and a missing
    // class record ends the search with -1.
    for (int depth = 0; cls >= 0 && depth < kMaxChain; ++depth) {
        cImpTree* c = g_infTable ? g_infTable->Get(cls) : nullptr;
        if (!c)
            return -1;
        for (int i = 0; c->m_functions && i <= c->m_functions->last; ++i)
            if (FitsImp(c->m_functions->items[i], name, args, count, out)) {
                *found = c->m_functions->items[i];
                return i;
            }
        cls = c->m_parent;
    }
    return -1;
}

int SearchTable(cPtrArray<cGlDef>* table, const char* name, const int* args, int count, int* out, cGlDef** found)
{
    for (int i = 0; table && i <= table->last; ++i)
        if (FitsDef(table->items[i], name, args, count, out)) {
            *found = table->items[i];
            return i;
        }
    return -1;
}

// Calls f on every global script function of that name, until it returns true.
template <class tVisit>
void ForGlobalFunctions(const char* name, tVisit visit)
{
    if (!name || !g_globalFncHash || !g_functionDefs)
        return;
    // Walks the bucket chain of the name's key; SameName tells apart different names that share a
    // bucket, and h->value indexes g_functionDefs.
    for (cHNod* h = g_globalFncHash->buckets[g_globalFncHash->Key(name)]->next; h; h = h->next)
        if (cStrHash::SameName(h->name, name)) {
            cGlDef* f = g_functionDefs->Get(h->value);
            if (f && visit(h->value, f))
                return;
        }
}

int IndexOfImp(cImpTree* imp)
{
    for (int i = 0; imp && g_infTable && i <= g_infTable->last; ++i)
        if (g_infTable->items[i] == imp)
            return i;
    return -1;
}

// The class a class-typed definition names, as a script class record (null for a native one).
cGlDef* ScriptClassOf(cGlDef* d)
{
    if (!d)
        return nullptr;
    // A class record stands for itself. A definition that names no class, or whose class is
    // native, yields null; any other yields the script class at m_baseIdx.
    if (d->m_cat == DEF_CLASS)
        return d;
    if (d->m_baseIdx < 0 || (d->m_flags & DEFF_NATIVE))
        return nullptr;
    return g_classDefs ? g_classDefs->Get(d->m_baseIdx) : nullptr;
}

// Adds one word per node from the format on, and a double-widening node after every float.
int SplitFloats(cTreeNod* owner, cTreeNod* format, int count)
{
    // Example: SplitFloats(n, fmt, 1) over "%d %f", i, x with x a float counts 1 + 3 and adds one
    // widening node after x, so it returns 5. n then steps onto the new node, and since a widening
    // node is never widened, the loop moves on.
    for (cTreeNod* n = format; n; n = n->m_next) {
        ++count;
        if (std::abs(n->m_resType) == TYP_FLOAT && n->m_kind != SNT_CNVDBL) {
            cTreeNod* wide = NewNode(owner, SNT_CNVDBL, TYP_FLOAT, -1, 65535);
            InsertAfter(n, wide);
            n = wide;
            ++count;
        }
    }
    return count;
}

}  // namespace

int CheckType(tUnits* units, int expected, int given, int line, int* variant, int both, int report)
{
    // Types are compared without sign, so a by-reference parameter's negated type matches its
    // plain type.
    int e = std::abs(expected);
    int g = std::abs(given);
    int v = -1;
    int result = -1;
    auto isOneOf = [](int t, int a, int b, int c) { return t == a || t == b || t == c; };
    // Example: expected INT given FLOAT yields CNV_IF and result INT. The cases guarded by both
    // let either side be the wider one, so the result can differ from the expected type: expected
    // CHAR given STRING returns STRING.
    if (e == g) {
        v = e == TYP_STRING ? CNV_S : e == TYP_FLOAT ? CNV_F : CNV_I;
        result = e;
    } else if (e == TYP_OBJREF && IsClassType(g)) {
        v = CNV_F;
        result = TYP_OBJREF;
    } else if (e == TYP_STRING && g == TYP_CHAR) {
        v = CNV_SC;
        result = TYP_STRING;
    } else if (e == TYP_FLOAT && isOneOf(g, TYP_SCALAR, TYP_CHAR, TYP_INT)) {
        v = CNV_FI;
        result = TYP_FLOAT;
    } else if (e == TYP_INT && isOneOf(g, TYP_SCALAR, TYP_BOOL, TYP_CHAR)) {
        v = CNV_I;
        result = TYP_INT;
    } else if (e == TYP_INT && g == TYP_FLOAT) {
        v = CNV_IF;
        result = TYP_INT;
    } else if (both && e == TYP_CHAR && g == TYP_STRING) {
        v = CNV_CS;
        result = TYP_STRING;
    } else if (both && isOneOf(e, TYP_SCALAR, TYP_CHAR, TYP_INT) && g == TYP_FLOAT) {
        v = CNV_IF;
        result = TYP_FLOAT;
    } else if (both && (e == TYP_CHAR || e == TYP_SCALAR) && g == TYP_INT) {
        v = CNV_I;
        result = TYP_INT;
    }
    // On failure variant is left untouched. With report 0 nothing is logged and -1 is returned;
    // otherwise error -30 is logged without a unit.
    if (result < 0)
        return report ? ScrError(units, -1, -30, "", line, -1, nullptr, -1) : -1;
    if (variant)
        *variant = v;
    return result;
}

// Code generation converts the value node leaves when its taker wants the other numeric type;
// a word is never reinterpreted.
static void WantConverted(cTreeNod* node, int variant)
{
    // A node whose address is taken is not used as a value, so it is never marked for a numeric
    // conversion; any other variant leaves m_valConv as it was.
    if (node && (variant == CNV_FI || variant == CNV_IF) && !(node->m_state & NST_ADDRESS))
        node->m_valConv = uint8_t(variant);
}

// Kinds whose own instruction is chosen by m_conv: a taker's conversion must not replace it.
static bool HasOwnVariant(int kind)
{
    switch (kind) {
    case SNT_EQ: case SNT_APE: case SNT_NE: case SNT_GE: case SNT_LE: case SNT_LES: case SNT_GRT:
    case SNT_PLS: case SNT_MIN: case SNT_MUL: case SNT_DIV: case SNT_NEG: case SNT_MINUS: case SNT_MAX:
    case SNT_ABS: case SNT_ATAN: case SNT_COS: case SNT_EXP: case SNT_LOG: case SNT_SIN: case SNT_SQRT:
    case SNT_TAN:
        return true;
    default:
        return false;
    }
}

// The taker of node's value wants it converted by variant: loads and constants pick their form
// by m_conv, every other value is converted after it is computed.
static void SetTakerVariant(cTreeNod* node, int variant)
{
    // Loads, constants and every other kind outside HasOwnVariant's list take the variant as their
    // own form; the numeric conversion is recorded for every kind.
    if (!HasOwnVariant(node->m_kind))
        node->m_conv = uint8_t(variant);
    WantConverted(node, variant);
}

// The arithmetic whose IF form computes in float: typed by its int first operand, it must leave
// an int, so the second operand is converted to int and the int form is used.
static bool IsArithmetic(int kind)
{
    return kind == SNT_PLS || kind == SNT_MIN || kind == SNT_MUL || kind == SNT_DIV || kind == SNT_MINUS ||
           kind == SNT_MAX;
}

static bool IsComparison(int kind)
{
    return kind == SNT_EQ || kind == SNT_APE || kind == SNT_NE || kind == SNT_GE || kind == SNT_LE ||
           kind == SNT_LES || kind == SNT_GRT;
}

static int StringOperatorError(tUnits* units, const cTreeNod* n)
{
    const char* hint = n->m_kind == SNT_PLS ? "(append with +=)" : "";
    return ScrError(units, n->m_unit, CHE_STRING_OP, hint, n->m_line, -1, nullptr, -1);
}

int CheckIsIdx(tUnits* units, int type, int line)
{
    int t = std::abs(type);
    // Any of the three integral types may index, and the index then counts as an int; anything
    // else logs -31.
    if (t == TYP_INT || t == TYP_CHAR || t == TYP_SCALAR)
        return TYP_INT;
    return ScrError(units, -1, -31, "", line, -1, nullptr, -1);
}

int ReplaceSlashes(tUnits* units, int index)
{
    // An index outside the table or an empty slot gives error -52; a null or one-character text
    // has no escape to replace.
    if (!g_strTable || index < 0 || index > g_strTable->last || !g_strTable->items[index])
        return ScrError(units, -1, -52, "", -1, -1, nullptr, -1);
    char* s = g_strTable->items[index]->text;
    if (!s)
        return 1;
    size_t length = std::strlen(s);
    if (length <= 1)
        return 1;
    static const char from[] = "\"'\\abfnrtv";
    static const char to[] = {'"', '\'', '\\', 7, 8, 12, 10, 13, 9, 11};
    // The rewrite runs in place because w never passes r, and the freed tail is zeroed. Example:
    // the four characters a\"b become the three a"b. A backslash before an unlisted character, or
    // a final lone backslash, is copied unchanged.
    size_t w = 0;
    for (size_t r = 0; r < length; ++r) {
        const char* hit = s[r] == '\\' && r + 1 < length ? std::strchr(from, s[r + 1]) : nullptr;
        if (hit && *hit) {
            s[w++] = to[hit - from];
            ++r;
        } else {
            s[w++] = s[r];
        }
    }
    std::memset(s + w, 0, length - w);
    return 1;
}

int cTreeNod::HasRet()
{
    // Covers this node, every later sibling and all of their descendants, so a return inside any
    // branch counts, whether or not every path reaches one.
    for (cTreeNod* n = this; n; n = n->m_next) {
        if (n->m_kind == SNT_RETUR)
            return 1;
        for (cTreeNod* c : n->m_child)
            if (c && c->HasRet())
                return 1;
    }
    return 0;
}

int cTreeNod::OvrCheck(const char* name, int* parTypes, int count, int* latent)
{
    // A parameterless function, or a node without a definition, is not checked for duplicates.
    if (count < 1 || !m_def)
        return 1;
    // matches counts definitions with the same name and the same parameter types, compared without
    // sign. A result of 0 means at least two exist, and the search stops at the second. Any match
    // flagged DEFF_LATENT sets *latent.
    int matches = 0;
    auto same = [&](cGlDef* f) {
        if (!f || f->m_parCount != count || !SameText(IdText(f->m_name), name))
            return false;
        for (int i = 0; i < count; ++i)
            if (std::abs(f->m_parTypes[i]) != std::abs(parTypes[i]))
                return false;
        return true;
    };
    auto visit = [&](cGlDef* f) {
        if (!same(f))
            return false;
        if ((f->m_flags & DEFF_LATENT) && latent)
            *latent = 1;
        return ++matches > 1;
    };
    if (m_def->m_owner) {
        cPtrArray<cGlDef>* table = m_def->m_owner->m_fncs;
        for (int i = 0; table && i <= table->last; ++i)
            if (visit(table->items[i]))
                break;
    } else {
        ForGlobalFunctions(name, [&](int, cGlDef* f) { return visit(f); });
    }
    return matches > 1 ? 0 : 1;
}

int cTreeNod::SearchFnc(tUnits* units, const char* name, int* args, int count, cGlDef** def, cImpTree** imp)
{
    // At least one slot, so data() is usable with zero arguments. On success, done copies the
    // chosen variants over args, which then no longer hold the argument types.
    std::vector<int> out(count > 0 ? count : 1);
    auto done = [&](int at) {
        for (int i = 0; i < count; ++i)
            args[i] = out[i];
        return at;
    };
    // A member access takes its scope from its left side; any other name searches outward from the
    // node.
    cTreeNod* left = (m_kind == SNT_VARS3 || m_kind == SNT_VARS4) ? m_child[0] : nullptr;
    if (left) {
        if (m_elt == ELT_IMPFNC) {
            int cls = -1;
            if (left->m_elt == ELT_IMPCLASS) {
                cls = IndexOfImp(left->m_eltImp);
                if (cls < 0)
                    return Fail(units, this, -52, m_idx);
            } else if (cGlDef* ld = left->m_eltDef) {
                // A non-class definition of a native class type gives its class index directly;
                // any other definition goes through NativeRoot of its script class.
                if (ld->m_cat != DEF_CLASS && (ld->m_flags & DEFF_NATIVE))
                    cls = ld->m_baseIdx;
                else
                    cls = NativeRoot(ScriptClassOf(ld));
            }
            if (cls < 0)
                return Fail(units, this, -37, m_idx);
            cImpTree* f = nullptr;
            int at = SearchNativeFnc(cls, name, args, count, out.data(), &f);
            if (at < 0)
                return Fail(units, this, -37, m_idx);
            *imp = f;
            return done(at);
        }
        if (m_elt == ELT_METHOD) {
            cPtrArray<cGlDef>* table = nullptr;
            cGlDef* ld = left->m_eltDef;
            switch (left->m_elt) {
            case ELT_CLASS:
            case ELT_STATE:
                table = ld ? ld->m_fncs : nullptr;
                break;
            case ELT_VARIABLE:
            case ELT_PARAMETER:
            case ELT_CLASSPAR:
            case ELT_MANAGED: {
                cGlDef* cls = ScriptClassOf(ld);
                table = cls ? cls->m_fncs : nullptr;
                break;
            }
            }
            cGlDef* f = nullptr;
            int at = SearchTable(table, name, args, count, out.data(), &f);
            if (at < 0)
                return Fail(units, this, -52, m_idx);
            *def = f;
            return done(at);
        }
        return Fail(units, this, -52, m_idx);
    }
    if (m_elt == ELT_GLIMPFNC) {
        cImpTree* f = g_infTable ? g_infTable->Get(m_eltIdx) : nullptr;
        if (!f || f->m_count != count || !Fits(f->m_words, count, args, out.data()))
            return Fail(units, this, -36, m_idx);
        return done(m_eltIdx);
    }
    int root = -1;
    int depth = 0;
    // Each enclosing node that has a definition offers its function table, innermost first. The
    // walk stops at the first class node, whose native root is kept for the last searches.
    for (cTreeNod* p = m_parent; p && depth < kMaxChain; p = p->m_parent, ++depth) {
        if (p->m_def && p->m_def->m_fncs) {
            cGlDef* f = nullptr;
            int at = SearchTable(p->m_def->m_fncs, name, args, count, out.data(), &f);
            if (at >= 0) {
                *def = f;
                return done(at);
            }
        }
        if (p->m_kind == SNT_CLASS) {
            if (!p->m_def)
                return Fail(units, this, -11, m_idx);
            root = NativeRoot(p->m_def);
            break;
        }
    }
    int global = -1;
    // Global script functions must match the argument types exactly, ignoring sign, and the first
    // such function wins; Fits here only fills in the variants.
    ForGlobalFunctions(name, [&](int at, cGlDef* f) {
        if (f->m_parCount != count)
            return false;
        for (int i = 0; i < count; ++i)
            if (std::abs(f->m_parTypes[i]) != std::abs(args[i]))
                return false;
        Fits(f->m_parTypes, count, args, out.data());
        *def = f;
        global = at;
        return true;
    });
    if (global >= 0)
        return done(global);
    // Native candidates come last: first the root's own record if name, count and types fit, then
    // the functions of the root and its parents.
    if (root < 0)
        return Fail(units, this, -52, m_idx);
    cImpTree* cls = g_infTable->Get(root);
    if (cls && cls->m_count == count && SameText(cls->m_name, name) && Fits(cls->m_words, count, args, out.data())) {
        *imp = cls;
        return done(root);
    }
    cImpTree* f = nullptr;
    int at = SearchNativeFnc(root, name, args, count, out.data(), &f);
    if (at < 0)
        return Fail(units, this, -36, m_idx);
    *imp = f;
    return done(at);
}

namespace {

// The type of the symbol a name, member name, call or class parameter resolved to.
int ResolvedType(tUnits* units, cTreeNod* n)
{
    // An imported record is taken first, then a definition, then a global import at m_eltIdx; the
    // declared m_tip is the fallback.
    if (n->m_eltImp)
        return n->m_eltImp->m_type;
    cGlDef* d = n->m_eltDef ? n->m_eltDef : n->m_type == TYP_CLASSREF ? n->m_def : nullptr;
    if (d) {
        bool variable = d->m_cat >= DEF_VARIABLE && d->m_cat <= DEF_MANAGED;
        // A class-typed variable whose class never resolved has no type to give, so -11 is
        // reported.
        if (variable && IsClassType(d->m_defType) && d->m_baseIdx < 0)
            return Fail(units, n, -11, n->m_idx);
        return d->m_defType;
    }
    cImpTree* global = g_infTable ? g_infTable->Get(n->m_eltIdx) : nullptr;
    if (global)
        return global->m_type;
    return n->m_tip;
}

int ResultType(tUnits* units, cTreeNod* n)
{
    // TYP_SAME and TYP_CASE take the first child's type and TYP_COND the second's, so a
    // conditional is typed by its first branch; an unset child type gives -53 or -54.
    switch (n->m_type) {
    case TYP_DECL:
        return n->m_tip;
    case TYP_SAME:
    case TYP_CASE:
        return n->m_chlType[0] < 0 ? Fail(units, n, -53, n->m_idx) : n->m_chlType[0];
    case TYP_COND:
        return n->m_chlType[1] < 0 ? Fail(units, n, -54, n->m_idx) : n->m_chlType[1];
    case TYP_NAME:
    case TYP_MEMBER:
    case TYP_CALL:
    case TYP_CLASSREF:
        return ResolvedType(units, n);
    }
    return n->m_type;
}

bool DerivesFromRootClass(cGlDef* cls)
{
    return cls && DerivesFromRoot(NativeRoot(cls));
}

}  // namespace

// A by-reference parameter's type is negated, which cannot mark the class of index 0: the
// parameter's record tells.
static bool IsByReference(const cGlDef* fn, int i)
{
    // Example: class index 0 negated is still 0, so for such a parameter only its DEF_CLASSPAR
    // record shows that it is passed by reference.
    if (fn->m_parTypes && fn->m_parTypes[i] < 0)
        return true;
    const cGlDef* par = fn->m_vars && i <= fn->m_vars->last ? fn->m_vars->items[i] : nullptr;
    return par && par->m_cat == DEF_CLASSPAR;
}

// Call resolution: the callee found, the arguments' variants, class identifiers after object
// arguments, and the rules of state-changing and latent callees.
static int CheckCall(cTreeNod* n, tUnits* units)
{
    cTreeNod** c = n->m_child;
    cTreeNod* callee = c[0];
    if (!callee)
        return Fail(units, n, -17, n->m_idx);
    std::vector<int> args;
    // count is the true number of arguments; a call with none still gets one padding slot.
    for (cTreeNod* a = c[1]; a; a = a->m_next)
        args.push_back(a->m_resType);
    int count = int(args.size());
    if (args.empty())
        args.push_back(0);
    cGlDef* d = nullptr;
    cImpTree* imp = nullptr;
    int at = callee->SearchFnc(units, callee->GetIdxStr(), args.data(), count, &d, &imp);
    // SearchFnc has already logged its own errors; only a bare -1 is reported here, as -36, and
    // any other negative code is passed on.
    if (at < 0)
        return at == -1 ? Fail(units, n, -36, callee->m_idx) : at;
    n->m_eltIdx = at;
    n->m_eltDef = d;
    n->m_eltImp = imp;
    n->m_elt = uint8_t(cTreeNod::GetElt(at, d, imp));
    // When there is neither an imported nor a script callee, at indexes a global imported function
    // in g_infTable.
    cImpTree* native = imp ? imp : d ? nullptr : g_infTable->Get(at);
    int i = 0;
    // i counts real arguments only: the loop steps over each inserted class-id node, so that node
    // is never matched to a parameter.
    for (cTreeNod* a = c[1]; a && i < count; a = a->m_next, ++i) {
        SetTakerVariant(a, args[i]);
        // For an object-reference parameter the argument is passed by address and followed by a
        // class-id node holding its class index, which is negated for a variable of a native
        // class.
        if (native && native->m_words && native->m_words[i] == TYP_OBJREF) {
            a->m_state |= NST_ADDRESS;
            cGlDef* ad = a->m_eltDef;
            if (!ad)
                return Fail(units, a, -11, a->m_idx);
            int cls = ad->m_cat == DEF_CLASS ? ad->m_clsIdx : ad->m_baseIdx;
            if (ad->m_cat != DEF_CLASS && (ad->m_flags & DEFF_NATIVE))
                cls = -cls;
            cTreeNod* id = NewNode(a, SNT_CLSID, TYP_INT, cls, 65535);
            InsertAfter(a, id);
            a = id;
        } else if (d && IsByReference(d, i)) {
            a->m_state |= NST_ADDRESS;
        }
    }
    // A state-changing callee marks the enclosing function, and it must be reached through a
    // managed member somewhere along its chain of member accesses, else -43.
    if (d && (d->m_flags & DEFF_SETSTATE)) {
        cTreeNod* fn = EnclosingFunction(n);
        if (!fn || !fn->m_def)
            return Fail(units, n, -11, callee->m_idx);
        fn->m_def->m_flags |= DEFF_SETSTATE;
        bool managed = false;
        for (cTreeNod* l = callee; l && (l->m_kind == SNT_VARS3 || l->m_kind == SNT_VARS4); l = l->m_child[0])
            if (l->m_child[0] && l->m_child[0]->m_elt == ELT_MANAGED)
                managed = true;
        if (!managed)
            return Fail(units, n, -43, callee->m_idx);
    }
    // A latent callee is allowed only inside a latent function or a function named Update, else
    // -42.
    bool latent = (d && (d->m_flags & DEFF_LATENT)) || (native && native->m_latent);
    if (latent) {
        cTreeNod* fn = EnclosingFunction(n);
        bool ok = fn && (fn->m_kind == SNT_FLFUL ||
                         SameText(g_idTable ? g_idTable->Text(fn->m_idx) : nullptr, "Update"));
        if (!ok)
            return Fail(units, n, -42, callee->m_idx);
    }
    return 1;
}

// Function definition: latent placement, duplicates, latent overrides and the return a value needs.
static int CheckFunctionDef(cTreeNod* n, tUnits* units)
{
    cTreeNod** c = n->m_child;
    if (n->m_kind == SNT_FLFUL && !n->m_parent)
        return Fail(units, n, -41, n->m_idx);
    cGlDef* d = n->m_def;
    if (!d)
        return Fail(units, n, -11, n->m_idx);
    // For SNT_FSFUL the parameter and body children sit one slot later.
    cTreeNod* params = c[n->m_kind == SNT_FSFUL ? 1 : 0];
    cTreeNod* body = c[n->m_kind == SNT_FSFUL ? 2 : 1];
    std::vector<int> types;
    for (cTreeNod* p = params; p; p = p->m_next)
        types.push_back(p->m_resType);
    int count = int(types.size());
    if (types.empty())
        types.push_back(0);
    int latent = 0;
    const char* name = IdText(n->m_idx);
    if (!n->OvrCheck(name, types.data(), count, &latent))
        return Fail(units, n, -15, n->m_idx);
    // If a matching definition is flagged latent, this one becomes latent too.
    if (latent) {
        d->m_flags |= DEFF_LATENT;
    } else if (d->m_owner) {
        // Overriding a latent native makes the script function latent too.
        int root = NativeRoot(ClassOf(d->m_owner));
        std::vector<int> out(types.size());
        cImpTree* f = nullptr;
        if (root >= 0 && SearchNativeFnc(root, name, types.data(), count, out.data(), &f) >= 0 && f->m_latent)
            d->m_flags |= DEFF_LATENT;
    }
    // A non-void function needs a body with a return somewhere in it, else -18 or -29.
    if (std::abs(n->m_tip) != TYP_VOID) {
        if (!body)
            return Fail(units, n, -18, n->m_idx);
        if (!body->HasRet())
            return Fail(units, n, -29, n->m_idx);
    }
    return 1;
}

// A value that nothing takes is popped after it is made; a call's lost result is worth a warning.
static void DiscardUnused(tUnits* units, cTreeNod* value, int type)
{
    // Negative, void and statement types leave no value to pop.
    if (type < 0 || std::abs(type) == TYP_VOID || std::abs(type) == TYP_STATEMENT)
        return;
    InsertAfter(value, NewNode(value, SNT_DISCAR, TYP_STATEMENT, -1, value->m_line));
    // The warning's result is ignored, so checking goes on after it.
    if (value->m_kind == SNT_FNCAL)
        Fail(units, value, -90, value->m_child[0] ? value->m_child[0]->m_idx : -1);
}

// The checks of the mask bits, in their fixed order; the first error ends them.
static int RunChecks(cTreeNod* n, tUnits* units)
{
    const uint32_t mask = n->m_chkMask;
    // Bit 0x400000 lets each CheckType call made with both convert in either direction.
    const int both = (mask & 0x400000) ? 1 : 0;
    int* t = n->m_chlType;
    cTreeNod** c = n->m_child;
    int line = n->m_line;
    int v = 0;
    // The variant goes into n->m_conv only on success. It also stays in v, which the return and
    // conditional checks read right after.
    auto type = [&](int expected, int given) {
        int r = CheckType(units, expected, given, line, &v, both, 1);
        if (r >= 0)
            n->m_conv = uint8_t(v);
        return r;
    };
#define RUN(expr)        \
    do {                 \
        int r_ = (expr); \
        if (r_ < 0)      \
            return r_;   \
    } while (0)

    // Bit 0x100000: the node's definition must resolve its class type, else -37.
    if (mask & 0x100000) {
        cGlDef* d = n->m_def;
        if (!d)
            return Fail(units, n, -11, n->m_idx);
        if (!ResolveClassType(d, n->m_tip))
            return Fail(units, n, -37, n->m_tip);
    }
    if (mask & 0x2) {
        int idx = -1;
        cGlDef* d = nullptr;
        cImpTree* imp = nullptr;
        // Only a member name looks its name up in its left side's scope.
        bool member = (n->m_kind == SNT_VARS3 || n->m_kind == SNT_VARS4) && c[0] && (c[0]->m_chkMask & 0x2);
        // A member name searches its left side's scope and reports -25 when the name is missing; a
        // plain name searches from itself and reports -10.
        int found = member ? c[0]->FindLocal(n->m_idx, &idx, &d, &imp) : n->FindLocal(n->m_idx, &idx, &d, &imp);
        if (!found)
            return Fail(units, n, member ? -25 : -10, n->m_idx);
        n->m_eltIdx = idx;
        n->m_eltDef = d;
        n->m_eltImp = imp;
        n->m_elt = uint8_t(cTreeNod::GetElt(idx, d, imp));
        if (n->m_elt == ELT_STATE && !Ancestor(n, [](cTreeNod* p) { return p->m_kind == SNT_STATE; }))
            return Fail(units, n, -39, n->m_idx);
    }
    if (mask & 0x800)
        RUN(CheckCall(n, units));
    if (mask & 0x4)
        RUN(CheckFunctionDef(n, units));
    if (mask & 0x8)
        RUN(type(n->m_tip, t[0]));
    if (mask & 0x10)
        RUN(CheckIsIdx(units, t[0], line));
    if (mask & 0x20)
        RUN(type(n->m_tip, t[1]));
    if (mask & 0x2000)
        RUN(CheckIsIdx(units, t[1], line));
    // Bit 0x40 checks a return. Outside a function it is -16; a value in a void function is -32;
    // no value in a non-void one is -30. A returned value is converted to the function's type.
    if (mask & 0x40) {
        cTreeNod* fn = EnclosingFunction(n);
        if (!fn)
            return Fail(units, n, -16, n->m_idx);
        if (fn->m_tip == TYP_VOID) {
            if (c[0])
                return Fail(units, n, -32, n->m_idx);
            n->m_conv = CNV_I;
        } else if (!c[0]) {
            return Fail(units, n, -30);
        } else {
            RUN(type(fn->m_tip, t[0]));
            WantConverted(c[0], v);
        }
    }
    if (mask & 0x80)
        RUN(type(TYP_BOOL, t[0]));
    if (mask & 0x100)
        RUN(type(TYP_BOOL, t[1]));
    // Bit 0x200 checks a switch: its subject needs a type, at most one default is allowed, and
    // each case value must convert to the subject's type without both, else -34.
    if (mask & 0x200) {
        if (t[0] < 0)
            return Fail(units, n, -33, n->m_idx);
        int defaults = 0;
        for (cTreeNod* k = c[1]; k; k = k->m_next) {
            if (k->m_kind == SNT_DEFAULT) {
                if (++defaults > 1)
                    return Fail(units, k, -35, k->m_idx);
                continue;
            }
            for (cTreeNod* value = k->m_child[0]; value; value = value->m_next) {
                int cv;
                if (CheckType(units, t[0], value->m_resType, k->m_line, &cv, 0, 0) < 0)
                    return Fail(units, k, -34, k->m_idx);
            }
        }
    }
    if (mask & 0x400) {
        RUN(type(TYP_STRING, t[0]));
        // m_idx receives the word count of the list; a missing list counts 0 and gives -17.
        n->m_idx = SplitFloats(n, c[0], 0);
        if (n->m_idx < 1)
            return Fail(units, n, -17);
        if (c[0]->m_kind == SNT_STRCST)
            RUN(ReplaceSlashes(units, c[0]->m_idx));
    }
    if (mask & 0x1000) {
        if (!c[0])
            return Fail(units, n, -17, n->m_idx);
        int e = c[0]->m_elt;
        // Bit 0x1000 rejects a function or a method as the operand, with -25.
        if (e == ELT_IMPFNC || e == ELT_METHOD || e == ELT_GLFNC)
            return Fail(units, n, -25, n->m_idx);
    }
    if (mask & 0x4000)
        RUN(type(t[0], t[1]));
    if (mask & 0x8000)
        RUN(type(TYP_FLOAT, t[0]));
    // CheckType accepts both string and char as string, so for these three compound assignments
    // either target type gives -30.
    if ((mask & 0x1000000) && (n->m_kind == SNT_MIASN || n->m_kind == SNT_MLASN || n->m_kind == SNT_DVASN)) {
        int cv;
        if (CheckType(units, TYP_STRING, t[0], line, &cv, both, 0) >= 0)
            return Fail(units, n, -30);
    }
    if (mask & 0x10000) {
        if (!c[0])
            return Fail(units, n, -17, n->m_idx);
        // Bit 0x10000 admits only variable-like targets and marks the target as passed by address.
        switch (c[0]->m_elt) {
        case ELT_IMPVAR:
        case ELT_VARIABLE:
        case ELT_PARAMETER:
        case ELT_CLASSPAR:
        case ELT_GLIMPVAR:
        case ELT_MANAGED:
            break;
        default:
            return Fail(units, n, -23, c[0]->m_idx);
        }
        c[0]->m_state |= NST_ADDRESS;
    }
    if (mask & 0x20000)
        RUN(type(TYP_INT, t[0]));
    if (mask & 0x20000000) {
        cGlDef* d = n->m_def;
        // Bit 0x20000000 requires the definition's class, native or script, to derive from the
        // root class, else -40.
        bool rooted = d && d->m_baseIdx >= 0 &&
                      ((d->m_flags & DEFF_NATIVE) ? DerivesFromRoot(d->m_baseIdx)
                                                  : DerivesFromRootClass(g_classDefs->Get(d->m_baseIdx)));
        if (!rooted)
            return Fail(units, n, -40, n->m_idx);
    }
    if (mask & 0x4000000)
        RUN(type(TYP_INT, t[1]));
    if (mask & 0x2000000)
        RUN(type(TYP_STRING, t[0]));
    // These three bits check each present child against int, float or string; only the float check
    // hands its variant down to the child.
    if (mask & 0x40000)
        for (int i = 0; i < cTreeNod::CHILD_COUNT; ++i)
            if (c[i])
                RUN(CheckType(units, TYP_INT, t[i], line, &v, both, 1));
    if (mask & 0x10000000)
        for (int i = 0; i < cTreeNod::CHILD_COUNT; ++i)
            if (c[i]) {
                RUN(CheckType(units, TYP_FLOAT, t[i], line, &v, both, 1));
                SetTakerVariant(c[i], v);
            }
    if (mask & 0x8000000)
        for (int i = 0; i < cTreeNod::CHILD_COUNT; ++i)
            if (c[i])
                RUN(CheckType(units, TYP_STRING, t[i], line, &v, both, 1));
    if (mask & 0x80000) {
        // Bit 0x80000: the second branch must convert to the type of the first.
        RUN(type(t[1], t[2]));
        // Both branches leave the conditional's type.
        WantConverted(c[2], v);
    }
    if ((mask & 0x200000) && !Ancestor(n, [](cTreeNod* p) { return IsBreakableKind(p->m_kind); }))
        return Fail(units, n, -26, n->m_idx);
    if ((mask & 0x40000000) && IsClassType(std::abs(t[0])))
        return Fail(units, n, -30);
    // A float operand would be truncated silently by the integer-only instruction forms.
    if (IsIntegerOperator(n->m_kind) &&
        ((c[0] && std::abs(t[0]) == TYP_FLOAT) || (c[1] && std::abs(t[1]) == TYP_FLOAT)))
        return Fail(units, n, -30);
    return 1;
#undef RUN
}

// The checks that follow the mask bits: setstate, object operands, format lists, call statements
// and settarget.
static int RunAfterChecks(cTreeNod* n, tUnits* units)
{
    const uint32_t mask = n->m_chkMask;
    cTreeNod** c = n->m_child;
    int v = 0;
    // A state change marks the enclosing function, looks up the named state and records it with
    // element kind 1.
    if (mask & 0x80000000) {
        cTreeNod* fn = EnclosingFunction(n);
        if (!fn || !fn->m_def)
            return Fail(units, n, -11, n->m_idx);
        fn->m_def->m_flags |= DEFF_SETSTATE;
        cGlDef* st = nullptr;
        if (!n->FindState(units, n->m_idx, &st) || !st)
            return Fail(units, n, -25, n->m_idx);
        n->m_eltDef = st;
        n->m_elt = 1;
    }
    // Bit 0x800000: the operand must convert to an object reference and is passed by address.
    if (mask & 0x800000) {
        if (!c[0])
            return Fail(units, n, -17, n->m_idx);
        int r = CheckType(units, TYP_OBJREF, n->m_chlType[0], n->m_line, &v, 0, 1);
        if (r < 0)
            return r;
        n->m_conv = uint8_t(v);
        c[0]->m_state |= NST_ADDRESS;
    }
    if (n->m_chkExtra & CHX_FORMAT) {
        // The format string is the second node of the first child's list, so counting starts at 1
        // for the node before it.
        cTreeNod* format = c[0] ? c[0]->m_next : nullptr;
        if (!format)
            return Fail(units, n, -18, n->m_idx);
        int r = CheckType(units, TYP_STRING, format->m_resType, n->m_line, &v, 0, 1);
        if (r < 0)
            return r;
        n->m_idx = SplitFloats(n, format, 1);
        if (format->m_kind == SNT_STRCST && (r = ReplaceSlashes(units, format->m_idx)) < 0)
            return r;
    }
    if (n->m_chkExtra & CHX_CALLSTMT) {
        if (!c[0])
            return Fail(units, n, -17, n->m_idx);
        // A call used as a statement gets a discard node when its resolved type leaves a value.
        int type = ResolvedType(units, n);
        if (type < 0)
            return type;
        DiscardUnused(units, n, type);
    }
    if (n->m_chkExtra & CHX_ROOTED) {
        cTreeNod* cls = Ancestor(n, [](cTreeNod* p) { return p->m_kind == SNT_CLASS; });
        if (!cls || !DerivesFromRootClass(cls->m_def))
            return Fail(units, n, -45, n->m_idx);
    }
    return 1;
}

int cTreeNod::CheckRec(tUnits* units)
{
    int worst = 0;
    // Children are checked first, and a missing child's type is set to -51. The most negative
    // child result is returned before this node's checks run, so one error does not set off others
    // above it.
    for (int i = 0; i < CHILD_COUNT; ++i) {
        m_chlType[i] = m_child[i] ? Check(m_child[i], units) : -51;
        if (m_child[i] && m_chlType[i] < worst)
            worst = m_chlType[i];
    }
    if (worst < 0)
        return worst;
    int r = RunChecks(this, units);
    if (r >= 0)
        r = RunAfterChecks(this, units);
    if (r < 0)
        return r;
    m_resType = ResultType(units, this);
    // A head part that is a list of several expressions gets no discard node.
    if (m_kind == SNT_FOR) {
        // The head's first and last parts are computed for their effect alone.
        for (int i : {0, 2})
            if (m_child[i] && !m_child[i]->m_next)
                DiscardUnused(units, m_child[i], m_child[i]->m_resType);
    }
    // Example: with an int i, i * 2.5 chose CNV_IF and has an int result, so the int form runs and
    // 2.5 is converted to int first.
    if (m_resType >= 0 && IsArithmetic(m_kind) && m_conv == CNV_IF && std::abs(m_resType) != TYP_FLOAT) {
        m_conv = CNV_I;
        WantConverted(m_child[1], CNV_IF);
    }
    if (m_resType >= 0 && IsComparison(m_kind)) {
        // Mixed int and float compare as floats: the int side is converted, so that the
        // equality forms, which compare words, see two floats.
        if (m_conv == CNV_FI || m_conv == CNV_IF) {
            // Example: 3 == 2.5 chose CNV_IF, so child 0, the int, is converted and the float form
            // CNV_F compares; with CNV_FI child 1 is converted instead.
            WantConverted(m_child[m_conv == CNV_FI ? 1 : 0], CNV_FI);
            m_conv = CNV_F;
        } else if (m_conv == CNV_SC || m_conv == CNV_CS) {
            return StringOperatorError(units, this);
        }
    }
    // The machine has no string forms of arithmetic: s = a + b would run as nothing at all.
    if (m_resType >= 0 && (IsArithmetic(m_kind) || m_kind == SNT_NEG) && m_conv >= CNV_S && m_conv <= CNV_CS)
        return StringOperatorError(units, this);
    return m_resType;
}
