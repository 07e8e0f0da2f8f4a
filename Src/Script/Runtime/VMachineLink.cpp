// Relocation of each module's code as it is loaded, and relinking of the symbols that
// units take from each other once a whole project is in.
#include "Script/Runtime/VMachine.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Core/StrHash.h"
#include "Script/Runtime/Export.h"
#include "Script/Runtime/ScrClass.h"
#include "Script/StrTable.h"

#include <algorithm>

namespace {

bool NamesClass(int code)
{
    return code == OP_PUSC || code == OP_DEF || code == OP_DEE || code == OP_DEFM || code == OP_DEEM ||
           code == OP_DCAL;
}

bool IsCodeTarget(int code)
{
    return code == OP_JMP || code == OP_TJZ || code == OP_TJNZ || code == OP_CALL || code == OP_BRK ||
           code == OP_CNT;
}

// Where unbound entries of a table take their code addresses from: a class's or
// state's own-function table, or one global function's entry point.
struct tSource {
    const tFncEntry* table;
    int32_t count;
    int32_t entry;  // used when table is null
};

// Binds the entries of table that wait for operand; counts what it bound.
int BindEntries(tFncEntry* table, int32_t count, int32_t operand, const tSource& source, bool* unfinished)
{
    int bound = 0;
    for (int32_t i = 0; table && i < count; ++i) {
        tFncEntry& e = table[i];
        if (e.link != operand || e.entry >= 0)
            continue;
        if (!source.table)
            e.entry = source.entry;
        else if (i < source.count)  // a shorter source has nothing at this position
            e.entry = source.table[i].entry;
        if (e.entry >= 0)
            ++bound;
        else
            *unfinished = true;
    }
    return bound;
}

}  // namespace

int cVMachine::GetLinkCount() const
{
    return m_links ? m_links->last + 1 : 0;
}

void cVMachine::Relocate()
{
    TRACE_BEGIN("cVMachine::Relocate");
    for (int32_t i = m_codeBase; i < m_codeCount; ++i) {
        tInstruction& ins = m_code[i];
        if (ins.category != CAT_SYS)
            continue;
        if (IsCodeTarget(ins.code)) {
            ins.argument += m_codeBase;
        } else if (NamesClass(ins.code)) {
            if (ins.argument >= 0)
                ins.argument += m_classBase;
            else
                m_unresolved.push_back(i);
        } else if (ins.code == OP_EXCL) {
            m_unresolved.push_back(i);
        } else if (ins.code == OP_PUSS) {
            ins.argument += m_strBase;
        }
    }
    TRACE_END;
}

int cVMachine::ResolveTables(int first, const cExternLink* link, bool* unfinished)
{
    int classIndex = m_classHash ? m_classHash->Find(link->name) : -1;
    int fncIndex = classIndex < 0 && m_fncHash ? m_fncHash->Find(link->name) : -1;
    cScrClass* found = GetClass(classIndex);
    cFncClass* function = GetFncInfo(fncIndex);
    if (!found && !function) {
        g_log.Print(LOG_SCRIPTER, "Unable to link with symbol: %s\n", link->name ? link->name : "");
        return -1;
    }
    tSource classSource = found ? tSource{found->ownTable, found->ownCount, -1} : tSource{nullptr, 0, function->entry};
    int bound = 0;
    for (int ci = first; ci <= m_classes->last; ++ci) {
        cScrClass* c = m_classes->items[ci];
        bound += BindEntries(c->ownTable, c->ownCount, link->operand, classSource, unfinished);
        for (int si = 0; c->states && si <= c->states->last; ++si) {
            cStaClass* s = c->states->items[si];
            tSource source = classSource;
            // A state takes its entries from the named class's state of the same name.
            int same = found && found->stateHash && s->name ? found->stateHash->Find(s->name) : -1;
            if (same >= 0 && found->states && same <= found->states->last) {
                cStaClass* parentState = found->states->items[same];
                source = tSource{parentState->ownTable, parentState->ownCount, -1};
            }
            bound += BindEntries(s->ownTable, s->ownCount, link->operand, source, unfinished);
        }
    }
    return bound;
}

