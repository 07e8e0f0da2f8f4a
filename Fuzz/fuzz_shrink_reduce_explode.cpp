// The older member methods over arbitrary data: Shrink, Reduce at every factor
// and Implode with every option must stay inside their tables and the block.
#include "Core/ZipDecoder.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 18))
        return 0;
    // Byte 0 picks the method (1 to 6), byte 1 the flags, bytes 2-3 the declared size.
    int method = 1 + data[0] % 6;
    int flags = data[1] & 6;
    uint32_t declared = data[2] | (data[3] << 8);
    std::vector<uint8_t> block(declared + 1, 0);
    cZipMemSource src(data + 4, size - 4);
    cZipDecoder dec;
    dec.Decode(&src, static_cast<uint32_t>(size - 4), method, flags, block.data(), declared);
    if (block[declared] != 0 || dec.Produced() > declared)
        __builtin_trap();
    return 0;
}
