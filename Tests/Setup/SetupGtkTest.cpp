// The setup tool's real dialog under the X server: it opens over the engine's services,
// lists the renderer's modes in the renderer's order, and Save pressed through the
// toolkit writes the script. The screenshot stays in build/Artifacts.
#include "SetupFixture.h"
#include "Support/XDisplay.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

struct tRun {
    std::vector<std::string> listed;
    std::string selected;
    std::vector<int> shown;
    int captured = 0;
    int forceFB = -1;
    std::string shot;
};

void OnShow(cDialog& dlg, int templateId, void* user)
{
    tRun& run = *static_cast<tRun*>(user);
    run.shown.push_back(templateId);
    if (templateId == IDD_SETUP) {
        for (int i = 0; i < dlg.ListCount(IDC_MODELIST); ++i)
            run.listed.push_back(dlg.ListItem(IDC_MODELIST, i));
        run.selected = dlg.ListText(IDC_MODELIST);
        run.captured = DlgCapture(dlg, run.shot.c_str());
        // Force feedback, unchecked with the joystick off, follows the joystick's click.
        run.forceFB = dlg.GetCheck(IDC_FORCEFB);
        DlgPostClick(dlg, IDC_JOYSTICK);
        DlgPostClick(dlg, DLG_OK);
    } else if (templateId == IDD_SAVECONFIRM) {
        DlgPostClick(dlg, DLG_OK);
    } else {
        // Anything else (a message box) is a failure; close it so the run ends.
        DlgPostClick(dlg, DLG_OK);
    }
}

}  // namespace

TEST(SetupGtk, OpensListsTheRenderersModesAndSaveWritesTheScript)
{
    if (!XDisplayAnswers())
        GTEST_SKIP() << "needs a display (test.sh starts Xvfb)";
    ASSERT_TRUE(DlgInit());
    std::string declarations = SetupDeclarations();
    ASSERT_FALSE(declarations.empty());

    cLogCapture log;
    tSetupVars saved = tSetupVars::Current();
    cDataTree data("setup_gtk");
    data.File("Data/Scripts/setup.slk", declarations);
    data.File("Data/config.cfg", "cfg\\defaults.prs\n");
    data.File("Data/cfg/defaults.prs", "void Settup()\n{\n\tXRes = 800;\n\tYRes = 600;\n\tBPP = 32;\n"
                                       "\tuseJoystick = 0;\n\tuseForceFB = 1;\n}\n");
    data.Folder("Data/Cfg");
    data.Folder("Bin");

    tRun run;
    mkdir(ZD_BINARY_DIR "/Artifacts", 0777);
    run.shot = ZD_BINARY_DIR "/Artifacts/setup-dialog.png";
    std::remove(run.shot.c_str());
    DlgSetShowHook(&OnShow, &run);
    // A dialog that never shows would wait for ever.
    std::atomic<bool> done{false};
    std::thread watchdog([&done] {
        for (int i = 0; i < 600 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            std::fprintf(stderr, "the setup dialog did not finish\n");
            std::abort();
        }
    });
    int result = 0;
    {
        cWorkDir here(data.Path("Bin"));
        cSetupDialog tool;
        result = DlgRunModal(g_setupTemplate, tool);
        g_log.Close();
    }
    done = true;
    watchdog.join();
    DlgSetShowHook(nullptr, nullptr);

    EXPECT_EQ(result, DLG_OK);
    EXPECT_EQ(run.shown, (std::vector<int>{IDD_SETUP, IDD_SAVECONFIRM}));
    std::vector<tVideoMode> modes;
    ASSERT_EQ(ListRendererModes(modes), RENDER_STARTED);
    std::vector<std::string> expected;
    for (const tVideoMode& m : modes)
        expected.push_back(std::to_string(m.width) + "x" + std::to_string(m.height) + "x" + std::to_string(m.bits));
    EXPECT_EQ(run.listed, expected);
    EXPECT_EQ(run.selected, "800x600x32");
    EXPECT_EQ(run.forceFB, 0);
    EXPECT_EQ(run.captured, 1);
    EXPECT_FALSE(ReadWholeFile(run.shot).empty());
    std::string text = ReadWholeFile(data.Path("Data/Cfg/configQV.scr"));
    EXPECT_NE(text.find("\tuseJoystick\t= 1;\n\tuseForceFB\t= 1;\n\tXRes\t\t= 800;\n\tYRes\t\t= 600;\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\tBPP\t\t= 32;\n}\n\n"), std::string::npos) << text;
    saved.Apply();
}

// A failure inside a handler called from the toolkit's loop leaves DlgRunModal, not the
// toolkit, and the dialog's OnDestroy still runs (the setup tool stops its services there).
TEST(SetupGtk, HandlerFailureEndsTheDialogAndLeavesRunModal)
{
    if (!XDisplayAnswers())
        GTEST_SKIP() << "needs a display (test.sh starts Xvfb)";
    ASSERT_TRUE(DlgInit());
    struct cThrowing : cDlgHandler {
        void OnCommand(cDialog&, int id) override { throw id; }
        void OnDestroy(cDialog&) override { destroyed = true; }
        bool destroyed = false;
    } handler;
    DlgSetShowHook([](cDialog& dlg, int, void*) { DlgPostClick(dlg, IDC_SOUND); }, nullptr);
    int thrown = 0;
    try {
        DlgRunModal(g_setupTemplate, handler);
    } catch (int id) {
        thrown = id;
    }
    DlgSetShowHook(nullptr, nullptr);
    EXPECT_EQ(thrown, IDC_SOUND);
    EXPECT_TRUE(handler.destroyed);
}
