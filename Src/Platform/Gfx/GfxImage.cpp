/*
 * Turns image files held in memory into managed textures with mip chains. GfxReadDDS checks a DDS
 * header and records where each level lies, without reading pixels. DXT levels from a DDS file are
 * copied to the device block by block through Upload and FillBlocks when no format is asked for.
 * Every other image is first decoded to ARGB words by DecodeDDS or GfxDecodeImage, given extra
 * levels by FillChain, then converted into the device format row by row through FillConverted.
 * Upload owns the texture until every level is filled, and it releases the texture on a lock
 * failure.
 */
#include "Platform/Gfx/GfxImage.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads four bytes as a little-endian word, the byte order of DDS header fields and DXT index
// bits.
uint32_t U32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

enum {
    DDS_HEADER_BYTES = 128,
    DDSD_MIPMAPCOUNT = 0x20000,
    DDPF_ALPHAPIXELS = 0x1,
    DDPF_FOURCC = 0x4,
    DDPF_RGB = 0x40,
    DDSCAPS2_CUBEMAP = 0x200,
    DDSCAPS2_VOLUME = 0x200000,
};

bool IsDXT(uint32_t f)
{
    return f == GFXFMT_DXT1 || f == GFXFMT_DXT3 || f == GFXFMT_DXT5;
}

uint32_t BlockBytes(uint32_t f)
{
    return f == GFXFMT_DXT1 ? 8 : 16;
}

uint32_t PixelBytes(uint32_t f)
{
    switch (f) {
    case GFXFMT_A8R8G8B8:
    case GFXFMT_X8R8G8B8: return 4;
    case GFXFMT_R8G8B8: return 3;
    default: return 2;
    }
}

// Bytes of one level's pixels (rows of 4x4 blocks for compressed formats).
uint64_t LevelBytes(uint32_t f, uint32_t w, uint32_t h)
{
    // A level too small for one block still takes a whole block: a 5x3 DXT1 level is 2x1 blocks,
    // 16 bytes.
    if (IsDXT(f))
        return (uint64_t)((w + 3) / 4) * ((h + 3) / 4) * BlockBytes(f);
    return (uint64_t)w * h * PixelBytes(f);
}

// Counts levels until both sides shift to zero. For 16384x16384 this gives 15, which equals
// GFX_DDS_MAX_LEVELS, so an accepted file's offsets always fit tGfxDDSInfo.
uint32_t FullChain(uint32_t w, uint32_t h)
{
    uint32_t n = 1;
    while ((w >> n) || (h >> n))
        ++n;
    return n;
}

struct tMasks {
    uint32_t bits, r, g, b, a, format;
};
// X1R5G5B5 and A1R5G5B5 differ only in their alpha mask, so a header's alpha mask decides between
// them.
const tMasks s_rgbFormats[] = {
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, GFXFMT_A8R8G8B8},
    {32, 0xFF0000, 0xFF00, 0xFF, 0, GFXFMT_X8R8G8B8},
    {24, 0xFF0000, 0xFF00, 0xFF, 0, GFXFMT_R8G8B8},
    {16, 0xF800, 0x7E0, 0x1F, 0, GFXFMT_R5G6B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0, GFXFMT_X1R5G5B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0x8000, GFXFMT_A1R5G5B5},
    {16, 0xF00, 0xF0, 0xF, 0xF000, GFXFMT_A4R4G4B4},
};

