// Hand-assembled programs for the script machine: the code prologue, instruction
// builders and word helpers shared by the interpreter and native call tests.
#pragma once
#include "Script/Instructions.h"
#include "Script/Runtime/NativeThunk.h"
#include "Script/Runtime/VMachine.h"

#include <cstring>
#include <vector>

inline tWord Fw(float f)
{
    return ResultWord(f);
}

inline float Wf(tWord w)
{
    return tWordArg<float>::Get(w);
}

inline tWord Iw(int32_t i)
{
    return static_cast<tWord>(i);
}

inline tInstruction Sys(int code, int32_t a = 0)
{
    return {CAT_SYS, code, a};
}
inline tInstruction Mat(int code)
{
    return {CAT_MAT, code, 0};
}
inline tInstruction Bin(int code)
{
    return {CAT_BIN, code, 0};
}
inline tInstruction Asg(int code, int32_t a = 0)
{
    return {CAT_ASG, code, a};
}
inline tInstruction Slt(int code, int32_t a = 0)
{
    return {CAT_SLT, code, a};
}
inline tInstruction Fnc(int code)
{
    return {CAT_FNC, code, 0};
}
inline tInstruction Spc(int code, int32_t a = 0)
{
    return {CAT_SPC, code, a};
}

// The four prologue instructions followed by the body: the body starts at address 4.
inline std::vector<tInstruction> Program(std::vector<tInstruction> body)
{
    std::vector<tInstruction> code = {Sys(OP_NPP), Sys(OP_PESA), Sys(OP_NPP), Sys(OP_PPSA)};
    code.insert(code.end(), body.begin(), body.end());
    return code;
}

inline void Load(cVMachine& vm, const std::vector<tInstruction>& code)
{
    vm.SetCode(code.data(), static_cast<int>(code.size()));
}

// The words of a state's data stack from word 0 to its top.
inline std::vector<tWord> DataWords(cState* s)
{
    cVMStack* d = s->dataStack;
    return std::vector<tWord>(d->GetPointer(), d->GetPointer() + d->GetTop() + 1);
}

inline void PushAll(cState* s, const std::vector<tWord>& words)
{
    for (tWord w : words)
        s->dataStack->Push(w);
}
