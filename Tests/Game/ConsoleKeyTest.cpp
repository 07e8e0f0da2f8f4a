// The console key, Escape and F10 through the game's own input step: the console opens and closes on the
// key's release, and what it types is read only while it is open; a device let go because it was lost
// makes no release the player did not make, and a controller that stays out is quiet.
#include <gtest/gtest.h>

#include "GameScriptFixture.h"
#include "KeyTable.h"
#include "MainApp.h"

#include "Engine/Console.h"
#include "Input/Input.h"
#include "Input/InputNatives.h"
#include "Interface/Menu.h"
#include "Platform/Window.h"
#include "Ships/Ships.h"
#include "Support/FakeClock.h"
#include "Support/FakeInput.h"
#include "Support/LogCapture.h"

#include <string>
#include <utility>
#include <vector>

namespace {

enum { K_ENTER = 28, K_A = 0x1E, K_B = 0x30, K_C = 0x2E, K_D = 0x20, K_CONSOLE = 0x29, K_ESC = 0x01, K_F10 = 0x44,
       K_T = 0x14 };

typedef std::vector<std::pair<int, bool>> tRecords;

class ConsoleKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = g_inputConfig;
        g_inputConfig = {&useJoystick, &useForceFB, &xRes, &yRes};
        auto* system = new cFakeInpSystem;
        system->controllers.push_back({"Stick", true, INP_CAPS_ATTACHED});
        cFakeInpSystem::Install(system);
        g_input = new cInput;
        ASSERT_EQ(g_input->Init(nullptr, nullptr), 1);
        keyboard = system->keyboard;
        mouse = system->mouse;
        joystick = system->joystick;
        ASSERT_NE(joystick, nullptr);
        ResetKeyLatches();
        g_console = &console;
    }
    void TearDown() override
    {
        EndInputStep();
        cFakeInpSystem::Uninstall();
        g_inputConfig = saved;
        joyOn = ffOn = 0;
        QuitPosted();
    }
    // One frame of the game's input with the keyboard's records of that frame.
    void Frame(const tRecords& records)
    {
        for (auto& r : records)
            keyboard->Key(r.first, r.second);
        app.UpdateInput();
    }
    void Tap(int code) { Frame({{code, true}, {code, false}}); }
    std::string Newest() const { return console.lines[console.lineHead]; }

    // One frame in which the device is lost, as when another window takes it.
    void LostFrame(cFakeInpDevice* device)
    {
        device->readResult = INP_INPUTLOST;
        app.UpdateInput();
        device->readResult = INP_OK;
    }

    cFakeClock clock{1000000};
    cLogCapture log;
    cMainApp app;
    cConsole console;
    cFakeInpDevice* keyboard = nullptr;
    cFakeInpDevice* mouse = nullptr;
    cFakeInpDevice* joystick = nullptr;
    int useJoystick = 1, useForceFB = 0, xRes = 640, yRes = 480;
    tInputConfig saved{};
};

}  // namespace

// The key left of 1 toggles the console on release, and the open console takes the typed keys. A tap of
// that key closes it without typing into its line, alone or read with the last characters typed; held
// over two frames it does the same.
TEST_F(ConsoleKeyTest, TheConsoleKeyClosesTheConsoleWithoutTypingIntoItsLine)
{
    const std::pair<int, bool> down{K_CONSOLE, true}, up{K_CONSOLE, false};
    struct tCase {
        const char* name;
        std::vector<tRecords> close;
        const char* line;
    };
    const tCase cases[] = {
        {"a tap", {{down, up}}, "ab"},
        {"a tap read with the last characters", {{{K_C, true}, {K_C, false}, down, up, {K_D, true}, {K_D, false}}}, "abc"},
        {"held over two frames", {{down}, {up}}, "ab"},
    };
    for (const tCase& c : cases) {
        console.editLine[0] = 0;
        console.cursor = 0;
        ASSERT_EQ(console.open, 0);
        Tap(K_CONSOLE);
        Frame({});
        ASSERT_EQ(console.open, 1) << c.name;
        Frame({{K_A, true}, {K_A, false}, {K_B, true}, {K_B, false}});
        for (auto& records : c.close)
            Frame(records);
        for (int i = 0; i < 3; ++i)
            Frame({});
        EXPECT_EQ(console.open, 0) << c.name;
        EXPECT_STREQ(console.editLine, c.line) << c.name;
        // Opened again, the line goes out as it was left.
        Tap(K_CONSOLE);
        Frame({});
        Tap(K_ENTER);
        Frame({});
        EXPECT_EQ(Newest(), c.line) << c.name;
        Tap(K_CONSOLE);
        Frame({});
    }
}

