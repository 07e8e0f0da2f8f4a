/*
 * Runs the disk driver's compile-and-save path but sends its output into memory. Put, PutAt and
 * Tell are redirected to WriteToBuffer, which fills a growable std::malloc'd block, so Save ends
 * with one memory file per unit. CompileBuffer compiles a single text through the scanner, parser
 * and linker and copies out its unit's instructions. Save and the writes made by SaveUnit share
 * the block, capacity and end fields, and Save must set up a fresh block before each unit. A
 * factory in an unnamed namespace wraps the driver as a cSourceCompiler, and g_newSourceCompiler
 * points at that factory.
 */
#include "Script/Compiler/MemScaner.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/Log.h"
#include "Script/Compiler/Lexer.h"
#include "Script/Compiler/Parser.h"
#include "Script/Compiler/TreeNod.h"
#include "Script/Instructions.h"
#include "Script/SourceCompiler.h"

// There is no block until the first write or Save makes one.
cMemScaner::cMemScaner() : capacity(0), end(0), block(nullptr) {}

cMemScaner::~cMemScaner()
{
    // Left by a save that failed half-way.
    std::free(block);
}

int cMemScaner::CompileProject(cFile* project, const char* name)
{
    TRACE_BEGIN("cMemScaner::CompileProject");
    return cDiskScaner::CompileProject(project, name);
    TRACE_END;
}

int cMemScaner::CompileProject(const char* name)
{
    TRACE_BEGIN("cMemScaner::CompileProject");
    return cDiskScaner::CompileProject(name);
    TRACE_END;
}

// A negative position appends at end; any other position overwrites, and may extend past end. With
// end 10, position 4 and size 8: at is 4, newEnd is 12, the block grows to 12 and end becomes 12.
// With position 2 and size 3 the data is overwritten and end stays 10.
int cMemScaner::WriteToBuffer(const void* data, int size, int position)
{
    if (size < 0 || (size > 0 && !data))
        return 0;
    int at = position < 0 ? end : position;
    // Rejects a write whose end would not fit in an int.
    if (at > INT_MAX - size)
        return 0;
    int newEnd = at + size > end ? at + size : end;
    // Grows to exactly newEnd, with no spare room, so appends past a preset capacity reallocate on
    // every write. The minimum request of 1 byte keeps realloc from being asked for zero.
    if (capacity <= newEnd) {
        char* grown = static_cast<char*>(std::realloc(block, newEnd > 0 ? size_t(newEnd) : 1));
        // On failure realloc leaves the old block in place, so block, capacity and end are
        // unchanged.
        if (!grown) {
            g_log.Print(LOG_SCRIPTER, "Out of memory writing a compiled unit (%i bytes)\n", newEnd);
            return 0;
        }
        block = grown;
        capacity = newEnd;
    }
    end = newEnd;
    if (size > 0)
        std::memcpy(block + at, data, size_t(size));
    return 1;
}

// The FILE* is ignored, so every offset SaveUnit sees through Put, PutAt and Tell is an offset in
// the block.
int cMemScaner::Put(FILE*, const void* data, int size) { return WriteToBuffer(data, size, -1); }

int cMemScaner::PutAt(FILE*, int pos, const void* data, int size) { return WriteToBuffer(data, size, pos); }

int cMemScaner::Tell(FILE*) { return end; }

// Info chunks get one pair of letters, and every other chunk kind gets the other.
const char* cMemScaner::ChunkLetters(int kind) { return kind == CHUNK_INFO ? "RS" : "FS"; }

