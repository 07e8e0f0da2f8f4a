// The DDS reader over arbitrary bytes: whatever it accepts must have every level inside the
// data, and its compressed levels must decode without reading past them.
#include "Platform/Gfx/GfxImage.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tGfxDDSInfo info;
    const char* reason = nullptr;
    if (!GfxReadDDS(data, size, &info, &reason))
        return reason ? 0 : (std::abort(), 0);
    if (info.levels < 1 || info.levels > GFX_DDS_MAX_LEVELS)
        std::abort();
    for (uint32_t level = 0; level < info.levels; ++level) {
        if ((uint64_t)info.offset[level] + info.size[level] > size)
            std::abort();
        uint32_t w = info.width >> level ? info.width >> level : 1, h = info.height >> level ? info.height >> level : 1;
        // Small levels only: the decode is what is checked, not the time it takes.
        if ((uint64_t)w * h > (1u << 16))
            continue;
        // Copy the level so AddressSanitizer sees a read past its bytes.
        std::vector<uint8_t> bytes(data + info.offset[level], data + info.offset[level] + info.size[level]);
        if (info.format == GFXFMT_DXT1 || info.format == GFXFMT_DXT3 || info.format == GFXFMT_DXT5) {
            std::vector<uint32_t> argb((size_t)w * h);
            GfxDecodeDXT(info.format, bytes.data(), w, h, argb.data());
        }
    }
    return 0;
}
