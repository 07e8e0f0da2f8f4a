#include "Render/Font.h"

#include "Core/Log.h"
#include "Core/NotThereYet.h"

#include <algorithm>

cFont* g_globalFont = nullptr;
cFont* g_boldFont = nullptr;

cFont* cFont::LoadZDFont(const char* name)
{
    // Font files are read by the renderer's texture side.
    NotThereYet(LOG_RENDER, "cFont::LoadZDFont");
    return nullptr;
}

void DoneGlobalFonts()
{
    delete g_globalFont;
    g_globalFont = nullptr;
    delete g_boldFont;
    g_boldFont = nullptr;
}

float cFont::GetStringDim(const char* text)
{
    return text ? GetStringNDim(text, int(std::char_traits<char>::length(text))) : 0.0f;
}

float cFont::GetStringNDim(const char* text, int count)
{
    float width = 0.0f;
    for (int i = 0; text && i < count && text[i]; ++i)
        width += GetCharDim(text[i]);
    return width;
}

float cFont::DrawStringLn(int x, int y, const char* text, int count, float, uint32_t colour, float scale)
{
    if (!text)
        return float(x);
    const std::string part(text, size_t(std::max(0, std::min<int>(count, int(std::char_traits<char>::length(text))))));
    return DrawString(x, y, part.c_str(), colour, scale);
}
