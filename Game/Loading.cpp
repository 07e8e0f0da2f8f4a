// Level loading, the loading screens, the game's HUD items, and the map and player natives.
#include "MainApp.h"
#include "ObjPlayer.h"

#include "HUDGameItems.h"
#include "HUDTimer.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Engine/Config.h"
#include "Engine/Console.h"
#include "Engine/ExportTables.h"
#include "Interface/HUD.h"
#include "Interface/HUDItem.h"
#include "Interface/Menu.h"
#include "Platform/Gfx/Gfx.h"
#include "Render/LensFlare.h"
#include "Render/Render.h"
#include "Render/Shader.h"
#include "Render/ShaderManager.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/VMachine.h"
#include "Ships/Ships.h"
#include "World/CameraControl.h"
#include "World/Location.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Without a shader manager the ID is -1, which LoadShaderTextures and the logo test in RenderFrame
// treat as no shader.
int ShaderID(const char* name)
{
    return g_shaderManager ? g_shaderManager->GetShaderID(name) : -1;
}

// Negative IDs, and IDs the manager resolves to no shader, load nothing.
void LoadShaderTextures(int id)
{
    if (id < 0 || !g_shaderManager)
        return;
    if (cShader* s = g_shaderManager->GetShader(id))
        s->LoadTextures();
}

// Queues a screen rectangle in the current 2D shader as two white triangles that share the
// top-right to bottom-left diagonal, with texture coordinates stretched from 0 to 1 over it; for
// example, (0,0)-(640,480) covers a whole 640x480 screen.
void DrawQuad(float x0, float y0, float x1, float y1)
{
    const tPoint2 tl{x0, y0}, tr{x1, y0}, bl{x0, y1}, br{x1, y1};
    const tPoint2 t00{0, 0}, t10{1, 0}, t01{0, 1}, t11{1, 1};
    g_render->DrawTriangle2D(tl, t00, tr, t10, bl, t01, 0xFFFFFFFFu, 1.0f);
    g_render->DrawTriangle2D(bl, t01, tr, t10, br, t11, 0xFFFFFFFFu, 1.0f);
}

// Called between loading stages so the display keeps showing progress; RenderLScreen itself draws
// nothing unless g_lsActive is set.
void DrawLoadingScreen()
{
    if (g_mainApp)
        g_mainApp->RenderLScreen();
}

// Puts an item into every HUD; an item no HUD took goes again.
int AddToAll(cHUDItem* item)
{
    // A negative index means no HUD accepted the item, and the item is freed here, so a caller
    // must not touch the pointer after a negative return.
    int index = AddItemToAll(item);
    if (index < 0)
        delete item;
    return index;
}

// Keeps a null name out of a %s log argument.
const char* Shown(const char* text)
{
    return text ? text : "(null)";
}

}  // namespace

