// Deflate streams against zlib: whatever zlib inflates completely must come out
// the same here, and nothing may read or write out of bounds.
#include "Core/ZipDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sanitizer/asan_interface.h>
#include <vector>
#include <zlib.h>

namespace {

const uint32_t kMost = 1u << 20;

// Output blocks live for the whole run: a fresh megabyte per input cost more than the decoding.
uint8_t* OurBlock()
{
    static std::vector<uint8_t> block(kMost + 16);
    return block.data();
}

uint8_t* TheirBlock()
{
    static std::vector<uint8_t> block(kMost);
    return block.data();
}

// Ours into a block of exactly the declared size, its end aligned so that AddressSanitizer traps the first byte
// written past it; the guard byte and the produced count catch the rest.
int Ours(const uint8_t* stream, size_t size, uint32_t declared, uint8_t** result)
{
    uint8_t* base = OurBlock();
    ASAN_UNPOISON_MEMORY_REGION(base, kMost + 16);
    uint8_t* out = base + (8 - (declared + 1) % 8) % 8;
    memset(out, 0, declared + 1);
    ASAN_POISON_MEMORY_REGION(out + declared + 1, base + kMost + 16 - (out + declared + 1));
    cZipMemSource src(stream, size);
    cZipDecoder dec;
    int r = dec.Decode(&src, static_cast<uint32_t>(size), 8, 0, out, declared);
    if (out[declared] != 0 || dec.Produced() > declared)
        __builtin_trap();
    *result = out;
    return r;
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > kMost)
        return 0;
    const uint8_t* stream = data + 3;
    size_t streamSize = size - 3;
    // Deflate expands a byte to at most 1032 (a 258-byte match in two bits): no larger output can come of this
    // input, so that bounds the declared size and zlib's output.
    const uint32_t most = static_cast<uint32_t>(std::min<size_t>(streamSize * 1032 + 258, kMost));
    // The first three bytes declare the uncompressed size.
    uint32_t declared = std::min((data[0] | (data[1] << 8) | (uint32_t(data[2]) << 16)) & 0xFFFFF, most);

    uint8_t* ours;
    Ours(stream, streamSize, declared, &ours);

    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -15) != Z_OK)
        return 0;
    uint8_t* theirs = TheirBlock();
    z.next_in = const_cast<Bytef*>(stream);
    z.avail_in = static_cast<uInt>(streamSize);
    z.next_out = theirs;
    z.avail_out = most;
    int rc = inflate(&z, Z_FINISH);
    uint32_t produced = static_cast<uint32_t>(z.total_out);
    inflateEnd(&z);
    // A stream zlib takes whole must decode here to the same bytes, given its true size.
    if (rc == Z_STREAM_END) {
        if (Ours(stream, streamSize, produced, &ours) != 1 || memcmp(ours, theirs, produced) != 0)
            __builtin_trap();
    }
    return 0;
}
