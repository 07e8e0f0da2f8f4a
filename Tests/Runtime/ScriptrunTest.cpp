// Scripts run through the started runtime: what they print and how exit() ends the
// message loop.
#include "ScripterFixture.h"

#include "Engine/App.h"
#include "Platform/Window.h"
#include "Support/FakeRender.h"

#include <cstring>

namespace {

// Runs the script function "Quit" in its first frame; ends the loop itself after three
// frames, so that a quit that never comes fails the test instead of hanging it.
class cQuitApp : public cApp {
public:
    void MainLoop() override
    {
        if (++frames == 1)
            g_scriptVM->Execute("Quit", -1);
        else if (frames > 3)
            WndPostQuitMessage(1);
    }
    int frames = 0;
};

}  // namespace

TEST_F(ScripterTest, DebugStringsPrintTheirTextUnchanged)
{
    Start({{"p.prs", "p.src\n"},
           {"p.src", "void Main()\n{\n    AddDebugString(\"100%s\");\n    AddDebugString(\"%d%n%x\");\n}\n"}});
    ASSERT_EQ(Load("p.prs"), 1);
    log.ClearDebug();
    ASSERT_EQ(g_scriptVM->Execute("Main", -1), 1);
    EXPECT_EQ(Scripter(), "[SCRIPTER]: 100%s\n[SCRIPTER]: %d%n%x\n");
    EXPECT_EQ(log.FileText().find("100%s"), std::string::npos);  // the channel stays off the file
}

TEST_F(ScripterTest, ExitQuitsAtTheNextTurnOfTheLoop)
{
    Start({{"q.prs", "q.src\n"},
           {"q.src", "void Quit()\n{\n    exit();\n    AddDebugString(\"after exit\");\n}\n"}});
    ASSERT_EQ(Load("q.prs"), 1);
    tWndMsg msg;
    while (WndPeekMessage(&msg)) {
    }
    cFakeRender render;
    render.ready = 1;
    cQuitApp app;
    app.active = 1;
    app.Run();
    EXPECT_EQ(app.frames, 1);
    // The script itself runs on to its end.
    EXPECT_NE(Scripter().find("[SCRIPTER]: after exit\n"), std::string::npos);
}

TEST_F(ScripterTest, BufferRunsOnTheGameMachineWithoutDisturbingItsProgram)
{
    Start({{"b.prs", "b.src\n"}, {"b.src", "void Main()\n{\n    AddDebugString(\"main\");\n}\n"}});
    ASSERT_EQ(Load("b.prs"), 1);
    int code = g_scriptVM->GetCodeCount();
    log.ClearDebug();
    const char* command = "AddDebugString(\"text\");";
    EXPECT_EQ(g_scriptVM->RunBuffer(command, int(std::strlen(command)) + 2), 1);
    // A length that runs past the text reads nothing beyond it.
    EXPECT_EQ(g_scriptVM->RunBuffer("AddDebugString(\"more\");", 400), 1);
    // The length counts two spare bytes: one less cuts the text's last character.
    EXPECT_EQ(g_scriptVM->RunBuffer(command, int(std::strlen(command)) + 1), 0);
    EXPECT_EQ(g_scriptVM->GetCodeCount(), code);
    ASSERT_EQ(g_scriptVM->Execute("Main", -1), 1);
    std::string out = Scripter();
    size_t text = out.find("[SCRIPTER]: text\n");
    EXPECT_NE(text, std::string::npos) << out;
    EXPECT_NE(out.find("[SCRIPTER]: more\n", text), std::string::npos) << out;
    EXPECT_NE(out.find("[SCRIPTER]: Could not compile buffer!\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[SCRIPTER]: main\n"), std::string::npos) << out;
}
