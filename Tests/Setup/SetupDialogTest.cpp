// The setup dialog's behaviour without a display: the controls it shows, the mode it
// selects, the joystick coupling, the confirmations, and the script it saves.
#include "SetupFixture.h"

#include "Engine/Scripter.h"
#include "Engine/Services.h"
#include "Script/Runtime/Scripter.h"
#include "Script/Runtime/VMachine.h"

namespace {

const int kSwitches[] = {IDC_WINDOWED, IDC_VSYNC, IDC_SOUND, IDC_JOYSTICK, IDC_FORCEFB, IDC_INVMOUSE, IDC_INVSLIDE};

}  // namespace

// Walks the whole path once: open, click every switch but force feedback, pick a mode, save,
// compare with the golden script, then load that script the way the game does and check the values
// it sets.
TEST_F(SetupTest, EveryBoxCheckedAt800x600x32SavesTheGoldenScriptThatTheGameReadsBack)
{
    fake.Open(dialog);
    // On opening, every switch reads unchecked, so each click below turns one on.
    for (int id : kSwitches)
        ASSERT_FALSE(fake.GetCheck(id)) << id;
    // The joystick box checks force feedback with it.
    for (int id : {IDC_WINDOWED, IDC_VSYNC, IDC_SOUND, IDC_JOYSTICK, IDC_INVMOUSE, IDC_INVSLIDE})
        fake.Click(dialog, id);
    // Index 4 is "800x600x32", the fifth entry of the five-mode list the mode-list test spells
    // out.
    fake.ListSelect(IDC_MODELIST, 4);
    ASSERT_EQ(fake.ListText(IDC_MODELIST), "800x600x32");
    // Save leads to exactly one child dialog, the save confirmation, and then the dialog ends with
    // OK without a message box.
    Save();
    EXPECT_TRUE(fake.ended);
    EXPECT_EQ(fake.result, DLG_OK);
    EXPECT_EQ(fake.children, std::vector<int>{IDD_SAVECONFIRM});
    EXPECT_TRUE(fake.messages.empty());
    // The saved text must match the golden file byte for byte, so a change to the written format
    // needs this fixture changed with it.
    std::string golden = ReadWholeFile(ZD_SOURCE_DIR "/Tests/Fixtures/setup/configQV_all_800x600x32.scr");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(SavedText(), golden);

    // The game: its configuration project brings the saved file in, "Settup" runs, then "SetupQV".
    std::string declarations = SetupDeclarations();
    ASSERT_FALSE(declarations.empty()) << "the build writes Data/Scripts/setup.slk";
    // A fresh data tree: the declarations, a "config.cfg" naming the defaults project first and
    // the saved script second, and defaults whose Settup sets XRes 1024, useSound 0 and BPP 16.
    cDataTree game("setup_game");
    game.File("Scripts/setup.slk", declarations);
    game.File("config.cfg", "cfg\\defaults.prs\nCfg\\configQV.scr\n");
    game.File("cfg/defaults.prs", "void Settup()\n{\n\tXRes = 1024;\n\tuseSound = 0;\n\tBPP = 16;\n}\n");
    game.File("Cfg/configQV.scr", SavedText());
    // Clearing every variable first means anything set afterwards can only come from the scripts.
    kAllOff.Apply();
    InitFileSystem(game.Path().c_str());
    ASSERT_EQ(InitScripter(nullptr, "Scripts\\setup.slk"), 1);
    InitConfiguration("config.cfg");
    // After loading, XRes is still the defaults' 1024, so Settup has run and the saved script has
    // not yet changed anything.
    EXPECT_EQ(XRes, 1024);
    // Running SetupQV then replaces those values with the saved ones: 800 by 600 at 32 bits and
    // every switch on.
    EXPECT_EQ(g_scriptVM->Execute("SetupQV", -1), 1);
    EXPECT_EQ(tSetupVars::Current(), (tSetupVars{1, 1, 1, 800, 600, 1, 1, 1, 1, 32}));
    // Stopping the runtime and file system keeps them from reaching later tests.
    DoneScripter();
    DoneFileSystem();
}

