// The renderer's configuration variables (set by the configuration files, exported to
// scripts by the engine) and the display settings applied to the running renderer.
#pragma once

extern int Windowed, VSync, XRes, YRes, BPP, ZBPP, TBPP, API, Adapter, ClearColor;
extern float ZNEAR, ZFAR;
extern int renderMode, sVSync;
// Set by ShouldApply when the chosen display settings differ from the running ones.
extern int setupChg;
extern int rdrawaxis, rdrawpath, rdrawaabb, rdrawoobb, rdrawhud, rdrawcam, rdrawoct, rdrawnrm, rdrawplanet,
    rdrawfaces, rdrawedges, rdrawsphere, rdrawtriggers;
extern int r_useRenderTarget, r_glowEnabled;
extern float r_glowTsh, r_glowMod;
extern int r_glowSize;

// Restarts the running renderer with the render mode and the windowed flag, reading the
// video mode from the configuration variables; the renderer may change XRes and YRes.
void RenderNewSettings(int renderMode, int windowed);

// Native of the script function "ToggleBloom": switches the glow post-process.
void ToggleBloom();
