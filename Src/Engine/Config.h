// The configuration: 44 engine variables that scripts read and assign, configuration
// files (script projects whose function "Settup" assigns them), and ApplyAll. Each
// variable lives with the subsystem that reads it; those no subsystem reads yet live here.
#pragma once
#include "Input/Input.h"
#include "Render/RenderSettings.h"
#include "Script/Runtime/Scripter.h"
#include "Sound/SoundNatives.h"

extern int cthirdperson, aidisable, god, hipower, camdebug, shpdebug, aidebug;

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
