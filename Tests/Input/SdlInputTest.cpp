// The window system's own input: the scan-code table, and real SDL events through the input object into
// the state record and the console.
#include "InputFixture.h"

#include "Engine/Console.h"
#include "Platform/Window.h"
#include "Support/FakeClock.h"
#include "Support/PrivateDisplay.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// USB keyboard usages of a 105-key (ISO) keyboard.
std::vector<int> IsoKeyboard()
{
    std::vector<int> keys;
    for (int u = 4; u <= 48; ++u) // letters, digits, Enter, Escape, Backspace, Tab, Space, - = [ ]
        keys.push_back(u);
    for (int u = 50; u <= 101; ++u) // # ; ' ` , . / Caps F1-F12, the editing and arrow keys, the keypad, \ and Menu
        keys.push_back(u);
    for (int u = 224; u <= 231; ++u) // the modifiers
        keys.push_back(u);
    return keys;
}

} // namespace

TEST(ScanCodes, EveryKeyOfA105KeyKeyboardHasItsOwnCode)
{
    std::vector<int> keys = IsoKeyboard();
    ASSERT_EQ(keys.size(), 105u);
    std::set<int> codes;
    for (int usage : keys) {
        int code = InpScanCodeForUsage(usage);
        EXPECT_NE(code, 0) << usage;
        codes.insert(code);
    }
    EXPECT_EQ(codes.size(), 105u);
    struct tCase {
        int usage, code;
    };
    const tCase cases[] = {
        {4, 0x1E},    {29, 0x2C},  {30, 0x02},   {39, 0x0B},  {40, 0x1C},   {41, 0x01},  {53, 0x29},
        {49, 0x2B},   {50, 0x2B},  {100, 0x56},  {58, 0x3B},  {67, 0x44},   {68, 0x57},  {69, 0x58},
        {70, 0xB7},   {72, 0xC5},  {73, 0xD2},   {74, 0xC7},  {76, 0xD3},   {82, 0xC8},  {80, 0xCB},
        {84, 0xB5},   {88, 0x9C},  {98, 0x52},   {99, 0x53},  {101, 0xDD},  {224, 0x1D}, {225, 0x2A},
        {226, 0x38},  {227, 0xDB}, {228, 0x9D},  {229, 0x36}, {230, 0xB8},  {0, 0},      {-5, 0},
        {5000, 0},
    };
    for (const tCase& c : cases)
        EXPECT_EQ(InpScanCodeForUsage(c.usage), c.code) << c.usage;
}

TEST(AxisPlaces, SticksPlaceTheirAxesByWhatTheyAre)
{
    const int X = INP_AXIS_X, Y = INP_AXIS_Y, Z = INP_AXIS_Z, RX = INP_AXIS_RX, RY = INP_AXIS_RY, RZ = INP_AXIS_RZ,
              THR = INP_AXIS_THROTTLE, RUD = INP_AXIS_RUDDER, GAS = INP_AXIS_GAS, BRK = INP_AXIS_BRAKE;
    struct tCase {
        const char* layout;
        std::vector<int> ids, places; // places: 0..5 the axes, 6 and 7 the sliders
    };
    const tCase cases[] = {
        {"plain stick", {X, Y}, {0, 1}},
        {"twist and throttle", {X, Y, RZ, THR}, {0, 1, 5, 6}},
        {"throttle before a rudder", {X, Y, THR, RUD}, {0, 1, 6, 5}},
        {"flight set with a twist and pedals", {X, Y, RZ, THR, RUD}, {0, 1, 5, 6, 7}},
        {"pedals with toe brakes", {RUD, GAS, BRK}, {5, 6, 7}},
        {"every kind, one too many", {X, Y, Z, RX, RY, RZ, THR, RUD, GAS}, {0, 1, 2, 3, 4, 5, 6, 7, -1}},
        {"unknown axes have no place", {-1, X, 40}, {-1, 0, -1}},
    };
    for (const tCase& c : cases) {
        std::vector<int> places(c.ids.size(), 99);
        InpPlaceAxes(c.ids.data(), int(c.ids.size()), places.data());
        EXPECT_EQ(places, c.places) << c.layout;
    }
}