// Scales a field of `bits` bits to 8.
uint32_t Expand(uint32_t v, int bits)
{
    // Rounds to the nearest 8-bit value so the largest field maps to 255: a 5-bit 16 gives (4080 +
    // 15) / 31 = 132, and 31 gives 255.
    return bits >= 8 ? v : (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

uint32_t ReadPlain(uint32_t format, const uint8_t* p)
{
    switch (format) {
    case GFXFMT_A8R8G8B8: return U32(p);
    case GFXFMT_X8R8G8B8: return U32(p) | 0xFF000000u;
    // R8G8B8 is stored blue byte first, and it is made opaque.
    case GFXFMT_R8G8B8: return 0xFF000000u | ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
    default: break;
    }
    uint32_t v = (uint32_t)p[0] | ((uint32_t)p[1] << 8);
    uint32_t a = 255, r, g, b;
    switch (format) {
    case GFXFMT_R5G6B5: r = Expand(v >> 11, 5); g = Expand((v >> 5) & 63, 6); b = Expand(v & 31, 5); break;
    case GFXFMT_A4R4G4B4:
        a = Expand(v >> 12, 4); r = Expand((v >> 8) & 15, 4); g = Expand((v >> 4) & 15, 4); b = Expand(v & 15, 4);
        break;
    default: // the 5-5-5 formats
        if (format == GFXFMT_A1R5G5B5)
            a = (v & 0x8000) ? 255 : 0;
        r = Expand((v >> 10) & 31, 5); g = Expand((v >> 5) & 31, 5); b = Expand(v & 31, 5);
        break;
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

void WritePixel(uint32_t format, uint32_t c, uint8_t* p)
{
    uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    uint32_t v;
    switch (format) {
    case GFXFMT_A8R8G8B8:
    // The 32-bit word is copied in host byte order, and X8R8G8B8 keeps whatever alpha the word
    // holds.
    case GFXFMT_X8R8G8B8: std::memcpy(p, &c, 4); return;
    case GFXFMT_R5G6B5: v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3); break;
    case GFXFMT_A4R4G4B4: v = ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4); break;
    case GFXFMT_A1R5G5B5: v = ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); break;
    // X1R5G5B5 always has its top bit set.
    default: v = 0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); break;
    }
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

uint32_t Colour565(uint32_t v)
{
    return 0xFF000000u | (Expand(v >> 11, 5) << 16) | (Expand((v >> 5) & 63, 6) << 8) | Expand(v & 31, 5);
}

uint32_t Mix(uint32_t a, uint32_t b, int wa, int wb, int d)
{
    // Only the three colour channels are blended, and alpha is always opaque. Weights 2 and 1 over
    // 3 on channels 255 and 0 give 170.
    uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8)
        out |= ((((a >> s) & 255) * wa + ((b >> s) & 255) * wb) / d) << s;
    return out;
}

// One 4x4 colour block; `fourColours` forces the opaque mode of DXT3 and DXT5.
void ColourBlock(const uint8_t* p, bool fourColours, uint32_t out[16])
{
    uint32_t c0 = p[0] | (p[1] << 8), c1 = p[2] | (p[3] << 8);
    uint32_t palette[4] = {Colour565(c0), Colour565(c1), 0, 0};
    // The raw 565 words are compared, not the expanded colours. When c0 <= c1 in DXT1, the fourth
    // entry is transparent black with alpha 0.
    if (fourColours || c0 > c1) {
        palette[2] = Mix(palette[0], palette[1], 2, 1, 3);
        palette[3] = Mix(palette[0], palette[1], 1, 2, 3);
    } else {
        palette[2] = Mix(palette[0], palette[1], 1, 1, 2);
        palette[3] = 0;
    }
    // Each texel takes two bits, with texel 0 in the lowest bits, in row-major order within the
    // block.
    uint32_t bits = U32(p + 4);
    for (int i = 0; i < 16; ++i)
        out[i] = palette[(bits >> (2 * i)) & 3];
}

void AlphaBlock(uint32_t format, const uint8_t* p, uint32_t out[16])
{
    if (format == GFXFMT_DXT3) {
        for (int i = 0; i < 16; ++i) {
            // DXT3 stores four explicit alpha bits per texel, two texels per byte, the even texel
            // in the low nibble.
            uint32_t a = (p[i / 2] >> (4 * (i & 1))) & 15;
            out[i] = (out[i] & 0xFFFFFF) | (Expand(a, 4) << 24);
        }
        return;
    }
    // The DXT5 table starts from two endpoints. When a0 > a1 it interpolates six values, so 255
    // and 0 give 218 as the first. Otherwise it interpolates four values and adds 0 and 255.
    uint32_t a[8] = {p[0], p[1]};
    if (a[0] > a[1])
        for (int i = 1; i < 7; ++i)
            a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
    else {
        for (int i = 1; i < 5; ++i)
            a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
        a[6] = 0;
        a[7] = 255;
    }
    // The 16 three-bit indices fill the 48 bits after the two endpoints, with texel 0 lowest.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= (uint64_t)p[2 + i] << (8 * i);
    for (int i = 0; i < 16; ++i)
        out[i] = (out[i] & 0xFFFFFF) | (a[(bits >> (3 * i)) & 7] << 24);
}

