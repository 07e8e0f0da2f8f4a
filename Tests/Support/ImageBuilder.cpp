/*
 * Builds the bytes of texture and font files in memory. Multi-byte header fields are written
 * little-endian through Put32, whatever the host's byte order, except PNG's big-endian fields and
 * chunk CRCs. The DDS and font builders only lay out headers and tables around the data they are
 * given, while PngFile also compresses with zlib.
 */
#include "Support/ImageBuilder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "Platform/Gfx/Gfx.h"

namespace {

// Writes the low byte first: 0x11223344 becomes the bytes 44 33 22 11.
void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((char)(v >> (8 * i)));
}

// Writes the high byte first: 0x11223344 becomes the bytes 11 22 33 44.
void PutBE32(std::string& out, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back((char)(v >> (8 * i)));
}

void PutFloat(std::string& out, float f)
{
    uint32_t v;
    // The float's bit pattern is copied without conversion, then written like an integer.
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

// Appends a PNG chunk: the data length, then the 4-byte type and the data, then a CRC32 over the
// type and data only.
void Chunk(std::string& png, const char* type, const std::string& data)
{
    PutBE32(png, (uint32_t)data.size());
    std::string body = std::string(type, 4) + data;
    png += body;
    PutBE32(png, (uint32_t)crc32(0, reinterpret_cast<const Bytef*>(body.data()), (uInt)body.size()));
}

} // namespace

size_t DdsLevelBytes(uint32_t format, uint32_t w, uint32_t h)
{
    // Block formats round each side up to whole 4 x 4 blocks. For example, DXT1 at 5 x 3 gives 2 x
    // 1 blocks of 8 bytes each, 16 bytes in all.
    if (format == GFXFMT_DXT1)
        return (size_t)((w + 3) / 4) * ((h + 3) / 4) * 8;
    if (format == GFXFMT_DXT3 || format == GFXFMT_DXT5)
        return (size_t)((w + 3) / 4) * ((h + 3) / 4) * 16;
    // Any other format counts 2 bytes a pixel unless it is one of the two 32-bit formats.
    return (size_t)w * h * (format == GFXFMT_A8R8G8B8 || format == GFXFMT_X8R8G8B8 ? 4 : 2);
}

std::string DdsFile(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, const std::string& pixels)
{
    std::string out = "DDS ";
    // After "DDS ", the header written below comes to exactly this many bytes: 28, plus the 44
    // reserved bytes, plus a 32-byte pixel format, plus 20 at the end.
    Put32(out, 124);
    Put32(out, 0x1007 | (levels > 1 ? 0x20000 : 0));
    Put32(out, height);
    Put32(out, width);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, levels);
    out.append(44, '\0');
    // The pixel-format block is this many bytes, counting this word and the 28 bytes after it in
    // either branch.
    Put32(out, 32);
    bool compressed = format == GFXFMT_DXT1 || format == GFXFMT_DXT3 || format == GFXFMT_DXT5;
    if (compressed) {
        Put32(out, 0x4);
        Put32(out, format);
        out.append(20, '\0');
    } else {
        uint32_t bits = 32, r = 0xFF0000, g = 0xFF00, b = 0xFF, a = 0;
        // Formats other than the ones named keep the 32-bit masks with no alpha mask.
        if (format == GFXFMT_A8R8G8B8)
            a = 0xFF000000;
        else if (format == GFXFMT_R5G6B5)
            bits = 16, r = 0xF800, g = 0x7E0, b = 0x1F;
        else if (format == GFXFMT_A4R4G4B4)
            bits = 16, r = 0xF00, g = 0xF0, b = 0xF, a = 0xF000;
        Put32(out, 0x40 | (a ? 1 : 0));
        Put32(out, 0);
        Put32(out, bits);
        Put32(out, r);
        Put32(out, g);
        Put32(out, b);
        Put32(out, a);
    }
    Put32(out, 0x1000);
    out.append(16, '\0');
    // The pixel bytes are appended as given; their length is not checked against the levels.
    return out + pixels;
}

std::string TgaFile(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb)
{
    // Only the low 16 bits of the width and height are stored, low byte first.
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = (char)(width & 255);
    out[13] = (char)(width >> 8);
    out[14] = (char)(height & 255);
    out[15] = (char)(height >> 8);
    out[16] = 32;
    out[17] = 0x28; // eight alpha bits, top row first
    for (uint32_t p : argb)
        Put32(out, p); // B, G, R, A in memory
    return out;
}

std::string PngFile(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb)
{
    std::string raw;
    // argb must hold at least width * height words, row by row. Each row is led by a zero byte,
    // PNG's per-row filter byte.
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back('\0');
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t p = argb[y * width + x];
            // ARGB is reordered to R, G, B, A bytes. For example, 0x80FF0000 becomes FF 00 00 80.
            raw.push_back((char)(p >> 16));
            raw.push_back((char)(p >> 8));
            raw.push_back((char)p);
            raw.push_back((char)(p >> 24));
        }
    }
    // The buffer is sized to zlib's worst case, then cut back to the length compress reports.
    uLongf packedSize = compressBound((uLong)raw.size());
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             (uLong)raw.size());
    packed.resize(packedSize);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBE32(header, width);
    PutBE32(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", "");
    return png;
}

std::string ZdfHeader(const std::string& shaderName, int32_t kind)
{
    std::string out(32, '\0');
    // The name is zero-padded to 32 bytes, and a name of 32 bytes or more keeps no terminator.
    // With the kind, the header is 36 bytes.
    std::memcpy(&out[0], shaderName.data(), std::min<size_t>(shaderName.size(), 32));
    Put32(out, (uint32_t)kind);
    return out;
}

std::string ZdfTables(float vOffset, float vHeight, const float u0[128], const float u1[128], const float advance[128],
                      float height)
{
    std::string out;
    PutFloat(out, vOffset);
    PutFloat(out, vHeight);
    // There are 2 + 3 x 128 + 1 = 387 floats, 1548 bytes, each table written in full.
    for (const float* table : {u0, u1, advance})
        for (int i = 0; i < 128; ++i)
            PutFloat(out, table[i]);
    PutFloat(out, height);
    return out;
}