class SdlInputTest : public InputTest {
protected:
    void SetUp() override
    {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs Xvfb (test.sh installs it)";
        InputTest::SetUp();
        WndShutdown(); // the window system comes up again on the test's own display
        display.reset(new cPrivateDisplay);
        ASSERT_TRUE(display->Up());
        window = ShowPlainWindow("InputTest");
        ASSERT_NE(window, 0u);
        Drain();
        g_input = new cInput;
        ASSERT_EQ(g_input->Init(nullptr, reinterpret_cast<void*>(uintptr_t(window))), 1);
    }
    void TearDown() override
    {
        InputTest::TearDown();
        WndShutdown();
        display.reset();
    }
    void Drain()
    {
        tWndMsg msg;
        while (WndPeekMessage(&msg))
            WndDispatchMessage(&msg);
    }
    // A new input object that finds the controller attached now, read once with the window focused.
    void RestartWithController()
    {
        DoneInput();
        useJoystick = 1; // the last start found none and said so
        g_input = new cInput;
        ASSERT_EQ(g_input->Init(nullptr, reinterpret_cast<void*>(uintptr_t(window))), 1);
        ASSERT_NE(g_input->FindDevice(INPUT_JOYSTICK), nullptr) << Log();
        WndInjectSystemEvent(window, WNDSYS_FOCUS_GAINED);
        Drain();
        g_input->Update();
    }
    void Type(const std::vector<int>& usages)
    {
        for (int u : usages) {
            InpInjectKey(u, 1, 0);
            InpInjectKey(u, 1, 1); // a held key's repeats are no new presses
            InpInjectKey(u, 0, 0);
        }
    }
    tWndHandle window = 0;
    std::unique_ptr<cPrivateDisplay> display;
};

TEST_F(SdlInputTest, ATypedWordReachesTheConsoleOnRelease)
{
    cInputKeyboard* kb = g_input->Keyboard();
    ASSERT_NE(kb, nullptr);
    cConsole console;
    // The window's pump runs first, as in a frame: the input still sees every key.
    InpInjectKey(7, 1, 0); // 'd' pressed, not yet released
    Drain();
    g_input->Update();
    EXPECT_EQ(g_input->buttons[0x20], 0x80);
    EXPECT_EQ(kb->scanCodes->Count(), 0);
    InpInjectKey(7, 0, 0);
    Type({29, 18, 21, 25, 4, 17}); // z o r v a n
    Drain();
    g_input->Update();
    EXPECT_EQ(g_input->buttons[0x20], 0);
    const int expected[] = {0x20, 0x2C, 0x18, 0x13, 0x2F, 0x1E, 0x31};
    ASSERT_EQ(kb->scanCodes->Count(), 7);
    for (int code : expected)
        EXPECT_EQ(kb->scanCodes->Pop(), code);
    Type({29, 18, 21, 25, 4, 17});
    g_input->Update();
    console.ProcessInput();
    EXPECT_STREQ(console.editLine, "zorvan");
    InpInjectKey(225, 1, 0); // shift held: a capital
    Type({7});
    g_input->Update();
    console.ProcessInput();
    EXPECT_STREQ(console.editLine, "zorvanD");
}

