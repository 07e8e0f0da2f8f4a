// Start-up and shutdown: the script runtime, the configuration files through it, and
// the engine's services.
#include "ScripterFixture.h"

#include "Core/FileManager.h"
#include "Engine/Console.h"
#include "Input/Input.h"
#include "Support/FakeInput.h"
#include "Interface/InterfaceFX.h"
#include "Render/Font.h"
#include "Render/ShaderManager.h"
#include "Script/ImportInf.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Export.h"
#include "Support/FakeRender.h"

namespace {


// Searches the export table by name; returns the entry's index, or -1 when the table does not
// exist or no entry matches. The bound is inclusive because `last` is the index of the final
// entry.
int FunctionPosition(const char* name)
{
    for (int i = 0; g_exportFunctions && i <= g_exportFunctions->last; ++i)
        if (std::string(g_exportFunctions->items[i]->name) == name)
            return i;
    return -1;
}

}  // namespace

// Two projects each define their own Settup. Values one writes survive the other's run, since each
// Settup writes only its own variables.
TEST_F(ScripterTest, ConfigurationFilesRunTheirSettupThroughTheGameMachine)
{
    Start({{"cfg/setup.prs", "cfg\\setupvars.prs\n"},
           {"cfg/setupvars.prs", "void Settup()\n{\n    XRes = 800;\n    Windowed = 0;\n}\n"},
           {"config.cfg", "cfgvars.prs\n"},
           {"cfgvars.prs", "void Settup()\n{\n    YRes = 600;\n    ZNEAR = 0.5;\n}\n"}});
    InitConfiguration("cfg\\setup.prs");
    EXPECT_EQ(XRes, 800);
    EXPECT_EQ(Windowed, 0);
    InitConfiguration("config.cfg");
    EXPECT_EQ(YRes, 600);
    EXPECT_FLOAT_EQ(ZNEAR, 0.5f);
    EXPECT_EQ(XRes, 800);
    // Loaded once; run again, a file still runs its own Settup, not the first one loaded.
    XRes = 1024;
    YRes = 768;
    InitConfiguration("config.cfg");
    EXPECT_EQ(XRes, 1024);
    EXPECT_EQ(YRes, 600);
    InitConfiguration("cfg\\setup.prs");
    EXPECT_EQ(XRes, 800);
    std::string file = log.FileText();
    // There are four InitConfiguration calls, and each writes both lines once, so each line is
    // counted four times.
    EXPECT_EQ(Occurrences(file, "[SYSTEM]: Running Settup ;)\n"), 4) << file;
    EXPECT_EQ(Occurrences(file, "[SYSTEM]: Configuration done !\n"), 4) << file;
}

// Only the linker file is in the data folder, so config.cfg is not found. The "done" line still
// follows right after the "not found" line.
TEST_F(ScripterTest, MissingConfigurationFileKeepsTheDefaults)
{
    Start();
    InitConfiguration("config.cfg");
    EXPECT_EQ(XRes, 640);
    EXPECT_EQ(YRes, 480);
    std::string file = log.FileText();
    EXPECT_NE(file.find("[SYSTEM]: Config file not found: config.cfg\n[SYSTEM]: Configuration done !\n"),
              std::string::npos)
        << file;
}

// Without the fixture, the test works in a fresh folder that it makes the working directory, so
// the relative default path points into that tree.
TEST(Scripter, StartsWithTheDefaultPathAndWritesNothingWithoutExportScript)
{
    tConfigSnapshot config;
    cLogCapture log;
    cDataTree work("scripter_default");
    cWorkDir here(work.Path());
    ExportScript = 0;
    RegisterNativeClasses(RegisterGameClasses);
    ASSERT_EQ(InitScripter(nullptr, nullptr), 1);
    EXPECT_STREQ(g_linkerPath, "..\\Data\\Scripts\\linker.slk");
    ASSERT_NE(g_scriptVM, nullptr);
    EXPECT_EQ(g_scriptVM->GetManager(), g_classManager);
    EXPECT_EQ(g_classManager->GetVM(), g_scriptVM);
    DoneScripter();
    EXPECT_EQ(g_scriptVM, nullptr);
    EXPECT_EQ(g_classManager, nullptr);

    std::string debug = log.DebugText();
    // These lines must appear in this order.
    const char* const order[] = {"[SCRIPTER]: Creating scripter !\n", "[SCRIPTER]: MSREP cObjTmpFX\n",
                                 "[SCRIPTER]: MSREP cTaskApproach\n", "[SCRIPTER]: Scripter created !\n",
                                 "[SCRIPTER]: Destroying scripter !\n", "[SCRIPTER]: Scripter destroyed !\n"};
    // Each search starts from the previous match, so a line found earlier in the text than its
    // predecessor fails the assertion.
    size_t at = 0;
    for (const char* line : order) {
        at = debug.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << debug;
    }
    // Fifteen MSREP lines in all, two of which appear in the ordered list above.
    EXPECT_EQ(Occurrences(debug, "MSREP "), 15);
    // The channel never reaches the log file, and no declaration file was written.
    EXPECT_EQ(log.FileText().find("scripter"), std::string::npos);
    // An empty read means no declaration file exists at the default path.
    EXPECT_TRUE(ReadWholeFile(work.Path("../Data/Scripts/linker.slk")).empty());
}

