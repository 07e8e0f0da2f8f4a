// The class manager's per-frame passes, its execution entry points and the object states.
// A base function runs as the script override of the object's class or current state
// when there is one, else as the native object's operation.
#include "Script/Runtime/ClassManager.h"

#include "Core/Exceptions.h"
#include "Core/StrHash.h"
#include "Script/Runtime/BaseClass.h"
#include "Script/Runtime/Export.h"
#include "Script/Runtime/NativeThunk.h"
#include "Script/Runtime/ScrClass.h"
#include "Script/Runtime/State.h"
#include "Script/Runtime/VMachine.h"
#include "Script/ScriptTypes.h"

#include <cstdarg>
#include <cstring>

namespace {

// Copies the float's bits into a word unchanged instead of converting the value, so a frame time
// of 0.5 reaches the script as a float and is not truncated to 0.
tWord FloatWord(float f)
{
    tWord w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

// Reads count words of a variadic list into buffer (count is at most ARG_WORDS).
void ReadList(tWord* buffer, int count, va_list list)
{
    // Each argument is read as one tWord, so callers must pass word-sized values, exactly count of
    // them.
    for (int i = 0; i < count; ++i)
        buffer[i] = va_arg(list, tWord);
}

}  // namespace

// --- the call protocol --------------------------------------------------------

int cClassManager::RunScript(cObjRecord* record, int entry, int frameWords, const tWord* args, int count,
                             int resultWords)
{
    // Guard: with no machine, state or stacks, or an entry outside the machine's code, nothing
    // runs and the result is 1.
    cState* s = record ? record->state : nullptr;
    if (!vm || !s || !s->dataStack || !s->callStack || entry < 0 || entry >= vm->GetCodeCount())
        return 1;
    // Three words go onto the call stack in this order: the current frame pointer, the resource
    // count and the data-stack top. Only then are the argument words pushed onto the data stack.
    s->callStack->Push(PtrToWord(s->framePtr));
    s->callStack->Push(static_cast<tWord>(s->ResourceCount()));
    s->callStack->Push(static_cast<tWord>(s->dataStack->GetTop()));
    // A null args still pushes count words, all 0.
    for (int i = 0; i < count; ++i)
        s->dataStack->Push(args ? args[i] : 0);
    // The frame holds the parameters whatever the entry says.
    int r = vm->ExecuteDirect(entry, frameWords > count ? frameWords : count, s, 0, 0);
    // Results are popped only after a positive return, so a suspended (0) or failed run leaves the
    // data stack as the machine left it.
    if (r > 0)  // a failed run left no results
        for (int i = 0; i < resultWords; ++i)
            s->dataStack->Pop();
    return r;
}

// The lookup table and its length both depend on the current state. State -1 uses the class's
// baseCount; any other state uses that state's baseCount. With no table the count is 0. An entry
// below 0 means the function is not overridden.
const tFncEntry* cClassManager::Override(cObjRecord* record, int id)
{
    cScrClass* c = record->scrClass;
    if (!c)
        return nullptr;
    tFncEntry* table = c->GetAtb(record->currentState);
    // For example, in state 2 with a baseCount of 5, an id of 7 finds nothing and the native
    // operation runs.
    int count = record->currentState < 0 ? c->baseCount : table ? c->states->items[record->currentState]->baseCount : 0;
    if (!table || id < 0 || id >= count || table[id].entry < 0)
        return nullptr;
    return &table[id];
}

// Returns 1 whenever an override exists, even if RunScript could not run it, so the native
// fallback is skipped in that case too.
int cClassManager::RunScriptBaseFunction(cObjRecord* record, int id, const tWord* words, int count)
{
    const tFncEntry* e = Override(record, id);
    if (!e)
        return 0;
    RunScript(record, e->entry, e->frameSize, words, count, 0);
    return 1;
}

// --- per-frame passes ---------------------------------------------------------

void cClassManager::UpdateRecord(cObjRecord* record, float frameTime, bool inactiveTest)
{
    // Resolving first lets the native pointer and ID be picked up from the frame. Lifetime then
    // grows for every visited record, inactive ones included.
    cBaseClass* native = record->ResolveNative();
    if (native)
        native->AddLifeTime(frameTime);
    cState* s = record->state;
    int resume = -1;
    int goOn = 1;
    // LatentCare decides whether the wait goes on. 0 stops this update entirely; 1 means the wait
    // is over and the saved registers come back.
    if (native && native->m_latentActive) {
        goOn = native->LatentCare();
        if (goOn == 1 && s) {
            record->BackNormal();
            resume = s->ip;
            // The resume point is consumed: a later wait that suspended no script (a Pause
            // asked for by native code) must not continue this one again.
            s->resumeIp = SCRIPT_NO_IP;
            // A resume point of 0 or less means no script was suspended, so the object pointer is
            // reset to the bottom of the data stack.
            if (resume <= 0)
                s->objectPtr = record->FrameWord(0);
        }
    }
    // Only UpdateAll asks for this test. An inactive object gets UpdateInactive instead of its
    // update, whatever the latent outcome.
    if (inactiveTest && (record->flags & OBJF_INACTIVE)) {
        // The wait that ended here is not continued: its frame is dropped, so the next
        // update does not start on top of it.
        if (resume >= 0)
            record->SwitchToBack();
        if (native)
            native->UpdateInactive(frameTime);
        return;
    }
    if (!goOn)
        return;
    // A positive resume point continues the suspended script in place of this frame's Update. An
    // address beyond the machine's code drops the frame instead.
    if (resume > 0) {
        if (vm && resume < vm->GetCodeCount())
            vm->ExecuteDirect(resume, 0, s, 1, 0);
        else
            record->SwitchToBack();
        return;
    }
    // The frame time is passed as the single argument word of the base Update. A script override
    // replaces the native Update completely.
    tWord time = FloatWord(frameTime);
    if (RunScriptBaseFunction(record, BASEFNC_UPDATE, &time, 1))
        return;
    if (native)
        native->Update(frameTime);
}

// last is read once, so records inserted beyond it during the pass wait until the next frame.
// Frozen and not-updated records are skipped here; inactive ones are handled in UpdateRecord.
void cClassManager::UpdateAll(float frameTime)
{
    TRACE_BEGIN("cClassManager::UpdateAll");
    const int last = LastIndex();
    for (int i = 0; i <= last; ++i) {
        cObjRecord* r = GetObject(i);
        if (!r || (r->flags & (OBJF_FROZEN | OBJF_NOT_UPDATED)))
            continue;
        UpdateRecord(r, frameTime, true);
    }
    TRACE_END;
}

// No flag is tested for a single update, so a frozen, not-updated or inactive object is still
// updated.
void cClassManager::UpdateOne(int objectID, float frameTime)
{
    TRACE_BEGIN("cClassManager::UpdateOne");
    if (cObjRecord* r = GetObject(objectID))
        UpdateRecord(r, frameTime, false);
    TRACE_END;
}

// A script Draw override replaces the native Draw rather than adding to it.
void cClassManager::DrawRecord(cObjRecord* record)
{
    if (RunScriptBaseFunction(record, BASEFNC_DRAW, nullptr, 0))
        return;
    if (cBaseClass* native = record->ResolveNative())
        native->Draw();
}

// Only OBJF_NOT_DRAWN is tested, so frozen and inactive objects are still drawn.
void cClassManager::DrawAll()
{
    TRACE_BEGIN("cClassManager::DrawAll");
    const int last = LastIndex();
    for (int i = 0; i <= last; ++i) {
        cObjRecord* r = GetObject(i);
        if (r && !(r->flags & OBJF_NOT_DRAWN))
            DrawRecord(r);
    }
    TRACE_END;
}

void cClassManager::DrawOne(int objectID)
{
    TRACE_BEGIN("cClassManager::DrawOne");
    if (cObjRecord* r = GetObject(objectID))
        DrawRecord(r);
    TRACE_END;
}

// --- execution entry points ---------------------------------------------------

int cClassManager::BaseParamCount(int id)
{
    // -1 for an unknown id, a missing parameter table, or more than ARG_WORDS parameters. Every
    // Execute entry point then does nothing.
    if (id < 0 || id > g_lastBaseFunctionID || !g_baseExportInf || !g_baseExportInf->functions ||
        id > g_baseExportInf->functions->last || !g_baseExportInf->functions->items[id])
        return -1;
    int n = g_baseExportInf->functions->items[id]->count;
    return n > ARG_WORDS ? -1 : n;
}

// The argument words come from the member buffer args, so callers fill it before calling. The
// Spawn note is given only when a script Spawn actually replaced the native one.
void cClassManager::ExecuteRecord(cObjRecord* record, int id, int count)
{
    if (RunScriptBaseFunction(record, id, args, count)) {
        if (id == BASEFNC_SPAWN)
            NoteScriptSpawn(record);
        return;
    }
    CallBaseFunction(record->ResolveNative(), id, args);
}

// The buffer is filled once and shared by all objects. Missing words read 0: with n 3 and count 1
// it holds {words[0], 0, 0}.
void cClassManager::ExecuteAllArgs(int id, const tWord* words, int count)
{
    TRACE_BEGIN("cClassManager::ExecuteAll");
    int n = BaseParamCount(id);
    if (n < 0)
        return;
    for (int i = 0; i < n; ++i)
        args[i] = words && i < count ? words[i] : 0;
    const int last = LastIndex();
    for (int i = 0; i <= last; ++i)
        if (cObjRecord* r = GetObject(i))
            ExecuteRecord(r, id, n);
    TRACE_END;
}

void cClassManager::ExecuteOneArgs(int objectID, int id, const tWord* words, int count)
{
    TRACE_BEGIN("cClassManager::ExecuteOne");
    // The parameter count comes from the base function, not from the caller's count; extra caller
    // words are ignored.
    int n = BaseParamCount(id);
    cObjRecord* r = GetObject(objectID);
    if (n < 0 || !r)
        return;
    for (int i = 0; i < n; ++i)
        args[i] = words && i < count ? words[i] : 0;
    ExecuteRecord(r, id, n);
    TRACE_END;
}

// Exactly as many variadic words are read as the base function has parameters, so the caller must
// pass that many.
void cClassManager::ExecuteAll(int id, ...)
{
    tWord words[ARG_WORDS];
    int n = BaseParamCount(id);
    if (n < 0)
        return;
    va_list list;
    va_start(list, id);
    ReadList(words, n, list);
    va_end(list);
    ExecuteAllArgs(id, words, n);
}

void cClassManager::ExecuteOne(int objectID, int id, ...)
{
    tWord words[ARG_WORDS];
    int n = BaseParamCount(id);
    if (n < 0)
        return;
    va_list list;
    va_start(list, id);
    ReadList(words, n, list);
    va_end(list);
    ExecuteOneArgs(objectID, id, words, n);
}

// Only objects of a script class take part. The parameter count comes from the handle and must fit
// the argument buffer.
void cClassManager::ExecuteByClassArgs(int objectID, tFncHandle* handle, const tWord* words, int count)
{
    TRACE_BEGIN("cClassManager::ExecuteByClass");
    cObjRecord* r = GetObject(objectID);
    if (!handle || !r || !r->scrClass || handle->paramCount < 0 || handle->paramCount > ARG_WORDS)
        return;
    const int n = handle->paramCount;
    for (int i = 0; i < n; ++i)
        args[i] = words && i < count ? words[i] : 0;
    cScrClass* c = r->scrClass;
    // The current state's own version of the function comes first.
    cStaClass* st = r->currentState >= 0 && c->states && r->currentState <= c->states->last
                        ? c->states->items[r->currentState]
                        : nullptr;
    // nameKey picks one of 32 hash buckets; the chain is then searched by name.
    if (st && st->fncHash && st->functions && handle->name && handle->nameKey >= 0 && handle->nameKey < 32) {
        for (cHNod* node = st->fncHash->buckets[handle->nameKey]->next; node; node = node->next) {
            if (!cStrHash::SameName(node->name, handle->name))
                continue;
            int at = node->value;
            cFncClass* f = at >= 0 && at <= st->functions->last ? st->functions->items[at] : nullptr;
            // The state's own entry wins only when the function has one inside the state's table.
            // A match without one ends the search and falls back to the class-level handle.
            if (f && st->ownTable && f->entry >= 0 && f->entry < st->ownCount) {
                const tFncEntry& e = st->ownTable[f->entry];
                RunScript(r, e.entry, e.frameSize, args, n, ResultWords(f->returnType));
                return;
            }
            break;
        }
    }
    if (!handle->native) {
        // localsSize is in bytes; dividing by 4 gives words, so 24 bytes make a frame of 6 words.
        RunScript(r, handle->entry, handle->localsSize / 4, args, n, ResultWords(handle->returnType));
        return;
    }
    // A native handle runs its member handler on the native object, when both exist.
    if (cBaseClass* native = r->ResolveNative())
        if (handle->handler)
            CallMemberHandler(handle->handler, native, args);
    TRACE_END;
}

// Reads exactly handle->paramCount variadic words, so the handle must be checked before the list
// is touched.
void cClassManager::ExecuteByClass(int objectID, tFncHandle* handle, ...)
{
    tWord words[ARG_WORDS];
    if (!handle || handle->paramCount < 0 || handle->paramCount > ARG_WORDS)
        return;
    va_list list;
    va_start(list, handle);
    ReadList(words, handle->paramCount, list);
    va_end(list);
    ExecuteByClassArgs(objectID, handle, words, handle->paramCount);
}

// --- variables and handles ----------------------------------------------------

int cClassManager::GetValue(int objectID, tVarHandle* handle)
{
    // Yields the variable's address, not its value. position is a byte offset: from the state's
    // object pointer for a script variable (kind 0 on a script class), else from the native
    // object.
    cObjRecord* r = GetObject(objectID);
    if (!r || !handle)
        return 0;
    cBaseClass* native = r->ResolveNative();
    char* base;
    if (r->scrClass && !handle->kind)
        base = reinterpret_cast<char*>(r->state ? r->state->objectPtr : nullptr);
    else
        base = reinterpret_cast<char*>(native);
    if (!base)
        return 0;
    // For example, a position of 8 gives the base address plus 8.
    return static_cast<int>(PtrToWord(base + handle->position));
}

int cClassManager::SetValueArgs(int objectID, tVarHandle* handle, int count, const tWord* values)
{
    cObjRecord* r = GetObject(objectID);
    // The words are copied into the member buffer before the destination is worked out.
    if (!r || !handle || count < 0 || count > ARG_WORDS)
        return 0;
    for (int i = 0; i < count; ++i)
        args[i] = values ? values[i] : 0;
    tWord* to;
    if (r->scrClass && !handle->kind) {
        // The script part: data words from the bottom of the object's stack, checked.
        int at = handle->position / 4;
        tWord* first = r->FrameWord(at);
        tWord* last = r->FrameWord(at + count - 1);
        if (!first || (count > 0 && !last))
            return 0;
        to = first;
    } else {
        // Native and non-script variables are written at the address GetValue gives; only a null
        // address is refused.
        to = WordToPtr<tWord>(static_cast<tWord>(GetValue(objectID, handle)));
        if (!to)
            return 0;
    }
    for (int i = 0; i < count; ++i)
        to[i] = args[i];
    return 1;
}

// Here count is supplied by the caller rather than taken from the variable.
int cClassManager::SetValue(int objectID, tVarHandle* handle, int count, ...)
{
    tWord words[ARG_WORDS];
    if (count < 0 || count > ARG_WORDS)
        return 0;
    va_list list;
    va_start(list, count);
    ReadList(words, count, list);
    va_end(list);
    return SetValueArgs(objectID, handle, count, words);
}

tFncHandle* cClassManager::GetFunctionHandle(const char* name, int classIndex)
{
    return vm ? vm->GetFncHandle(classIndex, name) : nullptr;
}

// The native object is resolved before the lookup, though its pointer is not used here. The handle
// is looked up by the record's class index.
tFncHandle* cClassManager::GetFunctionHandle(int objectID, const char* name)
{
    cObjRecord* r = GetObject(objectID);
    if (!r || !r->scrClass || !vm)
        return nullptr;
    r->ResolveNative();
    return vm->GetFncHandle(r->classIndex, name);
}

// A name not found in the hash, or an index outside the variable list, gives null.
cExportKey* cClassManager::GetVarKey(const char* name)
{
    if (!g_exportVarHash || !name || !g_exportVariables)
        return nullptr;
    int at = g_exportVarHash->Find(name);
    return at >= 0 && at <= g_exportVariables->last ? g_exportVariables->items[at] : nullptr;
}

// --- states -------------------------------------------------------------------

int cClassManager::GetCurrentState(int objectID)
{
    // -2 marks an unknown object, keeping it apart from -1, the default state.
    cObjRecord* r = GetObject(objectID);
    return r ? r->currentState : -2;
}

const char* cClassManager::GetCurrentStateName(int objectID)
{
    cObjRecord* r = GetObject(objectID);
    if (!r)
        return nullptr;
    // The default state has no entry in the state list, so its name is a fixed string.
    if (r->currentState == -1)
        return "Default State";
    return GetStateName(r->currentState, r->classIndex);
}

const char* cClassManager::GetStateName(int state, int classIndex)
{
    cScrClass* c = vm ? vm->GetClass(classIndex) : nullptr;
    if (!c || !c->states || state < 0 || state > c->states->last || !c->states->items[state])
        return nullptr;
    return c->states->items[state]->name;
}

// -2 for no class, no hash, a null name or an unknown name. The name-based SetState then rejects
// it, because it is below 0.
int cClassManager::GetStateID(const char* name, int classIndex)
{
    cScrClass* c = vm ? vm->GetClass(classIndex) : nullptr;
    if (!c || !c->stateHash || !name)
        return -2;
    int at = c->stateHash->Find(name);
    return at >= 0 ? at : -2;
}

int cClassManager::GetStateID(int objectID, const char* name)
{
    cObjRecord* r = GetObject(objectID);
    if (!r || !r->scrClass)
        return -2;
    return GetStateID(name, r->classIndex);
}

// Setting the current state again returns 1 without running End or Begin. A pending latent wait
// refuses the change.
int cClassManager::SetState(int objectID, int state)
{
    TRACE_BEGIN("cClassManager::SetState");
    cObjRecord* r = GetObject(objectID);
    if (!r)
        return 0;
    if (state == r->currentState)
        return 1;
    cBaseClass* native = r->ResolveNative();
    if (native && native->m_latentActive)
        return 0;
    cScrClass* c = r->scrClass;
    // Only listed states can be entered, so the default state -1 cannot be set here.
    if (!c || !c->states || state < 0 || state > c->states->last || !c->states->items[state])
        return 0;
    // Order matters: End is looked up in the old state, then the state and frame word 1 switch to
    // the new state's own table, so Begin runs the new state's override.
    EndOne(r);
    r->currentState = state;
    if (tWord* w = r->FrameWord(FRAME_FUNCTIONS))
        *w = PtrToWord(c->states->items[state]->ownTable);
    BeginOne(r);
    return 1;
    TRACE_END;
}

int cClassManager::SetState(int objectID, const char* name)
{
    cObjRecord* r = GetObject(objectID);
    if (!r)
        return 0;
    cBaseClass* native = r->ResolveNative();
    // The latent and script-class checks come before the name lookup, so a refused change returns
    // 0 even for the current state's name.
    if ((native && native->m_latentActive) || !r->scrClass)
        return 0;
    int state = GetStateID(name, r->classIndex);
    if (state == r->currentState)
        return 1;
    return SetState(objectID, state);
}

// A null record is ignored. A script Begin override replaces the native Begin.
void cClassManager::BeginOne(cObjRecord* record)
{
    if (!record || RunScriptBaseFunction(record, BASEFNC_BEGIN, nullptr, 0))
        return;
    if (cBaseClass* native = record->ResolveNative())
        native->Begin();
}

// Same as BeginOne: a script End override replaces the native End.
void cClassManager::EndOne(cObjRecord* record)
{
    if (!record || RunScriptBaseFunction(record, BASEFNC_END, nullptr, 0))
        return;
    if (cBaseClass* native = record->ResolveNative())
        native->End();
}
