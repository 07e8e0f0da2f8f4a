// The common image formats through stb_image, in a unit of their own (built without the
// undefined-behaviour checks: the library's decoders shift signed values by design).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>

#include "Platform/Gfx/GfxImage.h"

int GfxDecodeImage(const uint8_t* data, size_t size, std::vector<uint32_t>* argb, uint32_t* width,
                   uint32_t* height, const char** reason)
{
    if (!data || size == 0 || size > 0x7FFFFFFF) {
        *reason = "empty image";
        return 0;
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(data, (int)size, &w, &h, &channels, 4);
    if (!rgba) {
        *reason = stbi_failure_reason();
        return 0;
    }
    argb->resize((size_t)w * h);
    for (size_t i = 0; i < argb->size(); ++i) {
        const stbi_uc* p = rgba + 4 * i;
        (*argb)[i] = ((uint32_t)p[3] << 24) | ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
    }
    stbi_image_free(rgba);
    *width = (uint32_t)w;
    *height = (uint32_t)h;
    return 1;
}
