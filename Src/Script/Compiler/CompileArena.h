// Memory for the objects that live as long as one compile (syntax tree nodes, intermediate
// instructions): carved in order from large chunks instead of a heap block each. A pool lives
// while any of its objects does; Begin starts a new one for the next compile, and the old one
// goes with its last object. Deleting an object only counts it: its memory comes back with
// the pool's.
#pragma once
#include <cstddef>

class cCompileArena {
public:
    cCompileArena() = default;
    ~cCompileArena();
    cCompileArena(const cCompileArena&) = delete;
    cCompileArena& operator=(const cCompileArena&) = delete;

    // Null when the heap is exhausted.
    void* Allocate(size_t size);
    // The same for operator new: std::bad_alloc when the heap is exhausted.
    void* AllocateOrThrow(size_t size);
    // The object (size bytes) leaves its pool; a pool no longer current goes with its last
    // object. Under AddressSanitizer the object's bytes are poisoned until reused.
    static void Free(void* p, size_t size);
    // Later objects go into a new pool.
    void Begin();
    // Frees the current pool with every object still in it, without destructors (their
    // holders have let them go), and begins a new one.
    void Discard();

    struct tPool;

private:
    tPool* m_current = nullptr;
};

// The one arena of a class's objects. Never destroyed: an object may be deleted during the
// program's exit.
template <class T>
cCompileArena& ArenaOf()
{
    static cCompileArena* arena = new cCompileArena;
    return *arena;
}