void cVMachine::BindBaseFunctions(int first)
{
    const tExportList* names = g_baseExportInf ? g_baseExportInf->functions : nullptr;
    const int nameCount = names ? names->last + 1 : 0;
    for (int ci = first; ci <= m_classes->last; ++ci) {
        cScrClass* c = m_classes->items[ci];
        for (int32_t i = 0; c->baseTable && i < c->baseCount; ++i) {
            tFncEntry& e = c->baseTable[i];
            if (e.entry >= 0 || e.link >= 0)
                continue;
            const char* name = i < nameCount && names->items[i] ? names->items[i]->name : nullptr;
            int f = name ? c->SearchFnc(name, 0) : -1;
            // Member entries were checked against the own-function table when loaded.
            if (f >= 0)
                e.entry = c->ownTable[c->functions->items[f]->entry].entry;
            else
                g_log.Print(LOG_SCRIPTER, "Unable to link with symbol: %s::%s\n", c->name, name ? name : "");
        }
        for (int si = 0; c->states && si <= c->states->last; ++si) {
            cStaClass* s = c->states->items[si];
            for (int32_t i = 0; s->baseTable && i < s->baseCount; ++i) {
                tFncEntry& e = s->baseTable[i];
                if (e.entry >= 0 || e.link >= 0)
                    continue;
                const char* name = i < nameCount && names->items[i] ? names->items[i]->name : nullptr;
                int f = name && s->fncHash ? s->fncHash->Find(name) : -1;
                if (f >= 0 && s->functions && f <= s->functions->last)
                    e.entry = s->ownTable[s->functions->items[f]->entry].entry;
                else
                    g_log.Print(LOG_SCRIPTER, "Unable to link with symbol: %s::%s::%s\n", c->name, s->name,
                                name ? name : "");
            }
        }
    }
}

void cVMachine::Relink(int first)
{
    TRACE_BEGIN("cVMachine::Relink");
    // No link chunk since the last relink: nothing to bind, not even base functions.
    if (!m_links)
        return;
    m_fncStartsStale = true;
    if (first < 0)
        first = 0;
    std::stable_sort(m_unresolved.begin(), m_unresolved.end(),
                     [this](int32_t a, int32_t b) { return m_code[a].argument < m_code[b].argument; });

    bool unfinished = false;
    for (int li = 0; li <= m_links->last; ++li) {
        const cExternLink* link = m_links->items[li];
        if (ResolveTables(first, link, &unfinished) < 0)
            continue;
        int classIndex = m_classHash ? m_classHash->Find(link->name) : -1;
        int fncIndex = classIndex < 0 && m_fncHash ? m_fncHash->Find(link->name) : -1;
        for (int32_t at : m_unresolved) {
            tInstruction& ins = m_code[at];
            if (ins.category != CAT_SYS || ins.argument != link->operand)
                continue;
            // Each kind of instruction takes only its own kind of symbol.
            if (NamesClass(ins.code) && classIndex >= 0)
                ins.argument = classIndex;
            else if (ins.code == OP_EXCL && fncIndex >= 0)
                ins.argument = m_functions->items[fncIndex]->entry;
        }
    }

    // Entries may come from a parent whose own entries were bound later in this relink.
    // Passes go on while they bind something: entries that can never be bound stop them.
    for (;;) {
        unfinished = false;
        int bound = 0;
        for (int li = 0; li <= m_links->last; ++li) {
            int n = ResolveTables(first, m_links->items[li], &unfinished);
            if (n > 0)
                bound += n;
        }
        if (!unfinished)
            break;
        if (bound == 0) {
            g_log.Print(LOG_SCRIPTER, "Relink: function table entries that cannot be bound are left unbound\n");
            break;
        }
    }

    BindBaseFunctions(first);

    for (int li = 0; li <= m_links->last; ++li)
        delete m_links->items[li];
    delete m_links;
    m_links = nullptr;
    TRACE_END;
}
