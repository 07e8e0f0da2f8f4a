// Deflate streams against zlib: whatever zlib inflates completely must come out
// the same here, and nothing may read or write out of bounds.
#include "Core/ZipDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {
// Ours into a block of exactly the declared size; traps when it writes past it.
int Ours(const uint8_t* stream, size_t size, uint32_t declared, std::vector<uint8_t>* out)
{
    out->assign(declared + 1, 0);
    cZipMemSource src(stream, size);
    cZipDecoder dec;
    int result = dec.Decode(&src, static_cast<uint32_t>(size), 8, 0, out->data(), declared);
    if ((*out)[declared] != 0 || dec.Produced() > declared)
        __builtin_trap();
    return result;
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (1u << 20))
        return 0;
    // The first three bytes declare the uncompressed size (up to 1 MiB).
    uint32_t declared = (data[0] | (data[1] << 8) | (uint32_t(data[2]) << 16)) & 0xFFFFF;
    const uint8_t* stream = data + 3;
    size_t streamSize = size - 3;

    std::vector<uint8_t> ours;
    Ours(stream, streamSize, declared, &ours);

    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -15) != Z_OK)
        return 0;
    std::vector<uint8_t> theirs(1u << 20);
    z.next_in = const_cast<Bytef*>(stream);
    z.avail_in = static_cast<uInt>(streamSize);
    z.next_out = theirs.data();
    z.avail_out = static_cast<uInt>(theirs.size());
    int rc = inflate(&z, Z_FINISH);
    uint32_t produced = static_cast<uint32_t>(z.total_out);
    inflateEnd(&z);
    // A stream zlib takes whole must decode here to the same bytes, given its true size.
    if (rc == Z_STREAM_END) {
        if (Ours(stream, streamSize, produced, &ours) != 1 || memcmp(ours.data(), theirs.data(), produced) != 0)
            __builtin_trap();
    }
    return 0;
}