// The order of steps matters. PlayerSetup runs before CreatePlayer, so a SetPlayerClass it calls
// takes effect for the new player, and LocationSetup runs once the player exists. A project that
// failed, a missing class manager, no cLocation class or no g_location all hand over to MapFailed
// and skip the rest.
void cMainApp::Loading()
{
    TRACE_BEGIN("cMainApp::Loading");
    // A level starts without an outcome: the last level's, kept for the menu map's debriefing,
    // would otherwise pass for this one's at its next map change (a Restart).
    if (!IsMenuMap(g_mapName))
        m_win = m_loose = 0;
    // A project that did not load runs nothing: the functions of the machine are not its own.
    const bool loaded = LoadProject(g_mapName) != 0;
    if (loaded && g_scriptVM)
        g_scriptVM->Execute("PlayerSetup");
    g_player = loaded ? CreatePlayer() : nullptr;
    DrawLoadingScreen();
    if (loaded && g_scriptVM)
        g_scriptVM->Execute("LocationSetup");
    DrawLoadingScreen();
    // A negative StartFind result is taken to mean the loaded project has no cLocation class;
    // LocationSetup must also have built g_location.
    if (!loaded || !g_classManager || g_classManager->StartFind("cLocation", 0) < 0 || !g_location) {
        MapFailed();
        return;
    }
    const bool level = !IsMenuMap(g_mapName);
    // Only a player whose script class is based on cObjPlayer gets its faction, a level start and
    // the profile pointer; the dynamic_casts also check the native type.
    if (g_player && g_classManager->IsBasedOn(g_player->GetObjIdx(), "cObjPlayer")) {
        if (cObjShip* ship = dynamic_cast<cObjShip*>(g_player))
            ship->SetFaction(0, 1);
        // The menu map's viewer is a player too: its loading must not zero the level just flown,
        // whose counters the debriefing's "Continue" adds to the campaign.
        if (level)
            profile.StartLevel();
        if (cObjPlayer* pilot = dynamic_cast<cObjPlayer*>(g_player))
            pilot->profile = &profile;
    }
    if (level) {
        // Copies the whole buffer: both arrays are MAP_NAME_SIZE bytes, and StoreMapName keeps
        // g_mapName terminated.
        std::memcpy(levelFlown, g_mapName, sizeof levelFlown);
        const int* t = profile.totals;
        g_log.Print(LOG_GAME,
                    "Level %s: campaign totals: %d shots fired, %d hit; %d rockets fired, %d hit; %d ships destroyed, "
                    "%d subsystems destroyed\n",
                    g_mapName, t[0], t[1], t[2], t[3], t[4], t[5]);
    }
    // The camera is put at the spawn point together with the player, before any camera Update
    // moves it.
    cCameraControl* cam = g_location->camera;
    if (g_player) {
        g_player->SetPos(g_location->spawnPos);
        if (cam)
            cam->position = g_location->spawnPos;
        g_player->SetOrientation(g_location->spawnRot.x, g_location->spawnRot.y, g_location->spawnRot.z);
    } else {
        g_log.Print(LOG_SYSTEM, "ERROR Creating player !\n");
    }
    DrawLoadingScreen();

    // The sun lights the scene from where it stands, seen from the player (or the spawn point).
    tVector3 dir{0.3f, 0.3f, -0.2f};
    if (g_location->lensFlare) {
        tVector3 from = g_player ? g_player->GetPos() : g_location->spawnPos;
        const tVector3& sun = g_location->lensFlare->sun;
        dir = {from.x - sun.x, from.y - sun.y, from.z - sun.z};
    }
    // A player standing exactly on the sun gives length 0, and the zero vector is kept rather than
    // divided by; (3,0,4) has length 5 and becomes (0.6,0,0.8).
    float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (len > 0.0f)
        dir = {dir.x / len, dir.y / len, dir.z / len};
    if (g_render)
        g_render->SetGlobalLight(0xFFB9B4A2u, 0xFFFFFFFFu, 0xFF7D665Cu, dir);

    int line = ShaderID("LineShader");
    logoShader = ShaderID("SIGLA");
    LoadShaderTextures(logoShader);
    if (g_render) {
        // Lines already queued under the old line shader are flushed before the ID changes, so
        // they draw with the shader they were queued under.
        if (g_render->lineShader != line) {
            g_render->FlushLines();
            g_render->lineShader = line;
        }
        g_render->texShader2D = ShaderID("ShaderT");
    }
    if (cam) {
        // A zero-time update settles the camera before its view is copied into the render camera
        // for the first frame.
        cam->Update(0.0f);
        if (g_render)
            cam->SetCamera(g_render->GetCurCamera());
    }
    DrawLoadingScreen();
    InitInterface();
    if (g_player)
        g_player->PostLoad();
    TRACE_END;
}

void cMainApp::MapFailed()
{
    TRACE_BEGIN("cMainApp::MapFailed");
    if (!IsMenuMap(g_mapName)) {
        g_log.Print(LOG_SYSTEM, "Map %s could not be loaded: back to the menu\n", g_mapName);
        char text[MAP_NAME_SIZE + 64];
        std::snprintf(text, sizeof text, "The map \"%s\" could not be loaded.", g_mapName);
        GfxMessageBox(text, "Zorvan Drift", GFXMB_ICONWARNING);
        // The menu opens on the pages it showed when the map was asked for (the briefing of a
        // "Launch"), not on a debriefing of a level never flown.
        if (g_gameMenu) {
            g_gameMenu->RestoreMenu();
            if (g_gameMenu->pageStack.empty())
                g_gameMenu->flags |= MENU_FLAG_NODEBRIEF;
        }
        SetMap("MapMenu");
        return;
    }
    g_log.Print(LOG_SYSTEM, "Map %s built no location: quitting\n", g_mapName);
    if (g_console)
        g_console->Execute("exit();", 0);
    else
        ScrExit();
    TRACE_END;
}

// Instantiates g_playerClass through the class manager and resolves the record's native object to
// an entity. A null class name is fatal; any other failure logs, returns null and leaves
// g_viewEntity as it was. A player that was created also becomes the view entity.
cBaseEntity* cMainApp::CreatePlayer()
{
    TRACE_BEGIN("cMainApp::CreatePlayer");
    if (!g_playerClass) {
        g_log.Print(LOG_SYSTEM, "Player class must be valid !\n");
        RaiseFatal(LOG_SYSTEM, "Player class must be valid !");
    }
    int id = g_classManager ? g_classManager->CreateInstance(g_playerClass, 1, 1) : -1;
    cObjRecord* record = id >= 0 ? g_classManager->GetObject(id) : nullptr;
    cBaseEntity* player = record ? dynamic_cast<cBaseEntity*>(record->ResolveNative()) : nullptr;
    if (!player) {
        g_log.Print(LOG_SYSTEM, "Player entity is NULL !\n");
        return nullptr;
    }
    player->Precache();
    g_viewEntity = player;
    return player;
    TRACE_END;
}

