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
    const char* text = reinterpret_cast<const char*>(base);
    size_t next = 8;
    for (const char* name : names) {
        size_t at = size_t(name - text);
        if (at != next || at >= size)
            std::abort();
        const void* end = std::memchr(name, 0, size - at);
        if (!end || !*name)
            std::abort();
        next = size_t(static_cast<const char*>(end) - text) + 1;
    }
    return 0;
}
