#include "RendererModes.h"

#include "Engine/Config.h"

// STAND-IN until the renderer enumerates display modes: this function is to call the
// renderer's own mode list (the one the game shows and numbers), i.e. create g_render
// when API is 0 (else RENDER_NOT_CREATED), Init it for enumeration (else
// RENDER_NOT_INITIALIZED), and copy its GetAvailableModes / FillModeText rows.
// Until then it offers a fixed list in the renderer's order: 16-bit formats first, then
// by width and height.
int ListRendererModes(std::vector<tVideoMode>& modes)
{
    modes.clear();
    if (API != 0)
        return RENDER_NOT_CREATED;
    static const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    for (int bits : {16, 32})
        for (const auto& s : sizes)
            modes.push_back({s[0], s[1], bits});
    return RENDER_STARTED;
}
