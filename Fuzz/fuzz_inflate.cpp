// Deflate streams against zlib: whatever zlib inflates to exactly the declared
// size must come out the same here, and nothing may read or write out of bounds.
#include "Core/ZipDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (1u << 20))
        return 0;
    // The first three bytes declare the uncompressed size (up to 1 MiB).
    uint32_t declared = (data[0] | (data[1] << 8) | (uint32_t(data[2]) << 16)) & 0xFFFFF;
    const uint8_t* stream = data + 3;
    size_t streamSize = size - 3;

    std::vector<uint8_t> ours(declared + 1, 0);
    cZipMemSource src(stream, streamSize);
    cZipDecoder dec;
    int result = dec.Decode(&src, static_cast<uint32_t>(streamSize), 8, 0, ours.data(), declared);
    if (ours[declared] != 0 || dec.Produced() > declared)
        __builtin_trap();

    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -15) != Z_OK)
        return 0;
    std::vector<uint8_t> theirs(declared + 1);
    z.next_in = const_cast<Bytef*>(stream);
    z.avail_in = static_cast<uInt>(streamSize);
    z.next_out = theirs.data();
    z.avail_out = static_cast<uInt>(theirs.size());
    int rc = inflate(&z, Z_FINISH);
    size_t produced = z.total_out;
    inflateEnd(&z);
    if (rc == Z_STREAM_END && produced == declared) {
        if (result != 1 || memcmp(ours.data(), theirs.data(), declared) != 0)
            __builtin_trap();
    }
    return 0;
}
