/*
 * Runs the game application from start to finish. Init opens the window, settles on a video mode,
 * loads the campaign scripts and creates the glow post-process. MainLoop then clamps the frame
 * time and drives Step, a state machine that goes from start through the legal screen to loading.
 * After that it alternates game frames (Update, then RenderFrame) with map changes, which Reset
 * tears down into a fresh load. The globals shared with Loading.cpp live here: the map name, the
 * player class name and the loading-screen flag.
 */
#include "MainApp.h"

#include "HUDGameItems.h"
#include "HUDReload.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Engine/Config.h"
#include "Engine/Console.h"
#include "Engine/ExportTables.h"
#include "Interface/HUD.h"
#include "Interface/InterfaceFX.h"
#include "Interface/Menu.h"
#include "Mesh/MeshManager.h"
#include "Platform/Gfx/Gfx.h"
#include "Render/Camera.h"
#include "Render/PProcess.h"
#include "Render/Render.h"
#include "Render/Shader.h"
#include "Render/ShaderManager.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Scripter.h"
#include "Script/Runtime/VMachine.h"
#include "Ships/Ships.h"
#include "Sound/SoundManager.h"
#include "World/Bullets.h"
#include "World/CameraControl.h"
#include "World/Location.h"
#include "World/PhysMan.h"

#include <chrono>
#include <cstring>
#include <thread>

cMainApp* g_mainApp = nullptr;
// StoreMapName refuses any name that would not fit together with its terminator.
char g_mapName[MAP_NAME_SIZE] = {};
// A heap copy, replaced only through SetPlayerClassName, which frees the old copy.
char* g_playerClass = nullptr;
int g_lsActive = 0;

int ShowLegalScreen = 1, ShowIntro = 1;
int g_legalScreenMs = 5000;
void (*g_framePresented)() = nullptr;
void (*g_frameStage)(int) = nullptr;

namespace {

const char kDefaultPlayerClass[] = "cObjPlayer";

// The new copy is made before the old one is freed, so passing g_playerClass itself still works.
void SetPlayerClassName(const char* name)
{
    size_t n = std::strlen(name) + 1;
    char* copy = new char[n];
    std::memcpy(copy, name, n);
    delete[] g_playerClass;
    g_playerClass = copy;
}

cCameraControl* LocationCamera()
{
    return g_location ? g_location->camera : nullptr;
}

// The camera's own matrix: rows right, up, view direction and eye.
tMatrix4 CameraMatrix(const cCamera* c)
{
    tMatrix4 m = {};
    // A null camera yields the identity matrix, which Identity() relies on.
    if (!c) {
        for (int i = 0; i < 4; ++i)
            m.m[i][i] = 1.0f;
        return m;
    }
    // Rows 0 to 2 take the axis vectors and row 3 takes the eye with w set to 1; the fourth column
    // stays 0 except for m[3][3].
    const tVector3* rows[3] = {&c->right, &c->up, &c->direction};
    for (int r = 0; r < 3; ++r) {
        m.m[r][0] = rows[r]->x;
        m.m[r][1] = rows[r]->y;
        m.m[r][2] = rows[r]->z;
    }
    m.m[3][0] = c->eye.x;
    m.m[3][1] = c->eye.y;
    m.m[3][2] = c->eye.z;
    m.m[3][3] = 1.0f;
    return m;
}

tMatrix4 Identity()
{
    return CameraMatrix(nullptr);
}

void RunScript(const char* function)
{
    if (g_scriptVM)
        g_scriptVM->Execute(function);
}


// The HUDs were rebuilt by their script: the game's own items go in again.
void AddGameItems()
{
    if (g_mainApp)
        g_mainApp->InitInterface();
}

}  // namespace

int LoadProject(const char* name)
{
    if (!g_scriptVM)
        return 0;
    // A project that does not compile throws out of the machine; its errors are in the log already.
    try {
        return g_scriptVM->SmartLoadPrj(name, CFG_CHUNK_MASK);
    } catch (...) {
        g_log.Print(LOG_SYSTEM, "Script project %s did not load\n", name ? name : "(null)");
        return 0;
    }
}

