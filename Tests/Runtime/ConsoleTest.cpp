// The console: its line editor on released-key scan codes, its command queue, history
// and output, commands run by its own machine, and its drawing.
#include "ScripterFixture.h"

#include "Engine/Config.h"
#include "Engine/Console.h"
#include "Engine/ExportTables.h"
#include "Input/Input.h"
#include "Input/InputNatives.h"
#include "Platform/Window.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Export.h"
#include "Script/ScriptTypes.h"
#include "Support/FakeInput.h"
#include "Support/FakeRender.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Keyboard scan codes used by the tests.
enum {
    K_ESC = 1, K_1 = 2, K_BACK = 14, K_TAB = 15, K_Q = 0x10, K_ENTER = 28, K_A = 0x1E, K_B = 0x30, K_C = 0x2E,
    K_D = 0x20, K_LSHIFT = 0x2A, K_SPACE = 0x39, K_F1 = 0x3B, K_HOME = 199, K_UP = 200, K_LEFT = 203,
    K_RIGHT = 205, K_END = 207, K_DOWN = 208, K_DEL = 211
};

class ConsoleTest : public ScripterTest {
protected:
    void SetUp() override
    {
        // Natives bind with the first unit of the run: the game has loaded scripts before
        // anyone types a command.
        Start({{"boot.prs", "boot.src\n"}, {"boot.src", "void Boot()\n{\n    AddDebugString(\"boot\");\n}\n"}});
        // Loading one unit first binds the natives that the console's commands call.
        ASSERT_EQ(Load("boot.prs"), 1);
        // A mouse that never starts: the keyboard is then the first device of the list.
        cFakeInpSystem* system = new cFakeInpSystem;
        // With the mouse failing to open, device 0 is the keyboard, which LineEditor asserts.
        system->mouseOpens = false;
        cFakeInpSystem::Install(system);
        g_input = new cInput;
        g_input->Init(nullptr, nullptr);
        keyboard = system->keyboard;
        console = new cConsole;
        log.ClearDebug();
    }
    void TearDown() override
    {
        delete console;
        DoneInput();
        cFakeInpSystem::Uninstall();
        ScripterTest::TearDown();
    }
    // Presses and releases every code before a single Update, so the whole sequence reaches
    // ProcessInput in one read.
    void Keys(const std::vector<int>& codes)
    {
        for (int c : codes) {
            keyboard->Key(c, true);
            keyboard->Key(c, false);
        }
        g_input->Update();
        console->ProcessInput();
    }
    // lineHead indexes the newest output line.
    std::string Newest() const { return console->lines[console->lineHead]; }

    cConsole* console = nullptr;
    cFakeInpDevice* keyboard = nullptr;
};

}  // namespace

// CAPACITY+3 pushes of codes 0 to CAPACITY+2 drop codes 0, 1 and 2, so the first Pop gives 3. Its
// shift flag is true because 3 % 3 == 0, and code 4 comes out unshifted.
TEST(KeyQueue, FullRingDropsTheOldestCode)
{
    cKeyQueue q;
    EXPECT_EQ(q.Pop(), -1);
    for (int i = 0; i < cKeyQueue::CAPACITY + 3; ++i)
        q.Push(uint8_t(i), i % 3 == 0);
    EXPECT_EQ(q.Count(), cKeyQueue::CAPACITY);
    int shifted = -1;
    EXPECT_EQ(q.Pop(&shifted), 3); // each code keeps its own shift through the wrap
    EXPECT_EQ(shifted, 1);
    EXPECT_EQ(q.Pop(&shifted), 4);
    EXPECT_EQ(shifted, 0);
    q.Clear();
    // An empty ring has newest at -1 and oldest at 0, and Pop returns -1.
    EXPECT_EQ(q.newest, -1);
    EXPECT_EQ(q.oldest, 0);
    q.Push(9);
    EXPECT_EQ(q.Pop(), 9);
    EXPECT_EQ(q.Pop(), -1);
}

