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
    // Without mappings, large blocks come from the break too; keep freed space at the top rather
    // than moving the break down and up again for a renderer's per-frame buffers.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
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
