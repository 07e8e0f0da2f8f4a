// The compiler the game runs: the driver with its units written into memory blocks, one per
// unit, each wrapped in the unit's memory file, and the compile of one text into code.
#pragma once
#include "Script/Compiler/DiskScaner.h"

class cMemScaner : public cDiskScaner {
public:
    cMemScaner();
    ~cMemScaner() override;

    int CompileProject(cFile* project, const char* name) override;
    int CompileProject(const char* name) override;
    // Writes every unit into a block of its own, held by the unit's memFile; name is not used.
    int Save(const char* name) override;

    // Compiles one text (length counts two spare bytes after it). On success: *count
    // instructions in *code (std::malloc'd) and the text's strings in *strings; the caller
    // owns all three. The strings table is handed out also when the compile fails.
    virtual int CompileBuffer(char* text, int length, int* count, tInstruction** code, cStrTable** strings);
    // Copies size bytes to position, or appends them when position is negative. 0 when the
    // block cannot grow (the block and end stay as they were).
    virtual int WriteToBuffer(const void* data, int size, int position);

    int capacity;  // allocated bytes of the block
    int end;       // bytes written
    char* block;   // the unit being written (std::malloc'd), until its memory file takes it

protected:
    int Put(FILE* out, const void* data, int size) override;
    int PutAt(FILE* out, int pos, const void* data, int size) override;
    int Tell(FILE* out) override;
    const char* ChunkLetters(int kind) override;
};
