// The game's scripts through the game's own exports: the fixtures that load the game's services over
// a data folder, fly levels through the game frame and start the shipped campaign.
#pragma once

#include <gtest/gtest.h>

#include "HUDGameItems.h"
#include "HUDPDA.h"
#include "HUDTimer.h"
#include "KeyTable.h"
#include "MainApp.h"
#include "ObjPlayer.h"

#include "Core/FileManager.h"
#include "Core/Random.h"
#include "Engine/Config.h"
#include "Engine/ExportTables.h"
#include "Engine/Scripter.h"
#include "Engine/Services.h"
#include "Input/Input.h"
#include "Input/InputNatives.h"
#include "Interface/Menu.h"
#include "Interface/MenuItem.h"
#include "Interface/MenuText.h"
#include "Engine/Console.h"
#include "Platform/Gfx/Gfx.h"
#include "Interface/HUD.h"
#include "Interface/HUDText.h"
#include "Interface/Visual.h"
#include "Render/Shader.h"
#include "Render/ShaderManager.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Export.h"
#include "Script/Runtime/VMachine.h"
#include "Sound/SoundManager.h"
#include "Sound/SoundNatives.h"
#include "Ships/AIGroup.h"
#include "Ships/Rocket.h"
#include "Support/DataTree.h"
#include "Support/FakeInput.h"
#include "Support/FakeRender.h"
#include "Support/LogCapture.h"
#include "World/Bullets.h"
#include "World/CameraControl.h"
#include "World/EventHooks.h"
#include "World/DummyEntities.h"
#include "World/EntityFX.h"
#include "World/Location.h"
#include "World/Phys.h"
#include "World/PhysMan.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

// The declaration file with the game's exports, as the build writes it.
const std::string& GameLinkerBytes();
// The campaign and its dogfight as shipped: the scripts of the sources, the meshes the build made.
std::map<std::string, std::string> ShippedDogfightFiles();

// A recording renderer whose frames start, so the whole draw pass runs; it keeps the frame last drawn.
class cFrameRender : public cFakeRender {
public:
    int StartFrame() override
    {
        cFakeRender::StartFrame();
        return 1;
    }
    // Counts the draws in one world matrix, the watched one.
    void SetWorldMat(const tMatrix4& m) override
    {
        cFakeRender::SetWorldMat(m);
        watchedDraws += watched && std::memcmp(&m, watched, sizeof m) == 0;
    }
    const tMatrix4* watched = nullptr;
    int watchedDraws = 0;
    // Makes the camera current, or none.
    void View(cCamera* c) { currentCamera = c; }
};

// A camera that takes its view as the device's camera does: what the HUD projects with follows
// the game's camera.
class cViewCamera : public cCamera {
public:
    void SetViewParams(const tVector3& from, const tVector3& at, const tVector3& upward) override
    {
        eye = from;
        direction = Vec3Sub(at, from);
        Vec3Normalize(direction);
        up = upward;
        right = Vec3Cross(up, direction);
        Vec3Normalize(right);
    }
};

// Gives back what a test of the game's input step set: the console and the player it feeds, the menu that
// Escape opens, the flags, the key latches and the input object.
inline void EndInputStep()
{
    g_console = nullptr;
    g_player = nullptr;
    delete g_gameMenu;
    g_gameMenu = nullptr;
    g_gameFlags = 0;
    ResetKeyLatches();
    DoneInput();
}

inline bool QuitPosted()
{
    tWndMsg msg;
    bool quit = false;
    while (WndPeekMessage(&msg))
        quit = quit || msg.type == WNDMSG_QUIT;
    return quit;
}

