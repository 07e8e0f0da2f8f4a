/*
 * Queues text as screen-space quads in a vertex buffer and draws them in one call per flush. Init
 * creates the buffer and picks the shader. DrawString and DrawStringLn go through Queue, which
 * writes six vertices per character from Glyph, the virtual that grid and proportional fonts each
 * answer, and FlushBuffer draws what is queued and empties it. LoadZDFont reads a 36-byte header
 * (a 32-byte shader name, then an int32 kind), builds the matching class and lets Load read the
 * rest.
 */
#include "Render/Font.h"

#include <cstring>
#include <memory>

#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/FileManager.h"
#include "Core/Log.h"
#include "Render/Render.h"
#include "Render/ShaderManager.h"
#include "Render/VBuffer.h"

cFont* g_globalFont = nullptr;
cFont* g_boldFont = nullptr;

namespace {

// Queue's byte counts rely on this vertex being exactly FONT_VERTEX_SIZE bytes.
struct tGlyphVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(tGlyphVertex) == FONT_VERTEX_SIZE, "glyph vertex layout");

// Proportional tables cover codes 0 to 127: a higher code shows the question mark.
unsigned char TableCode(unsigned char c)
{
    return c < 128 ? c : (unsigned char)'?';
}

int Length(const char* text, int count)
{
    int n = (int)std::strlen(text);
    // Clamps count to 0..strlen: with "abc", count 5 gives 3, and 0 or -2 gives 0.
    return count < n ? (count > 0 ? count : 0) : n;
}

} // namespace

cFont::~cFont()
{
    ReleaseBuf();
}

void cFont::ReleaseBuf()
{
    delete vbuffer;
    vbuffer = nullptr;
}

int cFont::Init(const char* shaderName)
{
    if (!g_shaderManager)
        return 0;
    return Init(g_shaderManager->GetShaderID(shaderName));
}

int cFont::Init(int id)
{
    TRACE_BEGIN("cFont::Init");
    // An id of -1 is accepted and means shader 0 with no textures loaded; an out-of-range id fails
    // before the old buffer is touched.
    if (!g_shaderManager || !g_render || id < -1 || id >= g_shaderManager->GetShaderCount())
        return 0;
    // Released first so a second Init does not leak the previous buffer; if creation then fails,
    // the font has no buffer and Queue draws nothing.
    ReleaseBuf();
    vbuffer = g_render->CreateVB(FONT_GLYPH_VERTICES, g_render->GetFVF(3), g_render->GetVertexSize(3));
    if (!vbuffer)
        return 0;
    shaderID = id < 0 ? 0 : id;
    if (id >= 0)
        if (cShader* shader = g_shaderManager->GetShader(id))
            shader->LoadTextures();
    return 1;
    TRACE_END;
    return 0;
}

cFont::tGlyph cFont::Glyph(unsigned char c, float scale)
{
    // The code as a signed byte: codes from 128 give negative cells, which a wrapping texture
    // address shows as the cells of 0 to 127.
    int code = (int8_t)c;
    // Example: 'A' (65) is column 1, row 4, so u 0.0625 and v 0.5; the quad spans a little less
    // than the 0.0625 by 0.125 cell.
    int column = code % 16, row = code >> 4;
    float u = column * 0.0625f, v = row * 0.125f;
    float w = cellWidth * scale;
    return {u, v, u + 0.05859375f, v + 0.12109375f, w, w};
}

float cFont::Queue(float x, float y, const char* text, int n, float spaceWidth, uint32_t colour, float scale)
{
    if (!vbuffer || n <= 0)
        return x;
    // Six vertices of 28 bytes per character: the 84000-byte buffer holds at most 500 characters.
    int bytes = n * 6 * FONT_VERTEX_SIZE;
    if (vbuffer->used + bytes > FONT_BUFFER_BYTES) {
        // The quads queued before this text go under it, as at the frame's end.
        if (g_render)
            g_render->Flush2D();
        FlushBuffer();
    }
    // More than the whole buffer holds is not drawn.
    if (vbuffer->used + bytes > FONT_BUFFER_BYTES)
        return x;
    void* memory = nullptr;
    if (!vbuffer->Lock(&memory, bytes))
        return x;
    tGlyphVertex* v = static_cast<tGlyphVertex*>(memory);
    float bottom = y + height * scale;
    bool metText = false;
    for (int i = 0; i < n; ++i) {
        unsigned char c = (unsigned char)text[i];
        tGlyph g = Glyph(c, scale);
        float right = x + g.width;
        v[0] = {x, y, 0.0f, 1.0f, colour, g.u0, g.v0};
        v[1] = {right, y, 0.0f, 1.0f, colour, g.u1, g.v0};
        v[2] = {x, bottom, 0.0f, 1.0f, colour, g.u0, g.v1};
        // Two triangles, (0, 1, 2) and (2, 1, 5), sharing the top-right and bottom-left corners.
        v[3] = v[2];
        v[4] = v[1];
        v[5] = {right, bottom, 0.0f, 1.0f, colour, g.u1, g.v1};
        v += 6;
        // Leading spaces keep the glyph's advance; later ones take the requested width plus the
        // glyph's gap (advance minus width), which is 0 for the grid font.
        if (spaceWidth >= 0.0f && c == ' ' && metText)
            x += spaceWidth + (g.advance - g.width);
        else
            x += g.advance;
        metText |= c != ' ';
    }
    vbuffer->UnLock();
    vbuffer->used += bytes;
    return x;
}

