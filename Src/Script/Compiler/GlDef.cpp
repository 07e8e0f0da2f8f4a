/*
 * Keeps a definition record's state, function and variable lists and looks names up through them.
 * A list is made on its first append. Searches match either the interned identifier index or,
 * through g_idTable, its text. FindLocal and FindState climb from a record to its script base,
 * taken from g_classDefs by m_baseIdx. Without a script base, FindLocal tries the native base and
 * then the owner, and FindState tries the owner. Both are cut off at a fixed depth. The record
 * owns its parameter types, list objects, function-table entries and base-function table, but not
 * the records its lists point at.
 */
#include "Script/Compiler/GlDef.h"

#include <cstring>

#include "Script/Compiler/FileInfo.h"
#include "Script/Compiler/IntCod.h"
#include "Script/Compiler/TreeNod.h"

// Base and owner chains are followed by recursion; a chain of classes that name each other as
// bases must end the walk rather than the program.
static const int kMaxLookupDepth = 4096;

cGlDef::cGlDef()
    : m_name(0), m_base(-1), m_cat(0), m_size(0), m_baseKind(BASE_NONE), m_flags(0), m_defType(-1), m_parCount(0),
      m_parTypes(nullptr), m_unit(-1), m_states(nullptr), m_fncs(nullptr), m_vars(nullptr), m_fncTable(nullptr),
      m_autoTable(nullptr), m_autoCount(0), m_codeRef(nullptr), m_owner(nullptr), m_node(nullptr), m_clsIdx(0),
      m_slot(0), m_frameSize(0), m_staSlot(0), m_baseIdx(-1)
{
}

cGlDef::~cGlDef()
{
    delete[] m_parTypes;
    delete m_states;
    delete m_fncs;
    delete m_vars;
    DeleteFncTable();
    delete[] m_autoTable;
}

// Entries run from 0 to last inclusive. The table goes after its entries, and the pointer is
// cleared so that a second call does nothing.
void cGlDef::DeleteFncTable()
{
    if (!m_fncTable)
        return;
    for (int i = 0; i <= m_fncTable->last; ++i)
        delete m_fncTable->items[i];
    delete m_fncTable;
    m_fncTable = nullptr;
}

void cGlDef::NewAutoTable(int count)
{
    delete[] m_autoTable;
    // A count of zero or less leaves no table and a count of 0. For example, NewAutoTable(-3)
    // gives null and 0.
    m_autoTable = count > 0 ? new tAutoEntry[count] : nullptr;
    m_autoCount = count > 0 ? count : 0;
}

// This reads the defining node's field at each call, so a later change of that field shows here.
// It is null when the record has no field reference.
cIntCod* cGlDef::Code() const { return m_codeRef ? *m_codeRef : nullptr; }

static void AddTo(cPtrArray<cGlDef>*& list, cGlDef* d)
{
    if (!list)
        list = new cPtrArray<cGlDef>(1, 1);
    list->Append(d);
}

void cGlDef::AddState(cGlDef* d) { AddTo(m_states, d); }
void cGlDef::AddFnc(cGlDef* d) { AddTo(m_fncs, d); }
void cGlDef::AddVar(cGlDef* d) { AddTo(m_vars, d); }

static int SearchByIndex(const cPtrArray<cGlDef>* list, int name)
{
    if (!list)
        return -1;
    for (int i = 0; i <= list->last; ++i)
        if (list->items[i] && list->items[i]->m_name == name)
            return i;
    return -1;
}

static int SearchByText(const cPtrArray<cGlDef>* list, const char* text)
{
    // Without g_idTable no text can be compared, so every text search gives -1. Null entries and
    // names without text are skipped.
    if (!list || !text || !g_idTable)
        return -1;
    for (int i = 0; i <= list->last; ++i) {
        const cGlDef* d = list->items[i];
        const char* name = d ? g_idTable->Text(d->m_name) : nullptr;
        if (name && std::strcmp(name, text) == 0)
            return i;
    }
    return -1;
}

int cGlDef::SearchState(int name) { return SearchByIndex(m_states, name); }
int cGlDef::SearchState(const char* text) { return SearchByText(m_states, text); }
int cGlDef::SearchVar(int name) { return SearchByIndex(m_vars, name); }
int cGlDef::SearchVar(const char* text) { return SearchByText(m_vars, text); }
int cGlDef::SearchFnc(int name) { return SearchByIndex(m_fncs, name); }
int cGlDef::SearchFnc(const char* text) { return SearchByText(m_fncs, text); }

int cGlDef::FindLocal(int name, int* native, cGlDef** def, cImpTree** imp)
{
    return FindLocalAt(name, native, def, imp, 0);
}

int cGlDef::FindState(int name, cGlDef** def) { return FindStateAt(name, def, 0); }

static cGlDef* ClassDefAt(int index)
{
    return g_classDefs ? g_classDefs->Get(index) : nullptr;
}

int cGlDef::FindStateAt(int name, cGlDef** def, int depth)
{
    int i = SearchState(name);
    if (i >= 0) {
        if (def)
            *def = m_states->items[i];
        return 1;
    }
    // Past the depth cap a lookup reports not found, so bases naming each other end the search.
    if (depth >= kMaxLookupDepth)
        return 0;
    // The next record is the script base when there is one; otherwise it is the owner. A native
    // base is never searched for states.
    cGlDef* next = m_baseIdx >= 0 && !(m_flags & DEFF_NATIVE) ? ClassDefAt(m_baseIdx) : m_owner;
    return next ? next->FindStateAt(name, def, depth + 1) : 0;
}

int cGlDef::FindLocalAt(int name, int* native, cGlDef** def, cImpTree** imp, int depth)
{
    // Variables are tried before functions, and functions before states, so a variable hides a
    // function or state of the same name in the same record.
    cPtrArray<cGlDef>* lists[] = {m_vars, m_fncs, m_states};
    for (cPtrArray<cGlDef>* list : lists) {
        int i = SearchByIndex(list, name);
        if (i >= 0) {
            if (def)
                *def = list->items[i];
            return 1;
        }
    }
    if (depth >= kMaxLookupDepth)
        return 0;
    if (m_baseIdx >= 0 && !(m_flags & DEFF_NATIVE)) {
        // A script base answers alone: the owners are not tried.
        cGlDef* base = ClassDefAt(m_baseIdx);
        if (!base)
            return 0;
        // The base class's own name resolves to the base record, with native 0, before the base's
        // members are searched.
        if (base->m_name == name) {
            if (def)
                *def = base;
            if (native)
                *native = 0;
            return 1;
        }
        return base->FindLocalAt(name, native, def, imp, depth + 1);
    }
    // Through a native base only imp can be filled; def is left as the caller set it, and native
    // gets 2.
    if (m_baseIdx >= 0 && FindInNativeClass(m_baseIdx, name, imp)) {
        if (native)
            *native = 2;
        return 1;
    }
    if (!m_owner)
        return 0;
    // The owner's name answers only when the owner is a class. For example, a function in class C
    // that looks up C gets C. Any other owner is searched like this record.
    if (m_owner->m_name == name && m_owner->m_cat == DEF_CLASS) {
        if (def)
            *def = m_owner;
        return 1;
    }
    return m_owner->FindLocalAt(name, native, def, imp, depth + 1);
}
