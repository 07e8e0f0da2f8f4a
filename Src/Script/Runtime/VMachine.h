// The script machine: the loaded program, the execution state of global functions,
// the interpreter and the native call bridge.
#pragma once
#include "Core/PtrArray.h"
#include "Platform/LowHeap.h"
#include "Script/Instructions.h"
#include "Script/Runtime/State.h"

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <vector>

class cBaseClass;
class cClassManager;
class cExportKey;
class cExportInf;
class cFncClass;
class cObjRecord;
class cScrClass;
class cStrHash;
class cFile;
class cStrTable;
class cExternLink;
class cChunkReader;
class cVarClass;
class cSourceCompiler;
class cStaClass;
class tFncHandle;

// A variable found by name: kind 0 a script variable (position = offset in the script
// data), kind 1 a native member (position = byte position in the native object).
struct tVarHandle {
    int32_t position;
    int32_t kind;
};

// Set by every global-function chunk to the loading machine's new number of global functions.
extern int32_t g_globalFncCount;

// Chunk flags: every kind but the class-file registry.
enum { CHUNKS_DEFAULT = 1534 };
struct tFncEntry;

// Process-wide import maps, shared by every machine: a compiled unit names natives by
// their position in its export chunk, and these give the class ID (-1 for the root
// class), the position in g_exportFunctions and the position in g_exportVariables.
extern int32_t* g_classImports;
extern int32_t g_classImportCount;
extern int32_t* g_fncImports;
extern int32_t g_fncImportCount;
extern int32_t* g_varImports;
extern int32_t g_varImportCount;
void FreeImportMaps();

// Words a script function of the return type leaves for its native caller: 1 for a value, 0 else.
int ResultWords(int32_t type);

// The prologue every loaded code array begins with: a call that returns to 0 ends at
// OP_PESA, one that returns to 2 at OP_PPSA.
enum { PROLOGUE_PESA_RETURN = 0, PROLOGUE_PPSA_RETURN = 2, PROLOGUE_LENGTH = 4 };

// What ExecuteFrom and ExecuteDirect give when a stack overflow ended the run: its frames are
// unwound to the entry point, its resources released, and the machine is ready for the next.
enum { RUN_FAILED = -1 };

class cVMachine {
public:
    enum {
        ARG_WORDS = 16,
        STATE_STACK_CAPACITY = 128,
        STATE_STACK_GROWTH = 16,
        MAX_PRINT_WORDS = 15,
        RESULT_WORDS = 3
    };

    cVMachine(int dataWords, int callWords, const char* compiledExt, const char* sourceExt);
    virtual ~cVMachine();
    cVMachine(const cVMachine&) = delete;
    cVMachine& operator=(const cVMachine&) = delete;

    virtual void SetManager(cClassManager* manager) { m_manager = manager; }
    virtual cClassManager* GetManager() { return m_manager; }
    // Runs code in the given state; 1 when the run ended, 0 when a latent call suspended it,
    // RUN_FAILED when a stack overflow ended it (the state is as before the call).
    virtual int ExecuteDirect(int start, int frameWords, cState* state, int resume, int reserved);
    virtual int ConstructClass(int start, cState* state);
    // Runs a global script function to completion with int arguments, one per parameter
    // (callers end the list with -1). 0 for an unknown function or more than 17 parameters.
    // A string the function made and returns is held by the machine until the next such
    // result (or the machine goes): callers that keep it longer copy it.
    virtual int Execute(int index, ...);
    virtual int Execute(const char* name, ...);
    // The same with the arguments in an array: only count of them are read.
    int ExecuteArgs(int index, const int32_t* args, int count);
    int ExecuteArgs(const char* name, const int32_t* args, int count);
    // A new handle of the function of that name reachable from the class, or null.
    virtual tFncHandle* GetFncHandle(int classIndex, const char* name);
    int ExecuteList(int index, va_list list);
    virtual int GetFunctionIndex(const char* name);
    virtual int GetClassID(const char* name);
    virtual tWord* GetResult() { return m_result; }
    virtual int GetResultType() { return m_resultType; }
    // The interpreter: runs the current state from instruction start. RUN_FAILED after a stack
    // overflow, leaving the unwinding to the entry point that called it.
    virtual int ExecuteFrom(int start);