// What the loader works with: the levels as ARGB words.
struct tImage {
    uint32_t width, height;
    std::vector<std::vector<uint32_t>> levels;
};

// Needs level 0 already present. Each new level halves the previous one, using that level's sides
// clamped to at least 1.
void FillChain(tImage* image)
{
    uint32_t full = FullChain(image->width, image->height);
    while (image->levels.size() < full) {
        size_t k = image->levels.size() - 1;
        std::vector<uint32_t> next;
        GfxHalveImage(image->levels[k].data(), std::max(1u, image->width >> k), std::max(1u, image->height >> k),
                      &next);
        image->levels.push_back(std::move(next));
    }
}

int32_t Upload(cGfxDevice* device, uint32_t format, uint32_t width, uint32_t height, uint32_t levels,
               cGfxTexture** texture, const char** reason,
               void (*fill)(const void* source, uint32_t level, uint32_t w, uint32_t h, uint8_t* bits, int32_t pitch),
               const void* source)
{
    cGfxTexture* t = nullptr;
    // Levels are asked for here, but the device may make fewer, so only the levels it made are
    // filled.
    int32_t hr = device->CreateTexture(width, height, levels, 0, format, GFXPOOL_MANAGED, &t);
    if (GfxFailed(hr)) {
        *reason = "the device refused the texture";
        return hr;
    }
    levels = std::min(levels, t->GetLevelCount());
    for (uint32_t level = 0; level < levels; ++level) {
        tGfxLockedRect rect;
        hr = t->LockRect(level, &rect, 0);
        if (GfxFailed(hr)) {
            t->Release();
            *reason = "the texture could not be locked";
            return hr;
        }
        // The fill callback receives the level's clamped sides and the locked pitch, and it must
        // stay within pitch times its rows.
        fill(source, level, std::max(1u, width >> level), std::max(1u, height >> level),
             static_cast<uint8_t*>(rect.bits), rect.pitch);
        t->UnlockRect(level);
    }
    *texture = t;
    return GFX_OK;
}

struct tConvert {
    const tImage* image;
    uint32_t format;
};

void FillConverted(const void* source, uint32_t level, uint32_t w, uint32_t h, uint8_t* bits, int32_t pitch)
{
    const tConvert* c = static_cast<const tConvert*>(source);
    // Source pixels are packed w per row, matching the sides Upload passes for this level.
    const uint32_t* pixels = c->image->levels[level].data();
    uint32_t bytes = PixelBytes(c->format);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            WritePixel(c->format, pixels[(size_t)y * w + x], bits + (size_t)y * pitch + (size_t)x * bytes);
}

struct tBlocks {
    const uint8_t* data;
    const tGfxDDSInfo* info;
};

void FillBlocks(const void* source, uint32_t level, uint32_t w, uint32_t h, uint8_t* bits, int32_t pitch)
{
    const tBlocks* b = static_cast<const tBlocks*>(source);
    // Copies rows of blocks, not rows of pixels, so a 4x4 block row is one locked row.
    uint32_t rowBytes = ((w + 3) / 4) * BlockBytes(b->info->format);
    const uint8_t* from = b->data + b->info->offset[level];
    for (uint32_t row = 0; row < (h + 3) / 4; ++row)
        std::memcpy(bits + (size_t)row * pitch, from + (size_t)row * rowBytes, rowBytes);
}

