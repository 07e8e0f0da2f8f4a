// The game menu: pages built by the menu script's "MenuSetup", a stack of page numbers whose top
// is shown, page swaps that wait for the hide animation, a mouse cursor, the menu's sounds and
// shaders, and the script natives that build and drive it.
#pragma once
#include "Interface/MenuItem.h"
#include "Interface/Visual.h"

#include <cstdint>
#include <vector>

class cFont;
class cMenuPage;
class cSound;

enum {
    MENU_SND_OVER = 0,
    MENU_SND_CLICK,
    MENU_SND_ERROR,
    MENU_SND_OPEN,
    MENU_SND_CLOSE,
    MENU_SND_BACK,
    MENU_SND_SELECT,
    MENU_SND_COUNT
};
enum { MENU_RESTART_PAGE = 100, MENU_INGAME_PAGE = 200, MENU_DEBRIEF_PAGE = 300 };
enum { MENU_FLAG_OPEN = 0x1, MENU_FLAG_NODEBRIEF = 0x4 };
enum { MENU_LISTOPT_RENDERM = 1 };

// Index of the cursor visual in the menu's visual keeper; -1 for none.
extern int mouseID;

// What the menu needs of the floors above it; null: commands go nowhere.
struct tMenuHooks {
    // Queues a console command for a later frame.
    void (*postCommand)(const char* text);
};
extern tMenuHooks g_menuHooks;

class cMenuBase {
public:
    // Slots of `sounds`.
    enum { SLOT_OVER, SLOT_CLICK, SLOT_ERROR, SLOT_OPEN, SLOT_CLOSE, SLOT_SELECT, SLOT_BACK, SLOT_COUNT };

    cMenuBase();
    virtual ~cMenuBase();
    cMenuBase(const cMenuBase&) = delete;
    cMenuBase& operator=(const cMenuBase&) = delete;

    virtual void Draw();
    virtual void Update(float dt);

    cMenuItem* SearchItem(int id);
    void Open();
    void OpenTo(int pageId);
    void CloseAllPages() { pageStack.clear(); }
    void CloseCurrentPage();
    void ActivatePage(int pageId);
    void ClosePage(int pageId);
    void InternActivatePage(int n);
    void InternClosePage(int n);
    void SaveMenu() { savedStack = pageStack; }
    void RestoreMenu() { pageStack = savedStack; }
    void PlayBackSound();
    // Stops the background this menu started, if it still plays.
    void StopBackSound();
    // True while the background this menu started still plays.
    bool BackSoundPlaying() const;
    void PlaySound(int kind);

    bool IsOpen() const { return (flags & MENU_FLAG_OPEN) != 0; }
    // The page of a page number, or null.
    cMenuPage* Page(int n) const;
    // The page number of the first page with the id, or -1.
    int FindPage(int pageId) const;
    cMenuPage* TopPage() const { return pageStack.empty() ? nullptr : Page(pageStack.back()); }
    // The menu's cursor at a place of the input's cursor: kept on the screen with the whole cursor visual.
    void CursorAt(int32_t inputX, int32_t inputY, float* x, float* y) const;
    void ClampCursor(float* x, float* y) const;

    cFont* font = nullptr;
    int sounds[SLOT_COUNT] = {-1, -1, -1, -1, -1, -1, -1};
    int backChannel = -1;
    // What plays on backChannel: the playing index alone may have passed to another sound.
    cSound* backSound = nullptr;
    float cursorX, cursorY;
    float cursorMaxX, cursorMaxY;
    uint32_t flags = 0;
    int cursorID = -1;
    cVisual* cursorVisual = nullptr;
    std::vector<cMenuPage*> pages;
    std::vector<int> pageStack;
    std::vector<int> savedStack;
    cVisualKeeper visuals;
    std::vector<int> shaders;

    // Script natives.
    static void ActivateElement(int pageId);
    static void CloseElement(int pageId);
    static void CloseCurrent();
    static int MenuAddVisual(int kind);
    static void AddQuadToVisual(int kind, float sizeX, float sizeY, float texU0, float texV0, float texU1,
                                float texV1, int flags);
    static int CreateMenuItem(const char* title, int id, int visual, float x, float y, float w, float h);
    static int CreateMenuPage(const char* title, int id, int visual, float x, float y, float w, float h);
    static int CreateMenuButton(const char* title, int id, int visual, int hover, float x, float y, float w,
                                float h);
    static int CreateMenuList(const char* title, int id, int visual, int option, float x, float y, float w,
                              float h);
    static int CreateMenuBoxText(const char* title, int id, int visual, int ignored, float x, float y, float w,
                                 float h);
    static int CreateMenuSlider(const char* title, int id, int visual, int knob, float x, float y, float w,
                                float h);
    static int CreateMenuCheck(const char* title, int id, int visual, int checked, float x, float y, float w,
                               float h);
    static int CreateMenuStatic(const char* title, int visual, float x, float y, float w, float h);
    static int CreateMenuText(const char* text, int id, float scale, float x, float y, int colour, int textFlags);
    static int MenuAddShader(const char* name);
    static void SetQuadParam(float p1, int p2, float p3);
    static void SetQuadExtra(float x, float y);
    static void SetAnimParam(int kind, float a, float b, float c);
    static void SetAnimFlags(int animFlags);
    static void LinkToItem(int index);
    static void LinkToVariabile(const char* name);
    static void DisableToVariabile(const char* name);
    static void InvisibleToVariabile(const char* name);
    static void SetParams1(float a, float b, float c);
    static void SetParams2(int a, int b, int c);
    static void SetParams3(int kind, const char* text, int value);
    static void SetCommand(const char* text);
    static void SetCallback(int kind, const char* text);
    static void OpenMenu();
    static void CloseMenu();
    static void BackupMenu();
    static void SetSound(int kind, const char* name);
    static void SetMenuFlag(int bits);

    // Gives a made element its place, size, visual and title and appends it to the current page
    // as the current element; its index there.
    static int AddElement(cMenuItem* item, const char* title, int id, int visual, float x, float y, float w,
                          float h);
};

extern cMenuBase* g_gameMenu;
// The visual made by the last MenuAddVisual, the page made last and the element made last.
extern cVisual* g_menuRefVisual;
extern cMenuPage* g_menuCurPage;
extern cMenuItem* g_menuCurItem;

// Makes the menu and runs "MenuSetup", when there is no menu.
void InitGameMenu();
void DestroyGameMenu();
// Rebuilds the menu for the current screen size, keeping its flags, its page stack and the pages
// saved for after the level (both without the pages the script no longer makes); an open menu shows
// its top page again and starts its background again.
void ReloadGameMenu();