TEST_F(ConsoleTest, LineEditor)
{
    ASSERT_EQ(g_input->GetDevice(0)->Kind(), INPUT_KEYBOARD);  // the mouse failed
    struct tCase {
        const char* name;
        std::vector<int> keys;
        const char* line;
        int cursor;
    };
    // Eighty presses of A against a line that holds 76 characters: the last four are refused.
    std::vector<int> many(80, K_A);
    static const std::string longest(76, 'a');
    const tCase cases[] = {
        {"typed", {K_A, K_B, K_C}, "abc", 3},
        {"inserted at the start", {K_A, K_B, K_C, K_HOME, K_D}, "dabc", 1},
        {"delete on the last character", {K_A, K_B, K_C, K_LEFT, K_DEL}, "ab", 2},
        {"delete at the end", {K_A, K_B, K_DEL}, "ab", 2},
        {"backspace at 0", {K_A, K_B, K_HOME, K_BACK}, "ab", 0},
        {"backspace inside", {K_A, K_B, K_C, K_LEFT, K_BACK}, "ac", 1},
        {"right stops at the end", {K_A, K_B, K_HOME, K_RIGHT, K_RIGHT, K_RIGHT}, "ab", 2},
        {"left stops at 0", {K_A, K_LEFT, K_LEFT}, "a", 0},
        {"end", {K_A, K_B, K_HOME, K_END}, "ab", 2},
        {"escape empties", {K_A, K_B, K_ESC}, "", 0},
        {"tab and keys without characters", {K_A, K_TAB, K_F1, K_LSHIFT, K_SPACE, K_1}, "a 1", 3},
        {"the 77th character is refused", many, longest.c_str(), 76},
    };
    for (const tCase& c : cases) {
        // The console persists across cases, so its line and cursor are reset each time.
        console->editLine[0] = 0;
        console->cursor = 0;
        Keys(c.keys);
        EXPECT_STREQ(console->editLine, c.line) << c.name;
        EXPECT_EQ(console->cursor, c.cursor) << c.name;
    }
    // Shift held gives capitals.
    console->editLine[0] = 0;
    console->cursor = 0;
    // Shift is held down and Q is only released, so the character takes the shift that is still
    // down.
    keyboard->Key(K_LSHIFT, true);
    keyboard->Key(K_Q, false);
    g_input->Update();
    console->ProcessInput();
    EXPECT_STREQ(console->editLine, "Q");
}

// A command typed at 40 ms a character, records timed as a typing tool sends them, read in frames of 10 ms
// to a whole second: each character takes the shift that was down at its own press, whatever else the
// read holds. Shifts are left or right, let go after the key or, by a quick hand, before it.
TEST_F(ConsoleTest, TypedCharactersTakeTheShiftOfTheirOwnPressAtAnyFrameLength)
{
    struct tChar {
        char c;
        int code;
        bool shift;
    };
    // Each character with its scan code and whether it needs shift.
    const tChar text[] = {{'m', 0x32, false}, {'a', K_A, false},  {'p', 0x19, false}, {'(', 0x0A, true},
                          {'"', 0x28, true},  {'C', K_C, true},   {'r', 0x13, false}, {'o', 0x18, false},
                          {'s', 0x1F, false}, {'s', 0x1F, false}, {'i', 0x17, false}, {'n', 0x31, false},
                          {'g', 0x22, false}, {'"', 0x28, true},  {')', 0x0B, true},  {';', 0x27, false}};
    struct tStyle {
        const char* name;
        int shiftCode;
        bool shiftFirstUp;
    };
    // Left shift, right shift, and a shift released before its key.
    for (const tStyle& style : {tStyle{"left shift", K_LSHIFT, false}, tStyle{"right shift", 0x36, false},
                                tStyle{"shift let go first", K_LSHIFT, true}})
        for (int frameMs : {10, 40, 100, 250, 1000}) {
            struct tEvent {
                int at, code;
                bool down;
            };
            std::vector<tEvent> events;
            // Each character gets a 40 ms slot starting at t. Shift goes down at t and the key at
            // t+5. Shift comes up at t+10 when released first, otherwise at t+20, and the key
            // comes up at t+15.
            int t = 0;
            for (const tChar& ch : text) {
                if (ch.shift)
                    events.push_back({t, style.shiftCode, true});
                events.push_back({t + 5, ch.code, true});
                if (ch.shift && style.shiftFirstUp)
                    events.push_back({t + 10, style.shiftCode, false});
                events.push_back({t + 15, ch.code, false});
                if (ch.shift && !style.shiftFirstUp)
                    events.push_back({t + 20, style.shiftCode, false});
                t += 40;
            }
            console->editLine[0] = 0;
            console->cursor = 0;
            size_t next = 0;
            // After the loop t is 640, so frames run until every event is delivered and frameEnd
            // passes t+frameMs. With 10 ms frames the last read ends at 650 ms; with 1000 ms
            // frames a single read holds every event.
            for (int frameEnd = frameMs; next < events.size() || frameEnd <= t + frameMs; frameEnd += frameMs) {
                // Events strictly earlier than the frame's end go into this frame's read.
                for (; next < events.size() && events[next].at < frameEnd; ++next)
                    keyboard->Key(events[next].code, events[next].down);
                g_input->Update();
                console->ProcessInput();
            }
            EXPECT_STREQ(console->editLine, "map(\"Crossing\");") << style.name << ", frames of " << frameMs << " ms";
        }
}

