#include "Script/Runtime/VMachine.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Core/Random.h"
#include "Core/StrHash.h"
#include "Script/Runtime/BaseClass.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Export.h"
#include "Script/Runtime/NativeThunk.h"
#include "Script/Runtime/Replicator.h"
#include "Script/Runtime/ScrClass.h"
#include "Script/ScriptTypes.h"

#include <charconv>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

int32_t* g_classImports = nullptr;
int32_t g_classImportCount = 0;
int32_t* g_fncImports = nullptr;
int32_t g_fncImportCount = 0;
int32_t* g_varImports = nullptr;
int32_t g_varImportCount = 0;

void FreeImportMaps()
{
    delete[] g_classImports;
    delete[] g_fncImports;
    delete[] g_varImports;
    g_classImports = g_fncImports = g_varImports = nullptr;
    g_classImportCount = g_fncImportCount = g_varImportCount = 0;
}

namespace {

// A word of a frame or object; none when there is no frame (a null base plus a slot is no address).
inline tWord* Slot(tWord* base, int32_t a)
{
    return base ? base + a : nullptr;
}

// A word and the float whose bits it holds, as the native thunks convert them.
inline float WF(tWord w)
{
    return tWordArg<float>::Get(w);
}

inline tWord FW(float f)
{
    return ResultWord(f);
}

inline int32_t WI(tWord w)
{
    return static_cast<int32_t>(w);
}

// Float to int by truncation toward zero; what does not fit saturates, NaN gives 0.
inline int32_t Trunc(float f)
{
    if (!(f == f))
        return 0;
    if (f >= 2147483648.0f)
        return INT32_MAX;
    if (f <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(f);
}

inline float ToF(tWord intWord)
{
    return static_cast<float>(WI(intWord));
}

inline const char* Text(tWord w)
{
    const char* s = WordToPtr<const char>(w);
    return s ? s : "";
}

inline int ToLower(int c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Case-insensitive equality of two texts, ASCII letters only (no locale).
bool SameTextNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        int x = ToLower(static_cast<unsigned char>(*a));
        int y = ToLower(static_cast<unsigned char>(*b));
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

char* NewText(const char* text, size_t length)
{
    char* s = static_cast<char*>(std::malloc(length + 1));
    if (s) {
        std::memcpy(s, text, length);
        s[length] = 0;
    }
    return s;
}

// Counts and positions from a script: a negative one counts as 0.
inline size_t NonNegative(int32_t n)
{
    return n < 0 ? 0 : static_cast<size_t>(n);
}

// Words of each variant of a family of nine.
const int kVariantWords[VAR_COUNT] = {1, 1, 1, 1, 1, 1, 1, 2, 3};

}  // namespace

// --- construction -----------------------------------------------------------

cVMachine::cVMachine(int dataWords, int callWords, const char* compiledExt, const char* sourceExt)
    : m_code(nullptr),
      m_codeCount(0),
      m_strings(new cPtrArray<char>(16, 16)),
      m_classes(new cPtrArray<cScrClass>(8, 8)),
      m_functions(new cPtrArray<cFncClass>(8, 8)),
      m_classHash(nullptr),
      m_fncHash(nullptr),
      m_compiledExt(ScrCopyText(compiledExt)),
      m_sourceExt(ScrCopyText(sourceExt)),
      m_dataWords(dataWords),
      m_callWords(callWords),
      m_instruction{0, 0, 0},
      m_mainState(cState::GetState(0, dataWords, callWords, 4, 1)),
      m_current(m_mainState),
      m_stateStack(new cStateStack(STATE_STACK_CAPACITY, STATE_STACK_GROWTH)),
      m_exit(0),
      m_exitIp(0),
      m_tolerance(0.0001f),
      m_scratch{0, 0, 0, 0},
      m_manager(nullptr),
      m_dependencies(nullptr),
      m_projects(nullptr),
      m_strBase(0),
      m_codeBase(0),
      m_classBase(0),
      m_fncBase(0),
      m_links(nullptr),
      m_files(nullptr),
      m_classFiles(nullptr),
      m_bufferBusy(0),
      m_codeVersion(0),
      m_decodedVersion(0),
      m_args{},
      m_result{},
      m_resultType(0)
{
}

cVMachine::~cVMachine()
{
    FreeProgram();
    std::free(m_compiledExt);
    std::free(m_sourceExt);
    if (m_mainState)
        m_mainState->Destroy();
    delete m_stateStack;
    FreeLoading();
    std::free(WordToPtr(m_resultBlock));
}

bool cVMachine::SetCode(const tInstruction* instructions, int count)
{
    if (count < 0 || (count > 0 && !instructions))
        return false;
    tInstruction* copy = nullptr;
    if (count > 0) {
        copy = static_cast<tInstruction*>(std::malloc(sizeof(tInstruction) * count));
        if (!copy)
            return false;
        std::memcpy(copy, instructions, sizeof(tInstruction) * count);
    }
    std::free(m_code);
    m_code = copy;
    m_codeCount = count;
    ++m_codeVersion;
    return true;
}

const char* cVMachine::GetString(int i) const
{
    return i >= 0 && i <= m_strings->last ? m_strings->items[i] : nullptr;
}

int cVMachine::AddString(const char* text)
{
    char* copy = ScrCopyText(text ? text : "");
    return copy ? m_strings->Append(copy) : -1;
}

int cVMachine::AddClass(cScrClass* record)
{
    return record ? m_classes->Append(record) : -1;
}

cScrClass* cVMachine::GetClass(int i) const
{
    return i >= 0 && i <= m_classes->last ? m_classes->items[i] : nullptr;
}

int cVMachine::AddFunction(cFncClass* record)
{
    return record ? m_functions->Append(record) : -1;
}

// --- helpers ----------------------------------------------------------------

inline void cVMachine::Push(tWord w)
{
    m_current->dataStack->Push(w);
}

inline tWord cVMachine::Pop()
{
    return m_current->dataStack->Pop();
}

inline void cVMachine::PushF(float f)
{
    Push(FW(f));
}

inline float cVMachine::PopF()
{
    return WF(Pop());
}

// The loop advances after every instruction, so a jump lands one short of its target.
inline void cVMachine::Jump(int32_t target)
{
    m_current->ip = target - 1;
}

void cVMachine::DropCalls(int32_t n)
{
    cVMStack* calls = m_current->callStack;
    if (n > 0)
        calls->SetTop(calls->GetTop() - n);
}

void cVMachine::Unimplemented()
{
    g_log.Print(LOG_SCRIPTER, "Unimplemented instruction %s IP: %i\n",
                Mnemonic(m_instruction.category, m_instruction.code), m_current->ip);
}

// Division by 0 and INT_MIN / -1 would trap: logged, and the caller gives 0.
bool cVMachine::DivisionFault(int32_t x, int32_t y)
{
    if (y != 0 && !(x == INT32_MIN && y == -1))
        return false;
    g_log.Print(LOG_SCRIPTER, "%s IP: %i\n", y == 0 ? "Integer division by zero" : "Integer division overflow",
                m_current->ip);
    return true;
}

void cVMachine::ReleaseScope(int from, cState* state)
{
    ::ReleaseScope(from, state, &m_scratch);
}

// A result goes down over the callee's frame, so the callee's own scope (the count under t on
// the call stack) is released before it moves, or the caller's release would take the result
// words for the strings they replaced. A string or block that the result returns is kept as a
// block entry. When the caller is script code of this state (returnIp, the address the call
// returns to, is not a prologue or entry address) it passes to the caller's scope: the count it
// restores is raised past it. Otherwise it stays in the scope that the caller ends (OP_CPST,
// Execute), which hands it on with the result words (PassResultBlocks). A result that points
// inside such a text (right or mid of a local) gets a copy of its own, kept the same way.
// Only a function declared to return a string returns a text: any other result is a number,
// whatever address it happens to equal.
void cVMachine::ReleaseUnderResult(cState* s, int32_t t, tWord* result, int32_t d, int32_t returnIp)
{
    if (!ReturnsText(s->ip))
        result = nullptr;
    cVMStack* calls = s->callStack;
    if (calls->GetTop() < 0)
        return;
    int32_t from = WI(calls->Top(0));
    if (from < 0)
        from = 0;
    cResList& list = *s->resources;
    bool scriptCaller = returnIp >= PROLOGUE_LENGTH && returnIp < m_codeCount;
    enum { MAX_KEPT = 4 };
    tResource kept[MAX_KEPT];
    int keptCount = 0;
    for (int i = from; result && i <= list.GetLast() && keptCount < MAX_KEPT; ++i) {
        tResource& e = list[i];
        tWord* slot = e.kind == RES_STRING_SLOT ? WordToPtr<tWord>(e.pointer) : nullptr;
        tWord owned = slot ? *slot : e.kind == RES_BLOCK ? e.pointer : 0;
        for (int32_t j = 0; owned && j < d && keptCount < MAX_KEPT; ++j) {
            if (result[j] == owned) {
                kept[keptCount++] = tResource{owned, t + 1, RES_BLOCK, e.room};
                if (slot)
                    *slot = 0;
                e.pointer = 0;
                break;
            }
            const char* text = WordToPtr<const char>(owned);
            if (result[j] > owned && result[j] <= owned + std::strlen(text)) {
                const char* inside = WordToPtr<const char>(result[j]);
                char* copy = NewText(inside, std::strlen(inside));
                result[j] = copy ? PtrToWord(copy) : 0;
                if (copy)
                    kept[keptCount++] = tResource{result[j], t + 1, RES_BLOCK, 0};
            }
        }
    }
    ReleaseScope(from, s);
    for (int i = 0; i < keptCount; ++i)
        list.Append(kept[i].pointer, kept[i].index, RES_BLOCK, kept[i].room);
    calls->Pop();
    calls->Push(static_cast<tWord>(!scriptCaller || list.GetCount() < from ? from : list.GetCount()));
}

bool cVMachine::ReturnsText(int32_t ip)
{
    // A text run on its own brings code without records: its results are taken as texts.
    if (m_bufferBusy)
        return true;
    if (m_fncStartsStale || m_fncStartsVersion != m_codeVersion) {
        m_fncStarts.clear();
        auto add = [this](int32_t entry, int32_t type) {
            if (entry >= 0 && entry < m_codeCount)
                m_fncStarts.push_back({entry, type == TYPE_STRING});
        };
        // A table's entries without a record of their own (construction code) still end the
        // function before them.
        auto table = [&](const tFncEntry* own, int32_t count, const cPtrArray<cFncClass>* records) {
            for (int32_t i = 0; own && i < count; ++i)
                add(own[i].entry, 0);
            for (int i = 0; own && records && i <= records->last; ++i) {
                const cFncClass* f = records->items[i];
                if (f && f->entry >= 0 && f->entry < count)
                    add(own[f->entry].entry, f->returnType);
            }
        };
        for (int i = 0; m_functions && i <= m_functions->last; ++i)
            if (const cFncClass* f = m_functions->items[i])
                add(f->entry, f->returnType);
        for (int ci = 0; m_classes && ci <= m_classes->last; ++ci) {
            const cScrClass* c = m_classes->items[ci];
            if (!c)
                continue;
            table(c->ownTable, c->ownCount, c->functions);
            for (int si = 0; c->states && si <= c->states->last; ++si)
                if (const cStaClass* st = c->states->items[si])
                    table(st->ownTable, st->ownCount, st->functions);
        }
        // Several records of one start (a table entry and its function's record) are one function.
        std::sort(m_fncStarts.begin(), m_fncStarts.end(), [](const tFncStart& a, const tFncStart& b) {
            return a.entry != b.entry ? a.entry < b.entry : a.text > b.text;
        });
        m_fncStarts.erase(std::unique(m_fncStarts.begin(), m_fncStarts.end(),
                                      [](const tFncStart& a, const tFncStart& b) { return a.entry == b.entry; }),
                          m_fncStarts.end());
        m_fncStartsVersion = m_codeVersion;
        m_fncStartsStale = false;
    }
    auto after = std::upper_bound(m_fncStarts.begin(), m_fncStarts.end(), ip,
                                  [](int32_t at, const tFncStart& f) { return at < f.entry; });
    return after != m_fncStarts.begin() && (after - 1)->text;
}

// Block entries of s from index from whose pointer is one of the count words at result leave
// s's list (they are not freed with its scope); each goes to take(pointer).
template <class tTake>
static void TakeResultBlocks(cState* s, int32_t from, const tWord* result, int32_t count, tTake take)
{
    cResList& list = *s->resources;
    for (int i = from < 0 ? 0 : from; result && i <= list.GetLast(); ++i) {
        tResource& e = list[i];
        if (e.kind != RES_BLOCK || !e.pointer)
            continue;
        for (int32_t j = 0; j < count; ++j)
            if (result[j] == e.pointer) {
                take(e.pointer);
                e.pointer = 0;
                break;
            }
    }
}

void cVMachine::PassResultBlocks(cState* from, int32_t fromCount, const tWord* result, int32_t count, cState* to)
{
    TakeResultBlocks(from, fromCount, result, count, [&](tWord block) {
        cResList& list = *to->resources;
        list.Append(block, to->dataStack ? to->dataStack->GetTop() + 1 : 0, RES_BLOCK);
        // The caller's count saved by its OP_PSST sits under its saved top. The block goes in
        // at that count, under the arguments' own blocks, and the count is raised past it: the
        // caller's OP_PPST keeps it with the result words and still frees the arguments'.
        cVMStack* calls = to->callStack;
        const int32_t at = calls && calls->GetTop() >= 1 ? WI(calls->Top(1)) : -1;
        if (at < 0 || at > list.GetLast())
            return;
        tResource moved = list[list.GetLast()];
        for (int i = list.GetLast(); i > at; --i)
            list[i] = list[i - 1];
        list[at] = moved;
        tWord top = calls->Pop();
        calls->Pop();
        calls->Push(static_cast<tWord>(at + 1));
        calls->Push(top);
    });
}

void cVMachine::KeepResultBlocks(cState* s, int32_t from, const tWord* result, int32_t count)
{
    TakeResultBlocks(s, from, result, count, [&](tWord block) {
        // One string result is held at a time: the previous one goes.
        std::free(WordToPtr(m_resultBlock));
        m_resultBlock = block;
    });
}

cClassManager* cVMachine::Manager()
{
    return m_manager ? m_manager : g_classManager;
}

cObjRecord* cVMachine::GetObject(int id)
{
    cClassManager* manager = Manager();
    return manager ? manager->GetObject(id) : nullptr;
}

tFncEntry* cVMachine::ClassTable(int classIndex, int* count)
{
    cScrClass* c = GetClass(classIndex);
    // The own-function table: entry 0 is the construction code.
    *count = c ? c->ownCount : 0;
    return c ? c->ownTable : nullptr;
}

int cVMachine::DataIndex(const tWord* word) const
{
    return static_cast<int>(word - m_current->dataStack->GetPointer());
}

cVMachine::tText cVMachine::PopText()
{
    tText t;
    t.word = Pop();
    t.text = Text(t.word);
    t.length = std::strlen(t.text);
    return t;
}

void cVMachine::NullAddress()
{
    g_log.Print(LOG_SCRIPTER, "Null address IP: %i\n", m_current->ip);
}

tWord* cVMachine::PopAddress()
{
    return PopAddressFrom(Pop(), m_current, m_current->ip);
}

// The load rule of the type variants.
void cVMachine::Load(const tWord* p, int variant)
{
    if (variant == VAR_SC || variant == VAR_CS) {
        Unimplemented();
        return;
    }
    if (!p) {
        g_log.Print(LOG_SCRIPTER, "Null address IP: %i\n", m_current->ip);
        for (int i = 0; i < kVariantWords[variant]; ++i)
            Push(0);
        return;
    }
    switch (variant) {
    case VAR_FI:
        PushF(ToF(p[0]));
        break;
    case VAR_IF:
        Push(static_cast<tWord>(Trunc(WF(p[0]))));
        break;
    case VAR_V3:
        Push(p[0]);
        Push(p[1]);
        Push(p[2]);
        break;
    case VAR_V2:
        Push(p[0]);
        Push(p[1]);
        break;
    default:  // I, F, S
        Push(p[0]);
        break;
    }
}

// A word of this state's stack owns its text only through a string entry: a parameter holds
// the caller's text (a variable's or the unit's constant), which is not freed here. Such a word
// gets an entry, so the scope frees the text given to it. Other words (members of another
// object, exported variables) own what they hold, but never a constant.
bool cVMachine::OwnsText(tWord* word, const char* text, int* entry)
{
    cState* s = m_current;
    const int at = DataIndex(word);
    if (entry)
        *entry = -1;
    if (at < 0 || at >= s->dataStack->GetSize())
        return text && !IsConstantText(text);
    cResList& list = *s->resources;
    for (int i = list.GetLast(); i >= 0; --i)
        if (list[i].kind == RES_STRING_SLOT && list[i].pointer == PtrToWord(word)) {
            if (entry)
                *entry = i;
            return text && !IsConstantText(text);
        }
    const int added = list.Append(PtrToWord(word), at, RES_STRING_SLOT);
    if (entry)
        *entry = added;
    return false;
}

int32_t cVMachine::BufferRoom(tWord text)
{
    cResList& list = *m_current->resources;
    if (!text)
        return 0;
    for (int i = list.GetLast(); i >= 0; --i) {
        const tResource& e = list[i];
        if (e.room <= 0 || !e.pointer)
            continue;
        if ((e.kind == RES_BLOCK && e.pointer == text) ||
            (e.kind == RES_STRING_SLOT && *WordToPtr<tWord>(e.pointer) == text))
            return e.room;
    }
    return 0;
}

bool cVMachine::IsConstantText(const char* text) const
{
    for (int i = 0; m_strings && i <= m_strings->last; ++i) {
        const char* c = m_strings->items[i];
        if (c && text >= c && text <= c + std::strlen(c))
            return true;
    }
    return false;
}

void cVMachine::PushBlock(char* block, int32_t room)
{
    cState* s = m_current;
    if (block)
        s->resources->Append(PtrToWord(block), s->dataStack->GetTop() + 1, RES_BLOCK, room);
    Push(block ? PtrToWord(block) : 0);
}

// --- the loop ---------------------------------------------------------------

namespace {

// The operations the loop runs itself; everything else goes to the category handlers.
enum eFastOp {
    FO_SLOW = 0,
    FO_NOP, FO_JMP, FO_TJZ, FO_TJNZ, FO_PUSH, FO_POP, FO_RET, FO_RETA,
    FO_PSST, FO_PPST, FO_PSTO, FO_PPTO, FO_PSIP, FO_PPIP, FO_MVSP,
    FO_PSEP, FO_PPEP, FO_PSSP, FO_PPSP, FO_MVEP, FO_MEEP, FO_CVLL, FO_PUSS,
    FO_LDF, FO_LDO, FO_ADF, FO_ADO, FO_VXF, FO_VXO,
    FO_ADD, FO_SUB, FO_MUL, FO_DIV, FO_MOD, FO_INC, FO_DEC,
    FO_EQ, FO_NE, FO_GE, FO_LE, FO_LS, FO_GR, FO_DIF,
    FO_AG, FO_PS, FO_MS, FO_ML,
    FO_SKIP,  // no category: skipped without a word
    FO_END,   // just past the last instruction
    // Runs of instructions done at once (decoded at their first instruction):
    // load, load or push, int comparison, jump when zero; one per comparison and second kind.
    FO_CJ_EQ_F, FO_CJ_EQ_K, FO_CJ_NE_F, FO_CJ_NE_K, FO_CJ_GE_F, FO_CJ_GE_K,
    FO_CJ_LE_F, FO_CJ_LE_K, FO_CJ_LS_F, FO_CJ_LS_K, FO_CJ_GR_F, FO_CJ_GR_K,
    // push, then int arithmetic with it; the same after a load
    FO_K_ADD, FO_K_SUB, FO_K_MUL, FO_K_DIV, FO_K_MOD,
    FO_LK_ADD, FO_LK_SUB, FO_LK_MUL, FO_LK_DIV, FO_LK_MOD,
    // the same, then its result added to or subtracted from the word under it (s + i * k)
    FO_LKA_ADD, FO_LKA_SUB, FO_LKA_MUL, FO_LKA_DIV, FO_LKA_MOD,
    FO_LKS_ADD, FO_LKS_SUB, FO_LKS_MUL, FO_LKS_DIV, FO_LKS_MOD,
    // frame address, then ++ or --
    FO_INCF, FO_DECF,
    // push the return address, then jump
    FO_CALLJ,
    // frame for the arguments, then the same: the whole call of a script function
    FO_MVSP_CALL,
    // scope, frame word, return with it: return x;
    FO_RETURN_WORD,
    // end of a loop body: scope end, frame address, ++ or --, jump
    FO_LOOP_INC, FO_LOOP_DEC,
    // the same where the body keeps no scope: frame address, ++ or --, jump
    FO_STEP_INC, FO_STEP_DEC,
    // frame address, then a frame word on its own (the left and first right side of x = x ...)
    FO_ADF_LDF,
    // push, int arithmetic with it, store the result: the end of x = ... op k
    FO_KS_ADD, FO_KS_SUB, FO_KS_MUL, FO_KS_DIV, FO_KS_MOD,
    FO_COUNT
};

enum { FAST_CODES = 128 };

struct tFastTable {
    unsigned char op[CAT_COUNT][FAST_CODES];
};

constexpr tFastTable MakeFastTable()
{
    tFastTable t{};
    auto sys = [&t](int code, int op) { t.op[CAT_SYS][code] = static_cast<unsigned char>(op); };
    sys(OP_NOP, FO_NOP);
    sys(OP_NPP, FO_NOP);
    sys(OP_JMP, FO_JMP);
    sys(OP_CALL, FO_JMP);
    sys(OP_EXCL, FO_JMP);
    sys(OP_TJZ, FO_TJZ);
    sys(OP_TJNZ, FO_TJNZ);
    sys(OP_PUSH, FO_PUSH);
    sys(OP_PUSC, FO_PUSH);
    sys(OP_POP, FO_POP);
    sys(OP_DIS, FO_POP);
    sys(OP_RET, FO_RET);
    sys(OP_RETA, FO_RETA);
    sys(OP_PSST, FO_PSST);
    sys(OP_PPST, FO_PPST);
    sys(OP_PSTO, FO_PSTO);
    sys(OP_PPTO, FO_PPTO);
    sys(OP_PSIP, FO_PSIP);
    sys(OP_PPIP, FO_PPIP);
    sys(OP_MVSP, FO_MVSP);
    sys(OP_PSEP, FO_PSEP);
    sys(OP_PPEP, FO_PPEP);
    sys(OP_PSSP, FO_PSSP);
    sys(OP_PPSP, FO_PPSP);
    sys(OP_MVEP, FO_MVEP);
    sys(OP_MEEP, FO_MEEP);
    sys(OP_CVLL, FO_CVLL);
    sys(OP_PUSS, FO_PUSS);
    // Loads of one word (I, F and S) from the frame or the object.
    for (int v : {VAR_I, VAR_F, VAR_S}) {
        t.op[CAT_SLT][AD_VS + v] = FO_LDF;
        t.op[CAT_SLT][AD_VP + v] = FO_LDF;
        t.op[CAT_SLT][AD_VE + v] = FO_LDO;
    }
    t.op[CAT_SLT][AD_VARS] = FO_ADF;
    t.op[CAT_SLT][AD_VARI] = FO_ADO;
    t.op[CAT_SLT][AD_VAEP] = FO_ADO;
    t.op[CAT_SLT][AD_VARX] = FO_VXF;
    t.op[CAT_SLT][AE_VARX] = FO_VXO;
    t.op[CAT_MAT][OP_PLI] = FO_ADD;
    t.op[CAT_MAT][OP_MII] = FO_SUB;
    t.op[CAT_MAT][OP_MUI] = FO_MUL;
    t.op[CAT_MAT][OP_DVI] = FO_DIV;
    t.op[CAT_MAT][OP_MOD] = FO_MOD;
    t.op[CAT_MAT][OP_INC] = FO_INC;
    t.op[CAT_MAT][OP_DEC] = FO_DEC;
    // Int comparisons; the ordered families compare signed.
    t.op[CAT_BIN][OP_CPI] = FO_EQ;
    t.op[CAT_BIN][OP_AEI] = FO_EQ;
    t.op[CAT_BIN][OP_NEI] = FO_NE;
    t.op[CAT_BIN][OP_GEI] = FO_GE;
    t.op[CAT_BIN][OP_LEI] = FO_LE;
    t.op[CAT_BIN][OP_LSI] = FO_LS;
    t.op[CAT_BIN][OP_GRI] = FO_GR;
    t.op[CAT_BIN][OP_DIF] = FO_DIF;
    // Plain stores of one word, and the int compound assignments but /=.
    t.op[CAT_ASG][OP_AGI] = FO_AG;
    t.op[CAT_ASG][OP_AGF] = FO_AG;
    t.op[CAT_ASG][OP_PSI] = FO_PS;
    t.op[CAT_ASG][OP_MSI] = FO_MS;
    t.op[CAT_ASG][OP_MLI] = FO_ML;
    return t;
}

constexpr tFastTable kFast = MakeFastTable();

// The loop's operation for an instruction.
inline unsigned char FastOp(const tInstruction& ins)
{
    if (static_cast<uint32_t>(ins.category) >= CAT_COUNT)
        return FO_SKIP;
    if (static_cast<uint32_t>(ins.code) >= FAST_CODES)
        return FO_SLOW;
    return kFast.op[ins.category][ins.code];
}

// The operation that starts at instruction i: a run of instructions done at once where
// one begins there, else the instruction's own. A jump into a run runs its rest alone.
unsigned char FusedOp(const tInstruction* code, int32_t i, int32_t count)
{
    const unsigned char first = FastOp(code[i]);
    auto at = [&](int k) { return i + k < count ? FastOp(code[i + k]) : static_cast<unsigned char>(FO_SLOW); };
    switch (first) {
    case FO_LDF: {
        const unsigned char second = at(1), test = at(2);
        if ((second == FO_LDF || second == FO_PUSH) && test >= FO_EQ && test <= FO_GR && at(3) == FO_TJZ)
            return static_cast<unsigned char>(FO_CJ_EQ_F + (test - FO_EQ) * 2 + (second == FO_PUSH ? 1 : 0));
        if (second == FO_PUSH && test >= FO_ADD && test <= FO_MOD) {
            const int base = at(3) == FO_ADD ? FO_LKA_ADD : at(3) == FO_SUB ? FO_LKS_ADD : FO_LK_ADD;
            return static_cast<unsigned char>(base + (test - FO_ADD));
        }
        break;
    }
    case FO_PUSH: {
        const unsigned char op = at(1);
        if (op >= FO_ADD && op <= FO_MOD)
            return static_cast<unsigned char>((at(2) == FO_AG ? FO_KS_ADD : FO_K_ADD) + (op - FO_ADD));
        break;
    }
    case FO_ADF:
        if ((at(1) == FO_INC || at(1) == FO_DEC) && at(2) == FO_JMP)
            return at(1) == FO_INC ? FO_STEP_INC : FO_STEP_DEC;
        // Only where the load does not begin a run of its own.
        if (at(1) == FO_LDF && FusedOp(code, i + 1, count) == FO_LDF)
            return FO_ADF_LDF;
        if (at(1) == FO_INC)
            return FO_INCF;
        if (at(1) == FO_DEC)
            return FO_DECF;
        break;
    case FO_PSIP:
        if (at(1) == FO_JMP)
            return FO_CALLJ;
        break;
    case FO_MVSP:
        if (at(1) == FO_PSIP && at(2) == FO_JMP)
            return FO_MVSP_CALL;
        break;
    case FO_PSTO:
        if (at(1) == FO_LDF && at(2) == FO_RETA)
            return FO_RETURN_WORD;
        break;
    case FO_PPTO:
        if (at(1) == FO_ADF && (at(2) == FO_INC || at(2) == FO_DEC) && at(3) == FO_JMP)
            return at(2) == FO_INC ? FO_LOOP_INC : FO_LOOP_DEC;
        break;
    default:
        break;
    }
    return first;
}

// Whether releasing a scope from the saved resource count has anything to do.
inline bool ScopeHasResources(int32_t from, const cState* s)
{
    return s->resources && (from < 0 ? 0 : from) <= s->resources->GetLast();
}

}  // namespace

// A call through a function table: the frame begins above the data top that
// OP_PSST saved, and the return continues after this instruction.
inline void cVMachine::TableCall(const tFncEntry* table, int32_t e)
{
    cState* s = m_current;
    cVMStack* data = s->dataStack;
    int32_t t = WI(s->callStack->Pop());
    if (tWord* fp = data->GetBase(t + 1)) {
        s->framePtr = fp;
        data->SetTop(t + table[e].frameSize);
    }
    s->callStack->Push(static_cast<tWord>(t));
    s->callStack->Push(static_cast<tWord>(s->ip));
    Jump(table[e].entry);
}

const unsigned char* cVMachine::DecodedOps()
{
    if (m_decodedVersion != m_codeVersion || m_decoded.size() != static_cast<size_t>(m_codeCount) + 1) {
        const int32_t count = m_codeCount > 0 ? m_codeCount : 0;
        m_decoded.resize(static_cast<size_t>(count) + 1);
        for (int32_t i = 0; i < count; ++i)
            m_decoded[i] = FusedOp(m_code, i, count);
        m_decoded[count] = FO_END;
        m_decodedVersion = m_codeVersion;
    }
    return m_decoded.data();
}

const void* const* cVMachine::ThreadedOps(const void* const* labels)
{
    const unsigned char* ops = DecodedOps();
    if (m_threadedVersion != m_decodedVersion || m_threaded.size() != m_decoded.size()) {
        m_threaded.resize(m_decoded.size());
        for (size_t i = 0; i < m_decoded.size(); ++i)
            m_threaded[i] = labels[ops[i]];
        m_threadedVersion = m_decodedVersion;
    }
    return m_threaded.data();
}

// The frequent operations run here, each ending in its own dispatch through the label
// address of the next instruction; the rest go to the category handlers. The IP lives in a
// register: the state's IP gets it before anything that reads it (the category handlers,
// reports, scope releases, table calls, the end); after a handler, the current state, the IP
// and the code are read afresh.
#if defined(__GNUC__) && !defined(__clang__)
// Common subexpression elimination would merge the dispatch copies into one jump.
__attribute__((optimize("no-gcse", "no-crossjumping", "no-tree-tail-merge")))
#endif
int cVMachine::ExecuteFrom(int start)
{
    TRACE_BEGIN("cVMachine::ExecuteFrom");
    if (!m_code || start < 0 || start >= m_codeCount || !m_current)
        return 1;
    m_exit = 0;
    m_exitIp = 0;
    // An overflow ends the run here; the entry point that called the loop unwinds it.
    tOverflowEnds overflowEnds(true);
    try {

    static void* const kLabels[FO_COUNT] = {
        &&slow, &&op_nop, &&op_jmp, &&op_tjz, &&op_tjnz, &&op_push, &&op_pop, &&op_ret, &&op_reta,
        &&op_psst, &&op_ppst, &&op_psto, &&op_ppto, &&op_psip, &&op_ppip, &&op_mvsp,
        &&op_psep, &&op_ppep, &&op_pssp, &&op_ppsp, &&op_mvep, &&op_meep, &&op_cvll, &&op_puss,
        &&op_ldf, &&op_ldo, &&op_adf, &&op_ado, &&op_vxf, &&op_vxo,
        &&op_add, &&op_sub, &&op_mul, &&op_div, &&op_mod, &&op_inc, &&op_dec,
        &&op_eq, &&op_ne, &&op_ge, &&op_le, &&op_ls, &&op_gr, &&op_dif,
        &&op_ag, &&op_ps, &&op_ms, &&op_ml, &&next, &&done,
        &&cj_eq_f, &&cj_eq_k, &&cj_ne_f, &&cj_ne_k, &&cj_ge_f, &&cj_ge_k,
        &&cj_le_f, &&cj_le_k, &&cj_ls_f, &&cj_ls_k, &&cj_gr_f, &&cj_gr_k,
        &&k_add, &&k_sub, &&k_mul, &&k_div, &&k_mod,
        &&lk_add, &&lk_sub, &&lk_mul, &&lk_div, &&lk_mod,
        &&lka_add, &&lka_sub, &&lka_mul, &&lka_div, &&lka_mod, &&lks_add, &&lks_sub, &&lks_mul, &&lks_div, &&lks_mod,
        &&incf, &&decf, &&callj, &&mvsp_call, &&return_word, &&loop_inc, &&loop_dec,
        &&step_inc, &&step_dec, &&adf_ldf,
        &&ks_add, &&ks_sub, &&ks_mul, &&ks_div, &&ks_mod,
    };

    cState* s = m_current;
    cVMStack* data = s->dataStack;
    cVMStack* calls = s->callStack;
    const tInstruction* program = m_code;
    const void* const* targets = ThreadedOps(kLabels);
    int32_t count = m_codeCount;
    int32_t ip = start;
    s->ip = ip;
    // The words, tops and sizes of both stacks live in registers here; the stack objects get
    // their tops back before anything outside the loop can read them (ZD_SYNC) and are read
    // again after (ZD_RELOAD).
    tWord* dwords = data->GetPointer();
    int32_t dtop = data->GetTop();
    int32_t dsize = data->GetSize();
    tWord* cwords = calls->GetPointer();
    int32_t cstop = calls->GetTop();
    int32_t csize = calls->GetSize();
#define ZD_SYNC()              \
    do {                       \
        data->SetTop(dtop);    \
        calls->SetTop(cstop);  \
    } while (0)
#define ZD_RELOAD()                   \
    do {                              \
        dwords = data->GetPointer();  \
        dtop = data->GetTop();        \
        dsize = data->GetSize();      \
        cwords = calls->GetPointer(); \
        cstop = calls->GetTop();      \
        csize = calls->GetSize();     \
    } while (0)
// Push, pop and set the top of a stack held in registers, reporting as cVMStack does.
#define ZD_PUSH_ON(words, top, size, value) \
    do {                                    \
        const tWord pushed_ = (value);      \
        if (top + 1 >= size)                \
            cVMStack::Overflow();           \
        else                                \
            words[++top] = pushed_;         \
    } while (0)
#define ZD_POP_FROM(words, top) (top < 0 ? (cVMStack::Underflow(), tWord(0)) : words[top--])
#define ZD_SETTOP_ON(top, size, value)      \
    do {                                    \
        const int32_t set_ = (value);       \
        if (set_ < -1)                      \
            cVMStack::Underflow();          \
        else if (set_ >= size)              \
            cVMStack::Overflow();           \
        else                                \
            top = set_;                     \
    } while (0)
#define ZD_PUSH(value) ZD_PUSH_ON(dwords, dtop, dsize, value)
#define ZD_POP() ZD_POP_FROM(dwords, dtop)
#define ZD_SETTOP(value) ZD_SETTOP_ON(dtop, dsize, value)
#define ZD_CPUSH(value) ZD_PUSH_ON(cwords, cstop, csize, value)
#define ZD_CPOP() ZD_POP_FROM(cwords, cstop)
#define ZD_CSETTOP(value) ZD_SETTOP_ON(cstop, csize, value)
#define ZD_POP_ADDRESS() PopAddressFrom(ZD_POP(), s, ip)
    // The argument is read from the code array as it is now: relinking patches arguments.
#define ZD_ARG (program[ip].argument)

    // Every operation ends in a copy of the advance and the dispatch, so that each has its own
    // indirect jump for the branch predictor.
#define ZD_DISPATCH() goto* targets[ip]
// The advance after a jump checks the IP; one by one it can only reach the code count,
// where the decoded operations end in FO_END.
#define ZD_NEXT_CHECKED()           \
    do {                            \
        ++ip;                       \
        if (ip < 0 || ip >= count)  \
            goto done;              \
        ZD_DISPATCH();              \
    } while (0)
#define ZD_NEXT()                   \
    do {                            \
        ++ip;                       \
        ZD_DISPATCH();              \
    } while (0)

    ZD_DISPATCH();

next:
    ZD_NEXT_CHECKED();

slow:
    s->ip = ip;
    ZD_SYNC();
    m_instruction = program[ip];
    switch (m_instruction.category) {
    case CAT_SYS:
        ExecSys(m_instruction.code, m_instruction.argument);
        break;
    case CAT_MAT:
        ExecMat(m_instruction.code);
        break;
    case CAT_BIN:
        ExecBin(m_instruction.code);
        break;
    case CAT_ASG:
        ExecAsg(m_instruction.code, m_instruction.argument);
        break;
    case CAT_SLT:
        ExecSlt(m_instruction.code, m_instruction.argument);
        break;
    case CAT_FNC:
        ExecFnc(m_instruction.code);
        break;
    default:  // CAT_SPC
        if (ExecSpc(m_instruction.code, m_instruction.argument))
            return 0;
        break;
    }
resync:
    // Handlers may switch the state, move its IP or load more code.
    s = m_current;
    data = s->dataStack;
    calls = s->callStack;
    program = m_code;
    targets = ThreadedOps(kLabels);
    count = m_codeCount;
    ip = s->ip;
    ZD_RELOAD();
    if (!program)
        count = 0;
    ZD_NEXT_CHECKED();

op_nop:
    ZD_NEXT();
op_jmp:
    ip = ZD_ARG - 1;  // the advance lands on the target
    ZD_NEXT_CHECKED();
op_tjz:
    if (ZD_POP() == 0)
        ip = ZD_ARG - 1;
    ZD_NEXT_CHECKED();
op_tjnz:
    if (ZD_POP() != 0)
        ip = ZD_ARG - 1;
    ZD_NEXT_CHECKED();
op_push:
    ZD_PUSH(static_cast<tWord>(ZD_ARG));
    ZD_NEXT();
op_pop:
    ZD_POP();
    ZD_NEXT();
op_ret:
    if (ZD_ARG > 0)
        ZD_CSETTOP(cstop - ZD_ARG);
    ip = WI(ZD_CPOP());
    ZD_NEXT_CHECKED();
op_reta: {
    const int32_t here = ip;
    int32_t saved = WI(ZD_CPOP());
    ZD_CPOP();  // the resource count: the caller's scope releases
    if (ZD_ARG > 0)
        ZD_CSETTOP(cstop - ZD_ARG);
    int32_t d = dtop - saved;
    if (d <= 0)
        ZD_NEXT();
    ip = WI(ZD_CPOP());
    int32_t t = WI(ZD_CPOP());
    tWord* from = data->GetBase(saved + 1);
    // Nothing above the caller's saved count: nothing to release or hand over.
    if (cstop < 0 || WI(cwords[cstop]) < 0 || ScopeHasResources(WI(cwords[cstop]), s)) {
        s->ip = here;
        ZD_SYNC();
        ReleaseUnderResult(s, t, from, d, ip);
        cstop = calls->GetTop();
    }
    tWord* to = data->GetBase(t + 1);
    // The result moves down: a forward copy, without a library call for a word or two.
    if (from && to && t + d < dsize) {
        if (to <= from)
            for (int32_t i = 0; i < d; ++i)
                to[i] = from[i];
        else
            std::memmove(to, from, sizeof(tWord) * d);
    }
    ZD_CPUSH(static_cast<tWord>(t + d));
    ZD_NEXT_CHECKED();
}
op_psst:
    ZD_CPUSH(PtrToWord(s->framePtr));
    ZD_CPUSH(static_cast<tWord>(s->ResourceCount()));
    ZD_CPUSH(static_cast<tWord>(dtop));
    ZD_NEXT();
op_ppst: {
    ZD_SETTOP(WI(ZD_CPOP()));
    int32_t from = WI(ZD_CPOP());
    tWord* fp = WordToPtr<tWord>(ZD_CPOP());
    const bool release = ScopeHasResources(from, s);
    if (release) {
        s->ip = ip;
        ZD_SYNC();
        ReleaseScope(from, s);
    }
    if (fp)
        s->framePtr = fp;
    if (release)
        goto resync;
    ZD_NEXT();
}
op_psto:
    ZD_CPUSH(static_cast<tWord>(s->ResourceCount()));
    ZD_CPUSH(static_cast<tWord>(dtop));
    ZD_NEXT();
op_ppto: {
    ZD_SETTOP(WI(ZD_CPOP()));
    int32_t from = WI(ZD_CPOP());
    if (ScopeHasResources(from, s)) {
        s->ip = ip;
        ZD_SYNC();
        ReleaseScope(from, s);
        goto resync;
    }
    ZD_NEXT();
}
op_psip:
    ZD_CPUSH(static_cast<tWord>(ip + 1));
    ZD_NEXT();
op_ppip:
    ip = WI(ZD_CPOP());
    ZD_NEXT_CHECKED();
op_mvsp: {
    int32_t t = WI(ZD_CPOP());
    if (tWord* fp = data->GetBase(t + 1)) {
        s->framePtr = fp;
        ZD_SETTOP(t + ZD_ARG);
    }
    ZD_CPUSH(static_cast<tWord>(t));
    ZD_NEXT();
}
op_psep:
    ZD_CPUSH(PtrToWord(s->objectPtr));
    ZD_NEXT();
op_ppep:
    if (tWord* p = WordToPtr<tWord>(ZD_CPOP()))
        s->objectPtr = p;
    ZD_NEXT();
op_pssp:
    ZD_CPUSH(PtrToWord(s->framePtr));
    ZD_NEXT();
op_ppsp:
    if (tWord* p = WordToPtr<tWord>(ZD_CPOP()))
        s->framePtr = p;
    ZD_NEXT();
op_mvep:
    s->objectPtr = s->framePtr + ZD_ARG;
    ZD_NEXT();
op_meep:
    s->objectPtr = s->objectPtr + ZD_ARG;
    ZD_NEXT();
op_cvll: {
    tFncEntry* table = WordToPtr<tFncEntry>(s->objectPtr[1]);
    if (!table || ZD_ARG < 0)
        goto slow;  // reported there
    s->ip = ip;
    ZD_SYNC();
    TableCall(table, ZD_ARG);
    dtop = data->GetTop();
    cstop = calls->GetTop();
    ip = s->ip;
    ZD_NEXT_CHECKED();
}
op_puss: {
    const char* text = GetString(ZD_ARG);
    if (!text)
        goto slow;  // reported there
    ZD_PUSH(PtrToWord(text));
    ZD_NEXT();
}
op_ldf:
    if (!s->framePtr)
        goto slow;  // the null address report
    ZD_PUSH(s->framePtr[ZD_ARG]);
    ZD_NEXT();
op_ldo:
    if (!s->objectPtr)
        goto slow;
    ZD_PUSH(s->objectPtr[ZD_ARG]);
    ZD_NEXT();
op_adf:
    ZD_PUSH(PtrToWord(Slot(s->framePtr, ZD_ARG)));
    ZD_NEXT();
op_ado:
    ZD_PUSH(PtrToWord(Slot(s->objectPtr, ZD_ARG)));
    ZD_NEXT();
op_vxf:
    if (!s->framePtr)
        goto slow;
    ZD_PUSH(s->framePtr[ZD_ARG]);
    ZD_NEXT();
op_vxo:
    if (!s->objectPtr)
        goto slow;
    ZD_PUSH(s->objectPtr[ZD_ARG]);
    ZD_NEXT();

    // Int arithmetic wraps: it is done on the unsigned words.
#define ZD_BINARY(label, expression)      \
    label : {                             \
        tWord y = ZD_POP();            \
        tWord x = ZD_POP();            \
        ZD_PUSH(expression);           \
        ZD_NEXT();                        \
    }
    ZD_BINARY(op_add, x + y)
    ZD_BINARY(op_sub, x - y)
    ZD_BINARY(op_mul, x * y)
    ZD_BINARY(op_div, (s->ip = ip, DivisionFault(WI(x), WI(y))) ? 0u : static_cast<tWord>(WI(x) / WI(y)))
    ZD_BINARY(op_mod, (s->ip = ip, DivisionFault(WI(x), WI(y))) ? 0u : static_cast<tWord>(WI(x) % WI(y)))
    ZD_BINARY(op_eq, x == y ? 1u : 0u)
    ZD_BINARY(op_ne, x != y ? 1u : 0u)
    ZD_BINARY(op_ge, WI(x) >= WI(y) ? 1u : 0u)
    ZD_BINARY(op_le, WI(x) <= WI(y) ? 1u : 0u)
    ZD_BINARY(op_ls, WI(x) < WI(y) ? 1u : 0u)
    ZD_BINARY(op_gr, WI(x) > WI(y) ? 1u : 0u)
#undef ZD_BINARY
op_inc:
    if (tWord* p = ZD_POP_ADDRESS())
        *p += 1u;
    ZD_NEXT();
op_dec:
    if (tWord* p = ZD_POP_ADDRESS())
        *p -= 1u;
    ZD_NEXT();
op_dif:
    ZD_PUSH(ZD_POP() == 0 ? 1u : 0u);
    ZD_NEXT();

#define ZD_STORE(label, expression)       \
    label : {                             \
        tWord v = ZD_POP();            \
        if (tWord* p = ZD_POP_ADDRESS())      \
            *p = (expression);            \
        ZD_NEXT();                        \
    }
    ZD_STORE(op_ag, v)
    ZD_STORE(op_ps, *p + v)
    ZD_STORE(op_ms, *p - v)
    ZD_STORE(op_ml, *p * v)
#undef ZD_STORE

    // The runs: each leaves the stacks, the words just above the data top and the IP as its
    // instructions one by one would. Where one of them would report something (a full stack,
    // a null frame or address, a division fault), the run goes instruction by instruction.
#define ZD_ONE_BY_ONE() goto* kLabels[FastOp(program[ip])]
#define ZD_CJ(label, second, test)                                      \
    label : {                                                           \
        tWord* F = s->framePtr;                                         \
        const int32_t top = dtop;                             \
        if (!F || top + 2 >= dsize)                           \
            ZD_ONE_BY_ONE();                                            \
        const tWord x = F[ZD_ARG];                                      \
        const tWord y = (second);                                       \
        const tWord r = (test) ? 1u : 0u;                               \
        tWord* w = dwords + top;                            \
        w[1] = r;                                                       \
        w[2] = y;                                                       \
        ip = r == 0 ? program[ip + 3].argument - 1 : ip + 3;            \
        ZD_NEXT_CHECKED();                                                      \
    }
#define ZD_CJ2(name, test)                                             \
    ZD_CJ(cj_##name##_f, F[program[ip + 1].argument], test)            \
    ZD_CJ(cj_##name##_k, static_cast<tWord>(program[ip + 1].argument), test)
    ZD_CJ2(eq, x == y)
    ZD_CJ2(ne, x != y)
    ZD_CJ2(ge, WI(x) >= WI(y))
    ZD_CJ2(le, WI(x) <= WI(y))
    ZD_CJ2(ls, WI(x) < WI(y))
    ZD_CJ2(gr, WI(x) > WI(y))
#undef ZD_CJ2
#undef ZD_CJ
#define ZD_K(label, faults, expression)                                 \
    label : {                                                           \
        const int32_t top = dtop;                             \
        const tWord k = static_cast<tWord>(ZD_ARG);                     \
        if (top < 0 || top + 1 >= dsize || (faults))          \
            ZD_ONE_BY_ONE();                                            \
        tWord* w = dwords + top;                            \
        const tWord x = w[0];                                           \
        w[1] = k;                                                       \
        w[0] = (expression);                                            \
        ++ip;                                                           \
        ZD_NEXT();                                                      \
    }
    ZD_K(k_add, false, x + k)
    ZD_K(k_sub, false, x - k)
    ZD_K(k_mul, false, x * k)
    ZD_K(k_div, WI(k) == 0 || WI(k) == -1, static_cast<tWord>(WI(x) / WI(k)))
    ZD_K(k_mod, WI(k) == 0 || WI(k) == -1, static_cast<tWord>(WI(x) % WI(k)))
#undef ZD_K
#define ZD_KS(label, faults, expression)                                \
    label : {                                                           \
        const int32_t top = dtop;                             \
        const tWord k = static_cast<tWord>(ZD_ARG);                     \
        if (top < 1 || top + 1 >= dsize || (faults))          \
            ZD_ONE_BY_ONE();                                            \
        tWord* w = dwords + top;                            \
        tWord* p = WordToPtr<tWord>(w[-1]);                             \
        if (!p)                                                         \
            ZD_ONE_BY_ONE(); /* the null address report */              \
        const tWord x = w[0];                                           \
        w[1] = k;                                                       \
        const tWord r = (expression);                                   \
        w[0] = r;                                                       \
        ZD_SETTOP(top - 2);                                          \
        *p = r;                                                         \
        ip += 2;                                                        \
        ZD_NEXT();                                                      \
    }
    ZD_KS(ks_add, false, x + k)
    ZD_KS(ks_sub, false, x - k)
    ZD_KS(ks_mul, false, x * k)
    ZD_KS(ks_div, WI(k) == 0 || WI(k) == -1, static_cast<tWord>(WI(x) / WI(k)))
    ZD_KS(ks_mod, WI(k) == 0 || WI(k) == -1, static_cast<tWord>(WI(x) % WI(k)))
#undef ZD_KS
#define ZD_LK(label, faults, expression)                                \
    label : {                                                           \
        tWord* F = s->framePtr;                                         \
        const int32_t top = dtop;                             \
        const tWord k = static_cast<tWord>(program[ip + 1].argument);   \
        if (!F || top + 2 >= dsize || (faults))               \
            ZD_ONE_BY_ONE();                                            \
        const tWord x = F[ZD_ARG];                                      \
        dwords[top + 2] = k;                                \
        ZD_PUSH(expression);                                         \
        ip += 2;                                                        \
        ZD_NEXT();                                                      \
    }
    ZD_LK(lk_add, false, x + k)
    ZD_LK(lk_sub, false, x - k)
    ZD_LK(lk_mul, false, x * k)
    ZD_LK(lk_div, WI(k) == 0 || WI(k) == -1, static_cast<tWord>(WI(x) / WI(k)))
    ZD_LK(lk_mod, WI(k) == 0 || WI(k) == -1, static_cast<tWord>(WI(x) % WI(k)))
#undef ZD_LK
#define ZD_LKB(label, faults, expression, combine)                      \
    label : {                                                           \
        tWord* F = s->framePtr;                                         \
        const int32_t top = dtop;                                       \
        const tWord k = static_cast<tWord>(program[ip + 1].argument);   \
        if (!F || top < 0 || top + 2 >= dsize || (faults))              \
            ZD_ONE_BY_ONE();                                            \
        const tWord x = F[ZD_ARG];                                      \
        const tWord r = (expression);                                   \
        const tWord under = dwords[top];                                \
        dwords[top + 2] = k;                                            \
        dwords[top + 1] = r;                                            \
        dwords[top] = (combine);                                        \
        ip += 3;                                                        \
        ZD_NEXT();                                                      \
    }
#define ZD_LKB2(name, faults, expression)                               \
    ZD_LKB(lka_##name, faults, expression, under + r)                   \
    ZD_LKB(lks_##name, faults, expression, under - r)
    ZD_LKB2(add, false, x + k)
    ZD_LKB2(sub, false, x - k)
    ZD_LKB2(mul, false, x * k)
    ZD_LKB2(div, WI(k) == 0 || WI(k) == -1, static_cast<tWord>(WI(x) / WI(k)))
    ZD_LKB2(mod, WI(k) == 0 || WI(k) == -1, static_cast<tWord>(WI(x) % WI(k)))
#undef ZD_LKB2
#undef ZD_LKB
#define ZD_STEPF(label, step)                                           \
    label : {                                                           \
        const int32_t top = dtop;                             \
        tWord* p = Slot(s->framePtr, ZD_ARG);                                \
        if (!p || top + 1 >= dsize)                           \
            ZD_ONE_BY_ONE();                                            \
        dwords[top + 1] = PtrToWord(p);                     \
        *p += (step);                                                   \
        ++ip;                                                           \
        ZD_NEXT();                                                      \
    }
    ZD_STEPF(incf, 1u)
    ZD_STEPF(decf, static_cast<tWord>(-1))
#undef ZD_STEPF
#define ZD_STEPJ(label, step)                                           \
    label : {                                                           \
        const int32_t top = dtop;                             \
        tWord* p = Slot(s->framePtr, ZD_ARG);                                \
        if (!p || top + 1 >= dsize)                           \
            ZD_ONE_BY_ONE();                                            \
        dwords[top + 1] = PtrToWord(p);                     \
        *p += (step);                                                   \
        ip = program[ip + 2].argument - 1;                              \
        ZD_NEXT_CHECKED();                                              \
    }
    ZD_STEPJ(step_inc, 1u)
    ZD_STEPJ(step_dec, static_cast<tWord>(-1))
#undef ZD_STEPJ
adf_ldf: {
    tWord* F = s->framePtr;
    const int32_t top = dtop;
    if (!F || top + 2 >= dsize)
        ZD_ONE_BY_ONE();
    tWord* w = dwords + top;
    w[1] = PtrToWord(F + ZD_ARG);
    w[2] = F[program[ip + 1].argument];
    ZD_SETTOP(top + 2);
    ++ip;
    ZD_NEXT();
}
    // A call lands after the no-operation a function's code begins with.
#define ZD_CALL_TARGET(target) \
    ((target) >= 0 && (target) < count && targets[target] == &&op_nop ? (target) : (target) - 1)
callj: {
    if (cstop + 1 >= csize)
        ZD_ONE_BY_ONE();
    ZD_CPUSH(static_cast<tWord>(ip + 1));
    const int32_t target = program[ip + 1].argument;
    ip = ZD_CALL_TARGET(target);
    ZD_NEXT_CHECKED();
}
mvsp_call: {
    // OP_MVSP (the frame begins above the data top OP_PSST saved), OP_PSIP, the jump.
    if (cstop < 0 || cstop + 1 >= csize)
        ZD_ONE_BY_ONE();
    const int32_t t = WI(cwords[cstop]);
    const int32_t top = t + ZD_ARG;
    if (t < -1 || t + 1 >= dsize || top < -1 || top >= dsize)
        ZD_ONE_BY_ONE();
    s->framePtr = dwords + t + 1;
    dtop = top;
    cwords[++cstop] = static_cast<tWord>(ip + 2);
    const int32_t target = program[ip + 2].argument;
    ip = ZD_CALL_TARGET(target);
    ZD_NEXT_CHECKED();
}
#undef ZD_CALL_TARGET
return_word: {
    // OP_PSTO, a frame word, OP_RETA: one result word, where the callee's scope holds nothing
    // to release; it ends on the caller's words and the IP after the call.
    tWord* F = s->framePtr;
    const int32_t dropped = program[ip + 2].argument > 0 ? program[ip + 2].argument : 0;
    const int32_t c = cstop - dropped;  // the return address, with the caller's data top under it
    if (!F || dtop + 1 >= dsize || cstop + 2 >= csize || c < 2)
        ZD_ONE_BY_ONE();
    const int32_t t = WI(cwords[c - 1]);
    const int32_t from = WI(cwords[c - 2]);
    if (t < -1 || t + 1 >= dsize || from < 0 || ScopeHasResources(from, s))
        ZD_ONE_BY_ONE();
    const tWord v = F[program[ip + 1].argument];
    cwords[cstop + 1] = static_cast<tWord>(s->ResourceCount());
    cwords[cstop + 2] = static_cast<tWord>(dtop);
    dwords[++dtop] = v;
    dwords[t + 1] = v;
    ip = WI(cwords[c]);
    cstop = c - 1;
    cwords[cstop] = static_cast<tWord>(t + 1);
    ZD_NEXT_CHECKED();
}
#define ZD_LOOP(label, step)                                             \
    label : {                                                            \
        const int32_t ctop = cstop;                            \
        if (ctop < 1)                                                    \
            ZD_ONE_BY_ONE();                                             \
        const tWord* saved = cwords + ctop;                 \
        const int32_t t = WI(saved[0]);     /* the data top */           \
        const int32_t from = WI(saved[-1]); /* the resource count */     \
        tWord* p = Slot(s->framePtr, program[ip + 1].argument);               \
        if (t < -1 || t + 1 >= dsize || ScopeHasResources(from, s) || !p) \
            ZD_ONE_BY_ONE();                                             \
        ZD_CSETTOP(ctop - 2);                                         \
        ZD_SETTOP(t);                                                 \
        dwords[t + 1] = PtrToWord(p);                        \
        *p += (step);                                                    \
        ip = program[ip + 3].argument - 1;                               \
        ZD_NEXT_CHECKED();                                               \
    }
    ZD_LOOP(loop_inc, 1u)
    ZD_LOOP(loop_dec, static_cast<tWord>(-1))
#undef ZD_LOOP
#undef ZD_ONE_BY_ONE
#undef ZD_NEXT_CHECKED
#undef ZD_NEXT
#undef ZD_DISPATCH
#undef ZD_ARG
#undef ZD_SYNC
#undef ZD_PUSH_ON
#undef ZD_POP_FROM
#undef ZD_SETTOP_ON
#undef ZD_CPUSH
#undef ZD_CPOP
#undef ZD_CSETTOP
#undef ZD_RELOAD
#undef ZD_PUSH
#undef ZD_POP
#undef ZD_POP_ADDRESS
#undef ZD_SETTOP

done:
    s->ip = ip;
    data->SetTop(dtop);
    calls->SetTop(cstop);
    if (m_exit)
        m_current->ip = m_exitIp;
    // An outer run, when this one was nested in a native call, goes on with a clear flag.
    m_exit = 0;
    return 1;
    } catch (const cStackOverflow&) {
        m_exit = 0;
        return RUN_FAILED;
    }
    TRACE_END;
}

// --- SYS --------------------------------------------------------------------

// The jumps, returns, pushes and scope instructions run in the loop itself.
void cVMachine::ExecSys(int code, int32_t a)
{
    cState* s = m_current;
    cVMStack* calls = s->callStack;
    tWord* F = s->framePtr;
    tWord* O = s->objectPtr;
    switch (code) {
    case OP_DEF:
    case OP_DEE: {
        int32_t slot = PopI();
        int count;
        tFncEntry* table = ClassTable(a, &count);
        if (!table || count < 1) {
            g_log.Print(LOG_SCRIPTER, "Invalid script class %i IP: %i\n", a, s->ip);
            break;
        }
        s->objectPtr = code == OP_DEF ? F + slot : O + slot;
        s->objectPtr[1] = PtrToWord(table);
        calls->Push(static_cast<tWord>(s->ip));
        Jump(table[0].entry);
        break;
    }
    case OP_DCF:
    case OP_DCE: {
        tWord* slot = (code == OP_DCF ? F : O) + PopI();
        cBaseClass* object = nullptr;
        if (a >= 0 && a < g_classImportCount) {
            tOverflowEnds native(false);
            object = cClassManager::CreateClass(g_classImports[a]);
        }
        else
            g_log.Print(LOG_SCRIPTER, "Class ID out of range %i\n", a);
        *slot = object ? PtrToWord(object) : 0;
        if (object)
            s->resources->Append(PtrToWord(object), DataIndex(slot), RES_OBJECT);
        break;
    }
    case OP_DEFM:
    case OP_DEEM:
        CreateManagedScript(a, (code == OP_DEFM ? F : O) + PopI());
        break;
    case OP_DCFM:
    case OP_DCEM:
        CreateManagedNative(a, (code == OP_DCFM ? F : O) + PopI());
        break;
    case OP_SSO:
    case OP_SEO: {
        tWord* ref = Slot(code == OP_SSO ? F : O, a);
        if (!ref) {
            NullAddress();
            break;
        }
        tWord* holder = WordToPtr<tWord>(ref[0]);
        cBaseClass* object = holder ? WordToPtr<cBaseClass>(*holder) : nullptr;
        if (object)
            object->m_objectID = WI(ref[2]);
        break;
    }
    case OP_IEFM:
    case OP_ICFM:
    case OP_IEEM:
    case OP_ICEM: {
        tWord* ref = (code == OP_IEFM || code == OP_ICFM ? F : O) + PopI();
        ref[0] = 0;
        ref[2] = static_cast<tWord>(-1);
        s->resources->Append(m_scratch.pointer, DataIndex(ref + 2), RES_REFERENCE);
        break;
    }
    case OP_DEFS:
    case OP_DEES: {
        tWord* slot = (code == OP_DEFS ? F : O) + a;
        char* text = NewText("", 0);
        *slot = text ? PtrToWord(text) : 0;
        s->resources->Append(PtrToWord(slot), DataIndex(slot), RES_STRING_SLOT);
        break;
    }
    case OP_VSCL: {
        // The code generator pushes the class on the data stack with OP_PUSC after the
        // OP_PSIP of the call: the class comes from the data stack and the OP_PSIP word,
        // which would return to the OP_PUSC, is dropped.
        int32_t c = PopI();
        calls->Pop();
        int count;
        tFncEntry* table = ClassTable(c, &count);
        if (!table || a < 0 || a >= count) {
            g_log.Print(LOG_SCRIPTER, "Invalid script call IP: %i\n", s->ip);
            break;
        }
        TableCall(table, a);
        break;
    }
    case OP_CVLL: {
        tFncEntry* table = WordToPtr<tFncEntry>(O[1]);
        if (!table || a < 0) {
            g_log.Print(LOG_SCRIPTER, "Invalid script call IP: %i\n", s->ip);
            break;
        }
        TableCall(table, a);
        break;
    }
    case OP_CPST:
        EndOtherCall(a);
        break;
    case OP_CSTL:
        CallOtherObject(a);
        break;
    case OP_DCAL: {
        int count;
        tFncEntry* table = ClassTable(a, &count);
        if (!table || count < 1) {
            g_log.Print(LOG_SCRIPTER, "Invalid script class %i IP: %i\n", a, s->ip);
            break;
        }
        calls->Push(static_cast<tWord>(s->ip));
        Jump(table[0].entry);
        break;
    }
    case OP_CCL:
    case OP_CCML:
    case OP_CMLL:
    case OP_CCEL:
    case OP_CCB:
        NativeMemberCall(code, a);
        break;
    case OP_STEP:
        if (tWord* p = WordToPtr<tWord>(F[a]))
            s->objectPtr = p;
        break;
    case OP_BRK:
    case OP_CNT:
        DropCalls(PopI());
        Jump(a);
        break;
    case OP_TRC: {
        // Prints nothing, but its argument words were pushed: they go, or a trace in a loop
        // would fill the stack.
        cVMStack* data = s->dataStack;
        const int32_t n = a < 0 ? 0 : std::min(a, data->GetTop() + 1);
        data->SetTop(data->GetTop() - n);
        break;
    }
    case OP_SPR: {
        if (a < 2 || a > MAX_PRINT_WORDS) {
            for (int i = 0; i < a; ++i)
                Pop();
            break;
        }
        // Deepest first: destination, format, then the argument words in order.
        for (int i = a - 1; i >= 0; --i)
            m_args[i] = Pop();
        char* destination = WordToPtr<char>(m_args[0]);
        const char* format = WordToPtr<const char>(m_args[1]);
        // The print goes into the destination's own characters: a constant's would change
        // every later use of it, and a copy would reach nobody.
        if (destination && IsConstantText(destination)) {
            g_log.Print(LOG_SCRIPTER, "String constant not written IP: %i\n", s->ip);
            break;
        }
        if (!destination || !format)
            break;
        // An alloc(n) buffer takes n - 1 characters and its NUL; any other text keeps its length.
        if (const int32_t room = BufferRoom(m_args[0]))
            destination[SPrintF(destination, room - 1, format, m_args + 2, a - 2)] = 0;
        else
            SPrintF(destination, static_cast<int>(std::strlen(destination)), format, m_args + 2, a - 2);
        break;
    }
    case OP_PUSS: {
        const char* text = GetString(a);
        if (!text)
            g_log.Print(LOG_SCRIPTER, "String index out of range %i\n", a);
        Push(text ? PtrToWord(text) : 0);
        break;
    }
    case OP_MOVI: {
        tWord v = Pop();
        Push(v);
        calls->Push(v);
        break;
    }
    case OP_MOVS: {
        tWord v = calls->Pop();
        calls->Push(v);
        Push(v);
        break;
    }
    case OP_DISI:
        calls->Pop();
        break;
    case OP_PPSA: {
        cState* back = m_stateStack->Pop();
        if (!back) {  // nothing to return to: the run ends
            s->ip = m_codeCount;
            break;
        }
        m_current = back;
        if (back->ip == 1)
            back->ip = m_codeCount + 1;
        break;
    }
    case OP_PESA: {
        cState* back = m_stateStack->Pop();
        if (!back) {
            s->ip = m_codeCount;
            break;
        }
        m_current = back;
        m_exitIp = back->ip + 1;
        back->ip = m_codeCount + 1;
        m_exit = 1;
        break;
    }
    case OP_LSCD: {
        double d = PopF();
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        Push(static_cast<tWord>(bits));
        Push(static_cast<tWord>(bits >> 32));
        break;
    }
    case OP_STT:
        SwitchObjectState(a);
        break;
    case OP_INV:
        if (tWord* p = PopAddress())
            p[0] = p[1] = p[2] = 0;
        break;
    case OP_GIDX: {
        tWord* p = PopAddress();
        Push(p ? p[2] : 0);
        break;
    }
    case OP_SIDX: {
        int32_t id = PopI();
        tWord* p = PopAddress();
        if (!p)
            break;
        cObjRecord* record = GetObject(id);
        tWord* frame = record ? record->FrameWord(0) : nullptr;
        if (record && !record->scrClass && record->native) {
            // A native object has no script frame (its words hold the stack's fill): the
            // reference holds the record's native field, as a managed native variable does.
            p[0] = PtrToWord(&record->native);
            p[1] = 0;
            p[2] = static_cast<tWord>(record->objectID);
            break;
        }
        if (!frame) {
            p[0] = p[1] = p[2] = 0;
            break;
        }
        p[0] = PtrToWord(frame);
        p[1] = frame[1];
        p[2] = frame[2];
        break;
    }
    case OP_STTR: {
        cObjRecord* record = GetObject(PopI());
        cBaseClass* self = WordToPtr<cBaseClass>(O[0]);
        if (self)
            self->SetTarget(record ? record->ResolveNative() : nullptr);
        break;
    }
    case OP_BKPT:
        // No debugger to stop in: note where and go on.
        g_log.Print(LOG_SCRIPTER, "Breakpoint IP: %i\n", s->ip);
        break;
    default:  // the array instructions, the pseudo-instructions, codes past OP_BKPT
        Unimplemented();
        break;
    }
}


void cVMachine::CreateManagedScript(int32_t classIndex, tWord* slot)
{
    cClassManager* manager = Manager();
    int count;
    tFncEntry* table = ClassTable(classIndex, &count);
    cObjRecord* record = nullptr;
    if (manager && table && count > 0) {
        tOverflowEnds native(false);
        record = manager->CreateManaged(classIndex, 1, 1);
    }
    if (!record || !record->state || !record->state->dataStack) {
        g_log.Print(LOG_SCRIPTER, "Could not create script object %i IP: %i\n", classIndex, m_current->ip);
        slot[0] = 0;
        slot[2] = static_cast<tWord>(-1);
        return;
    }
    cScrClass* c = GetClass(classIndex);
    record->scrClass = c;
    cState* target = record->state;
    slot[0] = PtrToWord(target->objectPtr);
    slot[2] = static_cast<tWord>(record->objectID);
    cVMStack* data = target->dataStack;
    data->SetTop(data->GetTop() + c->size / 4);
    // Marked with its members: an unwinding keeps the object, as far as it was built.
    SwitchMark(target);
    m_current = target;
    target->callStack->Push(PROLOGUE_PPSA_RETURN);
    target->resources->Append(m_scratch.pointer, FRAME_ID, RES_REFERENCE);
    Jump(table[0].entry);
}

void cVMachine::CreateManagedNative(int32_t import, tWord* slot)
{
    cClassManager* manager = Manager();
    cObjRecord* record = nullptr;
    if (manager && import >= 0 && import < g_classImportCount) {
        tOverflowEnds native(false);
        record = manager->CreateManaged(g_classImports[import], 0, 1);
    }
    if (!record || !record->native) {
        g_log.Print(LOG_SCRIPTER, "Could not create native object %i IP: %i\n", import, m_current->ip);
        slot[0] = 0;
        slot[2] = static_cast<tWord>(-1);
        return;
    }
    slot[0] = PtrToWord(&record->native);
    slot[2] = static_cast<tWord>(record->objectID);
    record->native->m_objectID = record->objectID;
    m_current->resources->Append(m_scratch.pointer, DataIndex(slot + 2), RES_REFERENCE);
}

// Word 0 of a reference when the object of its ID is still the one it names; null (logged)
// when that object was removed, whose frame or record would be freed memory.
tWord* cVMachine::LiveHolder(const tWord* ref)
{
    tWord* holder = WordToPtr<tWord>(ref[0]);
    cObjRecord* record = holder ? GetObject(WI(ref[2])) : nullptr;
    if (record && (holder == record->FrameWord(0) || holder == reinterpret_cast<tWord*>(&record->native)))
        return holder;
    if (holder)
        g_log.Print(LOG_SCRIPTER, "Object no longer exists IP: %i\n", m_current->ip);
    return nullptr;
}

// The frame of a native object's script part, found through the object's ID.
tWord* cVMachine::ScriptPartOf(tWord nativeAddress)
{
    cBaseClass* object = WordToPtr<cBaseClass>(nativeAddress);
    cObjRecord* record = object ? GetObject(object->m_objectID) : nullptr;
    tWord* frame = record ? (record->objectData ? record->objectData : record->FrameWord(0)) : nullptr;
    if (!frame)
        g_log.Print(LOG_SCRIPTER, "Object no longer exists IP: %i\n", m_current->ip);
    return frame;
}

void cVMachine::CallOtherObject(int32_t e)
{
    cState* s = m_current;
    int32_t n = PopI();
    tWord* O = s->objectPtr;
    tWord* frame = WordToPtr<tWord>(O[0]);
    cObjRecord* record = frame ? GetObject(WI(O[2])) : nullptr;
    // The frame is read only when the ID still names the object it was taken from: a removed
    // object's frame is freed memory.
    if (record && record->FrameWord(0) != frame)
        record = nullptr;
    tFncEntry* table = record ? WordToPtr<tFncEntry>(frame[1]) : nullptr;
    cState* target = record ? record->state : nullptr;
    if (!target || !target->dataStack || !table || e < 0 || n < 0 || n > s->dataStack->GetTop() + 1) {
        g_log.Print(LOG_SCRIPTER, "Call into an object that no longer exists IP: %i\n", s->ip);
        return;
    }
    cVMStack* data = target->dataStack;
    cVMStack* calls = target->callStack;
    // Marked before anything is pushed on the target: an overflow here or in the call unwinds it.
    SwitchMark(target);
    calls->Push(PtrToWord(target->objectPtr));
    calls->Push(PtrToWord(target->framePtr));
    calls->Push(static_cast<tWord>(target->ResourceCount()));
    int32_t t = data->GetTop();
    if (t + n >= data->GetSize()) {
        UnwindSwitches(m_stateStack->GetTop() - 1);
        cVMStack::Overflow();
        return;
    }
    std::memmove(data->GetPointer() + t + 1, s->dataStack->GetPointer() + s->dataStack->GetTop() - n + 1,
                 sizeof(tWord) * n);
    target->framePtr = data->GetPointer() + t + 1;
    // The frame holds the locals as well as the arguments.
    int32_t words = table[e].frameSize > n ? table[e].frameSize : n;
    data->SetTop(t + words);
    calls->Push(static_cast<tWord>(t));
    calls->Push(PROLOGUE_PPSA_RETURN);
    m_current = target;
    Jump(table[e].entry);
}

void cVMachine::EndOtherCall(int32_t k)
{
    cState* s = m_current;
    tWord* frame = WordToPtr<tWord>(s->objectPtr[0]);
    cObjRecord* record = frame ? GetObject(WI(s->objectPtr[2])) : nullptr;
    // As in OP_CSTL: an ID that names another object now is not followed.
    if (record && record->FrameWord(0) != frame)
        record = nullptr;
    cState* target = record ? record->state : nullptr;
    cVMStack* data = s->dataStack;
    if (!target || !target->dataStack) {
        // The call did not happen, or its object went during it: the results read 0.
        g_log.Print(LOG_SCRIPTER, "Call into an object that no longer exists IP: %i\n", s->ip);
        // The caller still takes k result words: zeros, where a live call's go.
        cVMStack* callerCalls = s->callStack;
        const bool saved = callerCalls->GetTop() >= 0;
        const int32_t base = saved ? WI(callerCalls->Top(0)) : data->GetTop();
        for (int32_t i = 1; i <= k; ++i)
            if (tWord* w = data->GetBase(base + i))
                *w = 0;
        if (saved && k > 0) {
            callerCalls->Pop();
            callerCalls->Push(static_cast<tWord>(base + k));
        }
        return;
    }
    cVMStack* calls = target->callStack;
    int32_t top = WI(calls->Pop());
    // The results are the top k words of the frame as the callee's return left it. They go
    // just above the caller's saved top, which then counts them, so the caller's OP_PPST
    // keeps them as after a call of its own; without a saved top, above the current top.
    cVMStack* callerCalls = s->callStack;
    const bool saved = callerCalls->GetTop() >= 0;
    const int32_t base = saved ? WI(callerCalls->Top(0)) : data->GetTop();
    for (int32_t i = 0; i < k; ++i) {
        tWord* from = target->dataStack->GetBase(top - k + 1 + i);
        tWord* to = data->GetBase(base + 1 + i);
        if (from && to)
            *to = *from;
    }
    if (saved && k > 0) {
        callerCalls->Pop();
        callerCalls->Push(static_cast<tWord>(base + k));
    }
    // The saved top counts the results that the return moved down: they are copied out,
    // so the object's stack does not grow by them with every call.
    target->dataStack->SetTop(top - k >= -1 ? top - k : -1);
    const int32_t from = WI(calls->Pop());
    if (k > 0)
        PassResultBlocks(target, from, data->GetBase(base + 1), k, s);
    ReleaseScope(from, target);
    if (tWord* fp = WordToPtr<tWord>(calls->Pop()))
        target->framePtr = fp;
    if (tWord* op = WordToPtr<tWord>(calls->Pop()))
        target->objectPtr = op;
}

// Begin and End of a state: the native part's operations, reached through the root export table.
void cVMachine::SwitchObjectState(int32_t index)
{
    cState* s = m_current;
    cObjRecord* record = GetObject(WI(s->objectPtr[2]));
    if (!record)
        return;
    cBaseClass* native = record->ResolveNative();
    if ((native && native->m_latentActive) || record->currentState == index)
        return;
    cScrClass* c = record->scrClass;
    int states = c && c->states ? c->states->last + 1 : 0;
    // -1 is the default state: the class's own table.
    tFncEntry* table = nullptr;
    if (c && index == -1)
        table = c->ownTable;
    else if (c && index >= 0 && index < states && c->states->items[index])
        table = c->states->items[index]->ownTable;
    if (!table) {
        g_log.Print(LOG_SCRIPTER, "State index out of range %i IP: %i\n", index, s->ip);
        return;
    }
    int32_t ip = s->ip;
    cClassManager* manager = Manager();
    tOverflowEnds noUnwind(false);
    manager->EndOne(record);
    record->currentState = index;
    s->objectPtr[1] = PtrToWord(table);
    manager->BeginOne(record);
    s->ip = ip;
}

// --- MAT --------------------------------------------------------------------

void cVMachine::Arith(int family, int variant)
{
    // family 0 +, 1 -, 2 *, 3 /
    auto opF = [family](float x, float y) -> float {
        switch (family) {
        case 0:
            return x + y;
        case 1:
            return x - y;
        case 2:
            return x * y;
        default:
            return x / y;
        }
    };
    switch (variant) {
    case VAR_I: {
        uint32_t b = Pop();
        uint32_t a = Pop();
        uint32_t r;
        switch (family) {
        case 0:
            r = a + b;
            break;
        case 1:
            r = a - b;
            break;
        case 2:
            r = a * b;
            break;
        default:
            r = DivisionFault(WI(a), WI(b)) ? 0 : static_cast<uint32_t>(WI(a) / WI(b));
            break;
        }
        Push(r);
        break;
    }
    case VAR_F: {
        float b = PopF();
        float a = PopF();
        PushF(opF(a, b));
        break;
    }
    case VAR_FI: {
        float b = ToF(Pop());
        float a = PopF();
        PushF(opF(a, b));
        break;
    }
    case VAR_IF: {
        float b = PopF();
        float a = ToF(Pop());
        PushF(opF(a, b));
        break;
    }
    case VAR_V2:
    case VAR_V3: {
        int n = variant == VAR_V2 ? 2 : 3;
        float b[3], a[3];
        for (int i = n - 1; i >= 0; --i)
            b[i] = PopF();
        for (int i = n - 1; i >= 0; --i)
            a[i] = PopF();
        for (int i = 0; i < n; ++i)
            PushF(opF(a[i], b[i]));
        break;
    }
    default:  // S, SC, CS
        Unimplemented();
        break;
    }
}

void cVMachine::ExecMat(int code)
{
    if (code >= OP_PLI && code <= OP_DVV3) {
        Arith((code - OP_PLI) / VAR_COUNT, (code - OP_PLI) % VAR_COUNT);
        return;
    }
    switch (code) {
    case OP_INC:
    case OP_DEC:
        if (tWord* p = PopAddress())
            *p += code == OP_INC ? 1u : static_cast<tWord>(-1);
        break;
    case OP_MAND:
    case OP_MOR:
    case OP_MXOR:
    case OP_MSHL:
    case OP_MSHR: {
        tWord b = Pop();
        tWord a = Pop();
        tWord r;
        if (code == OP_MAND)
            r = a & b;
        else if (code == OP_MOR)
            r = a | b;
        else if (code == OP_MXOR)
            r = a ^ b;
        else if (code == OP_MSHL)
            r = a << (b & 31);
        else
            r = static_cast<tWord>(WI(a) >> (b & 31));
        Push(r);
        break;
    }
    case OP_MOD: {
        int32_t b = PopI();
        int32_t a = PopI();
        Push(DivisionFault(a, b) ? 0 : static_cast<tWord>(a % b));
        break;
    }
    case OP_NGI:
    case OP_NGFI:
        Push(0u - Pop());
        break;
    case OP_NGF:
        Push(Pop() ^ 0x80000000u);
        break;
    case OP_NGIF:
        Push(0u - static_cast<tWord>(Trunc(PopF())));
        break;
    case OP_NGV2:
    case OP_NGV3: {
        int n = code == OP_NGV2 ? 2 : 3;
        tWord v[3];
        for (int i = n - 1; i >= 0; --i)
            v[i] = Pop();
        for (int i = 0; i < n; ++i)
            Push(v[i] ^ 0x80000000u);
        break;
    }
    case OP_LNG:
        Push(~Pop());
        break;
    default:  // OP_NGS, OP_NGSC, OP_NGCS, codes past OP_LNG
        Unimplemented();
        break;
    }
}

// --- BIN --------------------------------------------------------------------

void cVMachine::Compare(int code)
{
    enum { CP, AE, NE, GE, LE, LS, GR };
    const int family = code / VAR_COUNT;
    const int variant = code % VAR_COUNT;
    if (variant == VAR_SC || variant == VAR_CS || (family >= GE && (variant == VAR_V2 || variant == VAR_V3))) {
        Unimplemented();
        return;
    }
    // An ordering result r (<0, 0, >0) for the order relations.
    auto order = [family](int r) -> bool {
        switch (family) {
        case GE:
            return r >= 0;
        case LE:
            return r <= 0;
        case LS:
            return r < 0;
        default:
            return r > 0;
        }
    };
    auto orderF = [family](float a, float b) -> bool {
        switch (family) {
        case GE:
            return a >= b;
        case LE:
            return a <= b;
        case LS:
            return a < b;
        default:
            return a > b;
        }
    };
    bool r = false;
    if (variant == VAR_V2 || variant == VAR_V3) {
        int n = variant == VAR_V2 ? 2 : 3;
        float b[3], a[3];
        for (int i = n - 1; i >= 0; --i)
            b[i] = PopF();
        for (int i = n - 1; i >= 0; --i)
            a[i] = PopF();
        if (family == AE) {
            // x must be strictly within the tolerance, y and z may reach it.
            r = std::fabs(a[0] - b[0]) < m_tolerance;
            for (int i = 1; i < n; ++i)
                r = r && std::fabs(a[i] - b[i]) <= m_tolerance;
        } else {
            bool equal = true;
            for (int i = 0; i < n; ++i)
                equal = equal && a[i] == b[i];
            r = family == CP ? equal : !equal;
        }
        Push(r ? 1 : 0);
        return;
    }
    tWord bw = Pop();
    tWord aw = Pop();
    if (variant == VAR_S) {
        const char* a = Text(aw);
        const char* b = Text(bw);
        if (family == CP)
            r = std::strcmp(a, b) == 0;
        else if (family == AE)
            r = SameTextNoCase(a, b);
        else if (family == NE)
            r = std::strcmp(a, b) != 0;
        else
            r = order(std::strcmp(a, b));  // strcmp compares unsigned bytes
        Push(r ? 1 : 0);
        return;
    }
    if (family == CP || family == NE) {
        // Bit for bit: +0 and -0 differ.
        r = (aw == bw) == (family == CP);
    } else if (family == AE) {
        if (variant == VAR_I)
            r = aw == bw;
        else {
            float a = variant == VAR_IF ? ToF(aw) : WF(aw);
            float b = variant == VAR_FI ? ToF(bw) : WF(bw);
            r = std::fabs(a - b) < m_tolerance;
        }
    } else if (variant == VAR_I) {
        int32_t a = WI(aw), b = WI(bw);
        r = order(a < b ? -1 : a > b ? 1 : 0);
    } else {
        float a = variant == VAR_IF ? ToF(aw) : WF(aw);
        float b = variant == VAR_FI ? ToF(bw) : WF(bw);
        r = orderF(a, b);
    }
    Push(r ? 1 : 0);
}

void cVMachine::ExecBin(int code)
{
    if (code >= OP_CPI && code <= OP_GRV3) {
        Compare(code);
        return;
    }
    switch (code) {
    case OP_DIF:
        Push(Pop() == 0 ? 1 : 0);
        break;
    case OP_LOR:
    case OP_LAN: {
        bool b = Pop() != 0;
        bool a = Pop() != 0;
        Push((code == OP_LOR ? (a || b) : (a && b)) ? 1 : 0);
        break;
    }
    default:
        Unimplemented();
        break;
    }
}

// --- ASG --------------------------------------------------------------------

// family 0 plain, 1 +=, 2 -=, 3 *=, 4 /=
void cVMachine::Compound(int family, int variant)
{
    auto opF = [family](float x, float y) -> float {
        switch (family) {
        case 0:
            return y;
        case 1:
            return x + y;
        case 2:
            return x - y;
        case 3:
            return x * y;
        default:
            return x / y;
        }
    };
    auto opI = [this, family](int32_t x, int32_t y) -> int32_t {
        uint32_t a = static_cast<uint32_t>(x), b = static_cast<uint32_t>(y);
        switch (family) {
        case 0:
            return y;
        case 1:
            return static_cast<int32_t>(a + b);
        case 2:
            return static_cast<int32_t>(a - b);
        case 3:
            return static_cast<int32_t>(a * b);
        default:
            return DivisionFault(x, y) ? 0 : x / y;
        }
    };
    if (variant == VAR_SC || variant == VAR_CS || (variant == VAR_S && family > 1)) {
        Unimplemented();
        return;
    }
    if (variant == VAR_V2 || variant == VAR_V3) {
        int n = variant == VAR_V2 ? 2 : 3;
        tWord v[3];
        for (int i = n - 1; i >= 0; --i)
            v[i] = Pop();
        if (tWord* p = PopAddress())
            for (int i = 0; i < n; ++i)
                p[i] = family == 0 ? v[i] : FW(opF(WF(p[i]), WF(v[i])));
        return;
    }
    tWord v = Pop();
    tWord* p = PopAddress();
    if (!p)
        return;
    switch (variant) {
    case VAR_I:
        *p = static_cast<tWord>(opI(WI(*p), WI(v)));
        break;
    case VAR_F:
        *p = family == 0 ? v : FW(opF(WF(*p), WF(v)));
        break;
    case VAR_FI:
        *p = FW(opF(WF(*p), ToF(v)));
        break;
    case VAR_IF:
        *p = static_cast<tWord>(opI(WI(*p), Trunc(WF(v))));
        break;
    case VAR_S: {
        const char* old = WordToPtr<const char>(*p);
        const char* add = Text(v);
        size_t keep = family == 1 && old ? std::strlen(old) : 0;
        size_t extra = std::strlen(add);
        // A variable given an alloc buffer gets a buffer of that room, for a print to fill.
        const int32_t room = family == 0 ? BufferRoom(v) : 0;
        const size_t bytes = std::max(keep + extra, static_cast<size_t>(room)) + 1;
        // Built before the old text is freed: the value may be that very text.
        char* text = static_cast<char*>(room ? std::calloc(bytes, 1) : std::malloc(bytes));
        if (!text) {
            g_log.Print(LOG_SCRIPTER, "Out of memory IP: %i\n", m_current->ip);
            return;
        }
        if (keep)
            std::memcpy(text, old, keep);
        std::memcpy(text + keep, add, extra + 1);
        int entry;
        if (OwnsText(p, old, &entry))
            std::free(const_cast<char*>(old));
        if (entry >= 0)
            (*m_current->resources)[entry].room = room;
        *p = PtrToWord(text);
        break;
    }
    default:
        break;
    }
}

// The state whose data stack holds the word: the current one, one the run left for another
// object's, or the machine's own; null for any other memory.
cState* cVMachine::StackOwner(const tWord* word)
{
    auto holds = [word](cState* s) {
        cVMStack* data = s ? s->dataStack : nullptr;
        return data && word >= data->GetPointer() && word < data->GetPointer() + data->GetSize();
    };
    if (holds(m_current))
        return m_current;
    for (int i = m_stateStack->GetTop(); i >= 0; --i)
        if (holds(m_stateStack->Get(i)))
            return m_stateStack->Get(i);
    return holds(m_mainState) ? m_mainState : nullptr;
}

// b = a for objects: their bytes are copied, but each keeps texts and native parts of its own.
// A string member of the destination (a string entry of its state) gets a copy of the source's
// text and frees its old one; a native object made for the destination stays where it was.
// Otherwise both would own one string (freed twice) or one native object.
void cVMachine::CopyObject(tWord* dst, const tWord* src, int32_t bytes)
{
    cState* owner = StackOwner(dst);
    const int32_t words = bytes / 4;
    struct tKeep {
        tWord* word;
        tWord value;
        bool text;
    };
    std::vector<tKeep> keep;
    if (owner && owner->resources) {
        cResList& list = *owner->resources;
        tWord* base = owner->dataStack->GetPointer();
        for (int i = 0; i <= list.GetLast(); ++i) {
            const tResource& e = list[i];
            if (!e.pointer)
                continue;
            tWord* word = e.kind == RES_STRING_SLOT ? WordToPtr<tWord>(e.pointer)
                          : e.kind == RES_OBJECT    ? base + e.index
                                                    : nullptr;
            if (word && word >= dst && word < dst + words)
                keep.push_back({word, *word, e.kind == RES_STRING_SLOT});
        }
    }
    std::memmove(dst, src, static_cast<size_t>(bytes));
    for (const tKeep& k : keep) {
        if (!k.text) {
            *k.word = k.value;
            continue;
        }
        const char* text = Text(*k.word);
        char* copy = NewText(text, std::strlen(text));
        *k.word = copy ? PtrToWord(copy) : 0;
        if (k.value != *k.word)
            std::free(WordToPtr(k.value));
    }
}

void cVMachine::ExecAsg(int code, int32_t a)
{
    if (code <= OP_AGV3) {
        Compound(0, code);
        return;
    }
    if (code >= OP_PSI && code <= OP_DAV3) {
        Compound(1 + (code - OP_PSI) / VAR_COUNT, (code - OP_PSI) % VAR_COUNT);
        return;
    }
    switch (code) {
    case OP_AGC: {
        tWord* src = PopAddress();
        tWord* dst = PopAddress();
        if (src && dst && a > 0)
            CopyObject(dst, src, a);
        break;
    }
    case OP_MAI: {
        int32_t v = PopI();
        tWord* p = PopAddress();
        if (!p)
            break;
        int32_t x = WI(*p);
        *p = DivisionFault(x, v) ? 0 : static_cast<tWord>(x % v);
        break;
    }
    case OP_AANDI:
    case OP_AXORI:
    case OP_AORI:
    case OP_ASLI:
    case OP_ASRI: {
        tWord v = Pop();
        tWord* p = PopAddress();
        if (!p)
            break;
        if (code == OP_AANDI)
            *p &= v;
        else if (code == OP_AXORI)
            *p ^= v;
        else if (code == OP_AORI)
            *p |= v;
        else if (code == OP_ASLI)
            *p <<= (v & 31);
        else
            *p = static_cast<tWord>(WI(*p) >> (v & 31));
        break;
    }
    default:  // OP_AAND to OP_ASR, 52 to 54, codes past 59
        Unimplemented();
        break;
    }
}

// --- SLT --------------------------------------------------------------------

void cVMachine::ExecSlt(int code, int32_t a)
{
    cState* s = m_current;
    tWord* F = s->framePtr;
    tWord* O = s->objectPtr;
    // The nine-variant load families.
    if (code >= AD_VI && code <= OF_VSV3 && !(code >= OF_VARI && code < OF_VM)) {
        const tWord* p = nullptr;
        int variant;
        if (code >= OF_VM) {
            int family = (code - OF_VM) / VAR_COUNT;
            variant = (code - OF_VM) % VAR_COUNT;
            tWord* base = PopAddress();
            if (family == 0) {  // OF_VM: the managed variable a words after p, read as AD_VX reads one
                Load(base ? LiveHolder(base + a) : nullptr, variant);
                return;
            }
            if (family == 1)  // OF_VZ: through the address held at p
                base = base ? WordToPtr<tWord>(*base) : nullptr;
            p = base ? base + a : nullptr;
        } else {
            int family = (code - AD_VI) / VAR_COUNT;
            variant = (code - AD_VI) % VAR_COUNT;
            switch (family) {
            case 0: {  // AD_VI: the native part
                tWord* native = O ? WordToPtr<tWord>(O[0]) : nullptr;
                p = native ? native + a : nullptr;
                break;
            }
            case 1:  // AD_VE
                p = Slot(O, a);
                break;
            case 2:  // AD_VS
            case 3:  // AD_VP
                p = Slot(F, a);
                break;
            case 4: {  // AD_VB: only I to S exist
                if (variant > VAR_S) {
                    Unimplemented();
                    return;
                }
                cExportKey* key = GlobalVariable(a);
                p = key ? static_cast<const tWord*>(key->address ? key->address : key->values) : nullptr;
                break;
            }
            case 5:  // AD_VX
                p = F ? WordToPtr<tWord>(F[a]) : nullptr;
                break;
            default:  // AE_VX
                p = O ? WordToPtr<tWord>(O[a]) : nullptr;
                break;
            }
        }
        Load(p, variant);
        return;
    }
    switch (code) {
    case AD_VARI:
    case AD_VAEP:
        Push(PtrToWord(Slot(O, a)));
        break;
    case AD_VARS:
        Push(PtrToWord(Slot(F, a)));
        break;
    case AD_VABI: {
        cExportKey* key = GlobalVariable(a);
        Push(key && key->address ? PtrToWord(key->address) : 0);
        break;
    }
    case AD_VARX:
    case AE_VARX: {
        tWord* p = Slot(code == AD_VARX ? F : O, a);
        if (!p)
            NullAddress();
        Push(p ? *p : 0);
        break;
    }
    case AD_VPRX:
    case AE_VPRX: {
        tWord* holder = LiveHolder(Slot(code == AD_VPRX ? F : O, a));
        tWord* frame = ScriptPartOf(holder ? *holder : 0);
        Push(frame ? PtrToWord(frame) : 0);
        break;
    }
    case OF_VARI:
    case OF_VARS:
        // Address arithmetic on the word: no pointer is formed from a null p.
        Push(Pop() + static_cast<tWord>(a) * 4u);
        break;
    case OF_VARM: {
        tWord* p = PopAddress();
        Push(p ? *p + static_cast<tWord>(a) * 4u : 0);
        break;
    }
    case OF_VPRM: {
        tWord* p = PopAddress();
        tWord* frame = p ? ScriptPartOf(*p) : nullptr;
        Push(frame ? PtrToWord(frame + a) : 0);
        break;
    }
    default:  // the function and static address forms, codes past 116
        Unimplemented();
        break;
    }
}

// --- FNC --------------------------------------------------------------------

void cVMachine::ExecFnc(int code)
{
    // The transcendental families: I converts the int, F takes the float, FI the int again.
    if (code >= OP_AT && code <= OP_TNFI && code != OP_LN && code != OP_RN) {
        int base = code < OP_LN ? OP_AT : OP_SN;
        int family = (code - base) / 3 + (code < OP_LN ? 0 : 4);
        int variant = (code - base) % 3;
        typedef float (*tUnary)(float);
        static const tUnary kFunctions[] = {
            [](float x) { return std::atan(x); }, [](float x) { return std::cos(x); },
            [](float x) { return std::exp(x); },  [](float x) { return std::log(x); },
            [](float x) { return std::sin(x); },  [](float x) { return std::sqrt(x); },
            [](float x) { return std::tan(x); },
        };
        tWord w = Pop();
        float r = kFunctions[family](variant == 1 ? WF(w) : ToF(w));
        PushF(r);
        return;
    }
    switch (code) {
    case OP_AB:
    case OP_ABFI: {
        int32_t v = PopI();
        Push(v < 0 ? 0u - static_cast<tWord>(v) : static_cast<tWord>(v));
        break;
    }
    case OP_ABF:
        Push(Pop() & 0x7FFFFFFFu);
        break;
    case OP_LN: {
        const char* s = WordToPtr<const char>(Pop());
        Push(s ? static_cast<tWord>(std::strlen(s)) : 0);
        break;
    }
    case OP_RN:
        Push(static_cast<tWord>(Random15()));
        break;
    case OP_MXI:
    case OP_MXF:
    case OP_MXFI:
    case OP_MXIF:
    case OP_MNI:
    case OP_MNF:
    case OP_MNFI:
    case OP_MNIF: {
        bool max = code <= OP_MXIF;
        int variant = code - (max ? OP_MXI : OP_MNI);
        tWord bw = Pop();
        tWord aw = Pop();
        // On a tie both families give b.
        if (variant == VAR_I) {
            int32_t a = WI(aw), b = WI(bw);
            Push(static_cast<tWord>((max ? a > b : a < b) ? a : b));
        } else {
            float a = variant == VAR_IF ? ToF(aw) : WF(aw);
            float b = variant == VAR_FI ? ToF(bw) : WF(bw);
            PushF((max ? a > b : a < b) ? a : b);
        }
        break;
    }
    case OP_CLMP: {
        float hi = PopF();
        float lo = PopF();
        float v = PopF();
        PushF(v < lo ? lo : v <= hi ? v : hi);
        break;
    }
    case OP_SCAP: {
        tWord w = Pop();
        char* text = WordToPtr<char>(w);
        // The unit's constants are shared by every use: a copy owned by the scope is converted.
        if (text && IsConstantText(text)) {
            text = NewText(text, std::strlen(text));
            PushBlock(text);
        } else {
            Push(w);
        }
        for (char* c = text; c && *c; ++c)
            if (*c >= 'a' && *c <= 'z')
                *c = static_cast<char>(*c - ('a' - 'A'));
        break;
    }
    case OP_SLFT: {
        size_t n = NonNegative(PopI());
        tText t = PopText();
        PushBlock(NewText(t.text, std::min(n, t.length)));
        break;
    }
    case OP_SMI2: {
        size_t n = NonNegative(PopI());
        size_t at = NonNegative(PopI());
        tText t = PopText();
        if (at >= t.length)
            Push(t.Inside(t.length));
        else
            PushBlock(NewText(t.text + at, std::min(n, t.length - at)));
        break;
    }
    case OP_SMID: {
        size_t at = NonNegative(PopI());
        tText t = PopText();
        Push(t.Inside(std::min(at, t.length)));
        break;
    }
    case OP_SRGH: {
        size_t keep = NonNegative(PopI());
        tText t = PopText();
        Push(keep >= t.length ? t.word : t.Inside(t.length - keep));
        break;
    }
    case OP_STST: {
        const char* t = Text(Pop());
        const char* s = Text(Pop());
        const char* at = std::strstr(s, t);
        Push(at ? static_cast<tWord>(at - s) : static_cast<tWord>(-1));
        break;
    }
    case OP_ATOI: {
        const char* s = Text(Pop());
        while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
            ++s;
        bool negative = *s == '-';
        if (*s == '-' || *s == '+')
            ++s;
        int64_t v = 0;
        for (; *s >= '0' && *s <= '9'; ++s)
            if (v <= INT32_MAX)
                v = v * 10 + (*s - '0');
        v = negative ? -v : v;
        Push(static_cast<tWord>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v));
        break;
    }
    case OP_ATOF: {
        const char* s = Text(Pop());
        while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
            ++s;
        if (*s == '+' && s[1] != '-')
            ++s;
        double v = 0;
        // The "C" locale's number form whatever the process locale is.
        std::from_chars(s, s + std::strlen(s), v, std::chars_format::general);
        PushF(static_cast<float>(v));
        break;
    }
    case OP_ALOC: {
        int32_t n = PopI();
        if (n < 0) {
            g_log.Print(LOG_SCRIPTER, "Negative buffer size %i IP: %i\n", n, m_current->ip);
            n = 0;
        }
        // Cleared, so it reads as an empty text; a print may fill its room.
        PushBlock(static_cast<char*>(std::calloc(static_cast<size_t>(n) + 1, 1)), n);
        break;
    }
    default:  // the string and vector forms of max and min, codes past OP_ALOC
        Unimplemented();
        break;
    }
}

// --- native calls -----------------------------------------------------------

cExportKey* cVMachine::MemberRecord(int32_t c, int32_t a)
{
    if (c < 0 || c >= g_classImportCount || !g_classImports)
        return nullptr;
    int32_t id = g_classImports[c];
    cExportInf* inf = nullptr;
    if (id == -1)
        inf = g_baseExportInf;
    else if (g_replicators && id >= 0 && id < g_replicators->GetSize() && (*g_replicators)[id])
        inf = (*g_replicators)[id]->exportInf;
    if (!inf || !inf->functions || a < 0 || a > inf->functions->last)
        return nullptr;
    return inf->functions->items[a];
}

cExportKey* cVMachine::GlobalRecord(int32_t a)
{
    if (a < 0 || a >= g_fncImportCount || !g_fncImports || !g_exportFunctions)
        return nullptr;
    int32_t at = g_fncImports[a];
    return at >= 0 && at <= g_exportFunctions->last ? g_exportFunctions->items[at] : nullptr;
}

cExportKey* cVMachine::GlobalVariable(int32_t a)
{
    if (a < 0 || a >= g_varImportCount || !g_varImports || !g_exportVariables) {
        g_log.Print(LOG_SCRIPTER, "Variable import out of range %i\n", a);
        return nullptr;
    }
    int32_t at = g_varImports[a];
    return at >= 0 && at <= g_exportVariables->last ? g_exportVariables->items[at] : nullptr;
}

void cVMachine::TakeArgs(int count)
{
    if (count > ARG_WORDS)
        count = ARG_WORDS;
    for (int i = count; i >= 1; --i)
        Arg(i) = Pop();
}

void cVMachine::FunctionCall(cExportKey* record, cBaseClass* object)
{
    if (!record || !object || !record->address) {
        g_log.Print(LOG_SCRIPTER, "Invalid function call\n");
        // The code after the call expects its result word: give it a zero one.
        if (record && record->type != TYPE_VOID) {
            m_result[0] = 0;
            Push(0);
        }
        return;
    }
    tWord r;
    {
        tOverflowEnds native(false);
        r = CallMemberHandler(record->address, object, m_args);
    }
    if (record->type == TYPE_VOID)
        return;
    m_result[0] = r;
    Push(r);
}

void cVMachine::NativeMemberCall(int code, int32_t a)
{
    cState* caller = m_current;
    const int32_t ip = caller->ip;
    if (code == OP_CCB) {
        cExportKey* record = GlobalRecord(a);
        if (!record || !record->address) {
            g_log.Print(LOG_SCRIPTER, "Invalid function call\n");
            return;
        }
        TakeArgs(record->count);
        tWord r;
        {
            tOverflowEnds native(false);
            r = CallGlobalHandler(record->address, m_args);
        }
        m_current->ip = ip;
        if (record->type != TYPE_VOID) {
            m_result[0] = r;
            Push(r);
        }
        return;
    }
    cExportKey* record = MemberRecord(PopI(), a);
    cBaseClass* object;
    if (code == OP_CCL) {
        tWord* holder = WordToPtr<tWord>(Pop());
        object = holder ? WordToPtr<cBaseClass>(*holder) : nullptr;
    } else if (code == OP_CCEL) {
        object = WordToPtr<cBaseClass>(caller->objectPtr[0]);
    } else {
        object = WordToPtr<cBaseClass>(Pop());
    }
    TakeArgs(record ? record->count : 0);
    FunctionCall(record, object);
    m_current->ip = ip;
    if (code == OP_CMLL && record && object && record->latent) {
        // The called object's script waits; it resumes at the prologue.
        cObjRecord* target = GetObject(object->m_objectID);
        if (target && target->state && target->state != m_current) {
            target->state->ip = -1;
            target->SwitchToSec();
        }
    }
}

bool cVMachine::ExecSpc(int code, int32_t a)
{
    if (code != OP_CCLL) {
        Unimplemented();
        return false;
    }
    cState* caller = m_current;
    const int32_t ip = caller->ip;
    cExportKey* record = MemberRecord(PopI(), a);
    cBaseClass* object = WordToPtr<cBaseClass>(caller->objectPtr[0]);
    TakeArgs(record ? record->count : 0);
    FunctionCall(record, object);
    m_current->ip = ip;
    // A latent native that began no wait (WaitForEvent(0)) lets the script go on at once.
    if (!record || !object || !record->latent || !object->m_latentActive)
        return false;
    cObjRecord* self = GetObject(object->m_objectID);
    if (!self || self->state != m_current) {
        g_log.Print(LOG_SCRIPTER, "Latent call outside its object IP: %i\n", ip);
        return false;
    }
    self->SwitchToSec();
    return true;
}

// --- entry points -----------------------------------------------------------

int cVMachine::ExecuteDirect(int start, int frameWords, cState* state, int resume, int)
{
    TRACE_BEGIN("cVMachine::ExecuteDirect");
    if (!state || !state->dataStack || !state->callStack)
        return 1;
    const int depth = m_stateStack->GetTop();
    EntrySwitch(state);
    const int32_t outerCallTop = state->runCallTop;
    tWord* const outerObjectPtr = state->runObjectPtr;
    if (!resume) {
        // The caller's three words are on the call stack: a failed run unwinds to them.
        state->runCallTop = state->callStack->GetTop();
        state->runObjectPtr = state->objectPtr;
        int32_t t = WI(state->callStack->Pop());
        if (tWord* fp = state->dataStack->GetBase(t + 1)) {
            state->framePtr = fp;
            state->dataStack->SetTop(t + frameWords);
        }
        state->callStack->Push(static_cast<tWord>(t));
        state->callStack->Push(PROLOGUE_PESA_RETURN);
    }
    const int r = ExecuteFrom(start);
    if (!r) {
        m_current = m_stateStack->Pop();
        return 0;
    }
    if (r == RUN_FAILED) {
        UnwindSwitches(depth + 1);
        state->callStack->SetTop(state->runCallTop);
        state->objectPtr = state->runObjectPtr;
    }
    if (!resume) {
        state->runCallTop = outerCallTop;
        state->runObjectPtr = outerObjectPtr;
    }
    // A run that ended without its OP_PESA still gives the caller's state back.
    while (m_stateStack->GetTop() > depth)
        m_current = m_stateStack->Pop();
    state->dataStack->SetTop(WI(state->callStack->Pop()));
    ReleaseScope(WI(state->callStack->Pop()), state);
    if (tWord* fp = WordToPtr<tWord>(state->callStack->Pop()))
        state->framePtr = fp;
    return r == RUN_FAILED ? RUN_FAILED : 1;
    TRACE_END;
}

int cVMachine::ConstructClass(int start, cState* state)
{
    TRACE_BEGIN("cVMachine::ConstructClass");
    if (!state)
        return 1;
    const int depth = m_stateStack->GetTop();
    EntrySwitch(state);
    const tStateMark mark = MarkState(state);
    int32_t ip = state->ip;
    const int r = ExecuteFrom(start);
    if (!r) {
        m_current = m_stateStack->Pop();
        return 0;
    }
    if (r == RUN_FAILED) {
        UnwindSwitches(depth + 1);
        RestoreState(mark);
    }
    while (m_stateStack->GetTop() > depth)
        m_current = m_stateStack->Pop();
    state->ip = ip;
    // A construction that overflowed did not finish: it failed.
    return r == RUN_FAILED ? 0 : 1;
    TRACE_END;
}

// --- unwinding a failed run ---------------------------------------------------

cVMachine::tStateMark cVMachine::MarkState(cState* s)
{
    return tStateMark{s,
                      s->dataStack ? s->dataStack->GetTop() : -1,
                      s->callStack ? s->callStack->GetTop() : -1,
                      s->ResourceCount(),
                      s->framePtr,
                      s->objectPtr};
}

void cVMachine::RestoreState(const tStateMark& m)
{
    cState* s = m.state;
    ReleaseScope(m.resources, s);
    if (s->dataStack)
        s->dataStack->SetTop(m.dataTop);
    if (s->callStack)
        s->callStack->SetTop(m.callTop);
    s->framePtr = m.framePtr;
    s->objectPtr = m.objectPtr;
}

void cVMachine::SwitchMark(cState* target)
{
    m_stateStack->Push(m_current);
    const size_t at = static_cast<size_t>(m_stateStack->GetTop());
    if (m_switchMarks.size() <= at)
        m_switchMarks.resize(at + 1);
    m_switchMarks[at] = MarkState(target);
}

void cVMachine::EntrySwitch(cState* state)
{
    m_stateStack->Push(m_current);
    const size_t at = static_cast<size_t>(m_stateStack->GetTop());
    if (at < m_switchMarks.size())
        m_switchMarks[at].state = nullptr;
    m_current = state;
}

void cVMachine::UnwindSwitches(int depth)
{
    while (m_stateStack->GetTop() > depth) {
        const size_t at = static_cast<size_t>(m_stateStack->GetTop());
        if (at < m_switchMarks.size() && m_switchMarks[at].state) {
            RestoreState(m_switchMarks[at]);
            m_switchMarks[at].state = nullptr;
        }
        m_current = m_stateStack->Pop();
    }
}
