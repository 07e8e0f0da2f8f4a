// Keys held while the window loses the focus, through SDL and the game's own input step, on a display of the
// test's own: the keys are pressed and let go by the X server's test extension (as a player's would be), the
// focus goes to another program's window and comes back as a window manager would move it. SDL lets go of the
// keys it holds when the focus goes; those releases are not the player's.
#include <gtest/gtest.h>

#include "GameScriptFixture.h"
#include "MainApp.h"

#include "Engine/Console.h"
#include "Input/Input.h"
#include "Input/InputNatives.h"
#include "Interface/Menu.h"
#include "Interface/MenuItem.h"
#include "Platform/Window.h"
#include "Ships/Ships.h"
#include "Support/LogCapture.h"
#include "Support/PrivateDisplay.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

std::vector<std::string> s_posted;
void RecordCommand(const char* text)
{
    s_posted.push_back(text);
}

bool Shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// Every call on xdotool has a limit.
const int kXLimitS = X_CLIENT_LIMIT_S;
std::string Xdotool(const std::string& args)
{
    return WithXLimit("xdotool " + args);
}

// What a command printed, its last line break dropped.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

class FocusChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Shell("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && "
                 "command -v xmessage >/dev/null 2>&1"))
            GTEST_SKIP() << "needs Xvfb, xdotool and xmessage (test.sh installs them)";
        saved = g_inputConfig;
        g_inputConfig = {&useJoystick, &useForceFB, &xRes, &yRes};
        WndShutdown(); // the window system comes up again on the test's own display
        display.reset(new cPrivateDisplay);
        ASSERT_TRUE(display->Up());
        window = ShowPlainWindow("FocusChangeTest");
        ASSERT_NE(window, 0u);
        // Another program's window, to give the focus to.
        other = fork();
        if (other == 0) {
            execlp("xmessage", "xmessage", "-name", "ZdOtherWindow", "another program", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(other, 0);
        otherId = Output(Xdotool("search --sync --classname ZdOtherWindow") + " | head -1");
        ASSERT_FALSE(otherId.empty()) << "the other program's window did not map within " << kXLimitS << " s";
        gameId = std::to_string(WndGetNativeId(window));
        g_input = new cInput;
        ASSERT_EQ(g_input->Init(nullptr, reinterpret_cast<void*>(uintptr_t(window))), 1);
        ResetKeyLatches();
        g_console = &console;
        g_gameMenu = new cMenuBase;
        g_player = &player;
        // The window may have the focus already: no change to wait for.
        ASSERT_TRUE(Shell(Xdotool("windowfocus --sync " + gameId)))
            << "the window did not take the focus within " << kXLimitS << " s";
        Pump(400);
        Frame();
    }
    void TearDown() override
    {
        if (!display)
            return;
        Shell(Xdotool("keyup grave Escape F10 w"));
        EndInputStep();
        g_inputConfig = saved;
        g_menuHooks = savedHooks;
        if (other > 0)
            EndChild(other);
        WndShutdown();
        display.reset();
    }
    // The window's messages as the game's pump takes them, for ms milliseconds at least; the activation they
    // brought last (-1 none).
    int Pump(int ms = 0)
    {
        int activation = -1;
        for (int waited = 0;; waited += 20) {
            tWndMsg msg;
            while (WndPeekMessage(&msg)) {
                if (msg.type == WNDMSG_QUIT)
                    quit = true;
                if (msg.type == WNDMSG_ACTIVATEAPP)
                    activation = int(msg.param);
                WndDispatchMessage(&msg);
            }
            if (waited >= ms)
                return activation;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Gives the focus to a window and waits until SDL has told ours (it settles a change a little later).
    void Focus(const std::string& id)
    {
        ASSERT_TRUE(Shell(Xdotool("windowfocus --sync " + id)))
            << "window " << id << " did not take the focus within " << kXLimitS << " s";
        const int expected = id == gameId ? 1 : 0;
        int activation = -1;
        for (int waited = 0; activation != expected && waited < 5000; waited += 50)
            activation = Pump(50);
        ASSERT_EQ(activation, expected) << "the focus change did not reach the window";
        Pump(50);
    }
    void Keys(const std::string& what)
    {
        ASSERT_TRUE(Shell(Xdotool(what))) << "xdotool " << what << " failed or took over " << kXLimitS << " s";
        Pump(100);
    }
    // One frame of the game: its messages, then its input step.
    void Frame()
    {
        Pump();
        app.UpdateInput();
        Pump();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    // Whether the game's input record holds the button down, after frames for up to about two seconds.
    bool SeenDown(int button)
    {
        for (int i = 0; i < 100 && !(g_input->buttons[button] & 0x80); ++i) {
            Pump(20);
            Frame();
        }
        return g_input->buttons[button] & 0x80;
    }
    bool MenuOpen() const { return g_gameMenu->IsOpen(); }
    // Closes what a key opened, so that each row starts alike.
    void Settle()
    {
        if (console.open)
            console.Toggle();
        g_gameMenu->flags &= ~MENU_FLAG_OPEN;
        g_gameFlags &= ~GAME_ESCMENU;
        app.SetPause(0);
        quit = false;
    }

    cLogCapture log;
    std::unique_ptr<cPrivateDisplay> display;
    tWndHandle window = 0;
    pid_t other = -1;
    std::string otherId, gameId;
    cMainApp app;
    cConsole console;
    cBaseEntity player; // keeps the last command it is given
    bool quit = false;
    int useJoystick = 0, useForceFB = 0, xRes = 640, yRes = 480;
    tInputConfig saved{};
    const tMenuHooks savedHooks = g_menuHooks;
};

}  // namespace

// Each key is held in the window and let go in another program's window; coming back acts on nothing. Let go
// in the window, the same keys act.
TEST_F(FocusChangeTest, AKeyTheFocusChangeLetGoDoesNotAct)
{
    struct tCase {
        const char* name;
        const char* key; // xdotool's name
        int scanCode;
        bool elsewhere; // let go in the other window
        bool acts;
    };
    const tCase cases[] = {
        {"the console key let go elsewhere", "grave", 0x29, true, false},
        {"Escape let go elsewhere", "Escape", 0x01, true, false},
        {"F10 let go elsewhere", "F10", 0x44, true, false},
        {"the console key let go in the window", "grave", 0x29, false, true},
        {"Escape let go in the window", "Escape", 0x01, false, true},
        {"F10 let go in the window", "F10", 0x44, false, true},
    };
    for (const tCase& c : cases) {
        Keys(std::string("keydown ") + c.key);
        Frames(2);
        // A key that reached the game only after the focus left would make the row test nothing.
        ASSERT_TRUE(SeenDown(c.scanCode)) << c.name << ": the game never saw the key down";
        if (c.elsewhere) {
            Focus(otherId);
            Keys(std::string("keyup ") + c.key);
            Focus(gameId);
        } else {
            Keys(std::string("keyup ") + c.key);
        }
        Frames(3);
        const bool acted = std::string(c.key) == "grave" ? console.open != 0
                           : std::string(c.key) == "Escape" ? MenuOpen()
                                                            : quit;
        EXPECT_EQ(acted, c.acts) << c.name;
        Settle();
    }
}

// W held when the focus goes and let go elsewhere: the throttle is let go, not held open.
TEST_F(FocusChangeTest, AFlightKeyHeldWhenTheFocusGoesIsLetGo)
{
    Keys("keydown w");
    Frame();
    ASSERT_TRUE(SeenDown(0x11)) << "the game never saw W down";
    ASSERT_TRUE(player.m_command.bits & SHIPCMD_THROTTLE_UP);
    Focus(otherId);
    Keys("keyup w");
    Focus(gameId);
    Frames(2);
    EXPECT_FALSE(player.m_command.bits & SHIPCMD_THROTTLE_UP);
    EXPECT_EQ(player.m_command.axes[SHIPCMD_THROTTLE], 0.0f);
}

// The left button held on a menu button when the focus goes, let go in the other window: coming back, the
// mouse is read lost and the button presses nothing. A click in the window still runs its command.
TEST_F(FocusChangeTest, AMouseButtonHeldWhenTheFocusGoesPressesNoMenuButton)
{
    // Over every place the cursor can be: the press counts where the button went down.
    cMenuButton quit;
    quit.absX = quit.absY = -1.0f;
    quit.width = float(xRes) + 2.0f;
    quit.height = float(yRes) + 2.0f;
    quit.command = "exit();";
    g_menuHooks.postCommand = &RecordCommand;
    s_posted.clear();
    auto frame = [&](int n) {
        for (int i = 0; i < n; ++i) {
            Frame();
            quit.UpdateMouse(float(xRes) * 0.5f, float(yRes) * 0.5f);
        }
    };
    frame(2); // the mouse is acquired now that the window has the focus
    Keys("mousedown 1");
    frame(2);
    ASSERT_TRUE(quit.flags & MENUITEM_PRESSED);
    Focus(otherId);
    Keys("mouseup 1");
    Focus(gameId);
    frame(3);
    EXPECT_TRUE(s_posted.empty()) << s_posted.front();
    EXPECT_FALSE(quit.flags & MENUITEM_PRESSED);

    // SDL may hold back the release of a click soon after another until the next X event: a pixel's move.
    Keys("click 1 mousemove_relative -- 1 0");
    frame(3);
    EXPECT_EQ(s_posted, std::vector<std::string>{"exit();"});
}