TEST_F(ConsoleTest, EnterRecordsAndUpDownBrowseTheHistory)
{
    Keys({K_A, K_ENTER});
    // Enter echoes the line into the output and empties the edit line.
    EXPECT_EQ(Newest(), "a");  // the echo
    EXPECT_EQ(console->editLine[0], 0);
    // The history is checked after Update, which runs the posted command.
    console->Update();
    Keys({K_B, K_ENTER});
    console->Update();
    EXPECT_STREQ(console->history[console->historyHead], "b");
    // Up first brings the newest entry with the cursor at its end. A second Up stays on it, Down
    // moves to the older "a", and Down again stays there.
    Keys({K_UP});
    EXPECT_STREQ(console->editLine, "b");
    EXPECT_EQ(console->cursor, 1);
    Keys({K_UP});
    EXPECT_STREQ(console->editLine, "b");  // nothing newer
    Keys({K_DOWN});
    EXPECT_STREQ(console->editLine, "a");
    Keys({K_DOWN});
    EXPECT_STREQ(console->editLine, "a");  // nothing older
    Keys({K_UP});
    EXPECT_STREQ(console->editLine, "b");
}

TEST_F(ConsoleTest, OpeningDiscardsQueuedKeysAndShowsThePanel)
{
    // A released key queued before the console opens must not reach the edit line.
    keyboard->Key(K_A, false);
    g_input->Update();
    console->Toggle();
    EXPECT_EQ(console->open, 1);
    console->ProcessInput();
    EXPECT_EQ(console->editLine[0], 0);
    console->Update();
    // One Update after Toggle gives the full 240-pixel panel height, and one after closing gives
    // 0.
    EXPECT_FLOAT_EQ(console->height, 240.0f);
    console->Toggle();
    console->Update();
    EXPECT_FLOAT_EQ(console->height, 0.0f);
}

TEST_F(ConsoleTest, ThirtyTwoPostsRunThirtyOneInOrder)
{
    // Posts alternate record flags 0 and 1.
    for (int i = 0; i < 32; ++i)
        console->PostCommand(("AddDebugString(\"cmd " + std::to_string(i) + "\");").c_str(), i % 2);
    console->Update();
    std::string out = Scripter();
    size_t at = 0;
    // Only 31 of the 32 posts run. Among commands 0 to 30 the odd ones were recorded, which gives
    // the 15 history entries checked below.
    for (int i = 0; i < 31; ++i) {
        at = out.find("[SCRIPTER]: cmd " + std::to_string(i) + "\n", at);
        ASSERT_NE(at, std::string::npos) << i << out;
    }
    EXPECT_EQ(out.find("cmd 31"), std::string::npos);
    // Posts with record flag 0 (menus) stay out of the history.
    int recorded = 0;
    for (auto& h : console->history)
        recorded += h[0] != 0;
    EXPECT_EQ(recorded, 15);
    // Read and write positions are equal once the queue has drained.
    EXPECT_EQ(console->pendingRead, console->pendingWrite);
}