// The declaration path names a folder that does not exist, so the export fails. InitScripter then
// returns 0 and makes no machine, and DoneScripter still clears the class manager.
TEST(Scripter, ClassesThatCannotBeExportedStopTheStart)
{
    tConfigSnapshot config;
    cLogCapture log;
    cDataTree work("scripter_fail");
    ExportScript = 1;
    RegisterNativeClasses(RegisterGameClasses);
    std::string path = work.Path("no such folder/linker.slk");
    EXPECT_EQ(InitScripter(nullptr, path.c_str()), 0);
    EXPECT_EQ(g_scriptVM, nullptr);
    EXPECT_NE(log.DebugText().find("Scripter not created"), std::string::npos);
    DoneScripter();
    EXPECT_EQ(g_classManager, nullptr);
}

TEST(Scripter, CustomExportRunsAfterTheEngineExports)
{
    tConfigSnapshot config;
    cLogCapture log;
    // It is static so that the capture-less lambda can reach it, and it is reset because a static
    // keeps its value between runs of the test.
    static int seen;
    seen = -1;
    RegisterNativeClasses(RegisterGameClasses);
    // The callback runs inside InitScripter. A non-negative position shows that AddDebugString was
    // already in the export table when the callback ran.
    ASSERT_EQ(InitScripter([] { seen = FunctionPosition("AddDebugString"); }, "x.slk"), 1);
    EXPECT_GE(seen, 0);
    DoneScripter();
}

TEST_F(ScripterTest, RestartForgetsScriptsAndObjectsButKeepsTheNatives)
{
    Start({{"game.prs", "main.prs\n"},
           {"main.prs", "void Main()\n{\n    AddDebugString(\"main ran\");\n}\n"}});
    ASSERT_EQ(Load("game.prs"), 1);
    ASSERT_GE(g_scriptVM->GetFunctionIndex("Main"), 0);
    ASSERT_EQ(g_scriptVM->Execute("Main", -1), 1);
    int position = FunctionPosition("AddDebugString");
    int functions = g_exportFunctions->last;
    // The two instances take IDs 0 and 1; after the restart, LastIndex of -1 and a new instance at
    // ID 0 show that the numbering starts over.
    ASSERT_GE(g_classManager->CreateInstance("cObjShip", 0, 1), 0);
    ASSERT_GE(g_classManager->CreateInstance("cObjShip", 0, 1), 1);
    cClassManager* manager = g_classManager;
    cExportInf* baseTable = g_baseExportInf;

    // The manager and base export table must be the same objects afterwards, while the machine's
    // functions drop to zero.
    RestartScripter();
    EXPECT_EQ(g_classManager, manager);
    EXPECT_EQ(g_baseExportInf, baseTable);
    EXPECT_EQ(g_scriptVM->GetManager(), g_classManager);
    EXPECT_EQ(g_classManager->GetVM(), g_scriptVM);
    EXPECT_EQ(g_scriptVM->GetFunctionIndex("Main"), -1);
    EXPECT_EQ(g_scriptVM->GetFunctionCount(), 0);
    EXPECT_EQ(FunctionPosition("AddDebugString"), position);
    EXPECT_EQ(g_exportFunctions->last, functions);
    EXPECT_EQ(g_classManager->LastIndex(), -1);
    EXPECT_EQ(g_classManager->CreateInstance("cObjShip", 0, 1), 0);
    EXPECT_NE(Scripter().find("[SCRIPTER]: Restarting scripter !\n[SCRIPTER]: Scripter restarted !\n"),
              std::string::npos);

    // The project loads again into the new machine, through the natives bound before.
    log.ClearDebug();
    ASSERT_EQ(Load("game.prs"), 1);
    ASSERT_EQ(g_scriptVM->Execute("Main", -1), 1);
    EXPECT_NE(Scripter().find("[SCRIPTER]: main ran\n"), std::string::npos) << Scripter();
}

// --- engine services --------------------------------------------------------

namespace {

// The constructor swaps the render factory for a fake one. The destructor shuts every service down
// and restores the DirectX factory, so each test that holds one leaves no service running.
struct tServices {
    tServices() { g_makeRender = [] () -> cRender* { return new cFakeRender; }; }
    ~tServices()
    {
        DoneConsole();
        DoneInput();
        DoneInterfaceFX();
        DoneGlobalFonts();
        DoneRender();
        DoneFileSystem();
        g_makeRender = &CreateRenderDX;
    }
};

// Only "ConsoleShader" resolves, to 7, and every other name gives -1. LoadShaders always returns
// 0.
class cShaderNames : public cShaderManager {
public:
    int GetShaderID(const char* name) override { return name && std::string(name) == "ConsoleShader" ? 7 : -1; }
    int LoadShaders(const char*) override { return 0; }
};

}  // namespace

