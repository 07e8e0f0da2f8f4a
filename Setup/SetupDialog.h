// The setup tool's dialog: the video mode and the hardware switches of the game, saved
// as the script function "SetupQV" that the game runs after its configuration.
#pragma once
#include "Platform/Dialog.h"
#include "RendererModes.h"

#include <string>
#include <vector>

enum {
    IDD_ABOUTBOX = 100,
    IDD_SETUP = 102,
    IDD_EXITCONFIRM = 130,
    IDD_SAVECONFIRM = 131,

    IDC_MODELIST = 1000,
    IDC_WINDOWED = 1001,
    IDC_SOUND = 1002,
    IDC_JOYSTICK = 1003,
    IDC_FORCEFB = 1004,
    IDC_VSYNC = 1005,
    IDC_INVMOUSE = 1006,
    IDC_INVSLIDE = 1007,
    IDM_ABOUTBOX = 0x10,
};

extern const tDlgTemplate g_setupTemplate, g_aboutTemplate, g_exitConfirmTemplate, g_saveConfirmTemplate;

// Where Save writes, relative to the working directory.
extern const char* const g_setupQVPath;

// The script that Save writes, from the configuration variables.
std::string SetupQVText();
// Writes it whole to path ('\' or '/' separators); 0 when it could not be.
int WriteSetupQV(const char* path);

class cSetupDialog : public cDlgHandler {
public:
    // modes: where the renderer's mode list comes from. Without services the engine is
    // assumed started (tests do that themselves).
    explicit cSetupDialog(tModeSource modes = &ListRendererModes, bool services = true);

    void OnInit(cDialog& dlg) override;
    void OnCommand(cDialog& dlg, int id) override;
    void OnDestroy(cDialog& dlg) override;

    const char* savePath = g_setupQVPath;

private:
    void LoadControls(cDialog& dlg);
    void FillModeList(cDialog& dlg, const std::vector<tVideoMode>& modes);
    void OnOK(cDialog& dlg);
    void OnCancel(cDialog& dlg);

    tModeSource modeSource;
    bool services;
};
