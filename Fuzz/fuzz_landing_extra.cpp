// A landing pad's extra data over arbitrary bytes: every gate name taken lies inside the data
// with its terminator, names follow one another, and none is empty.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Ships/Landing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    // A copy of exactly the input's size, so that a read past it is caught.
    std::vector<uint8_t> extra(data, data + size);
    const uint8_t* base = extra.empty() ? nullptr : extra.data();
    std::vector<const char*> names = PadGateNames(base, int(size));
    if (size < 10 && !names.empty())
        std::abort();
    const char* next = reinterpret_cast<const char*>(base) + 8;
    for (const char* name : names) {
        if (name != next)
            std::abort();
        size_t room = size - size_t(name - reinterpret_cast<const char*>(base));
        const void* end = std::memchr(name, 0, room);
        if (!end || !*name)
            std::abort();
        next = static_cast<const char*>(end) + 1;
    }
    return 0;
}