TEST_F(ConsoleTest, NamesOfVariablesShowTheirValues)
{
    // A bare variable name reports "name = value" in green: 640 for the int XRes, and 0.100000 for
    // the float ZNEAR.
    console->Execute("XRes", 1);
    EXPECT_EQ(Newest(), "XRes = 640");
    EXPECT_EQ(console->lineColour[console->lineHead], cConsole::COLOUR_GREEN);
    console->Execute("ZNEAR", 0);
    EXPECT_EQ(Newest(), "ZNEAR = 0.100000");
    console->Execute("NoSuchThing", 0);
    EXPECT_EQ(Newest(), "Command not found !");
    EXPECT_EQ(console->lineColour[console->lineHead], cConsole::COLOUR_RED);
    EXPECT_STREQ(console->history[console->historyHead], "XRes");
}

TEST_F(ConsoleTest, CommandsSwitchTheInputOptions)
{
    console->Execute("invMouse = 5; ToggleInvMou(); ToggleInvSli();", 1);
    EXPECT_EQ(invMouse, 1);
    EXPECT_EQ(invSlide, 1);
    console->Execute("ToggleInvSli(); ToggleJoy(); ToggleFF();", 1);
    EXPECT_EQ(invSlide, 0);
    EXPECT_EQ(joyOn, 0); // no controller: nothing to switch
    EXPECT_EQ(ffOn, 0);
    // The three messages must appear contiguously and in this order, and the joystick and
    // force-feedback toggles add nothing to them.
    EXPECT_NE(log.FileText().find("[SYSTEM]: Invert Mouse ON !\n[SYSTEM]: Invert Slide ON !\n[SYSTEM]: Invert Slide OFF !\n"),
              std::string::npos)
        << log.FileText();
}

TEST_F(ConsoleTest, BoolVariablesShowTrueOrFalseAndOtherTypesCannotBeShown)
{
    // No exported variable is a bool or a text yet: retype one for the test.
    cExportKey* key = cClassManager::GetVarKey("god");
    ASSERT_NE(key, nullptr);
    const int32_t type = key->type;
    key->type = TYPE_BOOL;
    console->Execute("god", 0);
    // As a bool, 0 shows as FALSE and 5 as TRUE; as TYPE_STRING the value cannot be reported and
    // the line is red.
    EXPECT_EQ(Newest(), "god = FALSE");
    EXPECT_EQ(console->lineColour[console->lineHead], cConsole::COLOUR_GREEN);
    god = 5;
    console->Execute("god", 0);
    EXPECT_EQ(Newest(), "god = TRUE");
    key->type = TYPE_STRING;
    console->Execute("god", 0);
    EXPECT_EQ(Newest(), "Unable to report: god");
    EXPECT_EQ(console->lineColour[console->lineHead], cConsole::COLOUR_RED);
    key->type = type;
    god = 0;
}

TEST_F(ConsoleTest, CommandsAssignVariablesAndTheGameMachineStillCompiles)
{
    console->Execute("iGlVar1 = 41 + 1;", 1);
    EXPECT_EQ(iGlVar1, 42);
    iGlVar1 = 0;
    // The console's compiler came and went: the game's machine still has its declarations.
    data.File("more.prs", "more.src\n");
    data.File("more.src", "void More()\n{\n    AddDebugString(\"more ran\");\n}\n");
    DoneFileSystem();
    InitFileSystem(data.Path().c_str());
    ASSERT_EQ(Load("more.prs"), 1);
    ASSERT_EQ(g_scriptVM->Execute("More", -1), 1);
    EXPECT_NE(Scripter().find("[SCRIPTER]: more ran\n"), std::string::npos) << Scripter();
}

TEST_F(ConsoleTest, ExitFromAnExactlySizedTextPostsTheQuit)
{
    tWndMsg msg;
    // Empties the window messages so the only one left afterwards comes from exit().
    while (WndPeekMessage(&msg)) {
    }
    // Exactly the text and its NUL: the compiler's two closing NULs must not land past it.
    char* text = static_cast<char*>(std::malloc(8));
    std::memcpy(text, "exit();", 8);
    console->Execute(text, 1);
    std::free(text);
    ASSERT_EQ(WndPeekMessage(&msg), 1);
    EXPECT_EQ(msg.type, WNDMSG_QUIT);
}

