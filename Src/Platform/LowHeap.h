// Script words are 32 bits, and some of them hold pointers. The heap is kept
// below 4 GiB (see LowHeap.cpp) and a pointer becomes a word only through
// PtrToWord, a word a pointer only through WordToPtr.
#pragma once
#include <cstdint>

typedef uint32_t tWord;

// Stops the program with a clear message: the pointer lies above 4 GiB.
[[noreturn]] void PtrAboveWord(const void* p);

// Inline: the interpreter converts pointers on its hot path.
inline tWord PtrToWord(const void* p)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(p);
    if (v > 0xFFFFFFFFu)
        PtrAboveWord(p);
    return static_cast<tWord>(v);
}

template <class T = void>
inline T* WordToPtr(tWord w)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(w));
}

// True once the start-up hook has confined the heap to the program break.
bool LowHeapActive();
