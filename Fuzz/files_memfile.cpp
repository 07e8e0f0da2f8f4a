// Memory files over arbitrary bytes: line reading, counted strings and seeks
// driven by the input must stay inside the block.
#include "Core/File.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
cMemFile* Attach(const uint8_t* data, size_t size)
{
    char* block = (char*)std::malloc(size ? size : 1);
    if (size)
        std::memcpy(block, data, size);
    cMemFile* f = new cMemFile;
    f->Open(block, (int)size);
    return f;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // Capacity 1 never advances a line read; callers always pass more.
    int capacity = size ? 2 + data[0] % 63 : 8;

    cMemFile* f = Attach(data, size);
    char line[64];
    for (size_t i = 0; i <= size && !f->Eof(); ++i)
        f->ReadLine(line, capacity);
    delete f;

    f = Attach(data, size);
    char* text = nullptr;
    while (LoadStringAlligned(f, &text) == 1 && !f->Eof()) {
    }
    std::free(text);
    delete f;

    // Pairs of bytes as (origin, offset) seeks, each followed by a small read.
    f = Attach(data, size);
    char buf[16];
    for (size_t i = 0; i + 1 < size && i < 4096; i += 2) {
        f->Seek((int8_t)data[i + 1] * 3, data[i] % 4);
        f->Read(buf, data[i] % 17);
    }
    delete f;
    return 0;
}