    // The bounded formatted print of OP_SPR over argument words: at most count characters
    // are written, and the NUL only when there is room for it. Every directive is checked
    // against the words that remain and, for %s, against readable memory. Returns the
    // number of characters written.
    static int SPrintF(char* buffer, int count, const char* format, const tWord* words, int wordCount);

    // Loading (VMachineLoad.cpp). 1 loaded (or loaded before), 0 not found or refused.
    virtual int ParseBuffer(const char* text, int length);
    virtual int RunBuffer(const char* text, int length);
    virtual int LoadPrj(const char* name, int flags);
    virtual int LoadPrj(cFile* file, int flags, const char* fileName);
    virtual int SmartLoadPrj(cFile* file, int flags);
    virtual int SmartLoadPrj(const char* name, int flags);
    virtual cFncClass* GetFncInfo(int index);
    virtual int IsBasedOn(int classIndex, const char* name, int* nativeIndex);
    // A new record the caller deletes, or null.
    virtual tVarHandle* GetVarHandle(int classIndex, const char* name);
    virtual void UnloadAll();
    // Relocation and relinking (VMachineLink.cpp).
    virtual void Relocate();
    virtual void Relink(int firstClass);

    int GetFunctionCount() const { return m_functions ? m_functions->last + 1 : 0; }
    int GetStringCount() const { return m_strings ? m_strings->last + 1 : 0; }
    const cStrTable* GetDependencies() const { return m_dependencies; }
    const std::vector<int32_t>& GetUnresolved() const { return m_unresolved; }
    int GetLinkCount() const;

    // Replaces the code array with a copy (loaders and tests).
    bool SetCode(const tInstruction* instructions, int count);
    const tInstruction* GetCode() const { return m_code; }
    int GetCodeCount() const { return m_codeCount; }
    // The text of string constant i, or null.
    const char* GetString(int i) const;
    // Appends a heap copy; returns its index, -1 when the heap is exhausted.
    int AddString(const char* text);
    // Takes ownership of the class record; returns its index.
    int AddClass(cScrClass* record);
    int GetClassCount() const { return m_classes ? m_classes->last + 1 : 0; }
    cScrClass* GetClass(int i) const;
    int AddFunction(cFncClass* record);

    cState* GetMainState() { return m_mainState; }
    cState* GetCurrentState() { return m_current; }
    void SetCurrentState(cState* state) { m_current = state; }
    cStateStack* GetStateStack() { return m_stateStack; }
    float GetTolerance() const { return m_tolerance; }

