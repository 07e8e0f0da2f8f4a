// Textures from image files held in memory: our own DDS reader (DXT1/3/5 and the plain RGB
// formats) and the common formats (BMP, TGA, PNG, JPG) through stb_image. Images become a
// texture with a full mip chain in the format asked for.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Gfx/Gfx.h"

enum { GFX_DDS_MAX_LEVELS = 15, GFX_IMAGE_MAX_SIDE = 16384 };

struct tGfxDDSInfo {
    uint32_t format; // GFXFMT_ value; R8G8B8 files report GFXFMT_R8G8B8
    uint32_t width, height, levels;
    uint32_t offset[GFX_DDS_MAX_LEVELS]; // of each level's bytes in the file
    uint32_t size[GFX_DDS_MAX_LEVELS];
};

// 1 and the layout when the bytes are a DDS file whose header, sizes and levels all fit the
// data; 0 with a reason otherwise.
int GfxReadDDS(const uint8_t* data, size_t size, tGfxDDSInfo* info, const char** reason);

// Whether the bytes begin like a DDS file.
bool GfxIsDDS(const uint8_t* data, size_t size);

// Decodes one level of DXT1/3/5 blocks into ARGB words, rows top first.
void GfxDecodeDXT(uint32_t format, const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* argb);

// Decodes a BMP, TGA, PNG or JPG image into ARGB words; 0 with a reason when it cannot.
int GfxDecodeImage(const uint8_t* data, size_t size, std::vector<uint32_t>* argb, uint32_t* width,
                   uint32_t* height, const char** reason);

// The next mip level of an ARGB image (a 2x2 box, halved sides rounded down, at least 1).
void GfxHalveImage(const uint32_t* argb, uint32_t width, uint32_t height, std::vector<uint32_t>* out);

// Makes a managed texture of the image with a full mip chain. format: the pixel format asked
// for (A8R8G8B8 or A4R4G4B4), or GFXFMT_UNKNOWN to keep a DDS file's own format (compressed
// ones decoded when the device cannot sample them). A failure code and a reason when it cannot.
int32_t GfxCreateTextureFromFileInMemory(cGfxDevice* device, const void* data, uint32_t size, uint32_t format,
                                         cGfxTexture** texture, const char** reason);
