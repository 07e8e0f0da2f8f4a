// The optimiser and the final code: resolves the pseudo-instructions, threads jumps past empty
// instructions, makes references unit-relative or extern links, drops the empty instructions,
// numbers the list per unit and packs it into 12-byte instructions.
#include <cstring>

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Script/Compiler/DiskScaner.h"
#include "Script/Compiler/GlDef.h"
#include "Script/Compiler/IntCod.h"
#include "Script/Compiler/ScrError.h"
#include "Script/Compiler/TreeNod.h"
#include "Script/ImportInf.h"
#include "Script/Instructions.h"

// Labels, pseudo-instructions and empty instructions: nothing a jump may land on.
static bool IsEmpty(const cIntCod* c)
{
    return c->category == CAT_SYS && (c->opcode == OP_NOP || c->opcode >= OPT_BRK);
}

// The first instruction from c on that does something (or the list's last one).
static cIntCod* Thread(cIntCod* c, bool handOnDef)
{
    while (c && IsEmpty(c) && c->next) {
        if (handOnDef)
            c->next->defRef = c->defRef;
        c = c->next;
    }
    return c;
}

static bool IsClassOperand(int opcode)
{
    switch (opcode) {
    case OP_PUSC:
    case OP_DEF:
    case OP_DEE:
    case OP_DEFM:
    case OP_DEEM:
    case OP_DCAL:
        return true;
    }
    return false;
}

static int OptimizeError(tUnits* units, int code)
{
    ScrError(units, -1, code, "", -1, -1, nullptr, -1);
    return 0;
}

// A break or continue reaches the label that code generation gave it: the end (break) or the
// start (continue) of its own innermost loop or switch.
static bool ResolveJump(cIntCod* c, int label)
{
    if (!c->target || c->target->category != CAT_SYS || c->target->opcode != label)
        return false;
    c->opcode = label == JMP_BRK ? OP_BRK : OP_CNT;
    return true;
}

static void AddExternLink(int unit, int operand, const cGlDef* def)
{
    if (!g_externLinks)
        g_externLinks = new cPtrArray<cExternLink>(1, 1);
    cExternLink* link = new cExternLink;
    link->unit = unit;
    link->operand = operand;
    link->SetName(g_idTable ? g_idTable->Text(def->m_name) : nullptr);
    g_externLinks->Append(link);
}

// The unit record of a unit number: the last one that has it.
static cFileInfo* UnitRecord(tUnits* units, int unit)
{
    cFileInfo* found = nullptr;
    for (int i = 0; units && i <= units->last; ++i)
        if (units->items[i]->unit == unit)
            found = units->items[i];
    return found;
}

// The next unit after i whose code range is known.
static cFileInfo* NextWithCode(tUnits* units, int i)
{
    for (int k = i + 1; k <= units->last; ++k)
        if (units->items[k]->firstCode)
            return units->items[k];
    return nullptr;
}

static void ThreadTables(cGlDef* owner)
{
    if (owner->m_fncTable)
        for (int i = 0; i <= owner->m_fncTable->last; ++i) {
            tFncEntry* entry = owner->m_fncTable->items[i];
            if (entry && entry->code)
                entry->code = Thread(entry->code, true);
        }
    if (owner->m_autoTable)
        for (int i = 0; i < owner->m_autoCount; ++i)
            if (owner->m_autoTable[i].code)
                owner->m_autoTable[i].code = Thread(owner->m_autoTable[i].code, false);
}

