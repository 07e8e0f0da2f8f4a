// The three devices on injected records: what each writes into the state record, start-up, loss and the
// switches of the natives.
#include "InputFixture.h"

#include "Support/FakeClock.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

TEST_F(InputTest, MouseRecordsMoveTheCursorAndGiveTheAxes)
{
    Start();
    cInput& in = *g_input;
    cFakeInpDevice& m = *sys->mouse;
    EXPECT_EQ(m.coopFlags, INP_EXCLUSIVE | INP_FOREGROUND);
    EXPECT_EQ(m.bufferSize, 16);
    EXPECT_NE(Log().find("[INPUT]: Mouse Z Granularity: 120\n"), std::string::npos);
    in.cursor[0] = in.cursor[1] = 100;
    struct tCase {
        const char* name;
        std::vector<std::pair<uint32_t, int>> records;
        int x, y, wheel;
        float ax, ay, az;
    };
    // Each case starts where the one before left the cursor.
    const tCase cases[] = {
        {"+10 counts", {{INP_MOUSE_X, 10}}, 127, 100, 0, 0.18f, 0, 0},
        {"-1 count truncates toward zero", {{INP_MOUSE_X, -1}}, 125, 100, 0, -2 / 150.0f, 0, 0},
        {"stops at 0", {{INP_MOUSE_X, -1000}, {INP_MOUSE_Y, -1000}}, 0, 0, 0, -1, -1, 0},
        {"stops at XRes and YRes", {{INP_MOUSE_X, 5000}, {INP_MOUSE_Y, 5000}}, 640, 480, 0, 1, 1, 0},
        {"one wheel notch", {{INP_MOUSE_Z, 120}}, 640, 480, 2, 0, 0, 1},
        {"two notches still 1", {{INP_MOUSE_Z, 120}, {INP_MOUSE_Z, 120}}, 640, 480, 6, 0, 0, 1},
        {"wheel back", {{INP_MOUSE_Z, -120}}, 640, 480, 4, 0, 0, -1},
        {"a frame without records", {}, 640, 480, 4, 0, 0, 0},
    };
    in.axes[0] = 0.5f;
    for (const tCase& c : cases) {
        for (auto& r : c.records)
            m.Record(r.first, r.second);
        EXPECT_EQ(in.Update(), 1) << c.name;
        EXPECT_EQ(in.cursor[0], c.x) << c.name;
        EXPECT_EQ(in.cursor[1], c.y) << c.name;
        EXPECT_EQ(in.cursor[2], c.wheel) << c.name;
        EXPECT_FLOAT_EQ(in.axes[0], c.ax) << c.name;
        EXPECT_FLOAT_EQ(in.axes[1], c.ay) << c.name;
        EXPECT_FLOAT_EQ(in.axes[2], c.az) << c.name;
    }
    // Only 16 records a frame; the rest wait for the next.
    for (int i = 0; i < 20; ++i)
        m.Record(INP_MOUSE_X, -1);
    in.Update();
    EXPECT_EQ(in.cursor[0], 640 - 32);
    EXPECT_EQ(m.records.size(), 4u);
    m.records.clear();
    // Buttons: bit 7 of the value; the speed is read at every record.
    m.Record(INP_MOUSE_BUTTON0 + 1, 0x80);
    m.Record(INP_MOUSE_BUTTON0 + 3, 0x81);
    in.Update();
    EXPECT_EQ(in.buttons[257], 0x80);
    EXPECT_EQ(in.buttons[259], 0x80);
    m.Record(INP_MOUSE_BUTTON0 + 1, 0);
    mouseSpd = 0.0f;
    m.Record(INP_MOUSE_X, -10);
    in.Update();
    EXPECT_EQ(in.buttons[257], 0);
    EXPECT_EQ(in.cursor[0], 640 - 32 - 7);
}

