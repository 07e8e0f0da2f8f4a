#include "RendererModes.h"

#include "Engine/Services.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"

#include <cstdio>

// The game's own renderer, started for enumeration only (no device, no GL window), so the
// list and its numbering are the ones the game's saved renderMode indexes.
int ListRendererModes(std::vector<tVideoMode>& modes)
{
    modes.clear();
    InitRender();
    if (!g_render)
        return RENDER_NOT_CREATED;
    if (!g_render->Init(0, 1))
        return RENDER_NOT_INITIALIZED;
    int count = g_render->GetAvailableModes();
    for (int i = 0; i < count; ++i) {
        char text[32];
        int length = sizeof text;
        tVideoMode mode{};
        if (g_render->FillModeText(i, text, &length) &&
            std::sscanf(text, "%ix%ix%i", &mode.width, &mode.height, &mode.bits) == 3)
            modes.push_back(mode);
    }
    return RENDER_STARTED;
}
