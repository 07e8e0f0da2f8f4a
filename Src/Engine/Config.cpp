/*
 * Holds the configuration variables that no subsystem owns and ties every configuration variable
 * to the script machine. ExportCfgFile registers each name/type/address entry as a global script
 * variable, so a configuration project's "Settup" function assigns the engine's variables
 * directly. InitConfiguration runs one such file through a short-lived cCfgFile. ApplyAll calls
 * whatever function pointers g_displayServices holds.
 */
#include "Engine/Config.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Interface/HUD.h"
#include "Interface/Menu.h"
#include "Render/RenderSettings.h"
#include "Script/Runtime/ExportRows.h"
#include "Script/Runtime/ScriptHost.h"


int aidisable = 0;
int god = 0;
int hipower = 0;
int camdebug = 0;
int shpdebug = 0;


const tDisplayServices g_engineDisplay = {&RenderNewSettings, &ReloadGameMenu, &ReloadHUD};
tDisplayServices g_displayServices = g_engineDisplay;

namespace {

struct tCfgVar {
    const char* name;
    int32_t type;
    void* address;
};

// Stringizing the argument makes each script name identical to the C++ identifier, so renaming a
// variable renames it for scripts too.
#define CFG_INT(v) {#v, TYPE_INT, &v}
#define CFG_FLOAT(v) {#v, TYPE_FLOAT, &v}

// Export order: scripts and the declaration file see the variables in this order.
const tCfgVar s_cfgVars[] = {
    CFG_INT(Windowed),          CFG_INT(VSync),         CFG_INT(XRes),          CFG_INT(YRes),
    CFG_INT(BPP),               CFG_INT(ZBPP),          CFG_INT(TBPP),          CFG_INT(API),
    CFG_INT(Adapter),           CFG_INT(ClearColor),    CFG_INT(ExportScript),  CFG_INT(useJoystick),
    CFG_INT(useForceFB),        CFG_INT(useSound),      CFG_INT(setupChg),      CFG_FLOAT(ZNEAR),
    CFG_FLOAT(ZFAR),            CFG_INT(renderMode),    CFG_INT(sVSync),        CFG_INT(rdrawaxis),
    CFG_INT(rdrawpath),         CFG_INT(rdrawaabb),     CFG_INT(rdrawoobb),     CFG_INT(rdrawhud),
    CFG_INT(rdrawcam),          CFG_INT(rdrawoct),      CFG_INT(rdrawnrm),      CFG_INT(rdrawplanet),
    CFG_INT(rdrawfaces),        CFG_INT(rdrawedges),    CFG_INT(rdrawsphere),   CFG_INT(rdrawtriggers),
    CFG_INT(r_useRenderTarget), CFG_INT(r_glowEnabled), CFG_FLOAT(r_glowTsh),   CFG_FLOAT(r_glowMod),
    CFG_INT(r_glowSize),        CFG_INT(cthirdperson),  CFG_INT(aidisable),     CFG_INT(god),
    CFG_INT(hipower),           CFG_INT(camdebug),      CFG_INT(shpdebug),      CFG_INT(aidebug),
};
// Keeps the table and CFG_VARIABLE_COUNT in step: adding or removing an entry without changing the
// count fails the build.
static_assert(sizeof s_cfgVars / sizeof s_cfgVars[0] == CFG_VARIABLE_COUNT, "44 configuration variables");

#undef CFG_INT
#undef CFG_FLOAT

}  // namespace

void ExportCfgFile()
{
    TRACE_BEGIN("ExportCfgFile");
    for (const tCfgVar& v : s_cfgVars)
        ExportGlobalVariable(v.name, v.type, v.address);
    TRACE_END;
}

void InitConfiguration(const char* name)
{
    TRACE_BEGIN("InitConfiguration");
    g_log.Print(LOG_SYSTEM, "Initializing configuration from %s\n", name ? name : "(null)");
    // The object lives only for this call and Process's result is dropped, so a missing file or a
    // failing Settup leaves the variables at whatever values they already hold.
    cCfgFile* cfg = new cCfgFile;
    cfg->Process(name);
    g_log.Print(LOG_SYSTEM, "Configuration done !\n");
    delete cfg;
    TRACE_END;
}

int cCfgFile::Process(const char* name)
{
    TRACE_BEGIN("cCfgFile::Process");
    const tScriptHost* vm = GetScriptHost();
    if (!vm) {
        sVSync = VSync;
        g_log.Print(LOG_SYSTEM, "NO virtual machine !\n");
        return 1;
    }
    if (!name || !vm->smartLoadPrj(name, CFG_CHUNK_MASK)) {
        g_log.Print(LOG_SYSTEM, "Config file not found: %s\n", name ? name : "(null)");
        return 0;
    }
    g_log.Print(LOG_SYSTEM, "Running Settup ;)\n");
    return vm->execute("Settup");
    TRACE_END;
}

void cCfgFile::ApplyAll()
{
    TRACE_BEGIN("cCfgFile::ApplyAll");
    // The resolution is read before newSettings so the comparison below sees whether that call
    // changed XRes or YRes. Null entries are skipped, so a replacement set may leave any of them
    // out.
    int oldX = XRes;
    int oldY = YRes;
    if (g_displayServices.newSettings)
        g_displayServices.newSettings(renderMode, Windowed);
    if (XRes != oldX || YRes != oldY) {
        if (g_displayServices.reloadGameMenu)
            g_displayServices.reloadGameMenu();
        if (g_displayServices.reloadHUD)
            g_displayServices.reloadHUD();
    }
    TRACE_END;
}