// A lost mouse lets go of its buttons (one let go while another window had the mouse is never reported), and
// its lost read reports no motion and no wheel: the movement read before the loss turns nothing after it.
TEST_F(InputTest, MouseReadFailuresKeepTheStateAndLostDevicesLetGoAndAreAcquiredAgain)
{
    Start();
    cFakeInpDevice& m = *sys->mouse;
    m.Record(INP_MOUSE_X, 10);
    m.Record(INP_MOUSE_BUTTON0 + 2, 0x80);
    g_input->Update();
    m.Record(INP_MOUSE_X, 10);
    m.readResult = INP_FAILED;
    EXPECT_EQ(g_input->Update(), 0);
    EXPECT_FLOAT_EQ(g_input->axes[0], 0.18f);
    EXPECT_EQ(g_input->cursor[0], 27);
    EXPECT_EQ(g_input->buttons[INPUT_MOUSE_BUTTON0 + 2], 0x80);
    EXPECT_NE(Log().find("[INPUT]: ERROR Retriving mouse data\n"), std::string::npos);
    for (int lost : {INP_INPUTLOST, INP_NOTACQUIRED}) {
        int before = m.acquires;
        g_input->buttons[INPUT_MOUSE_BUTTON0 + 2] = 0x80;
        g_input->axes[0] = g_input->axes[1] = g_input->axes[2] = 0.5f; // the last read's motion and wheel
        g_input->cursor[2] = 6;
        m.readResult = lost;
        EXPECT_EQ(g_input->Update(), 0);
        EXPECT_EQ(m.acquires, before + 1);
        EXPECT_EQ(g_input->buttons[INPUT_MOUSE_BUTTON0 + 2], 0) << lost;
        EXPECT_TRUE(g_input->LetGoByLoss(INPUT_MOUSE_BUTTON0 + 2)) << lost;
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(g_input->axes[a], 0.0f) << lost << " axis " << a;
        EXPECT_EQ(g_input->cursor[0], 27) << lost;
        EXPECT_EQ(g_input->cursor[2], 6) << lost;
    }
    m.readResult = INP_OK;
    EXPECT_EQ(g_input->Update(), 1);
    EXPECT_EQ(g_input->cursor[0], 54);
    // A press still waiting to show when the mouse is lost is let go with the rest.
    for (int value : {0x80, 0, 0x80})
        m.Record(INP_MOUSE_BUTTON0, value);
    g_input->Update();
    m.readResult = INP_INPUTLOST;
    g_input->Update();
    m.readResult = INP_OK;
    for (int frame = 0; frame < 3; ++frame) {
        g_input->Update();
        EXPECT_EQ(g_input->buttons[INPUT_MOUSE_BUTTON0], 0) << frame;
    }
}

TEST_F(InputTest, AcquireFailuresAreNamedPerDevice)
{
    StartWithController(false);
    struct tCase {
        int result;
        const char* mouse;
        const char* keyboard;
    };
    const tCase cases[] = {
        {INP_OTHERAPPHASPRIO, "MOUSE: Other aplication has the IO device\n",
         "KEYBOARD: Other aplication has the IO device\n"},
        {INP_NOTINITIALIZED, "MOUSE: Not Initialized\n", "KEYBOARD: Not Initialized\n"},
        {INP_INVALIDPARAM, "MOUSE: Invalid param\n", "KEYBOARD: Invalid param\n"},
        {INP_FAILED, nullptr, nullptr},
    };
    cInputDevice* mouse = g_input->FindDevice(INPUT_MOUSE);
    cInputDevice* keyboard = g_input->FindDevice(INPUT_KEYBOARD);
    cInputDevice* joystick = g_input->FindDevice(INPUT_JOYSTICK);
    bool first = true;
    for (const tCase& c : cases) {
        log.ClearDebug();
        sys->mouse->acquireResult = sys->keyboard->acquireResult = sys->joystick->acquireResult = c.result;
        EXPECT_EQ(mouse->Aquire(), 0);
        EXPECT_EQ(keyboard->Aquire(), 0);
        EXPECT_EQ(joystick->Aquire(), 0);
        std::string out = log.DebugText();
        // The controller says it is lost once, until an acquire succeeds.
        std::string expected = std::string(c.mouse ? std::string("[INPUT]: ") + c.mouse : "") +
                               (c.keyboard ? std::string("[INPUT]: ") + c.keyboard : "") +
                               (first ? "[INPUT]: JOYSTICK: Input lost !\n" : "");
        EXPECT_EQ(out, expected) << c.result;
        first = false;
    }
    log.ClearDebug();
    sys->joystick->acquireResult = INP_OK;
    EXPECT_EQ(joystick->Aquire(), 1);
    EXPECT_EQ(joystick->Aquire(), 1);
    EXPECT_EQ(log.DebugText(), "[INPUT]: JOYSTICK: Input back !\n");
}