float cFont::DrawString(int x, int y, const char* text, uint32_t colour, float scale)
{
    if (!text)
        return (float)x;
    return Queue((float)x, (float)y, text, (int)std::strlen(text), -1.0f, colour, scale);
}

float cFont::DrawStringLn(int x, int y, const char* text, int count, float spaceWidth, uint32_t colour, float scale)
{
    if (!text)
        return (float)x;
    return Queue((float)x, (float)y, text, Length(text, count), -1.0f, colour, scale);
}

void cFont::FlushBuffer()
{
    if (!vbuffer || vbuffer->used <= 0 || !g_render)
        return;
    g_render->DrawBuffer(vbuffer, g_render->GetFVF(3), g_render->GetVertexSize(3), shaderID);
    vbuffer->used = 0;
}

float cFont::GetStringDim(const char* text)
{
    return text ? GetStringNDim(text, (int)std::strlen(text)) : 0.0f;
}

float cFont::GetStringNDim(const char* text, int count)
{
    if (!text)
        return 0.0f;
    float width = 0.0f;
    for (int i = 0, n = Length(text, count); i < n; ++i)
        width += GetCharDim(text[i]);
    return width;
}

// --- proportional fonts --------------------------------------------------------------------

int cFontTTF::Load(cFile* file)
{
    // Two floats (vOffset, vHeight), then three 128-float tables at bytes 8, 520 and 1032, with
    // the font height after the block. Nothing is assigned unless both reads are complete, so a
    // short file leaves the font as it was.
    unsigned char block[8 + 3 * 512];
    if (!file || file->Read(block, sizeof block) != (int)sizeof block)
        return 0;
    float h;
    if (file->Read(&h, 4) != 4)
        return 0;
    auto f32 = [&block](int at) {
        float f;
        std::memcpy(&f, block + at, 4);
        return f;
    };
    vOffset = f32(0);
    vHeight = f32(4);
    for (int i = 0; i < 128; ++i) {
        u0[i] = f32(8 + 4 * i);
        u1[i] = f32(8 + 512 + 4 * i);
        advance[i] = f32(8 + 1024 + 4 * i);
    }
    height = h;
    return 1;
}

cFont::tGlyph cFontTTF::Glyph(unsigned char c, float scale)
{
    int code = TableCode(c);
    // The row still comes from the code as in the grid; vOffset shifts it and vHeight replaces the
    // cell height, so 'A' gets v 0.5 + vOffset.
    float v = (code >> 4) * 0.125f + vOffset;
    float w = advance[code] * scale;
    return {u0[code], v, u1[code], v + vHeight, w, w + spacing * scale};
}

float cFontTTF::DrawStringLn(int x, int y, const char* text, int count, float spaceWidth, uint32_t colour,
                             float scale)
{
    if (!text)
        return (float)x;
    // A negative space width becomes 0 here, so spaces after text then advance only by spacing *
    // scale.
    return Queue((float)x, (float)y, text, Length(text, count), spaceWidth < 0.0f ? 0.0f : spaceWidth, colour,
                 scale);
}

float cFontTTF::GetCharDim(char c)
{
    return advance[TableCode((unsigned char)c)] + spacing;
}

// --- loading -------------------------------------------------------------------------------

cFont* cFont::LoadZDFont(const char* name)
{
    TRACE_BEGIN("cFont::LoadZDFont");
    if (!name || !g_fileManager)
        return nullptr;
    tFindRecord found;
    if (!g_fileManager->StartFind(name, &found))
        return nullptr;
    std::unique_ptr<cFile> file(g_fileManager->Open(&found));
    if (!file)
        return nullptr;
    unsigned char header[FONT_HEADER_BYTES];
    int got = file->Read(header, sizeof header);
    cFont* font = nullptr;
    if (got == (int)sizeof header) {
        int32_t kind;
        std::memcpy(&kind, header + FONT_SHADER_NAME, 4);
        if (kind == 0)
            font = new cFont;
        else if (kind == 1)
            font = new cFontTTF;
    }
    if (font) {
        char shader[FONT_SHADER_NAME];
        std::memcpy(shader, header, FONT_SHADER_NAME);
        // An unterminated name is cut to 31 characters.
        shader[FONT_SHADER_NAME - 1] = 0;
        // The results of Init and Load are not checked: the font is returned even when its buffer
        // or tables could not be set up.
        font->Init(shader);
        font->Load(file.get());
    }
    // Once the file is open it is closed on every path and deleted by the unique_ptr; the caller
    // owns the returned font.
    file->Close();
    return font;
    TRACE_END;
    return nullptr;
}

void DoneGlobalFonts()
{
    delete g_globalFont;
    g_globalFont = nullptr;
    delete g_boldFont;
    g_boldFont = nullptr;
}
