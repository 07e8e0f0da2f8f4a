// Instruction listings: debugging aids that write a compile's code as text, one instruction a line.
#include <cstdio>

#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/Log.h"
#include "Script/Compiler/CodeGen.h"

static FILE* OpenListing(const char* path)
{
    FILE* f = OpenDirect(path, "w");
    if (!f)
        g_log.Print(LOG_SCRIPTER, "Unable to open asm output file (%s)!", path);
    return f;
}

void OutputIntCod(cIntCod* list, const char* path)
{
    TRACE_BEGIN("cDiskScaner::OutputIntCod");
    if (!path)
        return;
    FILE* f = OpenListing(path);
    if (!f)
        return;
    for (cIntCod* c = list; c; c = c->next) {
        // Entries whose category lies outside 0..CAT_COUNT-1 are left out of the listing rather
        // than named.
        if (c->category < 0 || c->category >= CAT_COUNT)
            continue;
        // A jump target is printed by its instruction number. For an entry without a target the
        // buffer stays empty, so the last two columns are blank.
        char target[16] = "";
        if (c->target)
            std::snprintf(target, sizeof target, "%i", int(c->target->number));
        std::fprintf(f, "%i\t%s\t%s\t%i\t\t%s\t%s\n", int(c->number), CategoryName(c->category),
                     Mnemonic(c->category, c->opcode), c->argument, c->target ? "JMP" : "", target);
    }
    std::fclose(f);
    TRACE_END;
}

void OutputCod(const tInstruction* code, int count, const char* path)
{
    TRACE_BEGIN("cDiskScaner::OutputCod");
    if (!path)
        return;
    FILE* f = OpenListing(path);
    if (!f)
        return;
    // A null code array gives an empty listing. The first column is the index in the array, not a
    // stored number.
    for (int i = 0; code && i < count; ++i) {
        const tInstruction& ins = code[i];
        if (ins.category < 0 || ins.category >= CAT_COUNT)
            continue;
        std::fprintf(f, "%i\t%s\t%s\t\t%i\n", i, CategoryName(ins.category), Mnemonic(ins.category, ins.code),
                     ins.argument);
    }
    std::fclose(f);
    TRACE_END;
}