TEST_F(InputTest, KeysSetBitSevenAndReleasesFeedTheRing)
{
    Start();
    cInputKeyboard* kb = g_input->Keyboard();
    ASSERT_NE(kb, nullptr);
    EXPECT_EQ(sys->keyboard->coopFlags, INP_NONEXCLUSIVE | INP_BACKGROUND);
    EXPECT_EQ(sys->keyboard->bufferSize, 1024);
    g_input->buttons[0x1E] = 0x01; // other bits are left alone
    sys->keyboard->Key(0x1E, true);
    g_input->Update();
    EXPECT_EQ(g_input->buttons[0x1E], 0x81);
    EXPECT_EQ(kb->scanCodes->Count(), 0); // nothing typed until the release
    sys->keyboard->Key(0x1E, false);
    g_input->Update();
    EXPECT_EQ(g_input->buttons[0x1E], 0x01);
    EXPECT_EQ(kb->scanCodes->Pop(), 0x1E);

    // 1025 releases without reading: the oldest is gone, the ring holds the newest 1024 in order.
    for (int i = 0; i < 1025; ++i)
        sys->keyboard->Key(1 + i % 200, false);
    g_input->Update(); // 1024 a frame
    g_input->Update();
    EXPECT_EQ(kb->scanCodes->Count(), 1024);
    for (int i = 1; i < 1025; ++i)
        ASSERT_EQ(kb->scanCodes->Pop(), 1 + i % 200) << i;
    EXPECT_EQ(kb->scanCodes->Pop(), -1);

    sys->keyboard->readResult = INP_NOTACQUIRED;
    int before = sys->keyboard->acquires;
    EXPECT_EQ(g_input->Update(), 0);
    EXPECT_EQ(sys->keyboard->acquires, before + 1);
    sys->keyboard->readResult = INP_FAILED;
    EXPECT_EQ(g_input->Update(), 0);
    EXPECT_NE(Log().find("[INPUT]: ERROR Gathering keyboard data\n"), std::string::npos);

    // Immediate mode copies the whole key state; other modes read nothing.
    sys->keyboard->readResult = INP_OK;
    kb->SetProperty(1, cInputKeyboard::MODE_IMMEDIATE);
    sys->keyboard->keys[0x39] = 0x80;
    EXPECT_EQ(g_input->Update(), 1);
    EXPECT_EQ(g_input->buttons[0x39], 0x80);
    EXPECT_EQ(g_input->buttons[0x1E], 0);
    ReadLost(sys->keyboard); // lets go there too
    EXPECT_EQ(g_input->buttons[0x39], 0);
    EXPECT_EQ(g_input->Update(), 1);
    kb->SetProperty(1, 7);
    sys->keyboard->keys[0x39] = 0;
    EXPECT_EQ(g_input->Update(), 1);
    EXPECT_EQ(g_input->buttons[0x39], 0x80);
}

