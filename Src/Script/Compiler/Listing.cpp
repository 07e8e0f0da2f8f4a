// Instruction listings of a compile: debugging aids that no part of the program calls.
#include "Core/File.h"
#include "Core/Log.h"
#include "Script/Compiler/DiskScaner.h"
#include "Script/Compiler/IntCod.h"
#include "Script/Runtime/Instructions.h"

static FILE* OpenListing(const char* path)
{
    if (!path)
        return nullptr;
    FILE* out = OpenDirect(path, "w");
    if (!out)
        g_log.Print(LOG_SCRIPTER, "Unable to open asm output file (%s)!", path);
    return out;
}

void cDiskScaner::OutputIntCod(const char* path)
{
    FILE* out = OpenListing(path);
    if (!out)
        return;
    for (cIntCod* c = intCod; c; c = c->next) {
        if (c->category < CAT_SYS || c->category >= CAT_COUNT)
            continue;
        if (c->target)
            std::fprintf(out, "%i\t%s\t%s\t%i\t\t%s\t%i\n", int(c->number), CategoryName(c->category),
                         Mnemonic(c->category, c->opcode), c->argument, "JMP", int(c->target->number));
        else
            std::fprintf(out, "%i\t%s\t%s\t%i\t\t%s\t%s\n", int(c->number), CategoryName(c->category),
                         Mnemonic(c->category, c->opcode), c->argument, "", "");
    }
    std::fclose(out);
}

void cDiskScaner::OutputCod(const char* path)
{
    FILE* out = OpenListing(path);
    if (!out)
        return;
    for (int i = 0; code && i < codeCount; ++i)
        if (code[i].category >= CAT_SYS && code[i].category < CAT_COUNT)
            std::fprintf(out, "%i\t%s\t%s\t\t%i\n", i, CategoryName(code[i].category),
                         Mnemonic(code[i].category, code[i].code), code[i].argument);
    std::fclose(out);
}