    void ReleaseScope(int from, cState* state);
    // Before a result of d words at result moves down to D[t+1]: releases the callee's scope.
    // returnIp is the address the call returns to.
    void ReleaseUnderResult(cState* s, int32_t t, tWord* result, int32_t d, int32_t returnIp);
    // Whether the script function whose code holds instruction ip is declared to return a string.
    bool ReturnsText(int32_t ip);
    // A returned string or block kept in s's scope from index from passes to the calling
    // state's scope (another object's call) or to the machine (a native caller of Execute).
    void PassResultBlocks(cState* from, int32_t fromCount, const tWord* result, int32_t count, cState* to);
    void KeepResultBlocks(cState* s, int32_t from, const tWord* result, int32_t count);
    // Calls a member native on object with the argument words 1 to count and pushes
    // its result; a null record or object logs and pushes a zero result instead.
    void FunctionCall(cExportKey* record, cBaseClass* object);
    // Argument word i, 1 to 16.
    tWord& Arg(int i) { return m_args[i - 1]; }

private:
    // A state's registers and stack tops, to put it back when a failed run is unwound.
    struct tStateMark {
        cState* state;
        int32_t dataTop;
        int32_t callTop;
        int32_t resources;
        tWord* framePtr;
        tWord* objectPtr;
    };
    static tStateMark MarkState(cState* s);
    void RestoreState(const tStateMark& m);
    // Pushes the current state on the state stack for a switch to target within a run; an
    // unwinding puts target back as it is now.
    void SwitchMark(cState* target);
    // Pushes the current state for an entry point's run in state, which unwinds it itself.
    void EntrySwitch(cState* state);
    // Gives back every state switched to above state-stack depth, each put back as it was.
    void UnwindSwitches(int depth);
    struct tLoadMark;
    tLoadMark Mark() const;
    void Restore(const tLoadMark& mark);
    void BeginModule();
    bool CheckModule();
    int CompileAndLoad(cFile* file, int flags);
    int LoadChunk(int kind, cChunkReader& r, const char* fileName);
    int LoadInfo(cChunkReader& r);
    int LoadExp(cChunkReader& r);
    int LoadGlFnc(cChunkReader& r);
    int LoadCls(cChunkReader& r);
    int LoadStr(cChunkReader& r);
    int LoadCod(cChunkReader& r);
    int LoadLnk(cChunkReader& r);
    int LoadClsInf(cChunkReader& r, const char* fileName);
    int LoadDependencies(cChunkReader& r);
    cScrClass* ImportCls(cChunkReader& r);
    bool ImportClsFnc(cChunkReader& r, cFncClass* f);
    bool ImportClsVar(cChunkReader& r, cVarClass* v);
    bool ImportClsSta(cChunkReader& r, cStaClass* s);
    bool ImportFunctions(cChunkReader& r, int32_t count, int32_t ownCount, cPtrArray<cFncClass>** list);
    bool ImportIDTbl(cChunkReader& r, std::vector<char*>& texts);
    bool CheckInstruction(const tInstruction& ins, int32_t count, cChunkReader& r) const;
    // Binds the own-function tables of the classes from first to the one link; the
    // number of entries bound, and whether any matched entry is still unbound.
    int ResolveTables(int first, const cExternLink* link, bool* unfinished);
    void BindBaseFunctions(int first);
    void FreeProgram();
    void FreeLoading();

    // One handler per category; each switches on the code.
    void ExecSys(int code, int32_t a);
    void ExecMat(int code);
    void ExecBin(int code);
    void ExecAsg(int code, int32_t a);
    void ExecSlt(int code, int32_t a);
    void ExecFnc(int code);
    // True when a latent call suspended the run.
    bool ExecSpc(int code, int32_t a);

    void Unimplemented();
    void NullAddress();
    void Push(tWord w);
    tWord Pop();
    void PushF(float f);
    float PopF();
    int32_t PopI() { return static_cast<int32_t>(Pop()); }
    void Jump(int32_t target);
    void DropCalls(int32_t n);

    cObjRecord* GetObject(int id);
    cClassManager* Manager();
    // The function table of script class index, with its entry count; null when unknown.
    tFncEntry* ClassTable(int classIndex, int* count);
    // The export record of member function a of native class import c, or null.
    cExportKey* MemberRecord(int32_t c, int32_t a);
    cExportKey* GlobalRecord(int32_t a);
    cExportKey* GlobalVariable(int32_t a);
    // Pops count argument words into words count .. 1.
    void TakeArgs(int count);
    void TableCall(const tFncEntry* table, int32_t e);
    void NativeMemberCall(int code, int32_t a);
    int DataIndex(const tWord* word) const;
    tWord* PopAddress();
    // The address a popped word holds; null reported at instruction ip of state s.
    tWord* PopAddressFrom(tWord word, cState* s, int32_t ip)
    {
        tWord* p = WordToPtr<tWord>(word);
        if (!p) {
            s->ip = ip;
            NullAddress();
        }
        return p;
    }
    // The loop's operation per instruction, decoded again whenever the code array changed.
    const unsigned char* DecodedOps();
    // The same as the loop's label addresses, one per instruction: a dispatch is one load.
    const void* const* ThreadedOps(const void* const* labels);
    // A popped text (a null word reads as ""), and the address of its character at.
    struct tText {
        tWord word;
        const char* text;
        size_t length;
        tWord Inside(size_t at) const { return word ? PtrToWord(text + at) : 0; }
    };
    tText PopText();
    void Load(const tWord* p, int variant);
    // Whether the word frees its text when assigned (see VMachine.cpp); entry, when given,
    // gets the index of the word's string entry in this state (-1 without one).
    bool OwnsText(tWord* word, const char* text, int* entry = nullptr);
    // The room of the alloc buffer that text is (a block, or a string variable given one), 0
    // when it is no such buffer.
    int32_t BufferRoom(tWord text);
    // True when text points into one of the unit's string constants (their end included).
    bool IsConstantText(const char* text) const;
    // Pushes a new heap block owned by the current state (room: see tResource).
    void PushBlock(char* block, int32_t room = 0);
    cState* StackOwner(const tWord* word);
    void CopyObject(tWord* dst, const tWord* src, int32_t bytes);
    void Compare(int code);
    void Arith(int family, int variant);
    void Compound(int family, int variant);
    void CreateManagedScript(int32_t classIndex, tWord* slot);
    void CreateManagedNative(int32_t import, tWord* slot);
    void CallOtherObject(int32_t e);
    void EndOtherCall(int32_t k);
    void SwitchObjectState(int32_t index);
    tWord* ScriptPartOf(tWord nativeAddress);
    tWord* LiveHolder(const tWord* ref);
    bool DivisionFault(int32_t x, int32_t y);

