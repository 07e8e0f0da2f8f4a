// Bitmap fonts: fixed-width characters drawn from a texture.
#pragma once
#include <cstdint>

class cFont {
public:
    virtual ~cFont() {}
    // Draws text with its top-left corner at x, y (whole pixels).
    virtual void DrawString(int x, int y, const char* text, uint32_t colour, float scale) = 0;
    // Draws the queued glyphs.
    virtual void FlushBuffer() {}

    // A new font from the font file, or null when it cannot be loaded; logs nothing.
    static cFont* LoadZDFont(const char* name);

    int32_t charWidth = 0;   // pixels
    float charHeight = 0.0f; // pixels
};

extern cFont* g_globalFont;
extern cFont* g_boldFont;

// Deletes the global fonts.
void DoneGlobalFonts();