// The DDS file's levels as ARGB words.
void DecodeDDS(const uint8_t* data, const tGfxDDSInfo& info, tImage* image)
{
    // Level data is read without a bounds check here, because it relies on GfxReadDDS having
    // checked every level against the file size.
    image->width = info.width;
    image->height = info.height;
    for (uint32_t level = 0; level < info.levels; ++level) {
        uint32_t w = std::max(1u, info.width >> level), h = std::max(1u, info.height >> level);
        std::vector<uint32_t> pixels((size_t)w * h);
        const uint8_t* from = data + info.offset[level];
        if (IsDXT(info.format)) {
            GfxDecodeDXT(info.format, from, w, h, pixels.data());
        } else {
            uint32_t bytes = PixelBytes(info.format);
            // Plain formats are packed with no row padding, matching the sizes LevelBytes gave
            // GfxReadDDS.
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = ReadPlain(info.format, from + i * bytes);
        }
        image->levels.push_back(std::move(pixels));
    }
}

} // namespace

bool GfxIsDDS(const uint8_t* data, size_t size)
{
    return data && size >= 4 && std::memcmp(data, "DDS ", 4) == 0;
}

int GfxReadDDS(const uint8_t* data, size_t size, tGfxDDSInfo* info, const char** reason)
{
    auto refuse = [reason](const char* why) {
        *reason = why;
        return 0;
    };
    if (!GfxIsDDS(data, size))
        return refuse("not a DDS file");
    if (size < DDS_HEADER_BYTES)
        return refuse("DDS header cut short");
    // Requires the two DDS size fields to equal 124 (header) and 32 (pixel format) before any
    // other field is trusted.
    if (U32(data + 4) != 124 || U32(data + 76) != 32)
        return refuse("DDS header sizes are wrong");
    uint32_t flags = U32(data + 8), height = U32(data + 12), width = U32(data + 16);
    uint32_t mipCount = U32(data + 28), pfFlags = U32(data + 80), fourCC = U32(data + 84);
    if (U32(data + 112) & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME))
        return refuse("DDS cube and volume textures are not supported");
    if (width == 0 || height == 0 || width > GFX_IMAGE_MAX_SIDE || height > GFX_IMAGE_MAX_SIDE)
        return refuse("DDS size out of range");
    uint32_t format = 0;
    // The FourCC word itself becomes the format, so it is accepted only when it equals a DXT
    // format value.
    if (pfFlags & DDPF_FOURCC) {
        if (!IsDXT(fourCC))
            return refuse("DDS compression not supported");
        format = fourCC;
    } else if (pfFlags & DDPF_RGB) {
        uint32_t bits = U32(data + 88), r = U32(data + 92), g = U32(data + 96), b = U32(data + 100);
        // With no alpha-pixels flag the alpha mask counts as 0, so such a file can match only the
        // formats without alpha.
        uint32_t a = (pfFlags & DDPF_ALPHAPIXELS) ? U32(data + 104) : 0;
        for (const tMasks& m : s_rgbFormats)
            if (m.bits == bits && m.r == r && m.g == g && m.b == b && m.a == a)
                format = m.format;
        if (!format)
            return refuse("DDS pixel format not supported");
    } else {
        return refuse("DDS pixel format not supported");
    }
    // The mip count is used only when its flag is set and it is nonzero; otherwise there is one
    // level.
    uint32_t levels = (flags & DDSD_MIPMAPCOUNT) && mipCount > 0 ? mipCount : 1;
    if (levels > FullChain(width, height))
        return refuse("DDS has more mip levels than its size allows");
    uint64_t at = DDS_HEADER_BYTES;
    // Offsets accumulate in 64 bits, and each level must end within the data before it is
    // recorded, so the casts to 32 bits cannot lose bits.
    for (uint32_t level = 0; level < levels; ++level) {
        uint64_t bytes = LevelBytes(format, std::max(1u, width >> level), std::max(1u, height >> level));
        if (at + bytes > size)
            return refuse("DDS pixel data cut short");
        info->offset[level] = (uint32_t)at;
        info->size[level] = (uint32_t)bytes;
        at += bytes;
    }
    info->format = format;
    info->width = width;
    info->height = height;
    info->levels = levels;
    return 1;
}

