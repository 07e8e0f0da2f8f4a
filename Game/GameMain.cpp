// The game's start and stop: every service in a fixed order, the message pump, then every
// service closed in reverse.
#include "GameMain.h"

#include "MainApp.h"
#include "ObjPlayer.h"

#include "Core/Exceptions.h"
#include "Core/FileManager.h"
#include "Core/Log.h"
#include "Engine/Config.h"
#include "Engine/Console.h"
#include "Engine/Scripter.h"
#include "Engine/Services.h"
#include "Input/Input.h"
#include "Interface/HUD.h"
#include "Mesh/FX.h"
#include "Platform/Gfx/Gfx.h"
#include "Render/Font.h"
#include "Render/Render.h"
#include "Script/Runtime/VMachine.h"
#include "World/PhysMan.h"

#include <cstdint>
#include <cstdio>

namespace {

// One log line and a message box naming a start-up file that is not in the data folder.
bool DataFilePresent(const char* name)
{
    tFindRecord found;
    if (g_fileManager && g_fileManager->StartFind(name, &found))
        return true;
    g_log.Print(LOG_SYSTEM, "Missing data file: %s\n", name);
    char text[300];
    std::snprintf(text, sizeof text, "The game data is incomplete: %s was not found.", name);
    GfxMessageBox(text, "Critical ERROR ...", GFXMB_ICONERROR);
    return false;
}

// Deletes the application, then the renderer. The GL context needs its window to release the
// device's resources, so the window goes last.
void CloseApplication()
{
    tWndHandle window = g_mainApp ? g_mainApp->hwnd : 0;
    if (g_mainApp) {
        WndSetUserData(window, nullptr);
        g_mainApp->hwnd = 0;
    }
    delete g_mainApp;
    g_mainApp = nullptr;
    DoneRender();
    if (window && WndIsWindow(window))
        WndDestroy(window);
}

// A configuration file that does not compile is named in a message box; the start goes on with
// the values set so far.
void RunConfiguration(const char* name)
{
    try {
        InitConfiguration(name);
    } catch (...) {
        g_log.Print(LOG_SYSTEM, "Broken data file: %s\n", name);
        char text[300];
        std::snprintf(text, sizeof text, "The game data is broken: %s does not compile (see game.dbg).", name);
        GfxMessageBox(text, "Critical ERROR ...", GFXMB_ICONERROR);
    }
}

void RunGame(void* instance)
{
    InitFileSystem(".\\..\\Data");
    if (!DataFilePresent("Scripts\\linker.slk"))
        return;
    RegisterNativeClasses(&RegisterGameClasses);
    if (!InitScripter(&CustomExport, "Scripts\\linker.slk"))
        return;
    DataFilePresent("config.cfg");
    RunConfiguration("cfg\\setup.prs");
    RunConfiguration("config.cfg");
    if (g_scriptVM)
        g_scriptVM->Execute("SetupQV");
    InitRender();
    g_log.Print(LOG_SYSTEM, "Render initialized...!\n");
    InitPhysManager();

    g_mainApp = new cMainApp;
    if (g_mainApp->Init(instance, 1, nullptr)) {
        InitSound(reinterpret_cast<void*>(uintptr_t(g_mainApp->hwnd)));
        InitInput(instance, reinterpret_cast<void*>(uintptr_t(g_mainApp->hwnd)));
        DataFilePresent("shaders\\shaders.shp");
        LoadShaders("shaders\\shaders.shp");
        DataFilePresent("NormalFont.zdf");
        InitGlobalFonts("NormalFont.zdf");
        g_boldFont = cFont::LoadZDFont("fontBld.zdf");
        if (g_boldFont)
            g_boldFont->SetSpacing(0.2f * g_boldFont->GetCharDim(' '));
        InitConsole("ConsoleShader");
        InitFXManager();
        InitInterfaceFX();
        ConnectHUDToWorld();
        DataFilePresent("scripts\\menu\\menu.prs");
        g_mainApp->Run();
        DoneInterfaceFX();
        CloseFXManager();
        DoneConsole();
        DoneGlobalFonts();
        DoneInput();
        DoneSound();
    }
    CloseApplication();
}

}  // namespace

int GameMain(void* instance)
{
    g_log.Open("game.dbg");
    g_log.KeepInFile(LOG_SCRIPTER, 1);
    TracePush("WinMain");
    int code = 0;
    try {
        RunGame(instance);
    } catch (...) {
        // The chain is in the log already.
        code = 1;
        CloseApplication();
    }
    DoneScripter();
    EndPhysManager();
    DoneFileSystem();
    TracePop();
    g_log.Close();
    return code;
}
