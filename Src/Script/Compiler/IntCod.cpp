/*
 * Arena allocation for intermediate instructions, constructors that keep any argument as 32 bits,
 * and list deletion. Every constructor goes through Init, which also resets defRef, unit and
 * number. Pool calls bracket code generation, so instructions made after BeginPool can be dropped
 * together by DiscardPool.
 */
#include "Script/Compiler/IntCod.h"

#include <cstring>

#include "Script/Compiler/CompileArena.h"

void* cIntCod::operator new(size_t size) { return ArenaOf<cIntCod>().AllocateOrThrow(size); }

// The nothrow form uses Allocate rather than AllocateOrThrow.
void* cIntCod::operator new(size_t size, const std::nothrow_t&) noexcept { return ArenaOf<cIntCod>().Allocate(size); }

void cIntCod::operator delete(void* p, size_t size) noexcept { cCompileArena::Free(p, size); }

void cIntCod::BeginPool() { ArenaOf<cIntCod>().Begin(); }

void cIntCod::DiscardPool() { ArenaOf<cIntCod>().Discard(); }

void cIntCod::Init(int c, int o, uint32_t bits, cIntCod* n, cIntCod* t)
{
    category = c;
    opcode = o;
    // Copying the bits keeps a float's pattern intact. For example, 1.0f is stored as 0x3F800000,
    // and FloatArgument reads it back as 1.0f.
    std::memcpy(&argument, &bits, sizeof argument);
    defRef = nullptr;
    unit = -1;
    number = 0;
    next = n;
    target = t;
}

static uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

cIntCod::cIntCod(int c, int o, int a, cIntCod* n, cIntCod* t) { Init(c, o, uint32_t(a), n, t); }
cIntCod::cIntCod(int c, int o, unsigned a, cIntCod* n, cIntCod* t) { Init(c, o, a, n, t); }
cIntCod::cIntCod(int c, int o, float a, cIntCod* n, cIntCod* t) { Init(c, o, FloatBits(a), n, t); }
cIntCod::cIntCod(int c, int o, long a, cIntCod* n, cIntCod* t) { Init(c, o, uint32_t(a), n, t); }
cIntCod::cIntCod(int c, int o, unsigned long a, cIntCod* n, cIntCod* t) { Init(c, o, uint32_t(a), n, t); }
// Wider integers keep only their low 32 bits. For example, 0x100000005LL is stored as 5.
cIntCod::cIntCod(int c, int o, long long a, cIntCod* n, cIntCod* t) { Init(c, o, uint32_t(a), n, t); }
cIntCod::cIntCod(int c, int o, unsigned long long a, cIntCod* n, cIntCod* t) { Init(c, o, uint32_t(a), n, t); }

float cIntCod::FloatArgument() const
{
    float f;
    std::memcpy(&f, &argument, sizeof f);
    return f;
}

void cIntCod::DeleteList(cIntCod* first)
{
    while (first) {
        // next is read before the delete, since the node's memory goes back to the arena.
        cIntCod* next = first->next;
        delete first;
        first = next;
    }
}