TEST_F(SdlInputTest, RelativeMouseMotionMovesTheCursor)
{
    // The mouse is exclusive to the focused window: focus it.
    WndInjectSystemEvent(window, WNDSYS_FOCUS_GAINED);
    Drain();
    cInputDevice* mouse = g_input->FindDevice(INPUT_MOUSE);
    ASSERT_NE(mouse, nullptr) << Log();
    mouse->Aquire();
    g_input->Update();
    g_input->cursor[0] = g_input->cursor[1] = 100;
    InpInjectMouseMotion(10, -5);
    InpInjectMouseWheel(1);
    InpInjectMouseButton(1, 1);
    g_input->Update();
    EXPECT_EQ(g_input->cursor[0], 127);
    EXPECT_EQ(g_input->cursor[1], 87);
    EXPECT_EQ(g_input->cursor[2], 2);
    EXPECT_FLOAT_EQ(g_input->axes[0], 0.18f);
    EXPECT_FLOAT_EQ(g_input->axes[2], 1.0f);
    EXPECT_EQ(g_input->buttons[257], 0x80); // SDL's right button is the engine's button 1

    // Losing the focus loses the exclusive mouse, and the button held then, whose release goes to the
    // other window; the mouse is acquired again once the focus is back. The game runs no frame without the
    // focus: its first frame after the focus comes back reads the loss, which reports no motion or wheel,
    // so the ship does not turn again by the move read before the focus went.
    WndInjectSystemEvent(window, WNDSYS_FOCUS_LOST);
    Drain();
    InpInjectMouseMotion(10, 0);
    WndInjectSystemEvent(window, WNDSYS_FOCUS_GAINED);
    Drain();
    EXPECT_EQ(g_input->Update(), 0); // reads the loss, and acquires
    EXPECT_EQ(g_input->cursor[0], 127);
    EXPECT_EQ(g_input->buttons[257], 0);
    EXPECT_TRUE(g_input->LetGoByLoss(257));
    EXPECT_EQ(g_input->axes[0], 0.0f);
    EXPECT_EQ(g_input->axes[2], 0.0f);
    InpInjectMouseMotion(10, 0);
    EXPECT_EQ(g_input->Update(), 1);
    EXPECT_EQ(g_input->cursor[0], 154);
}

TEST_F(SdlInputTest, MotionBeyondAFramesRecordsIsMergedNeverLost)
{
    WndInjectSystemEvent(window, WNDSYS_FOCUS_GAINED);
    Drain();
    auto* mouse = static_cast<cInputMouse*>(g_input->FindDevice(INPUT_MOUSE));
    ASSERT_NE(mouse, nullptr) << Log();
    mouse->Aquire();
    g_input->Update();
    mouseSpd = 0.075f; // one pixel a count
    g_input->cursor[0] = g_input->cursor[1] = 0;
    // A 1000 Hz mouse over a slow frame, a click in the middle of the move.
    for (int i = 0; i < 300; ++i)
        InpInjectMouseMotion(1, 1);
    InpInjectMouseButton(0, 1);
    for (int i = 0; i < 200; ++i)
        InpInjectMouseMotion(-1, 0);
    InpInjectMouseButton(0, 0);
    EXPECT_EQ(g_input->Update(), 1);
    EXPECT_EQ(g_input->cursor[0], 100);
    EXPECT_EQ(g_input->cursor[1], 300);
    const uint32_t offsets[] = {INP_MOUSE_X, INP_MOUSE_Y, INP_MOUSE_BUTTON0, INP_MOUSE_X, INP_MOUSE_BUTTON0};
    const int32_t values[] = {300, 300, 0x80, -200, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(mouse->data[i].offset, offsets[i]) << i;
        EXPECT_EQ(int32_t(mouse->data[i].data), values[i]) << i;
    }
}

TEST_F(SdlInputTest, WithoutControllersForceFeedbackIsASilentNoOp)
{
    // Xvfb has no controller: the game runs on mouse and keyboard.
    EXPECT_EQ(g_input->FindDevice(INPUT_JOYSTICK), nullptr);
    EXPECT_EQ(useJoystick, 0);
    EXPECT_EQ(g_input->LoadFFE(".\\..\\Data\\FFE\\afb.ffe"), -1);
    g_input->PlayFF(0, INP_INFINITE);
    ToggleJoy();
    ToggleFF();
    EXPECT_EQ(joyOn, 0);
    EXPECT_EQ(ffOn, 0);
}

