// Glyphs as solid blocks into the renderer's 2D batch: enough to see where texts and lines stand
// in a read-back frame without a font texture.
#pragma once
#include "Render/Font.h"
#include "Render/Render.h"

#include <cstdint>

class cBlockFont : public cFont {
public:
    cBlockFont()
    {
        cellWidth = 8;
        height = 12;
    }
    float DrawString(int x, int y, const char* text, uint32_t colour, float scale) override
    {
        return DrawStringLn(x, y, text, -1, -1.0f, colour, scale);
    }
    // count < 0: up to the end of the text.
    float DrawStringLn(int x, int y, const char* text, int count, float, uint32_t colour, float scale) override
    {
        float at = float(x);
        for (int i = 0; text && text[i] && (count < 0 || i < count); ++i, at += cellWidth * scale) {
            if (text[i] == ' ')
                continue;
            const float r = at + (cellWidth - 2) * scale, b = y + (height - 2) * scale;
            g_render->DrawTriangle2D({at, float(y)}, {0, 0}, {r, float(y)}, {0, 0}, {r, b}, {0, 0}, colour, 1.0f);
            g_render->DrawTriangle2D({at, float(y)}, {0, 0}, {r, b}, {0, 0}, {at, b}, {0, 0}, colour, 1.0f);
        }
        return at;
    }
};
