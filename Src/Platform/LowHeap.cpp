#include "Platform/LowHeap.h"

#include <malloc.h>
#include <cstdio>
#include <cstdlib>

namespace {
bool s_active = false;
}

// Runs before every other constructor of the program: from here on malloc never
// maps memory of its own, so every block comes from the program break, which
// lies just above the (non-position-independent) program image.
__attribute__((constructor(101))) static void LowHeapInit()
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_ARENA_MAX, 1);
    s_active = true;
}

bool LowHeapActive()
{
    return s_active;
}

void PtrAboveWord(const void* p)
{
    std::fprintf(stderr, "fatal: pointer %p does not fit a 32-bit script word\n", p);
    std::abort();
}
