// The game application: the window, the video mode, the campaign scripts, and once per idle
// turn of the message pump one step of the state machine (start, intro, load, game, map change).
#pragma once
#include "Campaign.h"
#include "LineDebris.h"

#include "Core/PtrArray.h"
#include "Core/Timer.h"
#include "Engine/App.h"
#include "Interface/VisualQuad.h"

#include <cstdint>

class cPProcess;

enum eAppState { STATE_START = 0, STATE_GAME = 2, STATE_LOAD = 3, STATE_MAPCHANGE = 5, STATE_INTRO = 6 };
enum eLoadScreen { LS_LEGAL = 0, LS_MENU = 1, LS_LEVEL = 2 };
enum { APP_PAUSED = 0x1 };

// Bits of g_gameFlags.
enum {
    GAME_JUMPING = 0x1,      // the player ship is jumping
    GAME_CAMSEQUENCE = 0x2,  // a camera sequence runs
    GAME_SKIPREQUEST = 0x4,  // fire pressed during either: the camera skips its sequence
    GAME_PLAYERGONE = 0x8,   // the player ship was finally removed
    GAME_ESCMENU = 0x10,     // the menu was opened by Escape (and paused the game)
    GAME_LEVELFLAG = 0x20,   // bit 0 of the level flags
    GAME_HIDEHUD = GAME_PLAYERGONE | GAME_ESCMENU | GAME_LEVELFLAG,
};

enum { MAP_NAME_SIZE = 128 };

class cMainApp : public cApp {
public:
    cMainApp();
    ~cMainApp() override;

    int Init(void* instance, int showCmd, void* icon) override;
    void MainLoop() override;
    void UpdateInput() override;
    void RenderFrame() override;
    void Update(float dt) override;
    void Loading() override;
    cBaseEntity* CreatePlayer() override;
    void SetPause(int on) override;
    void UpdateMenu(float dt) override;
    void RenderMenu() override;
    void InitMenu() override;
    void UpdateLScreen(float dt) override {}
    void RenderLScreen() override;
    void InitLScreen() override;
    void CloseLScreen() override;
    virtual void Reset(const char* mapName);
    virtual void ProcessEvents();

    void DoLegalScreen();
    void InitInterface();
    // A map that built no location: the menu map comes back with a message; only a menu map that
    // fails quits.
    void MapFailed();
    // One step of the state machine with the frame time of this turn.
    void Step();

    void CreateCampaign(const char* name);
    void OnNewCampaign();
    // The campaign at an index, or null.
    cCampaign* Campaign(int i) const { return campaigns ? campaigns->Get(i) : nullptr; }

    // Script natives.
    static void SetPlayerClass(const char* name);
    static int GetPlayerID();
    static void LoadScript(const char* name);
    static void SetMap(const char* name);
    static void RealSetMap(const char* name);
    static const char* GetMap();
    static const char* GetProfileMap();
    static void s_CreateCampaign(const char* name);
    static void s_OnNewCampaign();
    static void s_TestFinal();
    static void s_AdvanceLevel();
    static void s_WinGame();
    static void s_LooseGame();
    static void s_FillLevelInfo(int itemID, int unused);
    static void s_FillDebriefing(int itemID, int unused);
    static void s_AddLevel(const char* name, int flags, int unused1, int unused2);
    // The briefing of a level named, found among the campaigns, into a menu text item: a single
    // mission's, or a new campaign's first level's before the campaign is started.
    static void s_FillMapInfo(int itemID, const char* map);
    // The map a new campaign starts on (the first campaign's first level); "" without one.
    static const char* NewCampaignMap();

    int state = STATE_START;
    cLineDebris spaceDust;
    int appFlags = 0;
    int lsKind = LS_LEGAL;
    int logoShader = -1;
    int inputHoldOff = 0;
    cProfile profile;
    cPProcess* glow = nullptr;
    cVisualQuad logo;
    int eventFlagsSeen = 0;
    cTimer timer;
    float frameTime = 0.0f;
    float fpsTime = 0.0f;
    float fps = 0.0f;
    int fpsFrames = 0;
    cPtrArray<cCampaign>* campaigns = nullptr;
    // The level (not the menu map) loaded last: the debriefing of a single mission is its.
    char levelFlown[MAP_NAME_SIZE] = {};
};

extern cMainApp* g_mainApp;
extern char g_mapName[MAP_NAME_SIZE];
extern char* g_playerClass;
extern int g_lsActive;
extern int& g_gameFlags;
// The campaign AddLevel adds to: the one created last.
extern cCampaign* g_curCampaign;

// True for the menu map, whose loading is no level's start.
bool IsMenuMap(const char* name);

// Copies a map name into g_mapName; a name that does not fit is refused with a log line (0).
int StoreMapName(const char* name);

// Loads a script project into the game's machine; 0, with a log line, when it did not load
// (a project that does not compile never ends the game).
int LoadProject(const char* name);

// Makes the shader current in the 2D batch, flushing what was queued with the one before.
void Use2DShader(int id);

// Called after every presented game frame; benchmarks time the start and map changes with it.
extern void (*g_framePresented)();
// Called in every game frame before the world's update (FRAME_STAGE_UPDATE) and before the draw
// (FRAME_STAGE_DRAW); a benchmark splits the frame's time with it.
enum { FRAME_STAGE_UPDATE, FRAME_STAGE_DRAW };
extern void (*g_frameStage)(int stage);

// How long the legal screen stays; tests shorten it.
extern int g_legalScreenMs;

// The game's script exports, in their fixed order; InitScripter runs it after the engine's.
void CustomExport();

// Configuration read by the application: show the legal screen and the intro once.
extern int ShowLegalScreen, ShowIntro;