class GameScriptTest : public ::testing::Test {
protected:
    void Start(const std::map<std::string, std::string>& files)
    {
        ASSERT_FALSE(GameLinkerBytes().empty());
        data.File("Scripts/linker.slk", GameLinkerBytes());
        for (const auto& f : files)
            data.File(f.first, f.second);
        Boot(data.Path().c_str());
    }
    // The game's services over a data folder.
    void Boot(const char* dataDir)
    {
        RegisterNativeClasses(RegisterGameClasses);
        InitFileSystem(dataDir);
        ASSERT_EQ(InitScripter(&CustomExport, "Scripts\\linker.slk"), 1);
        InitPhysManager();
        ConnectHUDToWorld();
        // What InitRender installs for the game: the seats of dummies, entity effects, ship hooks.
        InstallDummyEntityHooks();
        InstallEntityFXMaker();
        InstallShipHooks();
        g_mainApp = &app;
        ShowLegalScreen = 0;
        ShowIntro = 0;
        started = true;
    }
    // The shipped campaign begun, on its first level (the dogfight), with the AI groups the game
    // makes for the factions; more files (another level) beside it.
    void StartShippedCampaign(const std::map<std::string, std::string>& more = {})
    {
        std::map<std::string, std::string> files = ShippedDogfightFiles();
        files.insert(more.begin(), more.end());
        Start(files);
        ASSERT_EQ(Run("Scripts\\Campaign.mps", "CreateCapaigns"), 1) << log.FileText();
        cMainApp::s_OnNewCampaign();
        ConnectGroupsToWorld();
        groupsConnected = true;
    }
    void TearDown() override
    {
        if (groupsConnected)
            g_worldHooks.makeGroup = nullptr;
        if (!started)
            return;
        g_player = nullptr;
        DoneScripter();
        EndPhysManager();
        DoneFileSystem();
        g_mapName[0] = 0;
        m_canCont = m_notCont = m_canSkip = m_win = m_loose = 0;
        m_offCampaign = 1;
    }
    // Changes maps as the game does: the request, the map-change state (which makes the machine
    // anew, so nothing of the map before stays), then the load.
    void ChangeMap(const char* name)
    {
        cMainApp::SetMap(name);
        ASSERT_EQ(app.state, STATE_MAPCHANGE);
        app.Step();
        ASSERT_EQ(app.state, STATE_LOAD);
        app.Step();
        ASSERT_GE(g_classManager->StartFind("cLocation", 0), 0) << name << " built its location";
        EXPECT_LT(g_classManager->ContinueFind(), 0) << "only " << name << "'s location is left";
    }
    // The map loaded as the game loads a level, into fresh HUDs.
    void LoadLevel(const char* map)
    {
        InitHUD();
        StoreMapName(map);
        app.state = STATE_LOAD;
        app.Step();
    }
    // A level flown afresh with the generator seeded and no outcome or event left over: the first
    // run loads it as the game loads a level, later ones change maps to it as a retry does.
    void StartSeeded(const char* map, uint32_t seed, bool first)
    {
        // The space dust draws from the generator the ships draw from, whenever a streak drifts out of
        // view. A map change lays it afresh; a first load makes none, so the dust would stay as the
        // application laid it, from whatever the tests before this one left in the generator. It is
        // laid as a fresh process lays it, so a run plays the same whatever ran before it.
        if (first) {
            g_random.Seed(cRandom::DEFAULT_SEED);
            app.spaceDust.Reset();
        }
        g_random.Seed(seed);
        m_win = m_loose = 0;
        gEventFlags = 0;
        if (first)
            LoadLevel(map);
        else
            ChangeMap(map);
    }
    int Run(const char* project, const char* function)
    {
        if (!g_scriptVM->SmartLoadPrj(project, CFG_CHUNK_MASK))
            return 0;
        return g_scriptVM->Execute(function);
    }

    cLogCapture log;
    cFrameRender render;
    cDataTree data{"gamescript"};
    cMainApp app;
    bool started = false, groupsConnected = false;
};

// A level with a spawn and a player of the plain class.
inline constexpr char kTinyLevel[] = R"(
class Tiny based cLocation {
    void Spawn() { SetSpawn(10.0, 20.0, 30.0); }
}
void PlayerSetup() { SetPlayerClass("cObjPlayer"); }
void LocationSetup()
{
    ScrCreateClass("Tiny", 1);
    CreateNewHUD();
    iGlVar1 = GetPlayerID();
}
)";

// The devices of a whole-game test: keys and mouse buttons held and the mouse's move, set
// frame by frame through the fake input system, read by the game's own input step.
class cScriptedInput {
public:
    // With a force-feedback stick: a controller that has it, and both switched on.
    explicit cScriptedInput(bool forceStick = false)
    {
        sys = new cFakeInpSystem;
        if (forceStick) {
            sys->controllers.push_back({"Stick", true, INP_CAPS_ATTACHED | INP_CAPS_FORCEFEEDBACK});
            stick = forceFeedback = 1;
        }
        cFakeInpSystem::Install(sys);
        saved = g_inputConfig;
        g_inputConfig = {&stick, &forceFeedback, &XRes, &YRes};
        g_input = new cInput;
        ready = g_input->Init(nullptr, nullptr) == 1;
    }
    ~cScriptedInput()
    {
        DoneInput();
        cFakeInpSystem::Uninstall();
        g_inputConfig = saved;
        joyOn = savedJoy, ffOn = savedFF;
    }
    // Scan codes, or INPUT_MOUSE_BUTTON0 + k for mouse button k.
    void Hold(const std::vector<int>& down, int dx = 0, int dy = 0)
    {
        for (int code = 0; code < INPUT_MOUSE_BUTTON0 + INP_MOUSE_BUTTONS; ++code) {
            bool d = std::find(down.begin(), down.end(), code) != down.end();
            if (bool(g_input->buttons[code] & 0x80) == d)
                continue;
            if (code < 256)
                sys->keyboard->Key(code, d);
            else
                sys->mouse->Record(INP_MOUSE_BUTTON0 + (code - INPUT_MOUSE_BUTTON0), d ? 0x80 : 0);
        }
        if (dx)
            sys->mouse->Record(INP_MOUSE_X, dx);
        if (dy)
            sys->mouse->Record(INP_MOUSE_Y, dy);
    }

