// The console key through the game's own input step: it opens and closes the console on its release,
// and what the console types is read only while it is open.
#include <gtest/gtest.h>

#include "KeyTable.h"
#include "MainApp.h"

#include "Engine/Console.h"
#include "Input/Input.h"
#include "Support/FakeInput.h"
#include "Support/LogCapture.h"

#include <utility>
#include <vector>

namespace {

enum { K_ENTER = 28, K_A = 0x1E, K_B = 0x30, K_C = 0x2E, K_D = 0x20, K_CONSOLE = 0x29 };

typedef std::vector<std::pair<int, bool>> tRecords;

class ConsoleKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* system = new cFakeInpSystem;
        cFakeInpSystem::Install(system);
        g_input = new cInput;
        ASSERT_EQ(g_input->Init(nullptr, nullptr), 1);
        keyboard = system->keyboard;
        ResetKeyLatches();
        g_console = &console;
    }
    void TearDown() override
    {
        g_console = nullptr;
        ResetKeyLatches();
        DoneInput();
        cFakeInpSystem::Uninstall();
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

    cLogCapture log;
    cMainApp app;
    cConsole console;
    cFakeInpDevice* keyboard = nullptr;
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