int cDiskScaner::Optimize()
{
    TRACE_BEGIN("cDiskScaner::Optimize");
    if (!intCod || !units)
        return 0;

    // 1. The prologue, positions 0 to 3 of the first unit.
    int firstUnit = units->last >= 0 ? units->items[0]->unit : 0;
    static const int prologue[] = {OP_PPSA, OP_NPP, OP_PESA, OP_NPP};
    for (int op : prologue) {
        intCod = new cIntCod(CAT_SYS, op, 0, intCod);
        intCod->unit = firstUnit;
    }

    // 2. Calls, entries, breaks and continues.
    for (cIntCod* c = intCod; c; c = c->next) {
        if (c->category != CAT_SYS)
            continue;
        switch (c->opcode) {
        case OP_CALL:
            if (c->defRef)
                c->target = c->defRef->Code();
            break;
        case OP_VSCL:
        case OP_CVLL:
        case OP_CSTL:
            if (c->defRef)
                c->argument = c->defRef->m_slot;
            break;
        case OPT_BRK:
            if (!ResolveJump(c, JMP_BRK))
                return OptimizeError(units, -26);
            break;
        case OPT_CNT:
            if (!ResolveJump(c, JMP_CNT))
                return OptimizeError(units, -28);
            break;
        }
    }

    // 3. Every global function starts with an instruction that survives step 9.
    for (int i = 0; g_functionDefs && i <= g_functionDefs->last; ++i) {
        cIntCod* first = g_functionDefs->items[i]->Code();
        if (!first)
            return OptimizeError(units, -52);
        if (first->category == CAT_SYS && first->opcode == OP_NOP)
            first->opcode = OP_NPP;
    }

    // 4. Jumps land on instructions that do something.
    for (cIntCod* c = intCod; c; c = c->next)
        if (c->target)
            c->target = Thread(c->target, false);

    // 5. Class index remapping and the first instruction of every unit.
    int classCount = g_classDefs ? g_classDefs->Count() : 0;
    for (int u = 0; u <= units->last; ++u) {
        cFileInfo* info = units->items[u];
        delete[] info->defRemap;
        info->defRemap = new int[classCount > 0 ? classCount : 1]();
        int others = 0;
        for (int i = 0; i < classCount; ++i) {
            if (g_classDefs->items[i]->m_unit == info->unit)
                info->defRemap[i] = others;
            else
                ++others;
        }
        info->firstCode = info->tree && info->tree->m_code ? Thread(info->tree->m_code, true) : nullptr;
    }

    // 6. String pushes index the unit's own strings.
    for (int u = 0; u <= units->last; ++u) {
        cFileInfo* info = units->items[u];
        if (!info->tree || !info->firstCode)
            continue;
        cFileInfo* next = NextWithCode(units, u);
        cIntCod* end = next ? next->firstCode : nullptr;
        for (cIntCod* c = info->firstCode; c && c != end; c = c->next)
            if (c->category == CAT_SYS && c->opcode == OPT_PUS) {
                c->opcode = OP_PUSS;
                c->argument -= info->strStart;
            }
    }

    // 7. Function tables of classes and states.
    for (int i = 0; i < classCount; ++i) {
        cGlDef* cls = g_classDefs->items[i];
        ThreadTables(cls);
        for (int s = 0; cls->m_states && s <= cls->m_states->last; ++s)
            ThreadTables(cls->m_states->items[s]);
    }

    // 8. Labels become empty; references become unit-relative or extern links.
    for (cIntCod* c = intCod; c; c = c->next) {
        if (c->category != CAT_SYS)
            continue;
        if (c->opcode == JMP_TRG || c->opcode == JMP_BRK || c->opcode == JMP_CNT) {
            c->opcode = OP_NOP;
        } else if (IsClassOperand(c->opcode)) {
            int index = c->argument;
            cGlDef* cls = g_classDefs ? g_classDefs->Get(index) : nullptr;
            if (!cls)
                return OptimizeError(units, -52);
            if (cls->m_unit != c->unit) {
                c->argument = cExternLink::ClassOperand(index);
                AddExternLink(c->unit, c->argument, cls);
                continue;
            }
            cFileInfo* info = UnitRecord(units, c->unit);
            if (!info || !info->defRemap) {
                // Left as it was, the index would name the wrong class in the loaded unit.
                g_log.Print(LOG_SCRIPTER, "Unable to find file info \n");
                return 0;
            }
            c->argument = index - info->defRemap[index];
        } else if (c->opcode == OP_EXCL) {
            int index = c->argument;
            cGlDef* fnc = g_functionDefs ? g_functionDefs->Get(index) : nullptr;
            if (!fnc)
                return OptimizeError(units, -52);
            if (fnc->m_unit != c->unit) {
                c->argument = cExternLink::FunctionOperand(index);
                AddExternLink(c->unit, c->argument, fnc);
            }
        }
    }

    // 9. Empty instructions go; the very last one stays.
    cIntCod** link = &intCod;
    while (cIntCod* c = *link) {
        if (c->category == CAT_SYS && c->opcode == OP_NOP && c->next) {
            *link = c->next;
            delete c;
        } else {
            link = &c->next;
        }
    }
    return 1;
    TRACE_END;
}

int cDiskScaner::NumberIntCod()
{
    TRACE_BEGIN("cDiskScaner::NumberIntCod");
    if (!units)
        return -1;
    int count = units->Count();
    int open = 0;      // the unit being numbered
    int inUnit = 0;    // its instructions so far
    int overall = 0;
    if (count > 0) {
        units->items[0]->codeStart = 0;
        units->items[0]->codeCount = 0;
    }
    // Units without code are empty and begin where the next unit with code begins.
    auto openUntil = [&](int last) {
        if (count > 0)
            units->items[open]->codeCount = inUnit;
        for (int k = open + 1; k <= last; ++k) {
            units->items[k]->codeStart = overall;
            units->items[k]->codeCount = 0;
        }
        open = last;
        inUnit = 0;
    };
    for (cIntCod* c = intCod; c; c = c->next) {
        for (;;) {
            int k = open + 1;
            while (k < count && !units->items[k]->firstCode)
                ++k;
            if (k >= count || units->items[k]->firstCode != c)
                break;
            openUntil(k);
        }
        c->number = uint16_t(inUnit);
        ++inUnit;
        ++overall;
    }
    if (count > 0)
        openUntil(count - 1);
    return overall;
    TRACE_END;
}

int cDiskScaner::GenerateCode(int* count, tInstruction** out)
{
    TRACE_BEGIN("cDiskScaner::GenerateCode");
    if (!out)
        return 0;
    int total = NumberIntCod();
    if (total < 0)
        return 0;
    // Positions within a unit are 16 bits wide: more would give wrong jump and call targets.
    for (int u = 0; u <= units->last; ++u) {
        cFileInfo* info = units->items[u];
        if (info->codeCount > UNIT_MAX_CODE) {
            g_log.Print(LOG_SCRIPTER, "%s : unit too large: %i instructions, at most %i\n",
                        info->outName ? info->outName : "", info->codeCount, int(UNIT_MAX_CODE));
            return 0;
        }
    }
    if (count)
        *count = total;
    tInstruction* code = new tInstruction[total > 0 ? total : 1];
    int i = 0;
    for (cIntCod* c = intCod; c; c = c->next, ++i) {
        code[i].category = c->category;
        code[i].code = c->opcode;
        code[i].argument = c->target ? int32_t(c->target->number) : c->argument;
    }
    *out = code;
    return 1;
    TRACE_END;
}
