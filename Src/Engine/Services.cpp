/*
 * Starts and stops the engine's services, each a global pointer that its Init creates and its Done
 * deletes and nulls so a later Init can build it again. The file system and screen effects are
 * replaced on a second Init; the renderer, console, input and sound keep the first one made.
 * InitRender also wires the ships to sound, the HUD and the config switches. Each hook looks up
 * g_soundManager when called, so ships run silent when no sound manager exists.
 */
#include "Engine/Services.h"

#include "Core/Exceptions.h"
#include "Core/FileManager.h"
#include "Core/Log.h"
#include "Engine/Config.h"
#include "Engine/Console.h"
#include "Input/Input.h"
#include "Input/InputNatives.h"
#include "Interface/HUD.h"
#include "Interface/InterfaceFX.h"
#include "Render/Font.h"
#include "Render/Render.h"
#include "Render/ShaderManager.h"
#include "Ships/AIGroup.h"
#include "Ships/Ships.h"
#include "Sound/DummySounds.h"
#include "Sound/Sound.h"
#include "Sound/SoundManager.h"
#include "Sound/SoundNatives.h"
#include "World/DummyEntities.h"
#include "World/EntityFX.h"

// InitRender calls this only when API is 0; a null factory leaves g_render null.
cRender* (*g_makeRender)() = &CreateRenderDX;

// The ships read the debug and slide switches and make their sounds through these.
void InstallShipHooks()
{
    g_shipHooks.debug = &shpdebug;
    g_shipHooks.invSlide = &invSlide;
    g_shipHooks.aiDisable = &aidisable;
    g_shipHooks.createSound = [](const char* file) {
        // With no sound manager the ship gets -1 instead of a sound index.
        return g_soundManager ? g_soundManager->CreateSound(file, 0, 128, 0) : -1;
    };
    g_shipHooks.createSoundAs = [](const char* file, int soundClass, int flags) {
        return g_soundManager ? g_soundManager->CreateSound(file, soundClass, flags, 0) : -1;
    };
    g_shipHooks.create3DSound = [](const char* file, int soundClass, float minDistance, float maxDistance, int loop) {
        if (!g_soundManager)
            return -1;
        int index = g_soundManager->Create3DSound(file, soundClass, minDistance, maxDistance, 0);
        // Looping is set afterwards, as bit 0 of loopFlag. It is set only when the creation gave
        // an index of 0 or more and loop is nonzero; for example, index 3 with loop 1 marks sound
        // 3 as looping.
        if (cSound* sound = index >= 0 && loop ? g_soundManager->GetSound(index) : nullptr)
            sound->loopFlag |= 1;
        return index;
    };
    g_shipHooks.playSound = [](int sound) { return g_soundManager ? g_soundManager->PlaySound(sound) : -1; };
    // Returns 0 when there is no manager or nothing is playing under that id. The vector is copied
    // into a float[3] because SetPosition takes an array.
    g_shipHooks.placePlaying = [](int playing, const tVector3& p) {
        cSound* sound = g_soundManager ? g_soundManager->GetPlaying(playing) : nullptr;
        if (!sound)
            return 0;
        const float position[3] = {p.x, p.y, p.z};
        sound->SetPosition(position);
        return 1;
    };
    g_shipHooks.setPlayingVolume = [](int playing, float volume) {
        if (cSound* sound = g_soundManager ? g_soundManager->GetPlaying(playing) : nullptr)
            sound->SetVolume(volume);
    };
    g_shipHooks.stopSound = [](int playing) {
        if (g_soundManager)
            g_soundManager->StopSound(playing);
    };
    g_shipHooks.hudAnim = [](const char* name) { return cHUDBase::GetHUDAnim(name); };
    g_shipHooks.playHUDAnim = [](int index, int soundOnly) { cHUDBase::PlayHUDAnim(index, soundOnly); };
    ConnectGroupsToWorld();
}

// Passing null to a printf %s is undefined, so the log lines print "(null)" instead.
static const char* Shown(const char* text)
{
    return text ? text : "(null)";
}

void InitFileSystem(const char* root)
{
    TRACE_BEGIN("InitFileSystem");
    g_log.Print(LOG_SYSTEM, "Initializing file system to %s\n", Shown(root));
    // A second call replaces the manager rather than leaking it.
    delete g_fileManager;
    g_fileManager = new cFileManager(".zip", ".get");
    // The root is added after the manager is remade, so a second call drops the directories added
    // before.
    g_fileManager->AddDir(root);
    TRACE_END;
}

void DoneFileSystem()
{
    TRACE_BEGIN("DoneFileSystem");
    g_log.Print(LOG_SYSTEM, "Closing file system !\n");
    delete g_fileManager;
    g_fileManager = nullptr;
    TRACE_END;
}

