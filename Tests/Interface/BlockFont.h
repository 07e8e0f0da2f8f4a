// Glyphs as solid blocks into the 2D batch: enough to see where texts and lines land.
#pragma once
#include "Render/Font.h"
#include "Render/Render.h"

#include <string>

class cBlockFont : public cFont {
public:
    cBlockFont()
    {
        cellWidth = 8;
        height = 12;
    }
    // Draws each character as two triangles that form one block, two scaled pixels narrower and
    // shorter than its cell, then returns the end x. A null text draws nothing and returns x. For
    // example, with cellWidth 8, scale 1 and "ab" at x 0, it draws blocks 0..6 and 8..14 and
    // returns 16.
    float DrawString(int x, int y, const char* text, uint32_t colour, float scale) override
    {
        float at = float(x);
        for (; text && *text; ++text, at += cellWidth * scale) {
            // A space draws nothing but still moves on one cell, because the loop's step adds the
            // width.
            if (*text == ' ')
                continue;
            const float r = at + (cellWidth - 2) * scale, b = y + (height - 2) * scale;
            g_render->DrawTriangle2D({at, float(y)}, {0, 0}, {r, float(y)}, {0, 0}, {r, b}, {0, 0}, colour, 1.0f);
            g_render->DrawTriangle2D({at, float(y)}, {0, 0}, {r, b}, {0, 0}, {at, b}, {0, 0}, colour, 1.0f);
        }
        return at;
    }
    float DrawStringLn(int x, int y, const char* text, int count, float, uint32_t colour, float scale) override
    {
        // Copies only the first count characters, so DrawString stops there; the unnamed float
        // argument is ignored.
        return DrawString(x, y, std::string(text, size_t(count)).c_str(), colour, scale);
    }
};