TEST_F(SetupTest, ModeListSelectsTheLastEntryOfTheCurrentModeElseTheFirst)
{
    struct tCase {
        int x, y, bits;
        int selected;
    } const cases[] = {
        {640, 480, 16, 1}, // both 16-bit formats read "640x480x16": the last one
        {800, 600, 32, 4},
        {640, 480, 24, 0}, // no 24-bit modes exist
        {1600, 1200, 32, 0},
    };
    // Each case opens a new dialog on its own XRes, YRes and BPP; the list is always the same five
    // modes, and the selection is the last entry whose text matches, else 0, so 640x480x16 matches
    // entries 0 and 1 and selects 1.
    for (const tCase& c : cases) {
        cFakeDialog dlg;
        XRes = c.x;
        YRes = c.y;
        BPP = c.bits;
        dlg.Open(dialog);
        EXPECT_EQ(dlg.lists[IDC_MODELIST].items,
                  (std::vector<std::string>{"640x480x16", "640x480x16", "800x600x16", "640x480x32", "800x600x32"}));
        EXPECT_EQ(dlg.ListSelection(IDC_MODELIST), c.selected) << c.x << "x" << c.y << "x" << c.bits;
    }
}

TEST_F(SetupTest, ForceFeedbackFollowsTheJoystickButMaySwitchAlone)
{
    struct tCase {
        int joystick, forceFB, shown;
    } const cases[] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}};
    // The force-feedback box shows checked only when both stored values are 1; for example, {0, 1}
    // shows it cleared.
    for (const tCase& c : cases) {
        cFakeDialog dlg;
        useJoystick = c.joystick;
        useForceFB = c.forceFB;
        dlg.Open(dialog);
        EXPECT_EQ(dlg.GetCheck(IDC_FORCEFB), c.shown) << c.joystick << c.forceFB;
    }

    useJoystick = 0;
    useForceFB = 1;
    // Starting from joystick 0 and force feedback 1: checking the joystick checks force feedback,
    // clearing it clears it, and clicking force feedback alone leaves the joystick cleared, which
    // is what the saved script records.
    fake.Open(dialog);
    fake.Click(dialog, IDC_JOYSTICK);
    EXPECT_TRUE(fake.GetCheck(IDC_FORCEFB));
    fake.Click(dialog, IDC_JOYSTICK);
    EXPECT_FALSE(fake.GetCheck(IDC_FORCEFB));
    fake.Click(dialog, IDC_FORCEFB);
    EXPECT_FALSE(fake.GetCheck(IDC_JOYSTICK));
    Save();
    EXPECT_NE(SavedText().find("\tuseJoystick\t= 0;\n\tuseForceFB\t= 1;\n"), std::string::npos) << SavedText();
}

TEST_F(SetupTest, ConfirmationsAnsweredNoKeepTheDialogAndTheFile)
{
    struct tCase {
        int button, answer;
        bool ends;
        int result;
        int asked;
    } const cases[] = {
        {DLG_CANCEL, DLG_CANCEL, false, 0, IDD_EXITCONFIRM},
        {DLG_OK, DLG_CANCEL, false, 0, IDD_SAVECONFIRM},
        {DLG_CANCEL, DLG_OK, true, DLG_CANCEL, IDD_EXITCONFIRM},
    };
    data.File("configQV.scr", "before");
    // For each button and answer: a "no" to either confirmation keeps the dialog open, and a "yes"
    // to the exit confirmation ends it with CANCEL. In every case the file still reads "before"
    // and the variables stay cleared, although sound was clicked.
    for (const tCase& c : cases) {
        cFakeDialog dlg;
        dlg.Open(dialog);
        dlg.Click(dialog, IDC_SOUND);
        dlg.answers[c.asked] = c.answer;
        dlg.Click(dialog, c.button);
        EXPECT_EQ(dlg.children, std::vector<int>{c.asked});
        EXPECT_EQ(dlg.ended, c.ends) << c.button;
        EXPECT_EQ(dlg.result, c.result) << c.button;
        EXPECT_EQ(SavedText(), "before") << c.button;
        EXPECT_EQ(tSetupVars::Current(), kAllOff) << c.button;
    }
}