void GfxDecodeDXT(uint32_t format, const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* argb)
{
    uint32_t step = BlockBytes(format);
    // Blocks are read row by row, rounding the sides up to whole blocks. Texels past the sides,
    // such as x 5 to 7 of a 5-wide level, are dropped.
    for (uint32_t by = 0; by < (height + 3) / 4; ++by)
        for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
            const uint8_t* p = blocks + ((size_t)by * ((width + 3) / 4) + bx) * step;
            uint32_t texels[16];
            if (format == GFXFMT_DXT1) {
                ColourBlock(p, false, texels);
            } else {
                // DXT3 and DXT5 keep 8 alpha bytes before the colour half, and their colour half
                // always uses four colours.
                ColourBlock(p + 8, true, texels);
                AlphaBlock(format, p, texels);
            }
            for (uint32_t i = 0; i < 16; ++i) {
                uint32_t x = bx * 4 + (i & 3), y = by * 4 + i / 4;
                if (x < width && y < height)
                    argb[(size_t)y * width + x] = texels[i];
            }
        }
}

void GfxHalveImage(const uint32_t* argb, uint32_t width, uint32_t height, std::vector<uint32_t>* out)
{
    // Unlike Mix, all four channels, alpha included, are averaged with rounding. An odd side drops
    // its last row or column, so width 5 gives 2 from columns 0 to 3. A side of 1 stays 1 by
    // reading its only row or column twice.
    uint32_t w = std::max(1u, width / 2), h = std::max(1u, height / 2);
    out->assign((size_t)w * h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
            uint32_t y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
            const uint32_t p[4] = {argb[(size_t)y0 * width + x0], argb[(size_t)y0 * width + x1],
                                   argb[(size_t)y1 * width + x0], argb[(size_t)y1 * width + x1]};
            uint32_t c = 0;
            for (int s = 0; s < 32; s += 8)
                c |= ((((p[0] >> s) & 255) + ((p[1] >> s) & 255) + ((p[2] >> s) & 255) + ((p[3] >> s) & 255) + 2) /
                      4)
                     << s;
            (*out)[(size_t)y * w + x] = c;
        }
}

int32_t GfxCreateTextureFromFileInMemory(cGfxDevice* device, const void* data, uint32_t size, uint32_t format,
                                         cGfxTexture** texture, const char** reason)
{
    *texture = nullptr;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The texture is cleared first, so every failure leaves it null.
    if (!device || !bytes) {
        *reason = "no device or no data";
        return GFXERR_INVALIDCALL;
    }
    tImage image;
    if (GfxIsDDS(bytes, size)) {
        tGfxDDSInfo info;
        if (!GfxReadDDS(bytes, size, &info, reason))
            return GFXERR_INVALIDCALL;
        // A compressed file is first tried as is. Only GFXERR_NOTAVAILABLE falls through to
        // decoding, and any other result, success or failure, is returned.
        if (format == GFXFMT_UNKNOWN && IsDXT(info.format)) {
            tBlocks blocks{bytes, &info};
            int32_t hr = Upload(device, info.format, info.width, info.height, info.levels, texture, reason,
                                &FillBlocks, &blocks);
            if (hr != GFXERR_NOTAVAILABLE)
                return hr;
            // No compressed sampling on this device: the blocks are decoded.
        }
        if (format == GFXFMT_UNKNOWN)
            format = IsDXT(info.format) || info.format == GFXFMT_R8G8B8 ? GFXFMT_A8R8G8B8 : info.format;
        DecodeDDS(bytes, info, &image);
        // A file with its own levels keeps them; one without gets a full chain.
        if (info.levels == 1)
            FillChain(&image);
    } else {
        // A non-DDS image always receives a full chain built from its single decoded level.
        image.levels.emplace_back();
        if (!GfxDecodeImage(bytes, size, &image.levels[0], &image.width, &image.height, reason))
            return GFXERR_INVALIDCALL;
        FillChain(&image);
        if (format == GFXFMT_UNKNOWN)
            format = GFXFMT_A8R8G8B8;
    }
    tConvert convert{&image, format};
    return Upload(device, format, image.width, image.height, (uint32_t)image.levels.size(), texture, reason,
                  &FillConverted, &convert);
}
