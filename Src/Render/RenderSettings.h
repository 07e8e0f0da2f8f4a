// Display settings applied to the running renderer at run time.
#pragma once

// Restarts the running renderer with the render mode and the windowed flag, reading the
// video mode from the configuration variables; the renderer may change XRes and YRes.
void RenderNewSettings(int renderMode, int windowed);

// Native of the script function "ToggleBloom": switches the glow post-process.
void ToggleBloom();
