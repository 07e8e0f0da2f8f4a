// Bitmap fonts: fixed-width characters drawn from a texture.
#pragma once
#include <cstdint>
#include <string>

class cFont {
public:
    virtual ~cFont() {}
    // Draws text with its top-left corner at x, y (whole pixels); the x after the text.
    virtual float DrawString(int x, int y, const char* text, uint32_t colour, float scale) = 0;
    // The first count characters; a proportional font advances every blank after the first
    // other character by spaceWidth.
    virtual float DrawStringLn(int x, int y, const char* text, int count, float spaceWidth, uint32_t colour,
                               float scale);
    // Extra advance after every glyph.
    virtual void SetSpacing(float) {}
    // Widths at scale 1.
    virtual float GetStringDim(const char* text);
    virtual float GetStringNDim(const char* text, int count);
    virtual float GetCharDim(char) { return float(charWidth); }
    // Draws the queued glyphs.
    virtual void FlushBuffer() {}

    // A new font from the font file, or null when it cannot be loaded; logs nothing.
    static cFont* LoadZDFont(const char* name);

    int32_t charWidth = 0;   // pixels
    float charHeight = 0.0f; // pixels
    float height = 16.0f;    // line height at scale 1
};

extern cFont* g_globalFont;
extern cFont* g_boldFont;

// Deletes the global fonts.
void DoneGlobalFonts();