    // Program, filled by the loader.
    tInstruction* m_code;
    int32_t m_codeCount;
    cPtrArray<char>* m_strings;           // owned texts
    cPtrArray<cScrClass>* m_classes;      // owned records
    cPtrArray<cFncClass>* m_functions;    // owned records: the global script functions
    cStrHash* m_classHash;
    cStrHash* m_fncHash;
    char* m_compiledExt;
    char* m_sourceExt;
    int32_t m_dataWords;
    int32_t m_callWords;

    // Interpreter.
    tInstruction m_instruction;
    cState* m_mainState;
    cState* m_current;
    cStateStack* m_stateStack;
    int32_t m_exit;
    int32_t m_exitIp;
    float m_tolerance;
    tResource m_scratch;
    cClassManager* m_manager;

    // Loading bookkeeping.
    cStrTable* m_dependencies;        // include names of the loaded units
    cStrHash* m_projects;             // keys of the projects loaded or attempted
    int32_t m_strBase;                // counts before the module being loaded
    int32_t m_codeBase;
    int32_t m_classBase;
    int32_t m_fncBase;
    std::vector<int32_t> m_unresolved;  // instructions naming a symbol of another unit
    cPtrArray<cExternLink>* m_links;  // owned, until the next relink
    cStrTable* m_files;               // class-file registry
    cStrHash* m_classFiles;
    int32_t m_bufferBusy;
    // Bumped whenever the code array is replaced, grown or cut; instructions are then
    // decoded again (arguments, which relinking patches, are always read from the array).
    uint32_t m_codeVersion;
    uint32_t m_decodedVersion;
    // Where each script function's code begins, sorted, and whether it is declared to return a
    // string; made again when the code or its tables change.
    struct tFncStart {
        int32_t entry;
        bool text;
    };
    std::vector<tFncStart> m_fncStarts;
    uint32_t m_fncStartsVersion = 0;
    bool m_fncStartsStale = true;
    std::vector<unsigned char> m_decoded;
    // Per state-stack position, the state that the push there switched to within a run, as it
    // was then (state null for an entry point's push, which unwinds its own state).
    std::vector<tStateMark> m_switchMarks;
    uint32_t m_threadedVersion = ~0u;
    std::vector<const void*> m_threaded;
public:
    // The in-memory compiler, made on first need.
    struct tCompilerDeleter {
        void operator()(cSourceCompiler* compiler) const;
    };

private:
    std::unique_ptr<cSourceCompiler, tCompilerDeleter> m_compiler;

    // Native calls and results.
    tWord m_args[ARG_WORDS];
    tWord m_result[RESULT_WORDS];
    tWord m_resultBlock = 0;  // the string the last string result of Execute points at, owned
    int32_t m_resultType;
};
