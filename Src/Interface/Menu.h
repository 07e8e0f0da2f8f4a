// The game menu as the rest of the engine sees it: the script natives that build
// and drive it, its reload after a resolution change and the variable it polls.
#pragma once

// Destroys and re-creates the game menu for the current screen size.
void ReloadGameMenu();

// Object ID of the menu's mouse pointer; -1 for none.
extern int mouseID;

class cMenuBase {
public:
    static void ActivateElement(int);
    static void CloseElement(int);
    static void CloseCurrent();
    static int MenuAddVisual(int);
    static void AddQuadToVisual(int, float, float, float, float, float, float, int);
    static int CreateMenuItem(const char*, int, int, float, float, float, float);
    static int CreateMenuPage(const char*, int, int, float, float, float, float);
    static int CreateMenuButton(const char*, int, int, int, float, float, float, float);
    static int CreateMenuList(const char*, int, int, int, float, float, float, float);
    static int CreateMenuBoxText(const char*, int, int, int, float, float, float, float);
    static int CreateMenuSlider(const char*, int, int, int, float, float, float, float);
    static int CreateMenuCheck(const char*, int, int, int, float, float, float, float);
    static int CreateMenuStatic(const char*, int, float, float, float, float);
    static int CreateMenuText(const char*, int, float, float, float, int, int);
    static int MenuAddShader(const char*);
    static void SetQuadParam(float, int, float);
    static void SetQuadExtra(float, float);
    static void SetAnimParam(int, float, float, float);
    static void SetAnimFlags(int);
    static void LinkToItem(int);
    static void LinkToVariabile(const char*);
    static void DisableToVariabile(const char*);
    static void InvisibleToVariabile(const char*);
    static void SetParams1(float, float, float);
    static void SetParams2(int, int, int);
    static void SetParams3(int, const char*, int);
    static void SetCommand(const char*);
    static void SetCallback(int, const char*);
    static void OpenMenu();
    static void CloseMenu();
    static void BackupMenu();
    static void SetSound(int, const char*);
    static void SetMenuFlag(int);
};
