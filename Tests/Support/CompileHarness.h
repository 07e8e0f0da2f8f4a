// Runs script source text through the front of the compiler the way the driver does: parse
// (one unit per text), definitions, inheritance, checks, sizes and offsets, against a native
// declaration file. Keeps the tree, the records and the SCRIPTER lines for the test to inspect.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Script/Compiler/FileInfo.h"
#include "Script/Compiler/GlDef.h"
#include "Script/Compiler/TreeNod.h"
#include "Support/DeclFileBuilder.h"

class cLogCapture;
class cImpTree;

// The pass a compile stopped in.
enum eCompileStage {
    STAGE_DONE = 0,
    STAGE_PARSE,
    STAGE_DEFINITIONS,
    STAGE_INHERITANCE,
    STAGE_CHECKS,
    STAGE_SIZES,
    STAGE_OFFSETS
};

class cCompileHarness {
public:
    // Imports decl (the standard fixture by default) as the native declarations.
    explicit cCompileHarness(const tDeclFile& decl = MakeDeclFixture());
    ~cCompileHarness();

    cCompileHarness(const cCompileHarness&) = delete;
    cCompileHarness& operator=(const cCompileHarness&) = delete;

    // Compiles the texts as the units of one compile. 1 when every pass succeeded, else the
    // failing pass's (negative) result; stage tells which pass. Call once per harness.
    int Compile(const std::vector<std::string>& sources);
    int Compile(const std::string& source) { return Compile(std::vector<std::string>{source}); }

    // Every SCRIPTER line written so far.
    std::string Log() const;
    // The codes of the compiler error lines written so far, in order (-2 for the message that
    // -2 and -4 share).
    std::vector<int> Codes() const;

    // Identifier index of a text, -1 when the compile never met it.
    int Id(const char* text) const;
    const char* Name(const cGlDef* d) const;
    // The defining record of the script class, from g_classDefs.
    cGlDef* Class(const char* name) const;
    // A member of a record's lists by name: variables, the (merged) function table, states.
    cGlDef* Var(const cGlDef* owner, const char* name) const;
    cGlDef* Fnc(const cGlDef* owner, const char* name, int nth = 0) const;
    cGlDef* State(const cGlDef* owner, const char* name) const;
    cGlDef* GlobalFnc(const char* name) const;
    // The imported class of that name in g_infTable.
    cImpTree* NativeClass(const char* name) const;
    // Depth-first, in list order: the nth node of that kind (counting from 0), or null.
    cTreeNod* Find(int kind, int nth = 0) const;
    // The nth node of that kind that names the identifier text.
    cTreeNod* FindNamed(int kind, const char* name, int nth = 0) const;

    eCompileStage stage = STAGE_DONE;
    cTreeNod* root = nullptr;
    // Lives for the whole process: the error reporter remembers the last units array it saw.
    tUnits& units;
    cStrTable ids;
    cStrTable strs;

private:
    std::unique_ptr<cLogCapture> capture;
};
