// Byte builders for texture and font files: DDS, 32-bit TGA, PNG and ".zdf".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A DDS file: the header for the format (a GFXFMT_ value: DXT1/3/5 or a plain RGB one) and
// the given pixel bytes. levels above 1 sets the mip count.
std::string DdsFile(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, const std::string& pixels);
// Bytes of one DDS level of the format.
size_t DdsLevelBytes(uint32_t format, uint32_t width, uint32_t height);

// An uncompressed 32-bit TGA of ARGB words, top row first.
std::string TgaFile(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb);
// An 8-bit RGBA PNG of ARGB words.
std::string PngFile(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb);

// A font file's 36-byte header; name is written as given, cut at 32 bytes.
std::string ZdfHeader(const std::string& shaderName, int32_t kind);
// A proportional font's tables after the header.
std::string ZdfTables(float vOffset, float vHeight, const float u0[128], const float u1[128], const float advance[128],
                      float height);