// A key held when the keyboard is lost reads up from the lost read, but that is no release the player made:
// the console key, Escape and F10 do nothing for it. A real release after the focus is back acts, and so
// does a release of the key held across the loss and reported down again. A once-per-press row fires once
// per real press. A mouse lost after a move turns the ship no further.
TEST_F(ConsoleKeyTest, AKeyLetGoByALostDeviceDoesNotAct)
{
    cBaseEntity player; // keeps the last command it is given
    g_player = &player;
    g_gameMenu = new cMenuBase;
    auto acted = [&](int key) {
        if (key == K_CONSOLE) {
            const bool open = console.open != 0;
            if (open)
                console.Toggle();
            return open;
        }
        if (key == K_ESC) {
            const bool open = g_gameMenu->IsOpen();
            g_gameMenu->flags &= ~MENU_FLAG_OPEN;
            g_gameFlags &= ~GAME_ESCMENU;
            app.SetPause(0);
            return open;
        }
        return QuitPosted();
    };
    struct tCase {
        const char* name;
        int key;
        bool reportedAgain; // still held when the focus is back: the device reports it down again
        bool acts;          // at the release that follows
    };
    const tCase cases[] = {
        {"the console key let go by the loss", K_CONSOLE, false, false},
        {"Escape let go by the loss", K_ESC, false, false},
        {"F10 let go by the loss", K_F10, false, false},
        {"the console key held across the loss, then released", K_CONSOLE, true, true},
        {"Escape held across the loss, then released", K_ESC, true, true},
        {"F10 held across the loss, then released", K_F10, true, true},
    };
    for (const tCase& c : cases) {
        Frame({{c.key, true}});
        Frame({});
        LostFrame(keyboard);
        EXPECT_TRUE(g_input->LetGoByLoss(c.key)) << c.name;
        if (c.reportedAgain)
            Frame({{c.key, true}});
        for (int i = 0; i < 3; ++i)
            Frame({});
        if (c.reportedAgain)
            Frame({{c.key, false}});
        Frame({});
        EXPECT_EQ(acted(c.key), c.acts) << c.name;
        // The next real press and release acts, once.
        Tap(c.key);
        Frame({});
        EXPECT_TRUE(acted(c.key)) << c.name << ": the press after";
        Frame({});
        EXPECT_FALSE(acted(c.key)) << c.name << ": once";
    }

    // T (next target) held, lost, then pressed again: a target for each real press.
    // ('d' press, 'u' release, '?' the lost read, '.' a frame without records.)
    int targets = 0;
    for (const char* e = "d.?.ud.u."; *e; ++e) {
        player.m_command.bits = 0;
        if (*e == '?')
            LostFrame(keyboard);
        else
            Frame(*e == 'd' ? tRecords{{K_T, true}} : *e == 'u' ? tRecords{{K_T, false}} : tRecords{});
        if (player.m_command.bits & SHIPCMD_NEXT_TARGET)
            ++targets;
    }
    EXPECT_EQ(targets, 2);

    // The mouse moved, then read lost: the lost frame's command turns the ship by nothing.
    mouse->Record(INP_MOUSE_X, 40);
    mouse->Record(INP_MOUSE_Z, 120);
    Frame({});
    ASSERT_NE(player.m_command.axes[SHIPCMD_YAW], 0.0f);
    ASSERT_NE(player.m_command.axes[SHIPCMD_SPEEDCHANGE], 0.0f);
    player.m_command.axes[SHIPCMD_YAW] = player.m_command.axes[SHIPCMD_SPEEDCHANGE] = 1.0f;
    LostFrame(mouse);
    EXPECT_EQ(player.m_command.axes[SHIPCMD_YAW], 0.0f);
    EXPECT_EQ(player.m_command.axes[SHIPCMD_SPEEDCHANGE], 0.0f);
}

// Five seconds at 120 frames a second with the controller unplugged: it is asked for once at the loss and
// then about once a second, the loss is logged once and "Errors updating input" once (not ~600 times each).
// Plugged in again, it is found within a second, logged once, and read in the frame it answers.
TEST_F(ConsoleKeyTest, AControllerLeftOutIsAskedForAboutOnceASecondAndLoggedOnce)
{
    cBaseEntity player;
    g_player = &player;
    auto step = [&](int frame) {
        clock.milliseconds = 1000000 + uint64_t(frame) * 1000 / 120;
        clock.counter = clock.milliseconds * 1000;
        app.UpdateInput();
    };
    joystick->joy.buttons[0] = 0x80;
    step(0);
    ASSERT_EQ(g_input->buttons[INPUT_JOY_BUTTON0], 0x80);
    log.ClearDebug();
    const int acquiresBefore = joystick->acquires;
    joystick->pollResult = joystick->acquireResult = INP_INPUTLOST;
    int frame = 1;
    for (; frame <= 5 * 120; ++frame)
        step(frame);
    std::string out = log.DebugText();
    EXPECT_EQ(joystick->acquires - acquiresBefore, 5) << "at the loss, then at 1, 2, 3 and 4 s";
    EXPECT_EQ(CountOf(out, "JOYSTICK: Input lost !"), 1u) << out;
    EXPECT_EQ(CountOf(out, "Errors updating input"), 1u) << out;
    EXPECT_EQ(g_input->buttons[INPUT_JOY_BUTTON0], 0) << "let go";
    auto* stick = static_cast<cInputJoystick*>(g_input->FindDevice(INPUT_JOYSTICK));
    EXPECT_TRUE(stick->Out());

    joystick->pollResult = joystick->acquireResult = INP_OK;
    int found = 0;
    for (; frame <= 7 * 120 && !found; ++frame) {
        step(frame);
        if (g_input->buttons[INPUT_JOY_BUTTON0] == 0x80)
            found = frame;
    }
    ASSERT_NE(found, 0);
    EXPECT_LE(found - 5 * 120, 121) << "found within a second";
    EXPECT_FALSE(stick->Out());
    out = log.DebugText();
    EXPECT_EQ(CountOf(out, "JOYSTICK: Input back !"), 1u) << out;
    EXPECT_EQ(CountOf(out, "JOYSTICK: Input lost !"), 1u) << out;
    EXPECT_EQ(CountOf(out, "Errors updating input"), 1u) << out;
}
