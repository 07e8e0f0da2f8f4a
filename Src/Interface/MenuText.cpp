/*
 * Wraps a script-given text into lines and draws the window of them picked by a 0..1 scroll value
 * shared with a linked element and variable. SetParams1 is called twice: first for the scale and
 * line height, then for margins that need that height.
 */
#include "Interface/MenuText.h"

#include "Interface/HUDText.h"
#include "Interface/Visual.h"
#include "Render/Font.h"

#include <algorithm>
#include <cmath>

void cMenuText::SetParams1(float a, float b, float c)
{
    // Without a font the height stays 0, so the next call is again taken as this first one.
    if (lineHeight <= 0.0f) {
        cFont* font = MenuFont();
        titleScale = a;
        lineHeight = c * (font ? font->height : 0.0f);
        return;
    }
    top = y + a;
    bottom = y + height - b;
    left = x + c;
    visibleLines = menu::FittingLines(top, bottom, lineHeight);
}

void cMenuText::SetParams3(int kind, const char* newText, int margin)
{
    cMenuItem::SetParams3(kind, newText, margin);
    if (!newText)
        return;
    text = newText;
    lineStarts.clear();
    lineLengths.clear();
    spaceWidths.clear();
    // Example: a 200-wide box with left 10 past x and margin 10 wraps at 180. Without a font no
    // lines are made and nothing is drawn.
    if (cFont* font = MenuFont())
        DoMultilineText(font, text.c_str(), width - (left - x) - float(margin), titleScale, lineStarts, lineLengths,
                        spaceWidths);
    // A new text is read from its first line: the place scrolled to in the last one means
    // nothing here, and the linked knob goes back to the top with it.
    SetValue(0.0f);
}

void cMenuText::SetValue(float v)
{
    // TakeValue clamps to 0..1 and reports no change for the same value, so the linked element is
    // not called back again.
    if (TakeValue(scroll, v, true))
        PassOn(scroll);
}

void cMenuText::Update(float dt)
{
    cMenuItem::Update(dt);
    FollowVar(scroll);
}

void cMenuText::Draw(float px, float py)
{
    absX = px + x;
    absY = py + y;
    if (visual)
        visual->Draw(absX, absY, absX + width, absY + height);
    cFont* font = MenuFont();
    if (!font)
        return;
    const int first = FirstShown();
    // A text shorter than the window ends at its last line.
    const int end = std::min(LineCount(), first + visibleLines);
    const uint32_t colour = Disabled() ? disabledColor : titleColor;
    for (int line = first; line < end; ++line) {
        const size_t i = size_t(line);
        font->DrawStringLn(menu::Pixel(px + left), menu::Pixel(py + top + float(line - first) * lineHeight),
                           text.c_str() + lineStarts[i], lineLengths[i], spaceWidths[i], colour, titleScale);
    }
}