TEST_F(ConsoleTest, SeventeenLinesOverwriteTheOldest)
{
    for (int i = 0; i < 17; ++i)
        console->AddConsoleString(i % 3, "line %d", i);
    EXPECT_EQ(Newest(), "line 16");
    bool oldest = false, second = false;
    for (auto& l : console->lines) {
        oldest |= std::string(l) == "line 0";
        second |= std::string(l) == "line 1";
    }
    EXPECT_FALSE(oldest);
    EXPECT_TRUE(second);
    // A 100-character line is stored as its first 80.
    console->AddConsoleString(std::string(100, 'x').c_str(), 0);
    EXPECT_EQ(Newest(), std::string(80, 'x'));
}

TEST_F(ConsoleTest, DrawsPanelLinesPromptAndCursor)
{
    cFakeRender render;
    // The fake font's 8-pixel advance and 16-pixel line height give the positions checked below.
    cFakeFont font(8, 16.0f);
    console->font = &font;
    console->shader = 7;
    render.shader2D = 3;
    // A closed console draws nothing.
    console->Draw();  // closed: nothing
    EXPECT_TRUE(render.triangles.empty());

    console->AddConsoleString("older", 0);
    console->AddConsoleString("bad", cConsole::COLOUR_RED);
    console->AddConsoleString("good", cConsole::COLOUR_RED | cConsole::COLOUR_GREEN);
    // Leaves "ab" in the edit line with the cursor at 1.
    Keys({K_A, K_B, K_LEFT});
    console->Toggle();
    console->Update();
    console->Draw();

    // The panel is two triangles spanning 640 x 240, drawn white with the console's shader 7.
    ASSERT_EQ(render.triangles.size(), 2u);
    const auto& t0 = render.triangles[0];
    const auto& t1 = render.triangles[1];
    EXPECT_EQ(t0.shader, 7);
    EXPECT_EQ(t0.colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(t0.points[1].x, 640.0f);
    EXPECT_FLOAT_EQ(t0.points[2].y, 240.0f);
    EXPECT_FLOAT_EQ(t1.points[2].x, 640.0f);
    EXPECT_FLOAT_EQ(t1.points[2].y, 240.0f);
    EXPECT_FLOAT_EQ(t1.coords[2].x, 1.0f);
    // Flushed before its own shader and again before the renderer's is put back.
    EXPECT_EQ(render.flushes, (std::vector<int>{3, 7}));
    EXPECT_EQ(render.shader2D, 3);

    // Six texts are drawn. Output lines go newest first, starting at y 208 and moving 16 pixels up
    // per line, then the prompt at 224, the edit text at x 10, and the cursor mark at x 18, one
    // 8-pixel character in.
    ASSERT_EQ(font.texts.size(), 6u);
    EXPECT_EQ(font.texts[0].text, "good");
    EXPECT_EQ(font.texts[0].y, 208);
    // COLOUR_RED|COLOUR_GREEN draws green, COLOUR_RED alone draws red, and 0 draws white.
    EXPECT_EQ(font.texts[0].colour, 0xFF00FF00u);
    EXPECT_EQ(font.texts[1].text, "bad");
    EXPECT_EQ(font.texts[1].y, 192);
    EXPECT_EQ(font.texts[1].colour, 0xFFFF0000u);
    EXPECT_EQ(font.texts[2].text, "older");
    EXPECT_EQ(font.texts[2].colour, 0xFFFFFFFFu);
    EXPECT_EQ(font.texts[3].text, ">");
    EXPECT_EQ(font.texts[3].y, 224);
    EXPECT_EQ(font.texts[4].text, "ab");
    EXPECT_EQ(font.texts[4].x, 10);
    EXPECT_EQ(font.texts[5].text, "_");
    EXPECT_EQ(font.texts[5].x, 2 * 8 + 2);

    // Without a font only the panel is drawn.
    console->font = nullptr;
    font.texts.clear();
    console->Draw();
    // Without a font, the second Draw adds only the panel's two triangles, bringing the total to
    // four.
    EXPECT_EQ(render.triangles.size(), 4u);
    EXPECT_TRUE(font.texts.empty());
}
