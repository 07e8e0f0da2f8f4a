/*
 * Hands out compile-lifetime memory by moving a cursor through fixed-size chunks that belong to
 * pools, with one current pool per arena. A registry shared by all arenas keeps every chunk sorted
 * by address, so Free can reach an object's chunk, and from it the pool, using only the pointer.
 * Each pool counts its live objects. When the count drops to zero, a current pool keeps only its
 * oldest chunk for reuse, and a pool that Begin retired is freed whole. Under AddressSanitizer,
 * freed bytes stay poisoned until they are handed out again.
 */
#include "Script/Compiler/CompileArena.h"

#include <algorithm>
#include <new>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ZD_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZD_ARENA_ASAN 1
#endif
#endif
#ifdef ZD_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#define ZD_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ZD_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ZD_POISON(p, n) ((void)(p), (void)(n))
#define ZD_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Chunks are 131072 bytes, and every request is rounded up to a multiple of 8.
enum : size_t { CHUNK_SIZE = size_t(1) << 17, ALIGN = 8 };

// Header at the start of each chunk: the pool that owns it and the next older chunk in that pool's
// list.
struct tChunk {
    cCompileArena::tPool* pool;
    tChunk* next;
};

// Offset of the first object in a chunk: the header size rounded up to 8, for example 16 when
// pointers are 8 bytes.
const size_t kFirst = (sizeof(tChunk) + ALIGN - 1) & ~size_t(ALIGN - 1);

// Every chunk of every arena by address, so that an object finds its chunk (and the chunk
// its pool) without a header of its own. Objects are mostly freed near the last one freed.
struct tRegistry {
    // Kept sorted by address so that Find can binary-search.
    std::vector<tChunk*> chunks;
    tChunk* last = nullptr;

    static bool Inside(const tChunk* c, const void* p)
    {
        const char* at = static_cast<const char*>(p);
        return at >= reinterpret_cast<const char*>(c) && at < reinterpret_cast<const char*>(c) + CHUNK_SIZE;
    }
    bool Add(tChunk* c)
    {
        try {
            // Inserting at upper_bound keeps the order. A failed growth reports false, so Allocate
            // frees the chunk instead of using one that Find could never locate.
            chunks.insert(std::upper_bound(chunks.begin(), chunks.end(), c), c);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    void Remove(tChunk* c)
    {
        auto at = std::lower_bound(chunks.begin(), chunks.end(), c);
        if (at != chunks.end() && *at == c)
            chunks.erase(at);
        if (last == c)
            last = nullptr;
    }
    tChunk* Find(const void* p)
    {
        if (last && Inside(last, p))
            return last;
        // upper_bound yields the first chunk starting after p, so the chunk before it is the only
        // candidate. With p 500 bytes into chunk A, upper_bound lands on the next chunk, A is
        // taken, and Inside accepts it because 500 < CHUNK_SIZE.
        auto at = std::upper_bound(chunks.begin(), chunks.end(), p,
                                   [](const void* q, const tChunk* c) { return q < static_cast<const void*>(c); });
        if (at == chunks.begin())
            return nullptr;
        tChunk* c = *(at - 1);
        if (!Inside(c, p))
            return nullptr;
        last = c;
        return c;
    }
};

// Never destroyed: objects may be deleted during the program's exit.
tRegistry& Registry()
{
    static tRegistry* registry = new tRegistry;
    return *registry;
}

}  // namespace

struct cCompileArena::tPool {
    // cursor and end bound the unused space of the newest chunk only.
    tChunk* chunks = nullptr;  // the newest first
    char* cursor = nullptr;
    char* end = nullptr;
    // Objects allocated minus objects freed, over all chunks of the pool.
    size_t live = 0;
    // Cleared by Begin; from then on the last Free deletes the pool.
    bool current = true;

    // Each released chunk leaves the registry before it is freed, so Find never returns freed
    // memory. The kept chunk becomes the only one, with its cursor back at the first object.
    void FreeChunks(tChunk* keep)
    {
        for (tChunk* c = chunks; c;) {
            tChunk* next = c->next;
            if (c != keep) {
                Registry().Remove(c);
                ZD_UNPOISON(c, CHUNK_SIZE);
                std::free(c);
            }
            c = next;
        }
        chunks = keep;
        if (keep) {
            keep->next = nullptr;
            cursor = reinterpret_cast<char*>(keep) + kFirst;
            end = reinterpret_cast<char*>(keep) + CHUNK_SIZE;
        } else {
            cursor = end = nullptr;
        }
    }
};

cCompileArena::~cCompileArena()
{
    // A pool that still has live objects is only retired here, and Free deletes it along with its
    // last object.
    Begin();
}

void* cCompileArena::Allocate(size_t size)
{
    // Example: 13 becomes 16. A request of 0 is refused, as is anything larger than a chunk's
    // usable space, since it could never fit.
    size = (size + ALIGN - 1) & ~size_t(ALIGN - 1);
    if (size == 0 || size > CHUNK_SIZE - kFirst)
        return nullptr;
    if (!m_current)
        m_current = new tPool;
    tPool* pool = m_current;
    // When the newest chunk's remaining space is too small, a new chunk becomes the newest and the
    // old chunk's tail stays unused.
    if (size_t(pool->end - pool->cursor) < size) {
        void* block = std::malloc(CHUNK_SIZE);
        if (!block)
            return nullptr;
        tChunk* chunk = static_cast<tChunk*>(block);
        if (!Registry().Add(chunk)) {
            std::free(block);
            return nullptr;
        }
        chunk->pool = pool;
        chunk->next = pool->chunks;
        pool->chunks = chunk;
        pool->cursor = static_cast<char*>(block) + kFirst;
        pool->end = static_cast<char*>(block) + CHUNK_SIZE;
    }
    void* p = pool->cursor;
    pool->cursor += size;
    ++pool->live;
    ZD_UNPOISON(p, size);
    return p;
}

void* cCompileArena::AllocateOrThrow(size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}

void cCompileArena::Free(void* p, size_t size)
{
    if (!p)
        return;
    ZD_POISON(p, size);
    tChunk* chunk = Registry().Find(p);
    if (!chunk)
        return;
    tPool* pool = chunk->pool;
    // Only the pool's last live object does more than count down.
    if (--pool->live > 0)
        return;
    if (pool->current) {
        // Nothing of it is alive: its first chunk serves again.
        tChunk* oldest = pool->chunks;
        while (oldest && oldest->next)
            oldest = oldest->next;
        pool->FreeChunks(oldest);
        return;
    }
    pool->FreeChunks(nullptr);
    delete pool;
}

void cCompileArena::Begin()
{
    tPool* pool = m_current;
    m_current = nullptr;
    if (!pool)
        return;
    // An empty pool is freed at once; otherwise it waits for its last Free.
    if (pool->live == 0) {
        pool->FreeChunks(nullptr);
        delete pool;
    } else {
        pool->current = false;
    }
}

void cCompileArena::Discard()
{
    tPool* pool = m_current;
    // The next Allocate makes a fresh pool.
    m_current = nullptr;
    if (pool) {
        pool->FreeChunks(nullptr);
        delete pool;
    }
}