// What a key or a mouse button reads frame by frame from the records of each read ('d' press, 'u' release,
// '!' a read that fails, '?' a lost device): every press shows for a frame at least, and a tapped button
// reads up for a frame before its next press, so a key's latch and a menu's click see every press; a held
// button reads down every frame. A lost device reports nothing of its time away, so what it held reads up
// from the lost read until the device reports it down again; the input object marks such a button for the
// frame of the lost read only, so that no latch takes it for a release the player made.
TEST_F(InputTest, EveryPressAndReleaseOfAKeyOrMouseButtonShowsForAFrameInOrder)
{
    Start();
    cFakeInpDevice& kb = *sys->keyboard;
    struct tCase {
        const char* name;
        std::vector<const char*> reads;
        const char* shown;  // '1' down, '0' up, one a frame
        const char* lostGo = nullptr; // '1' marked let go by a loss, one a frame; none when not given
    };
    const tCase cases[] = {
        {"held", {"d", "", "", "u", ""}, "11100"},
        {"tapped within a read", {"du", "", ""}, "100"},
        {"tapped in three reads in a row", {"du", "du", "du", "", "", ""}, "101010"},
        {"tapped, then held from the next read", {"du", "d", "", "u"}, "1010"},
        {"tapped twice within a read", {"dudu", "", "", ""}, "1010"},
        {"let go and pressed again within a read", {"d", "ud", "", "u"}, "1010"},
        {"tapped, then reads fail", {"du", "!", "!"}, "100"},
        {"tapped, then the device is lost", {"du", "?", ""}, "100", "000"},
        {"held, then the device is lost while it is let go", {"d", "", "?", "", ""}, "11000", "00100"},
        {"held across a lost read and still held", {"d", "", "?", "d", "", "u", ""}, "1101100", "0010000"},
        {"pressed again within a read, then the device is lost", {"dud", "?", "", ""}, "1000", "0000"},
        {"five taps within a read: two show, it ends up", {"dududududu", "", "", "", "", ""}, "101000"},
        {"a release of a key that is up", {"u", ""}, "00"},
    };
    // The key P; the mouse's right button.
    const struct {
        cFakeInpDevice& device;
        uint32_t offset;
        int button;
    } devices[] = {{kb, 0x19, 0x19}, {*sys->mouse, INP_MOUSE_BUTTON0 + 1, INPUT_MOUSE_BUTTON0 + 1}};
    for (const auto& d : devices)
        for (const tCase& c : cases) {
            const std::string name = std::string(c.name) + (&d.device == &kb ? " (key)" : " (mouse)");
            std::string shown, lostGo;
            for (const char* read : c.reads) {
                d.device.readResult = *read == '!' ? INP_FAILED : *read == '?' ? INP_NOTACQUIRED : INP_OK;
                for (const char* e = read; *e; ++e)
                    if (*e == 'd' || *e == 'u')
                        d.device.Key(int(d.offset), *e == 'd');
                g_input->Update();
                shown += (g_input->buttons[d.button] & 0x80) ? '1' : '0';
                lostGo += g_input->LetGoByLoss(d.button) ? '1' : '0';
            }
            EXPECT_EQ(shown, c.shown) << name;
            EXPECT_EQ(lostGo, c.lostGo ? std::string(c.lostGo) : std::string(shown.size(), '0')) << name;
            d.device.readResult = INP_OK;
            for (int i = 0; i < 8; ++i)
                g_input->Update();
            ASSERT_EQ(g_input->buttons[d.button], 0) << name;
        }
    // Each release is typed once, in the order read, whatever shows.
    cKeyQueue& typed = *g_input->Keyboard()->scanCodes;
    typed.Clear();
    kb.Key(0x19, true);
    kb.Key(0x19, false);
    kb.Key(0x1E, true);
    kb.Key(0x19, true);
    kb.Key(0x1E, false);
    kb.Key(0x19, false);
    g_input->Update();
    for (int code : {0x19, 0x1E, 0x19, -1})
        EXPECT_EQ(typed.Pop(), code);
    // A key pressed before the device was lost and let go after it takes the shift of its release.
    kb.Key(0x19, true);
    g_input->Update();
    ReadLost(&kb);
    kb.Key(cInputKeyboard::SCAN_LSHIFT, true);
    kb.Key(0x19, false);
    g_input->Update();
    int shifted = 0;
    EXPECT_EQ(typed.Pop(&shifted), 0x19);
    EXPECT_EQ(shifted, 1);
}

