// What the script machine needs of the compiler: a project or a text compiled into
// memory. The compiler supplies the maker, so the machine holds a compiler without
// knowing its types.
#pragma once
#include "Script/Instructions.h"

class cFile;
class cMemFile;
class cStrTable;

class cSourceCompiler {
public:
    virtual ~cSourceCompiler() {}

    // Reads the declaration file the sources compile against; 0 when it cannot.
    virtual int Init(const char* linkerPath) = 0;
    // Compiles a project into one memory unit per source; 1 on success.
    virtual int CompileProject(cFile* project) = 0;
    // The units of the last project, in load order; a unit may be null.
    virtual int UnitCount() const = 0;
    virtual cMemFile* Unit(int index) const = 0;
    // Compiles one text (length counts two spare bytes after it). On success: *count
    // instructions in *code (std::malloc'd) and the text's strings in *strings; the caller
    // owns all three. The strings table is handed out also when the compile fails.
    virtual int CompileBuffer(char* text, int length, int* count, tInstruction** code, cStrTable** strings) = 0;
};

// Makes a fresh compiler. Set by the compiler itself (Script/Compiler/MemScaner.cpp).
extern cSourceCompiler* (*g_newSourceCompiler)();