void Use2DShader(int id)
{
    // Needs a non-null g_render; its callers check it before they draw.
    if (g_render->shader2D != id) {
        g_render->Flush2D();
        g_render->shader2D = id;
    }
}

void cMainApp::SetPlayerClass(const char* name)
{
    if (name)
        SetPlayerClassName(name);
}

bool IsMenuMap(const char* name)
{
    // Case-insensitive, so "mapmenu" also counts as the menu map; a null name does not.
    return name && strcasecmp(name, "MapMenu") == 0;
}

int StoreMapName(const char* name)
{
    if (!name)
        return 0;
    size_t n = std::strlen(name);
    // A name of exactly 128 characters is refused, since with its terminator it would need 129
    // bytes; g_mapName is left unchanged.
    if (n >= MAP_NAME_SIZE) {
        g_log.Print(LOG_SYSTEM, "Map name too long (%zu characters, at most %d): %.40s...\n", n,
                    MAP_NAME_SIZE - 1, name);
        return 0;
    }
    std::memcpy(g_mapName, name, n + 1);
    return 1;
}

// Installs the hooks that re-add the game's HUD items and keep or restore HUD state; the logo quad
// shows its whole texture at 32x32.
cMainApp::cMainApp()
{
    TRACE_BEGIN("cMainApp::cMainApp");
    SetPlayerClassName(kDefaultPlayerClass);
    logo.texU0 = logo.texV0 = 0.0f;
    logo.texU1 = logo.texV1 = 1.0f;
    logo.sizeX = logo.sizeY = 32.0f;
    g_HUDHooks.addGameItems = &AddGameItems;
    g_HUDHooks.keepState = &KeepHUDState;
    g_HUDHooks.restoreState = &RestoreHUDState;
    g_HUDHooks.destroyed = &ForgetHUDPlaces;
    TRACE_END;
}

// Removes the glow from the renderer before deleting it, and deletes the campaigns at indices 0
// through last. Each HUD hook is cleared only while it still holds this file's function, so hooks
// set elsewhere are left alone.
cMainApp::~cMainApp()
{
    TRACE_BEGIN("cMainApp::~cMainApp");
    if (glow) {
        if (g_render)
            g_render->RemPProcess(glow);
        delete glow;
        glow = nullptr;
    }
    DestroyGameMenu();
    if (campaigns) {
        for (int i = 0; i <= campaigns->last; ++i)
            delete campaigns->items[i];
        delete campaigns;
        campaigns = nullptr;
    }
    g_curCampaign = nullptr;
    if (g_HUDHooks.addGameItems == &AddGameItems)
        g_HUDHooks.addGameItems = nullptr;
    if (g_HUDHooks.keepState == &KeepHUDState)
        g_HUDHooks.keepState = g_HUDHooks.restoreState = nullptr;
    if (g_HUDHooks.destroyed == &ForgetHUDPlaces)
        g_HUDHooks.destroyed = nullptr;
    if (g_mainApp == this)
        g_mainApp = nullptr;
    TRACE_END;
}

