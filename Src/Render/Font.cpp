#include "Render/Font.h"

#include "Core/Log.h"
#include "Core/NotThereYet.h"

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