TEST_F(SdlInputTest, AControllerIsReadLostAndFoundAgain)
{
    DoneInput();
    ASSERT_EQ(InpAttachVirtualController(8, 16, 1), 1);
    InpSetVirtualController(INP_VIRTUAL_HAT, 0, int(INP_POV_CENTRED));
    useJoystick = useForceFB = 1; // the set-up's start found none and said so
    g_input = new cInput;
    ASSERT_EQ(g_input->Init(nullptr, reinterpret_cast<void*>(uintptr_t(window))), 1);
    ASSERT_NE(g_input->FindDevice(INPUT_JOYSTICK), nullptr) << Log();
    EXPECT_NE(Log().find("[INPUT]: Detected game controller :'"), std::string::npos);
    EXPECT_EQ(useJoystick, 1);
    EXPECT_EQ(joyOn, 1);
    EXPECT_EQ(useForceFB, 0); // a controller without force feedback
    EXPECT_EQ(g_input->ffDevice, nullptr);
    // Exclusive to the focused window.
    WndInjectSystemEvent(window, WNDSYS_FOCUS_GAINED);
    Drain();
    g_input->Update();

    struct tCase {
        int axis, value;
        float read;
    };
    const tCase cases[] = {{0, 32767, 1.0f}, {1, -32768, -1.0f}, {5, 16384, 0.5f}, {0, 6000, 0.0f}, {7, -32768, -1.0f}};
    for (const tCase& c : cases) {
        InpSetVirtualController(INP_VIRTUAL_AXIS, c.axis, c.value);
        g_input->Update();
        EXPECT_FLOAT_EQ(g_input->axes[3 + c.axis], c.read) << c.axis << " " << c.value;
    }
    InpSetVirtualController(INP_VIRTUAL_BUTTON, 2, 1);
    InpSetVirtualController(INP_VIRTUAL_HAT, 0, 4500);
    g_input->Update();
    EXPECT_EQ(g_input->buttons[265], 0x80);
    EXPECT_EQ(g_input->buttons[279], 0x80);
    EXPECT_EQ(g_input->buttons[282], 0x80);

    // Unplugged for three seconds at 60 frames a second: lost, the button and the hat let go and the stick
    // centred; one line says so and only the loss's read fails (the game's "Errors updating input" once).
    // Plugged in again: found within a second (it is asked for about once a second), said once, read again.
    cFakeClock clock(1000000);
    uint64_t frame = 0;
    auto update = [&] {
        clock.milliseconds = ++frame * 1000 / 60;
        Drain();
        return g_input->Update();
    };
    update();
    log.ClearDebug();
    InpDetachVirtualController();
    int failed = 0;
    for (int i = 0; i < 3 * 60; ++i)
        failed += update() == 0;
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(log.DebugText(), "[INPUT]: JOYSTICK: Input lost !\n");
    EXPECT_EQ(g_input->buttons[265], 0);
    EXPECT_EQ(g_input->buttons[279], 0);
    EXPECT_EQ(g_input->axes[4], 0.0f);
    ASSERT_EQ(InpAttachVirtualController(8, 16, 1), 1);
    InpSetVirtualController(INP_VIRTUAL_AXIS, 1, 32767);
    int frames = 0;
    while (g_input->axes[4] != 1.0f && frames < 3 * 60) {
        EXPECT_EQ(update(), 1);
        ++frames;
    }
    EXPECT_FLOAT_EQ(g_input->axes[4], 1.0f);
    EXPECT_LE(frames, 61) << "found within a second";
    EXPECT_EQ(g_input->buttons[265], 0);
    EXPECT_EQ(log.DebugText(), "[INPUT]: JOYSTICK: Input lost !\n[INPUT]: JOYSTICK: Input back !\n");
    InpDetachVirtualController();
}