int cMemScaner::Save(const char*)
{
    TRACE_BEGIN("cMemScaner::Save");
    if (!units)
        return 0;
    for (int i = 0; i <= units->last; ++i) {
        cFileInfo* info = units->items[i];
        std::free(block);
        // This is a first estimate, not a bound: 100 instructions reserve 1275 bytes, and
        // WriteToBuffer grows the block if the unit needs more.
        capacity = 12 * info->codeCount + 75;
        block = static_cast<char*>(std::malloc(size_t(capacity)));
        end = 0;
        if (!block) {
            capacity = 0;
            return 0;
        }
        // On failure the half-written block stays in the block field, and the destructor or the
        // next Save frees it.
        if (!SaveUnit(nullptr, info))
            return 0;
        if (info->memFile)
            info->memFile->Close();
        else
            info->memFile = new cMemFile;
        // The file is exactly the unit's bytes, whatever the block's capacity.
        info->memFile->Open(block, end);
        // The memory file now holds the bytes, so the block is forgotten here and is not freed by
        // the next unit's std::free.
        block = nullptr;
        capacity = 0;
        end = 0;
    }
    return 1;
    TRACE_END;
}

int cMemScaner::CompileBuffer(char* text, int length, int* count, tInstruction** out, cStrTable** strings)
{
    TRACE_BEGIN("cMemScaner::CompileBuffer");
    if (!out)
        return 0;
    // A project compiled before must not take part; the imported declarations stay.
    Reset();
    // Identifiers go into this driver's own table. The strings go into a new table for this text
    // alone.
    g_idTable = &ids;
    cStrTable* table = new cStrTable;
    if (strings)
        *strings = table;
    g_strTable = table;

    // The driver's chain of parsed files is set aside while this text is parsed, then put back.
    cTreeNod* saved = g_parseRoot;
    g_parseRoot = nullptr;
    g_unitCount = 0;
    g_scriptLine = 1;
    cFileInfo* info = NewUnit(nullptr);
    int parsed = BufferScan(text, length);
    cTreeNod* chain = g_parseRoot;
    g_parseRoot = saved;
    int result = 0;
    if (parsed && !g_syntaxError) {
        info->tree = chain;
        info->strCount = table->Count() - info->strStart;
        // ChainTree takes the tree, so chain is cleared and the cleanup below does not release it.
        ChainTree(chain);
        chain = nullptr;
        if (Linker() && code && units->last >= 0) {
            int n = info->codeCount;
            // Allocates at least one element, so an empty unit still gives a non-null result.
            tInstruction* copy = static_cast<tInstruction*>(std::malloc(sizeof(tInstruction) * size_t(n > 0 ? n : 1)));
            if (copy) {
                if (n > 0)
                    std::memcpy(copy, code + info->codeStart, sizeof(tInstruction) * size_t(n));
                if (count)
                    *count = n;
                *out = copy;
                result = 1;
            }
        }
    }
    // This runs only when parsing or the syntax check failed, and drops the tree that was parsed.
    if (chain) {
        chain->Release();
        delete chain;
    }
    info->tree = nullptr;
    Reset();
    if (!strings)
        delete table;
    return result;
    TRACE_END;
}

namespace {

// The machine's view of the in-memory driver.
class cMemCompiler : public cSourceCompiler {
public:
    int Init(const char* linkerPath) override { return scaner.Init(linkerPath); }
    int CompileProject(cFile* project) override { return scaner.CompileProject(project, nullptr); }
    // The unit list's last is the highest index, so the count is last + 1, or 0 when there is no
    // list.
    int UnitCount() const override { return scaner.units ? scaner.units->last + 1 : 0; }
    cMemFile* Unit(int index) const override
    {
        if (index < 0 || index >= UnitCount() || !scaner.units->items[index])
            return nullptr;
        // The result stays null until Save has run for that unit.
        return scaner.units->items[index]->memFile;
    }
    int CompileBuffer(char* text, int length, int* count, tInstruction** code, cStrTable** strings) override
    {
        return scaner.CompileBuffer(text, length, count, code, strings);
    }

private:
    cMemScaner scaner;
};

cSourceCompiler* NewMemCompiler()
{
    return new cMemCompiler;
}

}  // namespace

cSourceCompiler* (*g_newSourceCompiler)() = &NewMemCompiler;