// Adds the game's own items to every HUD; it also runs whenever a script rebuilds the HUDs,
// through the AddGameItems hook. The selection item takes the first HUD shader only if some HUD
// accepted it.
void cMainApp::InitInterface()
{
    TRACE_BEGIN("cMainApp::InitInterface");
    cHUDSelection* selection = new cHUDSelection;
    for (uint32_t colour : {0xFF00FF00u, 0xFFFF0000u, 0xFFAFAFAFu, 0xFF0000FFu})
        selection->SetParam1(0.0f, colour);
    selection->Link(-1, HLK_PAR_SLENT);
    selection->Link(-1, HLK_PAR_MSENT);
    if (AddToAll(selection) >= 0 && g_HUDShaderList && !g_HUDShaderList->empty())
        selection->shaderID = g_HUDShaderList->front();
    AddToAll(new cHUDIndicator);
    cHUDTimer* timerItem = new cHUDTimer;
    // g_hudTimer is set only on success, because a rejected timer has already been deleted by
    // AddToAll.
    if (AddToAll(timerItem) >= 0)
        g_hudTimer = timerItem;
    AddToAll(new cHUDRadar);
    TRACE_END;
}

void cMainApp::InitMenu()
{
    TRACE_BEGIN("cMainApp::InitMenu");
    // Step calls this in every load before Loading, so the menu project is loaded ahead of the
    // map's own project, for levels and the menu map alike.
    if (!LoadProject("scripts\\menu\\menu.prs")) {
        g_log.Print(LOG_SYSTEM, "Unable to load menu scripts !\n");
        return;
    }
    RenderLScreen();
    InitGameMenu();
    RenderLScreen();
    TRACE_END;
}

// Sets the flag that RenderLScreen checks and draws a first frame at once; the flag stays set
// until CloseLScreen, so each DrawLoadingScreen call in Loading redraws.
void cMainApp::InitLScreen()
{
    g_lsActive = 1;
    if (g_mainApp)
        RenderLScreen();
}

void cMainApp::CloseLScreen()
{
    g_lsActive = 0;
    g_log.Print(LOG_SYSTEM, "Closing loading screen! \n");
}

// Chooses the background by lsKind: fixed shaders for the legal and menu screens, otherwise a
// shader named after the map, falling back to LS, plus the LSANIM strip. It draws and presents a
// whole frame by itself.
void cMainApp::RenderLScreen()
{
    TRACE_BEGIN("cMainApp::RenderLScreen");
    if (!g_lsActive || !g_render)
        return;
    g_log.Print(LOG_SYSTEM, "Fps: Rendering LS\n");
    int screen = -1;
    int anim = -1;
    switch (lsKind) {
    case LS_LEGAL:
        screen = ShaderID("LSDEMOS");
        break;
    case LS_MENU:
        screen = ShaderID("LSM");
        break;
    default:
        screen = ShaderID(g_mapName);
        // Any ID below 1 counts as no screen made for this map.
        if (screen < 1)
            screen = ShaderID("LS");
        anim = ShaderID("LSANIM");
        LoadShaderTextures(anim);
        break;
    }
    if (!g_render->StartFrame()) {
        g_log.Print(LOG_SYSTEM, "RENDER ERROR: Start Frame Failed \n");
        return;
    }
    g_render->Clear(0, 0);
    tMatrix4 identity = {};
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1.0f;
    g_render->SetWorldMat(identity);
    Use2DShader(screen);
    DrawQuad(0.0f, 0.0f, float(XRes), float(YRes));
    // The animation strip is a 128x32 quad at three quarters of the screen height; at 480 lines it
    // spans y 360 to 392.
    if (anim > 0) {
        float y0 = 0.75f * float(YRes);
        Use2DShader(anim);
        DrawQuad(50.0f, y0, 178.0f, y0 + 32.0f);
    }
    if (!g_render->EndFrame())
        g_log.Print(LOG_SYSTEM, "RENDER ERROR: End Frame Failed \n");
    TRACE_END;
}

// Natives.

void cMainApp::SetMap(const char* name)
{
    // A name that does not fit changes nothing: the current map stays and no change is asked.
    if (name && name[0] && !StoreMapName(name))
        return;
    // A null or empty name keeps the current map but still asks for a reload, because
    // STATE_MAPCHANGE then resets to g_mapName.
    if (g_mainApp)
        g_mainApp->state = STATE_MAPCHANGE;
}

void cMainApp::RealSetMap(const char* name)
{
    g_log.Print(LOG_SYSTEM, "Seting map: %s\n", Shown(name));
}

const char* cMainApp::GetMap()
{
    return g_mapName;
}

// Each link (active campaign, current level, its name) may be missing; any gap gives an empty
// string, never null.
const char* cMainApp::GetProfileMap()
{
    if (g_mainApp)
        if (cCampaignStatus* s = g_mainApp->profile.GetActiveCampaign())
            if (cLevelInfo* level = s->GetCurrentLevel())
                if (level->name)
                    return level->name;
    return "";
}

int cMainApp::GetPlayerID()
{
    return g_player ? g_player->GetObjIdx() : -1;
}

void cMainApp::LoadScript(const char* name)
{
    g_log.Print(LOG_SYSTEM, "Unsuported YET !\n");
}
