/*
 * Runs the setup dialog: it shows the saved configuration, lists the renderer's display modes and
 * writes the chosen settings back as a script. OnInit may start the log, file system, scripter and
 * configuration, and runs SetupQV so the last saved values override the configuration. It then
 * loads the check boxes and fills the mode list from the mode source. OnOK copies the controls
 * into the shared globals and writes them with WriteSetupQV, the same function OnInit executes on
 * the next run. OnDestroy releases the renderer, plus the services when this dialog started them.
 */
#include "SetupDialog.h"

#include "Engine/Config.h"
#include "Core/File.h"
#include "Core/Log.h"
#include "Engine/Scripter.h"
#include "Engine/Services.h"
#include "Input/InputNatives.h"
#include "Render/Render.h"
#include "Script/Runtime/Scripter.h"
#include "Script/Runtime/VMachine.h"

#include <cstdio>

namespace {

// Each item gives its kind, command id, text and then x, y, width and height. Command ids reach
// OnCommand.
const tDlgItem s_setupItems[] = {
    {DLGI_DEFBUTTON, DLG_OK, "Save", 109, 196, 50, 14},
    {DLGI_BUTTON, DLG_CANCEL, "Cancel", 10, 196, 50, 14},
    // Where the specified platform had the system menu's entry, GTK has none.
    {DLGI_BUTTON, IDM_ABOUTBOX, "&About...", 64, 196, 41, 14},
    {DLGI_GROUPBOX, 0, "Video Options", 9, 8, 150, 79},
    {DLGI_CHECKBOX, IDC_WINDOWED, "Windowed", 20, 23, 0, 0},
    {DLGI_CHECKBOX, IDC_VSYNC, "Wait For Vertical Sync", 20, 38, 0, 0},
    {DLGI_TEXT, 0, "Video mode", 21, 53, 0, 0},
    {DLGI_DROPLIST, IDC_MODELIST, nullptr, 19, 65, 129, 106},
    {DLGI_GROUPBOX, 0, "Other Options", 9, 93, 150, 92},
    {DLGI_CHECKBOX, IDC_SOUND, "Sound Enabled", 19, 108, 0, 0},
    {DLGI_CHECKBOX, IDC_JOYSTICK, "Joystick Enabled", 19, 123, 0, 0},
    {DLGI_CHECKBOX, IDC_FORCEFB, "Use Force Feed-Back", 19, 138, 0, 0},
    {DLGI_CHECKBOX, IDC_INVMOUSE, "Invert Mouse", 19, 153, 0, 0},
    {DLGI_CHECKBOX, IDC_INVSLIDE, "Invert Slide", 19, 168, 0, 0},
};

const char* const s_icon = "preferences-desktop-display-symbolic";

// The About box has a single OK button.
const tDlgItem s_aboutItems[] = {
    {DLGI_ICON, 0, s_icon, 11, 17, 0, 0},
    {DLGI_TEXT, 0, "ZD Setup Version 1.0", 40, 10, 0, 0},
    {DLGI_TEXT, 0, "Copyright (C) 2026", 40, 25, 0, 0},
    {DLGI_DEFBUTTON, DLG_OK, "OK", 178, 7, 50, 14},
};

// Both confirmations answer DLG_OK for Yes and DLG_CANCEL for No, which OnCancel and OnOK compare
// against.
const tDlgItem s_exitItems[] = {
    {DLGI_TEXT, 0, "Current settings are not saved are you", 20, 15, 0, 0},
    {DLGI_TEXT, 0, " sure you want to continue ?", 20, 27, 0, 0},
    {DLGI_DEFBUTTON, DLG_OK, "Yes", 30, 60, 50, 14},
    {DLGI_BUTTON, DLG_CANCEL, "No", 106, 60, 50, 14},
};

const tDlgItem s_saveItems[] = {
    {DLGI_TEXT, 0, "This operation will save selected settings", 20, 15, 0, 0},
    {DLGI_TEXT, 0, " sure you want to continue ?", 20, 27, 0, 0},
    {DLGI_DEFBUTTON, DLG_OK, "Yes", 30, 60, 50, 14},
    {DLGI_BUTTON, DLG_CANCEL, "No", 106, 60, 50, 14},
};

// Item count of an array, so each template's count stays in step with its item list.
template <size_t N>
constexpr int Count(const tDlgItem (&)[N])
{
    return static_cast<int>(N);
}

// The check boxes and the variables they show, in the order Save reads them.
struct tSwitch {
    int id;
    int* variable;
};
// Each entry pairs a check box id with the global it mirrors. OnOK writes every one of them back
// as 0 or 1.
const tSwitch s_switches[] = {
    {IDC_SOUND, &useSound},   {IDC_JOYSTICK, &useJoystick}, {IDC_FORCEFB, &useForceFB}, {IDC_WINDOWED, &Windowed},
    {IDC_INVSLIDE, &invSlide}, {IDC_INVMOUSE, &invMouse},   {IDC_VSYNC, &VSync},
};

const char* const s_messageCaption = "Setup";

}  // namespace