// A read goes on moving the cursor after a button's record: each change of a mouse button shows where its own
// record was read, also the changes that wait for a later frame; a button let go by a loss was let go nowhere.
TEST_F(InputTest, EachMouseButtonChangeShowsWhereItsRecordWasRead)
{
    Start();
    const tPixelMouse pixelMouse;
    cFakeInpDevice& m = *sys->mouse;
    g_input->cursor[0] = 100, g_input->cursor[1] = 50;
    struct tCase {
        const char* name;
        int changes;               // down, up, down ... each followed by 10 pixels right, all in one read
        std::vector<int> shownAt;  // the x of each frame's change, -1 for none
    };
    const tCase cases[] = {
        {"a press", 1, {100, -1}},
        {"a tap", 2, {100, 110, -1}},
        {"two taps", 4, {100, 110, 120, 130, -1}},
        {"four taps: two show", 8, {100, 110, 120, 130, -1, -1}},
    };
    for (const tCase& c : cases) {
        g_input->cursor[0] = 100;
        for (int i = 0; i < c.changes; ++i) {
            m.Record(INP_MOUSE_BUTTON0, i % 2 ? 0 : 0x80);
            m.Record(INP_MOUSE_X, 10);
        }
        std::vector<int> shownAt;
        for (size_t frame = 0; frame < c.shownAt.size(); ++frame) {
            g_input->Update();
            int32_t x = 0, y = 0;
            const bool changed = g_input->MouseChangedAt(0, &x, &y);
            shownAt.push_back(changed ? x : -1);
            if (changed)
                EXPECT_EQ(y, 50) << c.name;
        }
        EXPECT_EQ(shownAt, c.shownAt) << c.name;
        m.Record(INP_MOUSE_BUTTON0, 0);
        for (int i = 0; i < 4; ++i)
            g_input->Update();
    }
    m.Record(INP_MOUSE_BUTTON0, 0x80);
    g_input->Update();
    ReadLost(&m);
    int32_t x = 0, y = 0;
    EXPECT_FALSE(g_input->MouseChangedAt(0, &x, &y));
}

TEST_F(InputTest, ControllerAxesButtonsAndDeadZones)
{
    StartWithController(false);
    cFakeInpDevice& j = *sys->joystick;
    ASSERT_EQ(j.ranges.size(), 8u);
    for (auto& r : j.ranges)
        EXPECT_EQ(r, std::make_pair(-1000, 1000));
    struct tCase {
        int axis; // 0..5 axes, 6 and 7 sliders
        int value;
        float read;
    };
    const tCase cases[] = {
        {0, 190, 0},    {0, -190, 0},  {0, 1000, 1},   {1, 200, 0.2f}, {0, 1500, 1},
        {2, -1500, -1}, {5, 1500, 1.5f}, {3, -199, 0}, {6, -200, -0.2f}, {7, 2000, 2},
    };
    for (const tCase& c : cases) {
        j.joy = tInpJoyState{};
        for (uint32_t& p : j.joy.povs)
            p = INP_POV_CENTRED;
        (c.axis < 6 ? j.joy.axes[c.axis] : j.joy.sliders[c.axis - 6]) = c.value;
        EXPECT_EQ(g_input->Update(), 1);
        EXPECT_FLOAT_EQ(g_input->axes[3 + c.axis], c.read) << c.axis << " " << c.value;
    }
    j.joy.buttons[0] = 0x80;
    j.joy.buttons[15] = 0x80;
    j.joy.buttons[16] = 0x80;
    g_input->Update();
    EXPECT_EQ(g_input->buttons[263], 0x80);
    EXPECT_EQ(g_input->buttons[278], 0x80);
    EXPECT_EQ(g_input->buttons[279], 0); // button 16 is not read; 279 is the hat
    // A failed poll acquires again; a failed read changes nothing.
    j.pollResult = INP_FAILED;
    int before = j.acquires;
    EXPECT_EQ(g_input->Update(), 0);
    EXPECT_EQ(j.acquires, before + 1);
    j.pollResult = INP_OK;
    j.readResult = INP_FAILED;
    j.joy.buttons[0] = 0;
    EXPECT_EQ(g_input->Update(), 0);
    EXPECT_EQ(g_input->buttons[263], 0x80);
    // Switched off, the controller is not read at all.
    j.readResult = INP_OK;
    joyOn = 0;
    EXPECT_EQ(g_input->Update(), 1);
    EXPECT_EQ(g_input->buttons[263], 0x80);
}