int cMainApp::Init(void* instance, int showCmd, void* icon)
{
    TRACE_BEGIN("cMainApp::Init");
    g_log.Print(LOG_SYSTEM, "Initializing application...!\n");
    if (!InitWnd(instance, showCmd, icon, Windowed, XRes, YRes))
        return 0;
    g_log.Print(LOG_SYSTEM, "\t Window initialized...!\n");
    if (!g_render) {
        g_log.Print(LOG_SYSTEM, " >>>>>>>>>>>>>>>>>>>>>> Render not initialized...!\n");
        return 0;
    }
    g_log.Print(LOG_SYSTEM, "\t Initializind DirectX...!\n");
    if (!g_render->Init(hwnd, 0))
        return 0;
    g_log.Print(LOG_SYSTEM, "\t DirectX initialized...!\n");
    g_log.Print(LOG_SYSTEM, "\t Selecting video mode...!\n");
    // Fallback order: the configured mode, then 640x480, then also 16-bit colour, then also a
    // 16-bit depth buffer. Each step keeps the changes before it, and failing all four ends Init
    // with 0.
    if (!g_render->Select()) {
        g_log.Print(LOG_SYSTEM,
                    "Configured settings are invalid for this video device. Trying to autoconfigure...\n");
        XRes = 640;
        YRes = 480;
        if (!g_render->Select()) {
            BPP = 16;
            if (!g_render->Select()) {
                ZBPP = 16;
                if (!g_render->Select()) {
                    g_log.Print(LOG_SYSTEM, "Unable to find a good video mode !\n");
                    return 0;
                }
            }
        }
    }
    g_log.Print(LOG_SYSTEM, "\t Video mode selected...!\n");
    g_log.Print(LOG_SYSTEM, "\t Applying options...!\n");
    if (!g_render->Restart())
        return 0;
    g_log.Print(LOG_SYSTEM, "\t Options applyed...!\n");
    g_log.Print(LOG_SYSTEM, "\t Loading campaigns...!\n");
    // Both campaign projects load before either creation script runs; a project that fails only
    // logs, because LoadProject catches the error.
    LoadProject("Scripts\\Campaign.mps");
    LoadProject("Scripts\\Custom.mps");
    RunScript("CreateCapaigns");
    RunScript("CustomCapaigns");
    glow = g_render->CreatePProcess(1);
    timer.Start();
    return 1;
    TRACE_END;
}

void cMainApp::MainLoop()
{
    TRACE_BEGIN("cMainApp::MainLoop");
    float t = timer.GetFrameTime();
    // A zero frame time skips the whole turn, so Step never runs with a zero dt.
    if (t == 0.0f)
        return;
    // Clamped so that a long stall, such as a load, does not become one huge step; 2.3 s becomes
    // 0.5 s.
    frameTime = t > 0.5f ? 0.5f : t;
    if (g_console)
        g_console->Update(frameTime);
    Step();
    float now = timer.GetAbsTime();
    ++fpsFrames;
    // Frames are counted over windows longer than a second; 90 frames in 1.5 s log 60 fps.
    if (now - fpsTime > 1.0f) {
        fps = float(fpsFrames) / (now - fpsTime);
        fpsFrames = 0;
        fpsTime = now;
        g_log.Print(LOG_SYSTEM, "Fps: %f\n", fps);
    }
    TRACE_END;
}

void cMainApp::Step()
{
    TRACE_BEGIN("cMainApp::Step");
    switch (state) {
    case STATE_START:
        if (ShowIntro) {
            ShowIntro = 0;
            state = STATE_INTRO;
        } else {
            state = STATE_LOAD;
        }
        break;
    case STATE_INTRO:
        DoLegalScreen();
        g_log.Print(LOG_SYSTEM, "HERE SOULD BE INTO !\n");
        state = STATE_LOAD;
        break;
    case STATE_LOAD:
        DoLegalScreen();
        // No map was ever asked for: loading "" would open whatever project comes first.
        if (!g_mapName[0]) {
            g_log.Print(LOG_SYSTEM, "No start map: the configuration never called map(...). Quitting.\n");
            GfxMessageBox("The game data has no start map: config.cfg must call map(\"MapMenu\").",
                          "Critical ERROR ...", GFXMB_ICONERROR);
            WndPostQuitMessage(0);
            state = STATE_MAPCHANGE + 100;  // nothing more runs until the pump ends
            break;
        }
        lsKind = IsMenuMap(g_mapName) ? LS_MENU : LS_LEVEL;
        InitLScreen();
        InitMenu();
        Loading();
        CloseLScreen();
        inputHoldOff = 3;
        // Loading may already have asked for a map change (MapFailed calls SetMap), and that
        // request must stand; only an unchanged state moves on to the game.
        if (state == STATE_LOAD)
            state = STATE_GAME;
        break;
    case STATE_GAME:
        if (g_frameStage)
            g_frameStage(FRAME_STAGE_UPDATE);
        Update(frameTime);
        if (g_frameStage)
            g_frameStage(FRAME_STAGE_DRAW);
        RenderFrame();
        break;
    case STATE_MAPCHANGE:
        // The world runs on behind the lost ship's page, and a win can still come there (a
        // convoy docking, a trigger firing): once the player's ship is destroyed the level is lost.
        if (m_win && ((g_gameFlags & GAME_PLAYERGONE) || (g_player && g_player->WillDie()))) {
            g_log.Print(LOG_GAME, "The player's ship was lost: the level is lost\n");
            m_win = 0;
            m_loose = 1;
        }
        // Reset sets the state back to STATE_LOAD, so the next step loads g_mapName.
        Reset(g_mapName);
        break;
    default:
        break;
    }
    TRACE_END;
}

