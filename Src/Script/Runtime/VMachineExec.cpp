// Running a global script function from native code.
#include "Core/Exceptions.h"
#include "Core/StrHash.h"
#include "Script/Runtime/ScrClass.h"
#include "Script/Runtime/VMachine.h"
#include "Script/ScriptTypes.h"

#include <cstdarg>

namespace {

enum { MAX_EXECUTE_PARAMS = 17 };

}  // namespace

int ResultWords(int32_t type)
{
    switch (type) {
    case TYPE_INT:
    case TYPE_FLOAT:
    case TYPE_STRING:
    case TYPE_CHAR:
    case TYPE_BOOL:
        return 1;
    default:
        return 0;
    }
}

int cVMachine::GetFunctionIndex(const char* name)
{
    return m_fncHash && name ? m_fncHash->Find(name) : -1;
}

int cVMachine::GetClassID(const char* name)
{
    return m_classHash && name ? m_classHash->Find(name) : -1;
}

// The variadic forms read exactly one word per parameter: the list's closing -1 is read
// only for a function with more parameters than the caller gave.
int cVMachine::ExecuteList(int index, va_list list)
{
    cFncClass* f = index >= 0 && m_functions && index <= m_functions->last ? m_functions->items[index] : nullptr;
    if (!f || f->paramCount < 0 || f->paramCount > MAX_EXECUTE_PARAMS)
        return 0;
    int32_t args[MAX_EXECUTE_PARAMS];
    for (int i = 0; i < f->paramCount; ++i)
        args[i] = va_arg(list, int32_t);
    return ExecuteArgs(index, args, f->paramCount);
}

int cVMachine::Execute(int index, ...)
{
    va_list list;
    va_start(list, index);
    int r = ExecuteList(index, list);
    va_end(list);
    return r;
}

int cVMachine::Execute(const char* name, ...)
{
    va_list list;
    va_start(list, name);
    int r = ExecuteList(GetFunctionIndex(name), list);
    va_end(list);
    return r;
}

int cVMachine::ExecuteArgs(int index, const int32_t* args, int count)
{
    TRACE_BEGIN("cVMachine::Execute");
    cFncClass* f = index >= 0 && m_functions && index <= m_functions->last ? m_functions->items[index] : nullptr;
    cState* s = m_current;
    if (!f || f->paramCount < 0 || f->paramCount > MAX_EXECUTE_PARAMS || !s || !s->dataStack || !s->callStack ||
        f->entry < 0 || f->entry >= m_codeCount)
        return 0;
    cVMStack* data = s->dataStack;
    cVMStack* calls = s->callStack;
    const tStateMark mark = MarkState(s);
    const int depth = m_stateStack->GetTop();
    const int32_t t = data->GetTop();
    // The frame is pushed as the run's own instructions would: an overflow fails the call.
    bool ready = false;
    try {
        tOverflowEnds overflowEnds(true);
        calls->Push(PtrToWord(s->framePtr));
        calls->Push(static_cast<tWord>(s->ResourceCount()));
        // Parameters the caller did not give read 0.
        for (int i = 0; i < f->paramCount; ++i)
            data->Push(i < count && args ? static_cast<tWord>(args[i]) : 0);
        if (tWord* fp = data->GetBase(t + 1)) {
            s->framePtr = fp;
            data->SetTop(t + 1 + f->localsSize / 4);
        }
        calls->Push(static_cast<tWord>(t));
        // Returning to the code count ends the run.
        calls->Push(static_cast<tWord>(m_codeCount));
        ready = true;
    } catch (const cStackOverflow&) {
    }
    const int r = ready ? ExecuteFrom(f->entry) : RUN_FAILED;
    if (r == RUN_FAILED) {
        // Unwound to where the call began: the caller sees no result and a failed call.
        UnwindSwitches(depth);
        RestoreState(mark);
        m_current = s;
        m_resultType = f->returnType;
        for (tWord& w : m_result)
            w = 0;
        return 0;
    }
    data->SetTop(static_cast<int32_t>(calls->Pop()));
    const int32_t from = static_cast<int32_t>(calls->Pop());
    // A string that the function made and returns is the machine's until the next one.
    const int words = ResultWords(f->returnType);
    if (words > 0 && data->GetTop() - words >= t)
        KeepResultBlocks(s, from, data->GetBase(data->GetTop() - words + 1), words);
    ReleaseScope(from, s);
    if (tWord* fp = WordToPtr<tWord>(calls->Pop()))
        s->framePtr = fp;
    m_resultType = f->returnType;
    // Only words the function left above the caller's top are its result: a function
    // that returned none must not take the caller's words.
    for (int i = ResultWords(f->returnType) - 1; i >= 0 && data->GetTop() > t; --i)
        m_result[i] = data->Pop();
    return 1;
    TRACE_END;
}
