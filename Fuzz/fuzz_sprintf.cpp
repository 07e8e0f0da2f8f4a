// The scripts' formatted print over untrusted words: any format, any words, any
// destination length must stay inside the destination and never fault.
// Input: byte 0 the destination length, byte 1 the word count (0 to 13), then the
// words (4 bytes each, little-endian; 1 and 2 stand for the addresses of two texts),
// then the format.
#include "Platform/LowHeap.h"
#include "Script/Runtime/VMachine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

static const char kText[] = "text";
static const char kLong[] = "a longer text that fills a field";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    enum { ROOM = 80, GUARD = 16 };
    int count = data[0] % ROOM;
    int wordCount = data[1] % 14;
    size_t at = 2;
    tWord words[14] = {};
    for (int i = 0; i < wordCount && at + 4 <= size; ++i, at += 4) {
        words[i] = static_cast<tWord>(data[at]) | static_cast<tWord>(data[at + 1]) << 8 |
                   static_cast<tWord>(data[at + 2]) << 16 | static_cast<tWord>(data[at + 3]) << 24;
        if (words[i] == 1)
            words[i] = PtrToWord(kText);
        else if (words[i] == 2)
            words[i] = PtrToWord(kLong);
    }
    std::string format(reinterpret_cast<const char*>(data + at), size - at);
    char* out = static_cast<char*>(std::malloc(ROOM + GUARD));
    std::memset(out, '#', ROOM + GUARD);
    int written = cVMachine::SPrintF(out, count, format.c_str(), words, wordCount);
    if (written < 0 || written > count)
        std::abort();
    for (int i = count + 1; i < ROOM + GUARD; ++i)
        if (out[i] != '#')
            std::abort();
    std::free(out);
    return 0;
}