// Shows the legal screen once: it blocks the thread for g_legalScreenMs and then clears
// ShowLegalScreen, so the second call made in STATE_LOAD does nothing.
void cMainApp::DoLegalScreen()
{
    TRACE_BEGIN("cMainApp::DoLegalScreen");
    if (!ShowLegalScreen)
        return;
    lsKind = LS_LEGAL;
    g_lsActive = 1;
    RenderLScreen();
    if (g_legalScreenMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(g_legalScreenMs));
    g_lsActive = 0;
    ShowLegalScreen = 0;
    TRACE_END;
}

// Input and the menu update every frame, the world only while the game is not paused. In the
// unpaused block, physics and every script object run first, then the camera, sound and HUD, then
// events; the dust steps after the camera has moved.
void cMainApp::Update(float dt)
{
    TRACE_BEGIN("cMainApp::Update");
    cApp::Update(dt);
    UpdateInput();
    if (!(appFlags & APP_PAUSED)) {
        cBaseEntity::ClearRadarList();
        if (g_location && (g_location->levelFlags & 1))
            g_gameFlags |= GAME_LEVELFLAG;
        else
            g_gameFlags &= ~GAME_LEVELFLAG;
        if (g_physManager)
            g_physManager->Update(dt);
        if (g_classManager)
            g_classManager->UpdateAll(dt);
        // A view entity marked for removal gives way to the player, which may be null.
        if (g_viewEntity && (g_viewEntity->m_flags & ENTF_REMOVE))
            g_viewEntity = g_player;
        if (cCameraControl* cam = LocationCamera()) {
            cam->Update(dt);
            cam->AppEffects(dt);
        }
        if (g_soundManager)
            g_soundManager->Update(dt);
        if (g_activeHUD)
            g_activeHUD->Update(dt);
        if (g_classManager)
            g_classManager->Update();
        ProcessEvents();
        spaceDust.SwapBuffers(dt);
        if (g_interfaceFX)
            g_interfaceFX->Update(dt);
    }
    UpdateMenu(frameTime);
    TRACE_END;
}