// What the controller's fire button, hat, stick and slider read frame by frame ('d' all held, 'u' all let go,
// '!' a poll that fails, '?' a poll that finds the controller lost, '#' a state read that does): a lost
// controller reports nothing of its time away, so everything reads let go from the lost read until the
// controller reports it held again; other failures keep what was read.
TEST_F(InputTest, ALostControllerLetsGoOfItsButtonsHatAndStick)
{
    StartWithController(false);
    cFakeInpDevice& j = *sys->joystick;
    cInput& in = *g_input;
    struct tCase {
        const char* name;
        const char* reads;
        const char* shown; // '1' held, '0' let go, one a frame
    };
    const tCase cases[] = {
        {"held, then the controller is lost while it is let go", "dd?uu", "11000"},
        {"held across a lost poll and still held", "d?dd", "1011"},
        {"held, then the state read finds it lost", "d#d", "101"},
        {"held, then a poll fails", "d!u", "110"},
    };
    for (const tCase& c : cases) {
        std::string shown;
        for (const char* e = c.reads; *e; ++e) {
            const int before = j.acquires;
            j.pollResult = *e == '!' ? INP_FAILED : *e == '?' ? INP_INPUTLOST : INP_OK;
            j.readResult = *e == '#' ? INP_NOTACQUIRED : INP_OK;
            if (*e == 'd' || *e == 'u') {
                const bool held = *e == 'd';
                j.joy = tInpJoyState{};
                j.joy.buttons[0] = held ? 0x80 : 0;
                j.joy.povs[0] = held ? 0 : INP_POV_CENTRED;
                j.joy.axes[0] = held ? 1000 : 0;
                j.joy.sliders[0] = held ? 500 : 0;
            }
            EXPECT_EQ(in.Update(), *e == 'd' || *e == 'u') << c.name;
            EXPECT_EQ(j.acquires, before + (*e == 'd' || *e == 'u' ? 0 : 1)) << c.name;
            const int held = (in.buttons[INPUT_JOY_BUTTON0] == 0x80) + (in.buttons[INPUT_HAT_UP] == 0x80) +
                             (in.axes[3] == 1.0f) + (in.axes[9] == 0.5f);
            shown += held == 4 ? '1' : held == 0 ? '0' : 'x';
        }
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

// A controller unplugged for five seconds of frames, at the frame times of each row: it is asked for at the
// loss and then about once a second, however fast the frames come (a long stall asks once it is over); it
// logs one line when it goes and one when it is back, and only the loss's read fails, so the game logs its
// "Errors updating input" once. Plugged in again, it is read within a second, in the frame it answers.
TEST_F(InputTest, AControllerThatStaysOutIsAskedForAboutOnceASecondAndLogsOnce)
{
    struct tCase {
        const char* name;
        double frameMs;
        int acquires; // over the five seconds
    };
    const tCase cases[] = {
        {"120 frames a second", 1000.0 / 120, 5},
        {"30 frames a second", 1000.0 / 30, 5},
        {"7 frames a second", 1000.0 / 7, 5},
        {"a stall of 2.5 s a frame", 2500.0, 2},
    };
    for (const tCase& c : cases) {
        cFakeClock clock(1000000);
        StartWithController(false);
        cFakeInpDevice& j = *sys->joystick;
        cInputJoystick& stick = *static_cast<cInputJoystick*>(g_input->FindDevice(INPUT_JOYSTICK));
        double now = 0;
        auto frame = [&] {
            now += c.frameMs;
            clock.milliseconds = uint64_t(now);
            return g_input->Update();
        };
        j.joy.buttons[0] = 0x80;
        ASSERT_EQ(frame(), 1) << c.name;
        log.ClearDebug();
        const int before = j.acquires;
        j.pollResult = j.acquireResult = INP_INPUTLOST;
        int failed = frame() == 0; // the loss
        const double lostAt = now;
        while (now + c.frameMs < lostAt + 4990.0)
            failed += frame() == 0;
        EXPECT_EQ(j.acquires - before, c.acquires) << c.name;
        EXPECT_EQ(failed, 1) << c.name;
        EXPECT_EQ(log.DebugText(), "[INPUT]: JOYSTICK: Input lost !\n") << c.name;
        EXPECT_EQ(g_input->buttons[INPUT_JOY_BUTTON0], 0) << c.name;
        EXPECT_TRUE(stick.Out()) << c.name;

        j.pollResult = j.acquireResult = INP_OK;
        const double backAt = now;
        while (g_input->buttons[INPUT_JOY_BUTTON0] != 0x80 && now < backAt + 3000.0)
            EXPECT_EQ(frame(), 1) << c.name;
        EXPECT_EQ(g_input->buttons[INPUT_JOY_BUTTON0], 0x80) << c.name;
        EXPECT_LE(now - backAt, std::max(1000.0 + c.frameMs, c.frameMs)) << c.name;
        EXPECT_FALSE(stick.Out()) << c.name;
        EXPECT_EQ(log.DebugText(), "[INPUT]: JOYSTICK: Input lost !\n[INPUT]: JOYSTICK: Input back !\n") << c.name;
        DoneInput();
        ffOn = joyOn = 0;
    }
}

TEST_F(InputTest, HatReadingsSetDirectionsUntilCentred)
{
    StartWithController(false);
    enum { U = 1, L = 2, D = 4, R = 8 };
    const std::pair<uint32_t, int> steps[] = {
        {0, U},         {4500, U | R}, {9000, U | R},       {INP_POV_CENTRED, 0}, {13500, R | D},
        {18000, R | D}, {1234, R | D}, {36001, R | D},      {36002, 0},           {22500, D | L},
        {27000, D | L}, {31500, U | D | L}, {INP_POV_CENTRED, 0},
    };
    for (auto& s : steps) {
        sys->joystick->joy.povs[0] = s.first;
        g_input->Update();
        int got = 0;
        for (int b = 0; b < 4; ++b)
            got |= g_input->buttons[279 + b] == 0x80 ? (1 << b) : 0;
        EXPECT_EQ(got, s.second) << s.first;
    }
}

TEST_F(InputTest, StartUpLeavesOutWhatFailsAndKeepsTheFirstControllerThatStarts)
{
    Start([](cFakeInpSystem& s) {
        s.mouseOpens = false;
        s.controllers.push_back({"Broken", false});
        s.controllers.push_back({"Stubborn", true, INP_CAPS_ATTACHED, INP_FAILED});
        s.controllers.push_back({"Good", true, INP_CAPS_ATTACHED | INP_CAPS_FORCEFEEDBACK});
        s.controllers.push_back({"Later", true});
    });
    // Without the mouse the keyboard is first and the controller second.
    ASSERT_EQ(g_input->DeviceCount(), 2);
    EXPECT_EQ(g_input->GetDevice(0)->Kind(), INPUT_KEYBOARD);
    EXPECT_EQ(g_input->GetDevice(1)->Kind(), INPUT_JOYSTICK);
    EXPECT_EQ(g_input->Keyboard(), g_input->GetDevice(0));
    EXPECT_EQ(g_input->GetDevice(0)->buttons, g_input->buttons);
    std::string out = Log();
    EXPECT_NE(out.find("[INPUT]: ERROR Creating mouse input object\n"
                       "[INPUT]: Could not initialize mouse device !\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[INPUT]: Detected game controller :'Broken'\n"
                       "[INPUT]: Could not create the joystick device !\n"
                       "[INPUT]: Detected game controller :'Stubborn'\n"
                       "[INPUT]: ERROR Setting joystick cooperative level\n"
                       "[INPUT]: Could not initialize the joystick device !\n"
                       "[INPUT]: Detected game controller :'Good'\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Later"), std::string::npos);
    EXPECT_EQ(useJoystick, 1);
    EXPECT_EQ(joyOn, 1);
    EXPECT_EQ(useForceFB, 1);
    EXPECT_EQ(ffOn, 1);
    EXPECT_EQ(g_input->ffDevice, sys->joystick);
    EXPECT_EQ(sys->joystick->gain, 10000);
}

TEST_F(InputTest, ControllerSwitchesFollowWhatWasFound)
{
    struct tCase {
        const char* name;
        int useJoystick, useForceFB;
        int controllers, ff;
        int useJoystickAfter, useForceFBAfter, ffOnAfter, devices;
    };
    const tCase cases[] = {
        {"no controller", 1, 1, 0, 0, 0, 1, 0, 2},
        {"controller without force feedback", 1, 1, 1, 0, 1, 0, 0, 3},
        {"force feedback not wanted", 1, 0, 1, 1, 1, 0, 0, 3},
        {"controllers not wanted", 0, 1, 1, 1, 0, 1, 0, 2},
    };
    for (const tCase& c : cases) {
        useJoystick = c.useJoystick;
        useForceFB = c.useForceFB;
        ffOn = joyOn = 0;
        Start([&](cFakeInpSystem& s) {
            for (int i = 0; i < c.controllers; ++i)
                s.controllers.push_back({"Pad", true, INP_CAPS_ATTACHED | (c.ff ? INP_CAPS_FORCEFEEDBACK : 0)});
        });
        EXPECT_EQ(useJoystick, c.useJoystickAfter) << c.name;
        EXPECT_EQ(useForceFB, c.useForceFBAfter) << c.name;
        EXPECT_EQ(ffOn, c.ffOnAfter) << c.name;
        EXPECT_EQ(g_input->DeviceCount(), c.devices) << c.name;
        EXPECT_EQ(g_input->ffDevice, nullptr) << c.name;
        DoneInput();
    }
}

TEST_F(InputTest, WithoutAnInputSystemTheStateStaysZero)
{
    cFakeInpSystem::Install(nullptr);
    g_input = new cInput;
    EXPECT_EQ(g_input->Init(nullptr, nullptr), 0);
    EXPECT_NE(Log().find("[INPUT]: Could not initialize input device !\n"), std::string::npos);
    EXPECT_EQ(g_input->DeviceCount(), 0);
    EXPECT_EQ(g_input->Update(), 1);
    EXPECT_EQ(g_input->LoadFFE("x.ffe"), -1);
}

TEST_F(InputTest, ToggleJoyClearsTheControllerEntriesAndRestoresForceFeedback)
{
    StartWithController(true);
    cInput& in = *g_input;
    for (int i = 256; i < INPUT_BUTTONS; ++i)
        in.buttons[i] = 0x80;
    for (int i = 0; i < INPUT_AXES; ++i) {
        in.cursor[i] = 5;
        in.axes[i] = 0.5f;
    }
    log.ClearDebug();
    ToggleJoy();
    for (int i = 256; i < INPUT_BUTTONS; ++i)
        ASSERT_EQ(in.buttons[i], i < 263 ? 0x80 : 0) << i;
    for (int i = 0; i < INPUT_AXES; ++i) {
        EXPECT_EQ(in.cursor[i], i < 3 ? 5 : 0) << i;
        EXPECT_EQ(in.axes[i], i < 3 ? 0.5f : 0.0f) << i;
    }
    EXPECT_EQ(joyOn, 0);
    EXPECT_EQ(ffOn, 0);
    EXPECT_EQ(useForceFB, 0);
    // Off, the entries freeze and force feedback cannot come on.
    sys->joystick->joy.buttons[0] = 0x80;
    in.Update();
    EXPECT_EQ(in.buttons[263], 0);
    ToggleFF();
    EXPECT_EQ(ffOn, 0);
    ToggleJoy();
    EXPECT_EQ(joyOn, 1);
    EXPECT_EQ(ffOn, 1);
    EXPECT_EQ(useForceFB, 1);
    ToggleFF();
    EXPECT_EQ(ffOn, 0);
    ToggleFF();
    EXPECT_EQ(ffOn, 1);
    EXPECT_EQ(log.DebugText(), "[SYSTEM]: Joystick deactivated !\n"
                               "[SYSTEM]: Joystick activated !\n"
                               "[SYSTEM]: FF deactivated !\n"
                               "[SYSTEM]: FF activated !\n");
}

TEST_F(InputTest, TogglesWithoutAControllerDoNothing)
{
    ToggleJoy(); // no input object at all
    Start();
    log.ClearDebug();
    ToggleJoy();
    ToggleFF();
    EXPECT_EQ(joyOn, 0);
    EXPECT_EQ(ffOn, 0);
    EXPECT_EQ(log.DebugText(), "");
    invMouse = 5;
    ToggleInvMou();
    EXPECT_EQ(invMouse, 1);
    ToggleInvMou();
    EXPECT_EQ(invMouse, 0);
    ToggleInvSli();
    EXPECT_EQ(invSlide, 1);
    ToggleInvSli();
    EXPECT_EQ(invSlide, 0);
    EXPECT_EQ(log.DebugText(), "[SYSTEM]: Invert Mouse ON !\n[SYSTEM]: Invert Mouse OFF !\n"
                               "[SYSTEM]: Invert Slide ON !\n[SYSTEM]: Invert Slide OFF !\n");
    EXPECT_NE(Log().find("[SYSTEM]: Invert Slide OFF !\n"), std::string::npos); // in the log file too
}