// Each template gives its id, title, icon, size, item array and item count.
const tDlgTemplate g_setupTemplate = {IDD_SETUP, "ZD Setup", s_icon, 169, 218, s_setupItems, Count(s_setupItems)};
const tDlgTemplate g_aboutTemplate = {IDD_ABOUTBOX, "About Setup", s_icon, 235, 55, s_aboutItems, Count(s_aboutItems)};
const tDlgTemplate g_exitConfirmTemplate = {IDD_EXITCONFIRM, "Exit Confirmation", nullptr, 186, 86, s_exitItems,
                                            Count(s_exitItems)};
const tDlgTemplate g_saveConfirmTemplate = {IDD_SAVECONFIRM, "Save Confirmation", nullptr, 186, 86, s_saveItems,
                                            Count(s_saveItems)};

const char* const g_setupQVPath = "..\\Data\\Cfg\\configQV.scr";

// Builds a script that defines SetupQV and assigns every saved setting, so executing SetupQV
// restores them. For example, XRes 1024 yields the line "\tXRes\t\t= 1024;".
std::string SetupQVText()
{
    char text[512];
    // The ten integers fit easily into the 512-byte buffer. snprintf would truncate rather than
    // overflow.
    std::snprintf(text, sizeof text,
                  "void SetupQV()\n"
                  "{\n"
                  "\tuseSound\t= %i;\n"
                  "\tuseJoystick\t= %i;\n"
                  "\tuseForceFB\t= %i;\n"
                  "\tXRes\t\t= %i;\n"
                  "\tYRes\t\t= %i;\n"
                  "\tWindowed\t= %i;\n"
                  "\tVSync\t\t= %i;\n"
                  "\tinvMouse\t= %i;\n"
                  "\tinvSlide\t= %i;\n"
                  "\tBPP\t\t= %i;\n"
                  "}\n"
                  "\n",
                  useSound, useJoystick, useForceFB, XRes, YRes, Windowed, VSync, invMouse, invSlide, BPP);
    return text;
}

// Returns 1 only when every byte was written and the close succeeded. A file that cannot be opened
// returns 0.
int WriteSetupQV(const char* path)
{
    std::string text = SetupQVText();
    // Line ends stay LF: the script lexer reads them, and so does every other tool here.
    FILE* f = OpenDirect(path, "wb");
    if (!f)
        return 0;
    bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // A full disk shows only when the buffer is flushed.
    if (std::fclose(f) != 0)
        written = false;
    return written ? 1 : 0;
}

// The mode source and the service switch are fixed at construction. OnInit and OnDestroy act on
// them.
cSetupDialog::cSetupDialog(tModeSource modes, bool withServices) : modeSource(modes), services(withServices) {}

void cSetupDialog::OnInit(cDialog& dlg)
{
    // Services started here are released in OnDestroy only when this flag is set.
    if (services) {
        g_log.Open("ZDSetup.dbg");
        InitFileSystem(".\\..\\Data");
        InitScripter(nullptr, "Scripts\\setup.slk");
        InitConfiguration("config.cfg");
        // The values this tool saved last override the configuration's.
        if (g_scriptVM)
            g_scriptVM->Execute("SetupQV", -1);
    }
    // The switches show the configuration even when the renderer fails below: Save must
    // not write switches the user never saw.
    LoadControls(dlg);

    std::vector<tVideoMode> modes;
    // A missing mode source counts as a renderer that could not be created. On either failure the
    // mode list stays empty.
    int started = modeSource ? modeSource(modes) : RENDER_NOT_CREATED;
    if (started == RENDER_NOT_CREATED) {
        dlg.MessageBox("Failed creating render", s_messageCaption);
        return;
    }
    if (started != RENDER_STARTED) {
        dlg.MessageBox("Failed initializing render", s_messageCaption);
        return;
    }
    FillModeList(dlg, modes);
}