void cMainApp::RenderFrame()
{
    TRACE_BEGIN("cMainApp::RenderFrame");
    if (!g_render)
        return;
    cCameraControl* cam = LocationCamera();
    cObjRecord* playerRecord = nullptr;
    int playerID = -1;
    if (g_player) {
        g_player->GetInterfaceData();
        if (cam) {
            if (cam->entity != g_viewEntity)
                cam->SetEntity(g_viewEntity);
            cam->SetCamera(g_render->GetCurCamera());
            if (g_soundManager && g_soundManager->GetListener()) {
                const float pos[3] = {cam->position.x, cam->position.y, cam->position.z};
                const float front[3] = {cam->direction.x, cam->direction.y, cam->direction.z};
                const float top[3] = {cam->up.x, cam->up.y, cam->up.z};
                g_soundManager->GetListener()->SetPos(pos);
                g_soundManager->GetListener()->SetOrientation(front, top);
            }
        }
        playerID = g_player->GetObjIdx();
        if (g_classManager && playerID >= 0 && playerID <= g_classManager->LastIndex()) {
            playerRecord = g_classManager->GetObject(playerID);
            // The player is hidden from DrawAll and drawn on its own after BeforePlayerDraw, and
            // only while cthirdperson is between 0 and 5.
            if (playerRecord)
                playerRecord->flags |= OBJF_NOT_DRAWN;
        }
    }
    if (!g_render->StartFrame()) {
        g_log.Print(LOG_SYSTEM, "RENDER ERROR: Start Frame Failed \n");
        return;
    }
    if (g_classManager)
        g_classManager->DrawAll();
    if (g_location)
        g_location->BeforePlayerDraw();
    if (playerRecord) {
        if (cthirdperson >= 0 && cthirdperson <= 5) {
            playerRecord->flags &= ~OBJF_NOT_DRAWN;
            g_classManager->DrawOne(playerID);
        }
        // View 5 draws the player but no space dust.
        if (cthirdperson != 5)
            spaceDust.Draw();
        g_render->FlushLines3D();
    }
    g_render->FlushAll(1);
    g_render->SetWorldMat(Identity());
    if (g_bulletManager)
        g_bulletManager->Draw();
    // The location's post-draw and the HUD use the camera's own matrix; it is set again after the
    // glow pass, before the HUD draws.
    tMatrix4 camMatrix = CameraMatrix(g_render->GetCurCamera());
    g_render->SetWorldMat(camMatrix);
    if (g_location)
        g_location->PostDraw();
    if (glow)
        glow->Process();
    g_render->SetWorldMat(camMatrix);
    if (g_activeHUD && !(g_gameFlags & GAME_HIDEHUD)) {
        PlaceTargetMarks();
        g_activeHUD->Draw();
    }
    RenderMenu();
    // Data without the logo's shader shows no logo.
    if (logoShader >= 0) {
        Use2DShader(logoShader);
        logo.Draw(35.0f, float(YRes) - 35.0f);
    }
    if (g_console)
        g_console->Draw();
    if (aidebug && g_location) {
        g_location->DrawAIDebug();
        g_render->Flush2D();
    }
    if (g_interfaceFX)
        g_interfaceFX->Draw();
    if (!g_render->EndFrame())
        g_log.Print(LOG_SYSTEM, "RENDER ERROR: End Frame Failed \n");
    else if (g_framePresented)
        g_framePresented();
    TRACE_END;
}

// Tears down for a new map: releases meshes and textures, restarts the scripts, sets the player
// class back to cObjPlayer and clears the pause and game flags before returning to STATE_LOAD. The
// name is stored only when it is not g_mapName itself, which is what Step passes.
void cMainApp::Reset(const char* mapName)
{
    TRACE_BEGIN("cMainApp::Reset");
    g_player = nullptr;
    if (g_meshManager)
        g_meshManager->ReleaseMeshes();
    if (g_shaderManager)
        g_shaderManager->UnloadTextures();
    RestartScripter();
    SetPlayerClassName(kDefaultPlayerClass);
    if (mapName && mapName[0] && mapName != g_mapName)
        StoreMapName(mapName);
    appFlags &= ~APP_PAUSED;
    g_gameFlags = 0;
    state = STATE_LOAD;
    eventFlagsSeen = 0;
    // The last flight's streaks would stand still over a map whose menu keeps the game paused.
    spaceDust.Reset();
    TRACE_END;
}

void cMainApp::ProcessEvents()
{
    TRACE_BEGIN("cMainApp::ProcessEvents");
    // The script runs on every unpaused frame while the flags differ; this method leaves
    // eventFlagsSeen as it is, and Reset sets it to zero.
    if (eventFlagsSeen != gEventFlags)
        RunScript("ProcessEvents");
    TRACE_END;
}

void cMainApp::SetPause(int on)
{
    TRACE_BEGIN("cMainApp::SetPause");
    if (on) {
        appFlags |= APP_PAUSED;
        // Pausing stops all sounds, and unpausing does not start them again.
        if (g_soundManager)
            g_soundManager->StopAllSounds();
    } else {
        appFlags &= ~APP_PAUSED;
    }
    TRACE_END;
}

void cMainApp::UpdateMenu(float dt)
{
    if (g_gameMenu)
        g_gameMenu->Update(dt);
}

void cMainApp::RenderMenu()
{
    if (g_gameMenu)
        g_gameMenu->Draw();
}