void InitInterfaceFX()
{
    TRACE_BEGIN("InitInterfaceFX");
    g_log.Print(LOG_SYSTEM, "Initializing screen effects\n");
    delete g_interfaceFX;
    g_interfaceFX = new cInterfaceFX;
    // The world's event hooks are installed with the screen effects; they look services up when
    // called, so the order is free.
    InitWorldEvents();
    TRACE_END;
}

void DoneInterfaceFX()
{
    TRACE_BEGIN("DoneInterfaceFX");
    g_log.Print(LOG_SYSTEM, "Closing screen effects !\n");
    delete g_interfaceFX;
    g_interfaceFX = nullptr;
    TRACE_END;
}

void InitRender()
{
    TRACE_BEGIN("InitRender");
    // A second call with a renderer already made returns before the hooks; with API not 0, each
    // call installs them again.
    if (g_render)
        return;
    g_log.Print(LOG_SYSTEM, "Initializing render (api ID: %d)\n", API);
    // Any other API leaves no renderer; the application notices.
    if (API == 0 && g_makeRender)
        g_render = g_makeRender();
    // The hooks are installed even when no renderer was made.
    InstallDummyEntityHooks();
    InstallEntityFXMaker();
    InstallShipHooks();
    TRACE_END;
}

void InitGlobalFonts(const char* fontName)
{
    TRACE_BEGIN("InitGlobalFonts");
    g_log.Print(LOG_SYSTEM, "Initializing global font to %s\n", Shown(fontName));
    if (!g_globalFont)
        g_globalFont = cFont::LoadZDFont(fontName);
    TRACE_END;
}

void InitConsole(const char* shaderName)
{
    TRACE_BEGIN("InitConsole");
    g_log.Print(LOG_SYSTEM, "Initializing console with shader %s\n", Shown(shaderName));
    if (g_console)
        return;
    // The console is kept even without a shader manager; its shader and font then stay as
    // constructed.
    g_console = new cConsole;
    if (!g_shaderManager) {
        g_log.Print(LOG_SYSTEM, "SHADER MANAGER NOT FOUND\n");
        return;
    }
    int id = g_shaderManager->GetShaderID(shaderName);
    // A negative id is still stored, so the console draws with no valid shader.
    if (id < 0)
        g_log.Print(LOG_SYSTEM, "Console shader not found !\n");
    g_console->shader = id;
    // The font is read at this point, so InitGlobalFonts must run first or the console gets a null
    // font.
    g_console->font = g_globalFont;
    TRACE_END;
}

void InitInput(void* instance, void* window)
{
    TRACE_BEGIN("InitInput");
    g_log.Print(LOG_SYSTEM, "Initializing input .....\n");
    if (g_input)
        return;
    // Points the input code at the engine's configuration variables in place of Input.cpp's
    // defaults. This must happen before cInput is made, since its Init reads useJoystick through
    // these pointers.
    g_inputConfig = {&useJoystick, &useForceFB, &XRes, &YRes};
    g_input = new cInput;
    g_input->Init(instance, window);
    TRACE_END;
}

void InitSound(void* window)
{
    TRACE_BEGIN("InitSound");
    if (g_soundManager)
        return;
    g_log.Print(LOG_SYSTEM, "Initializing sound !\n");
    // The dummy sound hooks are installed before the useSound check, so they exist whether or not
    // a sound manager is made.
    InstallDummySoundHooks();
    if (!useSound) {
        g_log.Print(LOG_SYSTEM, "\t>>>>> Sound disabled !\n");
        soundOn = 0.0f;
        return;
    }
    g_soundManager = new cSoundManager;
    // On a failed device Init the manager is dropped, so every hook sees null and soundOn reads 0,
    // the same as sound turned off.
    if (!g_soundManager->Init(window)) {
        delete g_soundManager;
        g_soundManager = nullptr;
        soundOn = 0.0f;
    }
    TRACE_END;
}

void DoneSound()
{
    TRACE_BEGIN("DoneSound");
    if (!g_soundManager)
        return;
    g_log.Print(LOG_SYSTEM, "Closing sound !\n");
    delete g_soundManager;
    g_soundManager = nullptr;
    TRACE_END;
}

void LoadShaders(const char* path)
{
    TRACE_BEGIN("LoadShaders");
    g_log.Print(LOG_SYSTEM, "Loading shaders from %s\n", Shown(path));
    // One message covers both a missing manager and a failed load.
    if (!g_shaderManager || !g_shaderManager->LoadShaders(path))
        g_log.Print(LOG_SYSTEM, "Unable to load default shaders\n");
    // Menus and fades draw before any level: the plain 2D shader is there from the start.
    if (g_render && g_shaderManager)
        g_render->texShader2D = g_shaderManager->GetShaderID("ShaderT");
    TRACE_END;
}