TEST_F(SetupTest, RendererFailureStillShowsAndSavesTheConfiguration)
{
    struct tCase {
        int start;
        const char* message;
    } const cases[] = {
        {RENDER_NOT_CREATED, "Failed creating render"},
        {RENDER_NOT_INITIALIZED, "Failed initializing render"},
    };
    const tSetupVars config = {1, 1, 1, 1024, 768, 1, 0, 1, 0, 32};
    // When the renderer fails, the dialog shows one message and an empty mode list but still opens
    // on the stored switches.
    for (const tCase& c : cases) {
        cFakeDialog dlg;
        config.Apply();
        FakeStart() = c.start;
        dlg.Open(dialog);
        EXPECT_EQ(dlg.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(dlg.ListCount(IDC_MODELIST), 0);
        EXPECT_TRUE(dlg.GetCheck(IDC_FORCEFB));
        EXPECT_FALSE(dlg.GetCheck(IDC_VSYNC));
        dlg.answers[IDD_SAVECONFIRM] = DLG_OK;
        dlg.Click(dialog, DLG_OK);
        EXPECT_TRUE(dlg.ended);
        // Nothing the user did not see changes: not the switches, not the mode.
        EXPECT_EQ(tSetupVars::Current(), config);
        // With nothing selected in the empty list, the saved script keeps the stored 1024 by 768
        // mode and switches.
        EXPECT_NE(SavedText().find("\tXRes\t\t= 1024;\n\tYRes\t\t= 768;\n\tWindowed\t= 1;\n\tVSync\t\t= 0;\n"),
                  std::string::npos)
            << SavedText();
    }
}

TEST_F(SetupTest, SaveThatCannotWriteIsReportedAndTheDialogStays)
{
    std::string missing = data.Path("no such folder/configQV.scr");
    // The save path points into a folder that does not exist, so the write fails: one message box,
    // a log line naming the path, no file, and the dialog stays open.
    dialog.savePath = missing.c_str();
    fake.Open(dialog);
    Save();
    EXPECT_FALSE(fake.ended);
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_NE(fake.messages[0].find("could not be saved"), std::string::npos) << fake.messages[0];
    EXPECT_NE(log.FileText().find("Setup: unable to write " + missing), std::string::npos) << log.FileText();
    EXPECT_TRUE(ReadWholeFile(missing).empty());

    // Once the folder is there, Save goes through.
    data.Folder("no such folder");
    // The same open dialog saves once the folder exists, and the file starts with the SetupQV
    // function.
    Save();
    EXPECT_TRUE(fake.ended);
    EXPECT_EQ(ReadWholeFile(missing).substr(0, 16), "void SetupQV()\n{");
}

TEST_F(SetupTest, AboutShowsItsBoxAndKeepsTheDialog)
{
    fake.Open(dialog);
    // About opens its own box as a child and does not end the dialog.
    fake.Click(dialog, IDM_ABOUTBOX);
    EXPECT_EQ(fake.children, std::vector<int>{IDD_ABOUTBOX});
    EXPECT_FALSE(fake.ended);
}

// The tool as it starts: the log, the data folder, the runtime on its own declarations,
// "config.cfg", then the last saved "SetupQV" over it; closing stops them again.
TEST_F(SetupTest, StartShowsTheLastSavedChoiceOverTheConfiguration)
{
    std::string declarations = SetupDeclarations();
    ASSERT_FALSE(declarations.empty());
    data.File("Data/Scripts/setup.slk", declarations);
    data.File("Data/config.cfg", "cfg\\defaults.prs\nCfg\\configQV.scr\n");
    data.File("Data/cfg/defaults.prs",
              "void Settup()\n{\n\tXRes = 1024;\n\tYRes = 768;\n\tBPP = 32;\n\tuseSound = 1;\n\tVSync = 1;\n}\n");
    tSetupVars last = {0, 1, 1, 800, 600, 1, 0, 0, 1, 32};
    last.Apply();
    data.Folder("Data/Cfg");
    // The last choice is written as a real SetupQV and the variables are then cleared, so whatever
    // the tool shows must come from reading it back.
    ASSERT_EQ(WriteSetupQV(data.Path("Data/Cfg/configQV.scr").c_str()), 1);
    kAllOff.Apply();
    data.Folder("Bin");

    // The tool starts from Bin and finds the data one folder up, as the log line below records.
    cWorkDir here(data.Path("Bin"));
    cSetupDialog tool(&FakeModeSource);
    fake.Open(tool);
    // The saved choice wins over Settup's 1024 by 768 because "config.cfg" lists the saved script
    // after the defaults project.
    EXPECT_EQ(tSetupVars::Current(), last);
    EXPECT_FALSE(fake.GetCheck(IDC_SOUND));
    EXPECT_TRUE(fake.GetCheck(IDC_JOYSTICK));
    EXPECT_TRUE(fake.GetCheck(IDC_FORCEFB));
    EXPECT_TRUE(fake.GetCheck(IDC_WINDOWED));
    EXPECT_FALSE(fake.GetCheck(IDC_VSYNC));
    EXPECT_FALSE(fake.GetCheck(IDC_INVMOUSE));
    EXPECT_TRUE(fake.GetCheck(IDC_INVSLIDE));
    EXPECT_EQ(fake.ListText(IDC_MODELIST), "800x600x32");
    ASSERT_NE(g_scriptVM, nullptr);
    // Closing the tool stops the runtime it started.
    fake.Close(tool);
    EXPECT_EQ(g_scriptVM, nullptr);
    g_log.Close();
    std::string log = ReadWholeFile(data.Path("Bin/ZDSetup.dbg"));
    EXPECT_EQ(log.rfind("[SYSTEM]: --** Started logging **", 0), 0u) << log;
    EXPECT_NE(log.find("Initializing file system to .\\..\\Data"), std::string::npos) << log;
    EXPECT_NE(log.find("Running Settup"), std::string::npos) << log;
}

// The data folder the build assembles: the tool starts on it, its saved choice is what it
// shows on the next start, and the configuration the game runs ends with that choice.
TEST_F(SetupTest, TheShippedDataKeepsTheSavedChoiceForTheNextStartAndTheGame)
{
    // Copies the data files the build assembles, so this test runs on the shipped configuration.
    for (const char* f : {"config.cfg", "Cfg/config.scr", "Cfg/setup.prs", "Cfg/game.scr", "Scripts/setup.slk"}) {
        std::string bytes = ReadWholeFile(std::string(ZD_BINARY_DIR "/Data/") + f);
        ASSERT_FALSE(bytes.empty()) << "the build assembles Data/" << f;
        data.File(std::string("Data/") + f, bytes);
    }
    // The build's own copy may hold a choice saved on this machine: start from the defaults.
    data.File("Data/Cfg/configQV.scr", ReadWholeFile(ZD_SOURCE_DIR "/Data/Cfg/configQV.scr"));
    data.Folder("Bin");
    cWorkDir here(data.Path("Bin"));

    cSetupDialog first(&FakeModeSource);
    fake.Open(first);
    EXPECT_TRUE(fake.messages.empty());
    EXPECT_EQ(fake.ListText(IDC_MODELIST), "800x600x32");
    EXPECT_TRUE(fake.GetCheck(IDC_WINDOWED));
    EXPECT_TRUE(fake.GetCheck(IDC_SOUND));
    EXPECT_FALSE(fake.GetCheck(IDC_INVMOUSE));
    // Entry 3 is "640x480x32"; windowed goes off and invert mouse on before the confirmed save.
    fake.ListSelect(IDC_MODELIST, 3);
    fake.Click(first, IDC_WINDOWED);
    fake.Click(first, IDC_INVMOUSE);
    fake.answers[IDD_SAVECONFIRM] = DLG_OK;
    fake.Click(first, DLG_OK);
    EXPECT_EQ(fake.result, DLG_OK);
    fake.Close(first);

    // A second start from cleared variables must show exactly what the first one saved.
    kAllOff.Apply();
    cFakeDialog again;
    cSetupDialog second(&FakeModeSource);
    again.Open(second);
    EXPECT_TRUE(again.messages.empty());
    EXPECT_EQ(again.ListText(IDC_MODELIST), "640x480x32");
    EXPECT_FALSE(again.GetCheck(IDC_WINDOWED));
    EXPECT_TRUE(again.GetCheck(IDC_INVMOUSE));
    EXPECT_TRUE(again.GetCheck(IDC_SOUND));
    again.Close(second);

    // The game runs the same "config.cfg" (after its own project) and then "SetupQV".
    kAllOff.Apply();
    // The shipped configuration sets ZFAR to 4000, so the old value is kept and put back to leave
    // other tests unchanged.
    float savedFar = ZFAR;
    InitFileSystem(data.Path("Data").c_str());
    ASSERT_EQ(InitScripter(nullptr, "Scripts\\setup.slk"), 1);
    InitConfiguration("config.cfg");
    EXPECT_FLOAT_EQ(ZFAR, 4000.0f);
    ZFAR = savedFar;
    EXPECT_EQ(g_scriptVM->Execute("SetupQV", -1), 1);
    EXPECT_EQ(tSetupVars::Current(), (tSetupVars{1, 1, 1, 640, 480, 0, 1, 1, 0, 32}));
    DoneScripter();
    DoneFileSystem();
    g_log.Close();
    // No script failed to compile anywhere along the tool's starts or the game's load.
    EXPECT_EQ(log.DebugText().find("Could not compile"), std::string::npos) << log.DebugText();
}