// The check boxes take the current values of the configuration globals.
void cSetupDialog::LoadControls(cDialog& dlg)
{
    dlg.SetCheck(IDC_INVSLIDE, invSlide != 0);
    dlg.SetCheck(IDC_INVMOUSE, invMouse != 0);
    dlg.SetCheck(IDC_WINDOWED, Windowed != 0);
    dlg.SetCheck(IDC_VSYNC, VSync != 0);
    dlg.SetCheck(IDC_SOUND, useSound != 0);
    dlg.SetCheck(IDC_JOYSTICK, useJoystick != 0);
    // Force feedback shows as on only while the joystick is on as well.
    dlg.SetCheck(IDC_FORCEFB, useJoystick != 0 && useForceFB != 0);
}

// The list is built in the source's own order, so each entry's position is the game's mode number.
void cSetupDialog::FillModeList(cDialog& dlg, const std::vector<tVideoMode>& modes)
{
    char current[128];
    // The saved mode formatted the same way as the list entries, for example "1024x768x32".
    std::snprintf(current, sizeof current, "%ix%ix%i", XRes, YRes, BPP);
    dlg.ListReset(IDC_MODELIST);
    int selected = -1;
    for (size_t i = 0; i < modes.size(); ++i) {
        char text[128];
        std::snprintf(text, sizeof text, "%ix%ix%i", modes[i].width, modes[i].height, modes[i].bits);
        dlg.ListAdd(IDC_MODELIST, text);
        // Two 16-bit formats give the same text; the last of them is shown.
        if (std::string(text) == current)
            selected = static_cast<int>(i);
    }
    // With no matching entry the first mode is selected. An empty list keeps -1, so nothing is
    // selected.
    if (selected < 0 && !modes.empty())
        selected = 0;
    dlg.ListSelect(IDC_MODELIST, selected);
}

// Any other command id is ignored.
void cSetupDialog::OnCommand(cDialog& dlg, int id)
{
    switch (id) {
    case DLG_OK:
        OnOK(dlg);
        break;
    case DLG_CANCEL:
        OnCancel(dlg);
        break;
    case IDC_JOYSTICK:
        // Force feedback follows the joystick; it may still be switched alone afterwards.
        dlg.SetCheck(IDC_FORCEFB, dlg.GetCheck(IDC_JOYSTICK));
        break;
    case IDM_ABOUTBOX:
        dlg.RunChild(g_aboutTemplate);
        break;
    default:
        break;
    }
}

// The dialog closes only when the exit confirmation is answered Yes.
void cSetupDialog::OnCancel(cDialog& dlg)
{
    if (dlg.RunChild(g_exitConfirmTemplate) == DLG_OK)
        dlg.End(DLG_CANCEL);
}

// Nothing changes until the user confirms. A failed write reports the path and keeps the dialog
// open.
void cSetupDialog::OnOK(cDialog& dlg)
{
    if (dlg.RunChild(g_saveConfirmTemplate) != DLG_OK)
        return;
    // Check boxes become 0 or 1 in the shared globals.
    for (const tSwitch& s : s_switches)
        *s.variable = dlg.GetCheck(s.id) ? 1 : 0;
    // A value the text does not give keeps the configuration's.
    std::sscanf(dlg.ListText(IDC_MODELIST).c_str(), "%ix%ix%i", &XRes, &YRes, &BPP);
    // savePath is the script that OnInit's SetupQV call reads back on the next run.
    if (!WriteSetupQV(savePath)) {
        g_log.Print(LOG_SYSTEM, "Setup: unable to write %s\n", savePath);
        std::string message = std::string("The settings could not be saved to ") + savePath + ".";
        dlg.MessageBox(message.c_str(), s_messageCaption);
        return;
    }
    dlg.End(DLG_OK);
}

// The renderer is released whether or not the services were started here.
void cSetupDialog::OnDestroy(cDialog& dlg)
{
    // The mode list started the renderer, whoever started the rest.
    DoneRender();
    if (!services)
        return;
    DoneScripter();
    DoneFileSystem();
}