TEST(Services, StartAndStopWithTheirLogLines)
{
    tConfigSnapshot config;
    cLogCapture log;
    tServices services;
    cDataTree data("services");
    data.File("a.txt", "x");

    InitFileSystem(data.Path().c_str());
    ASSERT_NE(g_fileManager, nullptr);
    // The lookup succeeds despite the upper-case name, while the file on disk is "a.txt".
    cFile* f = g_fileManager->Open("A.TXT");
    EXPECT_NE(f, nullptr);
    delete f;
    DoneFileSystem();
    EXPECT_EQ(g_fileManager, nullptr);

    // Nothing has been started yet, so only the closing line is written; the expected block below
    // shows it before the initializing line.
    DoneInterfaceFX();  // before any: only the line
    InitInterfaceFX();
    ASSERT_NE(g_interfaceFX, nullptr);
    EXPECT_EQ(g_interfaceFX->color, 0xFF000000u);

    InitRender();
    cRender* first = g_render;
    // A second call neither replaces the renderer nor logs again; only one "Initializing render"
    // line is counted.
    InitRender();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(g_render, first);

    InitGlobalFonts("NormalFont.zdf");
    EXPECT_EQ(g_globalFont, nullptr);

    // The fake input system is installed only for the first InitInput; the second call makes no
    // new input object but logs its line again, for two in all.
    cFakeInpSystem::Install(new cFakeInpSystem);
    InitInput(nullptr, nullptr);
    cFakeInpSystem::Uninstall();
    ASSERT_NE(g_input, nullptr);
    ASSERT_EQ(g_input->DeviceCount(), 2);
    EXPECT_EQ(g_input->GetDevice(0)->Kind(), INPUT_MOUSE);
    EXPECT_NE(g_input->Keyboard(), nullptr);
    cInput* input = g_input;
    InitInput(nullptr, nullptr);
    EXPECT_EQ(g_input, input);

    // The fake renderer made a shader manager, and this call logs loading and then failure for the
    // project, which is absent from the data tree.
    LoadShaders("shaders\\shaders.shp");

    std::string file = log.FileText();
    std::string expected = std::string("[SYSTEM]: Initializing file system to ") + data.Path() +
                           "\n"
                           "[SYSTEM]: Closing file system !\n"
                           "[SYSTEM]: Closing screen effects !\n"
                           "[SYSTEM]: Initializing screen effects\n"
                           "[SYSTEM]: Initializing render (api ID: 0)\n";
    EXPECT_NE(file.find(expected), std::string::npos) << file;
    EXPECT_EQ(Occurrences(file, "Initializing render"), 1);
    EXPECT_NE(file.find("[SYSTEM]: Initializing global font to NormalFont.zdf\n"), std::string::npos);
    EXPECT_EQ(Occurrences(file, "[SYSTEM]: Initializing input .....\n"), 2);
    // The renderer made the shader manager, which refuses the missing project.
    size_t loading = file.find("[SYSTEM]: Loading shaders from shaders\\shaders.shp\n");
    EXPECT_NE(loading, std::string::npos) << file;
    EXPECT_NE(file.find("[SYSTEM]: Unable to load default shaders\n", loading), std::string::npos) << file;
}

TEST(Services, RenderOnlyForApiZero)
{
    tConfigSnapshot config;
    cLogCapture log;
    tServices services;
    // With any API other than 0 no renderer is made, but the initializing line is still written
    // with the ID.
    API = 1;
    InitRender();
    EXPECT_EQ(g_render, nullptr);
    EXPECT_NE(log.FileText().find("[SYSTEM]: Initializing render (api ID: 1)\n"), std::string::npos);
}

TEST(Services, ConsoleWithoutAndWithShaderManager)
{
    tConfigSnapshot config;
    cLogCapture log;
    {
        tServices services;
        InitConsole("ConsoleShader");
        ASSERT_NE(g_console, nullptr);
        EXPECT_EQ(g_console->font, nullptr);
        // With no shader manager, the shader stays 0 and no font is taken.
        EXPECT_EQ(g_console->shader, 0);
        EXPECT_NE(log.FileText().find("[SYSTEM]: Initializing console with shader ConsoleShader\n"
                                      "[SYSTEM]: SHADER MANAGER NOT FOUND\n"),
                  std::string::npos);
    }
    EXPECT_EQ(g_console, nullptr);

    tServices services;
    cShaderNames shaders;
    g_shaderManager = &shaders;
    cFakeFont font(8, 16.0f);
    g_globalFont = &font;
    InitConsole("ConsoleShader");
    EXPECT_EQ(g_console->shader, 7);
    EXPECT_EQ(g_console->font, &font);
    cConsole* console = g_console;
    InitConsole("Other");  // a console exists: only the line
    EXPECT_EQ(g_console, console);
    DoneConsole();
    // An unknown name gives -1 from cShaderNames, and the console logs that it was not found.
    InitConsole("NoSuchShader");
    EXPECT_EQ(g_console->shader, -1);
    EXPECT_NE(log.FileText().find("[SYSTEM]: Console shader not found !\n"), std::string::npos);
    // These are cleared while the local shader manager and font still exist, before the tServices
    // destructor runs its Done calls.
    g_globalFont = nullptr;
    g_shaderManager = nullptr;
}