TEST_F(SdlInputTest, GamePadsReadTheirSticksAndTriggersByKind)
{
    struct tCase {
        const char* pad;
        int axes;
        const char* layout;
        int triggers[2]; // the raw axes of the analogue triggers (at rest: -32768), or -1
        int rightTrigger; // the button of a digital right trigger, or -1
    };
    const tCase cases[] = {
        {"common pad", 6, "leftx:a0,lefty:a1,lefttrigger:a2,rightx:a3,righty:a4,righttrigger:a5", {2, 5}, -1},
        {"triggers between the sticks", 6, "leftx:a0,lefty:a1,rightx:a2,lefttrigger:a3,righttrigger:a4,righty:a5",
         {3, 4}, -1},
        {"digital triggers", 4, "leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:b6,righttrigger:b7", {-1, -1}, 7},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.pad);
        ASSERT_EQ(InpAttachVirtualPad(c.axes, 8, c.layout), 1);
        for (int a = 0; a < c.axes; ++a)
            InpSetVirtualController(INP_VIRTUAL_AXIS, a, a == c.triggers[0] || a == c.triggers[1] ? -32768 : 0);
        RestartWithController();
        // Left stick right and up, right stick half right: nothing twists, no slider moves.
        const std::string map = c.layout;
        auto axis = [&](const char* name) { return std::atoi(map.c_str() + map.find(name) + std::strlen(name) + 2); };
        InpSetVirtualController(INP_VIRTUAL_AXIS, axis("leftx"), 32767);
        InpSetVirtualController(INP_VIRTUAL_AXIS, axis("lefty"), -32768);
        InpSetVirtualController(INP_VIRTUAL_AXIS, axis("rightx"), 16384);
        g_input->Update();
        const float rest[8] = {1.0f, -1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ(g_input->axes[3 + i], rest[i]) << i;
        // The right trigger pulls Z down.
        if (c.triggers[1] >= 0)
            InpSetVirtualController(INP_VIRTUAL_AXIS, c.triggers[1], 32767);
        else
            InpSetVirtualController(INP_VIRTUAL_BUTTON, c.rightTrigger, 1);
        g_input->Update();
        EXPECT_FLOAT_EQ(g_input->axes[5], -1.0f);
        EXPECT_FLOAT_EQ(g_input->axes[8], 0.0f);
        InpDetachVirtualController();
    }

    // A flight stick that also has a pad layout keeps its twist: the layout has no place for it.
    ASSERT_EQ(InpAttachVirtualPad(6, 8, "leftx:a0,lefty:a1,rightx:a3,righty:a4,righttrigger:a5", 1), 1);
    RestartWithController();
    InpSetVirtualController(INP_VIRTUAL_AXIS, 5, 16384);
    g_input->Update();
    EXPECT_FLOAT_EQ(g_input->axes[8], 0.5f);
    InpDetachVirtualController();
}

// Keys and pointer moves made by the X server's test extension, as a player's would arrive.
TEST_F(SdlInputTest, KeysAndMotionFromTheXServerArrive)
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool (test.sh installs it)";
    auto pump = [this] {
        for (int i = 0; i < 10; ++i) {
            Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    std::string id = std::to_string(WndGetNativeId(window));
    ASSERT_EQ(std::system(WithXLimit("xdotool windowfocus --sync " + id).c_str()), 0);
    pump();
    g_input->Update(); // the mouse is acquired now that the window has the focus
    cConsole console;
    ASSERT_EQ(std::system(WithXLimit("xdotool type --delay 10 'zorvan drift'").c_str()), 0);
    pump();
    g_input->Update();
    console.ProcessInput();
    EXPECT_STREQ(console.editLine, "zorvan drift");

    g_input->cursor[0] = g_input->cursor[1] = 100;
    ASSERT_EQ(
        std::system(WithXLimit("xdotool mousemove_relative -- 20 10 mousemove_relative -- 5 5 click 4").c_str()), 0);
    pump();
    EXPECT_EQ(g_input->Update(), 1);
    EXPECT_EQ(g_input->cursor[0], 100 + 54 + 13);
    EXPECT_EQ(g_input->cursor[1], 100 + 27 + 13);
    EXPECT_EQ(g_input->cursor[2], 2); // one notch up
}
