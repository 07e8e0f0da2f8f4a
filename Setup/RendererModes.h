// The renderer's display modes as the setup tool lists them.
#pragma once
#include <vector>

struct tVideoMode {
    int width, height;
    int bits; // 16 or 32
};

enum eRenderStart {
    RENDER_STARTED = 0,
    RENDER_NOT_CREATED,     // no renderer for the configured API
    RENDER_NOT_INITIALIZED, // the renderer could not enumerate the display
};

// Fills modes in the renderer's own order (the order the game numbers them in);
// an eRenderStart.
typedef int (*tModeSource)(std::vector<tVideoMode>& modes);

// The renderer the game uses, started for enumeration only; DoneRender releases it.
int ListRendererModes(std::vector<tVideoMode>& modes);