    cFakeInpSystem* sys;
    bool ready = false;

private:
    tInputConfig saved;
    int stick = 0, forceFeedback = 0;
    int savedJoy = joyOn, savedFF = ffOn;
};

// The pilot's seat of a level played through the game frame: scripted devices behind the input,
// a menu, a HUD font and the god switch, all given back when the test ends.
struct tPilotSeat {
    explicit tPilotSeat(int godMode)
    {
        g_gameMenu = menu;
        g_HUDFont = &font;
        cthirdperson = 0;
        god = godMode;
    }
    ~tPilotSeat()
    {
        god = savedGod;
        g_HUDFont = savedFont;
        g_gameMenu = nullptr;
        delete menu;
        g_gameFlags = 0;
        cthirdperson = 0;
    }
    cScriptedInput input;
    cMenuBase* menu = new cMenuBase;
    cFakeFont font{10, 16};
    cFont* savedFont = g_HUDFont;
    int savedGod = god;
};
class cSide : public iWorldFaction {
public:
    void SetNumber(int) override {}
    cPtrArray<cBaseEntity>* Fighters() override { return &fighters; }
    cPtrArray<cBaseEntity>* Capitals() override { return &capitals; }
    void AddFighter(cBaseEntity* s) override { fighters.Append(s); }
    void AddCapital(cBaseEntity* s) override { capitals.Append(s); }
    cBaseEntity* FindShip(const char*) override { return nullptr; }
    cPtrArray<cBaseEntity> fighters{4, 4}, capitals{4, 4};
};

// A player's guns: two lasers of a fifth of a second's reload at the mesh's two gun places, the
// energy to fire them, and (in the level's PlayerSetup) their bolt.
inline std::string Guns(const char* left, const char* right)
{
    return std::string("        SetMaxEnergy(100.0);\n        SetPower(20.0);\n        SetMaxHull(100.0);\n"
                       "        SetNrPrimary(2);\n") +
           "        AddWeapon(ITM_WEAPON_LASER, 0.2, 5.0, 0, \"" + left + "\", -1);\n" +
           "        AddWeapon(ITM_WEAPON_LASER, 0.2, 5.0, 0, \"" + right + "\", -1);\n    }\n}\n";
}
inline constexpr char kBolt[] = "    AddBulletType(0, \"laser\", 2.0, 400.0, 0.6, 1.0, 10.0, 2.0, -16736001, 0, \"\", \"\", \"\", \"\", \"\", \"\");\n";

// A player class Pilot on the shipped lancer, its two guns at the mesh's GunL and GunR.
inline std::string LancerPilot()
{
    return std::string("class Pilot based cObjPlayer {\n    void Spawn()\n    {\n        cObjPlayer.Spawn();\n"
                       "        SetModel(\"Meshes\\Ships\\lancer.zdm\");\n") +
           Guns("GunL", "GunR");
}

// A shipped mesh of the build's data folder, for levels that fly real ships.
inline std::string ShippedMesh(const char* rel)
{
    return ReadWholeFile(std::string(ZD_BINARY_DIR "/Data/") + rel);
}

// Whether the dockyard's call to the pilot is up in the HUD.
inline bool DockyardCall(const cObjPlayer* pilot)
{
    for (const tSignalMsg& m : pilot->signalSlots)
        if (m.last >= 0 && std::string(m.text).find("Dockyard control") == 0)
            return true;
    return false;
}

// The shipped campaign started on its dogfight, with the fighters' meshes and the groups.
class ShippedDogfight : public GameScriptTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartShippedCampaign());
        ASSERT_STREQ(cMainApp::GetProfileMap(), "Dogfight") << "the campaign opens on the dogfight";
    }
};
