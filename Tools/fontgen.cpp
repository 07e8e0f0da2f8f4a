// fontgen: renders a TrueType font into a glyph texture (a 32-bit TGA, white with coverage
// as alpha) and a ".zdf" font file of either kind.
//
//   fontgen <description file> <folder of the .ttf files> <output folder>
//
// The description is one line: "<font file> <pixel size> <kind> <shader name> <texture name>".
// Kind 0 is a grid font: 128 glyphs in 8 x 16 cells of a 128 x 128 texture. Kind 1 is a
// proportional font: the grid's rows, each glyph as wide as its advance, with the tables of
// left and right texture coordinates and advances.
//
// Text is drawn with linear filtering at any scale, so a glyph's quad samples up to half a texel
// beyond its edges: every glyph is kept off its neighbours by blank texels (a grid cell's last
// column and row stay blank; proportional glyphs and rows have a gap of their own).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct tDescription {
    std::string font;
    int pixelSize = 0, kind = -1;
    std::string shader, texture;
};

struct tImage {
    int width, height;
    std::vector<uint8_t> alpha;
};

void PutLE32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((char)(v >> (8 * i)));
}

void PutFloat(std::string& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutLE32(out, v);
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)out;
}

// Uncompressed 32-bit TGA, top row first.
std::string Tga(const tImage& image)
{
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = (char)(image.width & 255);
    out[13] = (char)(image.width >> 8);
    out[14] = (char)(image.height & 255);
    out[15] = (char)(image.height >> 8);
    out[16] = 32;
    out[17] = 0x28;
    for (uint8_t a : image.alpha) {
        out.append(3, (char)0xFF);
        out.push_back((char)a);
    }
    return out;
}

// Draws the rendered glyph with its pen at (x, baseline), clipped to [left, right).
void Blit(tImage& image, const FT_Bitmap& bitmap, int x, int baseline, int left, int right, int top, int bottom)
{
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned col = 0; col < bitmap.width; ++col) {
            int px = x + (int)col, py = baseline + (int)row;
            if (px < left || px >= right || py < top || py >= bottom)
                continue;
            uint8_t v = bitmap.buffer[row * bitmap.pitch + col];
            uint8_t& dst = image.alpha[(size_t)py * image.width + px];
            dst = std::max(dst, v);
        }
}

bool Render(FT_Face face, int code)
{
    return FT_Load_Char(face, (FT_ULong)code, FT_LOAD_RENDER) == 0;
}

std::string Header(const tDescription& d)
{
    std::string out(32, '\0');
    std::memcpy(&out[0], d.shader.data(), std::min<size_t>(d.shader.size(), 31));
    PutLE32(out, (uint32_t)d.kind);
    return out;
}

// Blank texels between proportional glyphs and between their rows.
const int kGap = 4;

// 128 glyphs in 8 x 16 cells, each drawn into the 7 x 15 texels before its cell's blank edges.
void Grid(FT_Face face, const tDescription& d, tImage& image, std::string& zdf)
{
    image = {128, 128, std::vector<uint8_t>(128 * 128)};
    int ascent = (int)(face->size->metrics.ascender >> 6);
    for (int c = 33; c < 127; ++c) {
        if (!Render(face, c))
            continue;
        FT_GlyphSlot g = face->glyph;
        int cellX = (c % 16) * 8, cellY = (c / 16) * 16;
        int advance = (int)(g->advance.x >> 6);
        int x = cellX + (7 - advance) / 2 + g->bitmap_left;
        int baseline = cellY + std::min(ascent, 12);
        Blit(image, g->bitmap, x, baseline - g->bitmap_top, cellX, cellX + 7, cellY, cellY + 15);
    }
    zdf = Header(d);
}

// Each row of 16 codes packs its glyphs at their advance widths.
bool Proportional(FT_Face face, const tDescription& d, tImage& image, std::string& zdf)
{
    int ascent = (int)(face->size->metrics.ascender >> 6);
    int lineHeight = (int)(face->size->metrics.height >> 6);
    int rowHeight = 1;
    while (rowHeight < lineHeight + kGap)
        rowHeight *= 2;
    float advance[128] = {}, u0[128] = {}, u1[128] = {};
    int widest = 0;
    for (int row = 0; row < 8; ++row) {
        int x = kGap; // the texture wraps: its edges are neighbours too
        for (int c = row * 16; c < row * 16 + 16; ++c) {
            if (c >= 32 && c < 127 && Render(face, c))
                advance[c] = (float)(face->glyph->advance.x >> 6);
            x += (int)advance[c] + kGap;
        }
        widest = std::max(widest, x);
    }
    int width = 64;
    while (width < widest)
        width *= 2;
    image = {width, rowHeight * 8, std::vector<uint8_t>((size_t)width * rowHeight * 8)};
    for (int row = 0; row < 8; ++row) {
        int x = kGap;
        for (int c = row * 16; c < row * 16 + 16; ++c) {
            u0[c] = (float)x / width;
            u1[c] = (float)(x + advance[c]) / width;
            if (advance[c] > 0 && Render(face, c)) {
                FT_GlyphSlot g = face->glyph;
                // Only what the glyph's quad shows: the gap below it stays blank.
                int top = row * rowHeight;
                Blit(image, g->bitmap, x + g->bitmap_left, top + ascent - g->bitmap_top, x, x + (int)advance[c], top,
                     top + lineHeight);
            }
            x += (int)advance[c] + kGap;
        }
    }
    zdf = Header(d);
    PutFloat(zdf, 0.0f);
    PutFloat(zdf, (float)lineHeight / (float)image.height);
    for (const float* table : {u0, u1, advance})
        for (int i = 0; i < 128; ++i)
            PutFloat(zdf, table[i]);
    PutFloat(zdf, (float)lineHeight);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: fontgen <description> <font folder> <output folder>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line);
    tDescription d;
    fields >> d.font >> d.pixelSize >> d.kind >> d.shader >> d.texture;
    if (!fields || d.pixelSize < 4 || d.pixelSize > 64 || (d.kind != 0 && d.kind != 1) || d.shader.size() > 31) {
        std::fprintf(stderr, "fontgen: %s: expected \"<font> <pixel size> <kind 0|1> <shader> <texture>\"\n", argv[1]);
        return 1;
    }
    FT_Library library;
    FT_Face face;
    std::string fontPath = std::string(argv[2]) + "/" + d.font;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, fontPath.c_str(), 0, &face)) {
        std::fprintf(stderr, "fontgen: cannot open %s\n", fontPath.c_str());
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, (FT_UInt)d.pixelSize);
    tImage image;
    std::string zdf;
    if (d.kind == 0)
        Grid(face, d, image, zdf);
    else
        Proportional(face, d, image, zdf);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    std::string base = argv[1];
    base = base.substr(base.find_last_of('/') + 1);
    base = base.substr(0, base.find_last_of('.'));
    std::string out = argv[3];
    if (!WriteFile(out + "/" + base + ".zdf", zdf) || !WriteFile(out + "/" + d.texture, Tga(image))) {
        std::fprintf(stderr, "fontgen: cannot write into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
