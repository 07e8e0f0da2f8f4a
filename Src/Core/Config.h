// The configuration: 44 engine variables that scripts read and assign, configuration
// files (script projects whose function "Settup" assigns them), and ApplyAll.
#pragma once

// In export order; the readers read them directly.
extern int Windowed, VSync, XRes, YRes, BPP, ZBPP, TBPP, API, Adapter, ClearColor, ExportScript;
extern int useJoystick, useForceFB, useSound, setupChg;
extern float ZNEAR, ZFAR;
extern int renderMode, sVSync;
extern int rdrawaxis, rdrawpath, rdrawaabb, rdrawoobb, rdrawhud, rdrawcam, rdrawoct, rdrawnrm, rdrawplanet,
    rdrawfaces, rdrawedges, rdrawsphere, rdrawtriggers;
extern int r_useRenderTarget, r_glowEnabled;
extern float r_glowTsh, r_glowMod;
extern int r_glowSize, cthirdperson, aidisable, god, hipower, camdebug, shpdebug, aidebug;

enum {
    CFG_VARIABLE_COUNT = 44,
    CFG_CHUNK_MASK = 1534  // every chunk kind but the class information
};

// Registers the 44 variables as global script variables, in table order.
void ExportCfgFile();

// Runs one configuration file; start-up goes on whatever it does.
void InitConfiguration(const char* name);

class cCfgFile {
public:
    cCfgFile() {}
    virtual ~cCfgFile() {}
    cCfgFile(const cCfgFile&) = delete;
    cCfgFile& operator=(const cCfgFile&) = delete;

    // Loads the project and runs its "Settup": that call's result; 0 when the file is
    // not found, 1 when there is no script machine.
    virtual int Process(const char* name);

    // Native of "ApplyAll": restarts the renderer with the display settings and rebuilds
    // the menus and the HUD when the resolution changed.
    static void ApplyAll();
};

// What ApplyAll drives. The engine's own by default; tests put fakes in its place.
struct tDisplayServices {
    void (*newSettings)(int renderMode, int windowed);
    void (*reloadGameMenu)();
    void (*reloadHUD)();
};
extern const tDisplayServices g_engineDisplay;
extern tDisplayServices g_displayServices;
