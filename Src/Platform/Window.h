// Windows, their procedures and the message queue of the main thread.
//
// A window belongs to a registered class, whose procedure receives the
// window's messages: creation (with the creation parameter), paint, close and
// application activation. Messages wait in one queue; the pump takes them out
// and dispatches them. The quit message belongs to no window and is never
// dispatched: it ends the pump.
#pragma once
#include <cstdint>

typedef uint32_t tWndHandle; // 0: no window

enum eWndMsg {
    WNDMSG_OTHER = 0,   // anything the engine does not handle itself
    WNDMSG_CREATE,      // data: the creation parameter; sent before WndCreate returns
    WNDMSG_PAINT,
    WNDMSG_CLOSE,
    WNDMSG_ACTIVATEAPP, // param: 1 activated, 0 deactivated
    WNDMSG_QUIT,        // param: the exit code
};

struct tWndMsg {
    int type;          // eWndMsg
    tWndHandle window; // 0 for messages of no window (the quit message)
    int param;
    void* data;
};

typedef long (*tWndProc)(const tWndMsg* msg);

enum {
    WNDCS_HREDRAW = 1,
    WNDCS_VREDRAW = 2,
};

struct tWndClass {
    int style; // WNDCS_*
    tWndProc proc;
    void* instance;
    void* icon;
    const char* name;
};

enum {
    WNDS_CAPTION = 1,
    WNDS_SYSMENU = 2,
    WNDS_SIZEFRAME = 4,
    WNDS_POPUP = 8,
};

// Show commands, in the numbering the entry function receives.
enum {
    WND_SW_HIDE = 0,
    WND_SW_SHOWNORMAL = 1,
    WND_SW_SHOWMINIMIZED = 2,
    WND_SW_SHOWMAXIMIZED = 3,
    WND_SW_SHOW = 5,
    WND_SW_MINIMIZE = 6,
    WND_SW_SHOWMINNOACTIVE = 7,
};

// Registers (or replaces) a class; brings up the window system on first use.
// 0 when there is no window system to talk to.
int WndRegisterClass(const tWndClass* wc);

// Creates a hidden window whose client area is width x height, the frame
// added by the window system. The class procedure gets WNDMSG_CREATE first;
// a result of -1 from it refuses the window. 0 on failure.
tWndHandle WndCreate(const char* className, const char* title, int style, int width, int height,
                     void* createParam);
int WndShow(tWndHandle window, int showCmd);
// Sends the paint message straight to the procedure when the window is shown.
void WndUpdate(tWndHandle window);
void WndDestroy(tWndHandle window);
int WndIsWindow(tWndHandle window);

void WndSetUserData(tWndHandle window, void* data);
void* WndGetUserData(tWndHandle window);

// The system's handling of every message: a close destroys the window.
long WndDefProc(const tWndMsg* msg);

// 1 and the oldest message, taken out of the queue; 0 when none waits.
int WndPeekMessage(tWndMsg* msg);
void WndTranslateMessage(const tWndMsg* msg);
long WndDispatchMessage(const tWndMsg* msg);
// Sleeps until a message waits; takes none out.
void WndWaitMessage();
// Safe from any thread.
void WndPostQuitMessage(int code);

// Changes the frame (WNDS_* bits) of a live window.
int WndSetStyle(tWndHandle window, int style);
// Places the window with its client area at x, y and of that size.
int WndSetClientRect(tWndHandle window, int x, int y, int width, int height);

// What the window reports of itself.
int WndGetClientSize(tWndHandle window, int* width, int* height);
const char* WndGetTitle(tWndHandle window); // "" for no window
int WndGetStyle(tWndHandle window);         // WNDS_* as created, 0 for no window
int WndIsVisible(tWndHandle window);
// The window system's own id of the window (the X window), 0 when there is none.
uint64_t WndGetNativeId(tWndHandle window);

// The part of an area a picture fills keeping its aspect: centred, with bars beside it or above
// and below. The GL device presents into the window through it.
struct tWndRect {
    int x, y, w, h;
};
tWndRect WndFitPicture(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);
// Picture pixels per window pixel for the picture presented into the window (1 when none).
void WndPictureScale(tWndHandle window, float* sx, float* sy);

// Shuts the window system down (all windows are destroyed); it comes up again on the next registration.
void WndShutdown();

// For tests: queue what the window system would send (safe from any thread),
// and a hook that runs each time the pump is about to sleep in WndWaitMessage.
enum eWndSystemEvent {
    WNDSYS_EXPOSE,
    WNDSYS_CLOSE,
    WNDSYS_FOCUS_GAINED,
    WNDSYS_FOCUS_LOST,
    WNDSYS_QUIT_REQUEST, // the system asks the program to end (a signal, a session logout)
    WNDSYS_MOUSE_MOTION,
};
void WndInjectSystemEvent(tWndHandle window, int what);
typedef void (*tWndWaitHook)(void* user);
void WndSetWaitHook(tWndWaitHook hook, void* user);
