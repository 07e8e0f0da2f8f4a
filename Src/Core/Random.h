// The one random generator of the engine: 15-bit values (0 to 32767) from a fixed
// seed, so every run draws the same sequence. The C library's rand is never used.
#pragma once
#include <cstdint>

enum { RANDOM_MAX = 32767 };

class cRandom {
public:
    explicit cRandom(uint32_t seed = DEFAULT_SEED) { Seed(seed); }
    void Seed(uint32_t seed) { state = seed ? seed : DEFAULT_SEED; }
    // The next value, 0 to RANDOM_MAX.
    int Next()
    {
        // xorshift32: full period over the non-zero states; the top bits are the best mixed.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<int>(state >> 17);
    }

    enum : uint32_t { DEFAULT_SEED = 0x2545F491u };

private:
    uint32_t state;
};

// The generator shared by every subsystem that draws a number.
extern cRandom g_random;
inline int Random15()
{
    return g_random.Next();
}
