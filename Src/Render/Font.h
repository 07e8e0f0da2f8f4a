// Bitmap fonts: a shader whose texture holds the glyphs, and a vertex buffer into which each
// string is queued as screen-space quads, drawn together when the font is flushed.
// cFont is a grid font (128 glyphs in equal cells of a 16 x 8 grid, one fixed advance);
// cFontTTF keeps the rows but gives each glyph its own texture extent and advance.
#pragma once
#include <cstdint>
#include <string>

class cFile;
class cVBuffer;

enum {
    FONT_GLYPH_VERTICES = 3000,
    FONT_VERTEX_SIZE = 28,
    FONT_BUFFER_BYTES = FONT_GLYPH_VERTICES * FONT_VERTEX_SIZE,
    FONT_SHADER_NAME = 32,
    FONT_HEADER_BYTES = 36,
};

class cFont {
public:
    cFont() {}
    cFont(const cFont&) = delete;
    cFont& operator=(const cFont&) = delete;
    virtual ~cFont();
    virtual void ReleaseBuf();
    // The shader manager's shader of that name (shader 0 when it has none); 1 when ready.
    virtual int Init(const char* shaderName);
    virtual int Init(int shaderID);
    // Queues the text with its top-left corner at x, y; the x after it.
    virtual float DrawString(int x, int y, const char* text, uint32_t colour, float scale);
    // Queues the first count characters; spaces after the first other character advance by the
    // space width in proportional fonts. The x after them.
    virtual float DrawStringLn(int x, int y, const char* text, int count, float spaceWidth, uint32_t colour,
                               float scale);
    // Draws everything queued.
    virtual void FlushBuffer();
    // Reads what follows the file's header; 1 when complete.
    virtual int Load(cFile* file) { return 1; }
    virtual void SetSpacing(float spacing) {}
    // Widths at scale 1.
    virtual float GetStringDim(const char* text);
    virtual float GetStringNDim(const char* text, int count);
    virtual float GetCharDim(char c) { return (float)cellWidth; }

    // A new font from a ".zdf" file, or null when the name is null, the file is missing, its
    // header is short or its kind is not 0 or 1. Logs nothing.
    static cFont* LoadZDFont(const char* name);

    cVBuffer* vbuffer = nullptr;
    int32_t shaderID = -1;
    int32_t cellWidth = 8;
    float height = 16.0f;

protected:
    struct tGlyph {
        float u0, v0, u1, v1, width, advance;
    };
    virtual tGlyph Glyph(unsigned char c, float scale);
    // Queues n characters of text from x; spaceWidth < 0 keeps every glyph's own advance.
    float Queue(float x, float y, const char* text, int n, float spaceWidth, uint32_t colour, float scale);
};

class cFontTTF : public cFont {
public:
    int Load(cFile* file) override;
    void SetSpacing(float s) override { spacing = s; }
    float DrawStringLn(int x, int y, const char* text, int count, float spaceWidth, uint32_t colour,
                       float scale) override;
    float GetCharDim(char c) override;

    float vOffset = 0.0f;
    float vHeight = 0.0f;
    float u0[128] = {};
    float u1[128] = {};
    float advance[128] = {};
    float spacing = 0.0f;

protected:
    tGlyph Glyph(unsigned char c, float scale) override;
};

extern cFont* g_globalFont;
extern cFont* g_boldFont;

// Deletes the global fonts.
void DoneGlobalFonts();
