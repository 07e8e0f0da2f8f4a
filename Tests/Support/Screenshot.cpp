/*
 * Converts ARGB words to RGBA bytes, with alpha always opaque, and writes them as a PNG through
 * stb_image_write, each row width*4 bytes.
 */
#include "Support/Screenshot.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

void WriteScreenshot(const std::string& path, const std::vector<uint32_t>& argb, int width, int height)
{
    std::vector<uint8_t> rgba(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        rgba[4 * i] = (argb[i] >> 16) & 0xFF;
        rgba[4 * i + 1] = (argb[i] >> 8) & 0xFF;
        rgba[4 * i + 2] = argb[i] & 0xFF;
        rgba[4 * i + 3] = 0xFF;
    }
    stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4);
}
