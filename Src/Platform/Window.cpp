/*
 * Provides a message-based window API on top of SDL video. Classes are registered by name,
 * compared without case. A window is created hidden with GL and kept as a record in s_windows, and
 * its handle is the SDL window id. WndPeekMessage turns queued SDL events into messages, and
 * WndDispatchMessage hands them to the class procedure. A posted quit is a flag that is reported
 * only once the queue is empty, and a private SDL event wakes WndWaitMessage. GL contexts retain
 * SDL windows, so destroying a record only hides a retained window until the last release.
 */
#include "Platform/Window.h"
#include "Platform/DebugOut.h"
#include "Platform/WindowSdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <atomic>
#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

namespace {
// wc.name is pointed at the name string this record owns, so the caller's string need not outlive
// registration.
struct tClassRec {
    std::string name;
    tWndClass wc;
};

// id is the SDL window id and serves as the handle; 0 means no window.
struct tWndRec {
    tWndHandle id;
    SDL_Window* sdl;
    tWndProc proc;
    void* user;
    int style;
    int paintPending;
    int pictureWidth, pictureHeight; // what the GL device presents into the window; 0 for none
};

// A window a GL context draws into outlives its record until the last context lets it go, so the
// device and its resources are released with a live context whichever goes first.
struct tKeptWindow {
    SDL_Window* sdl;
    // Retains not yet released; the entry is erased when this reaches 0.
    int count;
    bool orphaned; // its record is gone
};
std::vector<tKeptWindow> s_kept;

std::vector<tClassRec> s_classes;
std::vector<tWndRec*> s_windows;
bool s_videoUp = false;
// (Uint32)-1 until the wake event type has been registered.
Uint32 s_wakeType = (Uint32)-1;
// The quit message is a flag, as the system's own: it is taken only once no other message waits.
std::atomic<int> s_quitPosted{0};
std::atomic<int> s_quitCode{0};
// Called at the start of every WndWaitMessage, before it decides whether to sleep.
tWndWaitHook s_waitHook = nullptr;
void* s_waitUser = nullptr;

// The largest client side we accept; anything bigger is a corrupt setting, not a screen.
const int kMaxSide = 16384;

void Report(const char* what)
{
    char line[400];
    std::snprintf(line, sizeof line, "Window: %s: %s\n", what, SDL_GetError());
    DebugOutput(line);
}

// Starts SDL video lazily, on the first class registration or window creation; the wake event type
// is registered once and kept across WndShutdown.
bool VideoUp()
{
    if (s_videoUp)
        return true;
    // Closing the last window must not end the run by itself: the window procedure decides.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Report("no window system");
        return false;
    }
    if (s_wakeType == (Uint32)-1)
        s_wakeType = SDL_RegisterEvents(1);
    s_videoUp = true;
    return true;
}

// Linear search over the live records; handle 0 never matches.
tWndRec* Find(tWndHandle window)
{
    if (!window)
        return nullptr;
    for (tWndRec* rec : s_windows)
        if (rec->id == window)
            return rec;
    return nullptr;
}

const tClassRec* FindClass(const char* name)
{
    if (!name)
        return nullptr;
    for (const tClassRec& c : s_classes)
        if (strcasecmp(c.name.c_str(), name) == 0)
            return &c;
    return nullptr;
}

tKeptWindow* FindKept(SDL_Window* sdl)
{
    for (tKeptWindow& k : s_kept)
        if (k.sdl == sdl)
            return &k;
    return nullptr;
}

// Events for a window whose record is gone, such as an orphaned window still held by a GL context,
// get window 0, so they reach no procedure.
tWndHandle LiveWindow(Uint32 sdlId)
{
    return Find(sdlId) ? sdlId : 0;
}

// One queued event as the engine's message; 0 for events that are not messages.
int Translate(const SDL_Event& e, tWndMsg* msg)
{
    // Every message starts as WNDMSG_OTHER with no window. The wake event returns 0 so that
    // WndPeekMessage keeps polling; any other event becomes a message, even one that is not
    // recognised.
    msg->type = WNDMSG_OTHER;
    msg->window = 0;
    msg->param = 0;
    msg->data = nullptr;
    if (e.type == s_wakeType)
        return 0;
    switch (e.type) {
    case SDL_WINDOWEVENT:
        msg->window = LiveWindow(e.window.windowID);
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
            msg->type = WNDMSG_PAINT;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            msg->type = WNDMSG_CLOSE;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            msg->type = WNDMSG_ACTIVATEAPP;
            msg->param = 1;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            msg->type = WNDMSG_ACTIVATEAPP;
            msg->param = 0;
            break;
        default:
            break;
        }
        return 1;
    case SDL_QUIT:
        // The system asks us to end: the same road as closing the window.
        if (!s_windows.empty()) {
            msg->type = WNDMSG_CLOSE;
            msg->window = s_windows.front()->id;
        } else {
            msg->type = WNDMSG_QUIT;
        }
        return 1;
    default:
        return 1;
    }
}
}

SDL_Window* WndSdlWindow(tWndHandle window)
{
    tWndRec* rec = Find(window);
    return rec ? rec->sdl : nullptr;
}

// The first retain adds an entry with count 1; a null window is not recorded.
void WndSdlRetain(SDL_Window* sdl)
{
    if (tKeptWindow* kept = FindKept(sdl))
        ++kept->count;
    else if (sdl)
        s_kept.push_back({sdl, 1, false});
}

// At count 0 the SDL window is destroyed only if its record is gone; otherwise the record still
// owns it. A window that was never retained is ignored.
void WndSdlRelease(SDL_Window* sdl)
{
    for (size_t i = 0; i < s_kept.size(); ++i) {
        if (s_kept[i].sdl != sdl || --s_kept[i].count > 0)
            continue;
        if (s_kept[i].orphaned)
            SDL_DestroyWindow(sdl);
        s_kept.erase(s_kept.begin() + i);
        return;
    }
}

void WndSetPictureSize(SDL_Window* sdl, int width, int height)
{
    for (tWndRec* rec : s_windows) {
        if (rec->sdl == sdl) {
            rec->pictureWidth = width;
            rec->pictureHeight = height;
        }
    }
}

// Letterboxes the picture into the area, rounded to the nearest pixel, with 64-bit products.
// Picture 640x480 in area 1920x1080: 1920*480 > 1080*640, so w = (691200+240)/480 = 1440 and x =
// 240. A size below 1 returns the whole area.
tWndRect WndFitPicture(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight)
{
    if (pictureWidth < 1 || pictureHeight < 1 || areaWidth < 1 || areaHeight < 1)
        return {0, 0, areaWidth, areaHeight};
    const int64_t pw = pictureWidth, ph = pictureHeight, aw = areaWidth, ah = areaHeight;
    if (aw * ph > ah * pw) {
        // Wider than the picture: bars at the sides.
        int w = (int)((ah * pw + ph / 2) / ph);
        return {(areaWidth - w) / 2, 0, w, areaHeight};
    }
    int h = (int)((aw * ph + pw / 2) / pw);
    return {0, (areaHeight - h) / 2, areaWidth, h};
}

// Picture units per window pixel along each axis, 1 when no picture is set. A 640-wide picture
// shown 1440 pixels wide gives sx 640/1440, about 0.44.
void WndPictureScale(tWndHandle window, float* sx, float* sy)
{
    *sx = *sy = 1.0f;
    tWndRec* rec = Find(window);
    if (!rec || rec->pictureWidth < 1 || rec->pictureHeight < 1)
        return;
    int w = 0, h = 0;
    SDL_GetWindowSize(rec->sdl, &w, &h);
    tWndRect r = WndFitPicture(rec->pictureWidth, rec->pictureHeight, w, h);
    if (r.w > 0 && r.h > 0) {
        *sx = float(rec->pictureWidth) / float(r.w);
        *sy = float(rec->pictureHeight) / float(r.h);
    }
}

// Registering an existing name replaces its class; registering fails if video cannot start.
int WndRegisterClass(const tWndClass* wc)
{
    if (!wc || !wc->name || !wc->proc)
        return 0;
    if (!VideoUp())
        return 0;
    for (tClassRec& c : s_classes) {
        if (strcasecmp(c.name.c_str(), wc->name) == 0) {
            c.wc = *wc;
            c.wc.name = c.name.c_str();
            return 1;
        }
    }
    s_classes.push_back(tClassRec{wc->name, *wc});
    s_classes.back().wc.name = s_classes.back().name.c_str();
    return 1;
}

// The class and the size are checked before video starts. The window is created hidden, first with
// GL and then without it.
tWndHandle WndCreate(const char* className, const char* title, int style, int width, int height,
                     void* createParam)
{
    const tClassRec* cls = FindClass(className);
    if (!cls) {
        DebugOutput("Window: class not registered\n");
        return 0;
    }
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        char line[100];
        std::snprintf(line, sizeof line, "Window: refused client size %dx%d\n", width, height);
        DebugOutput(line);
        return 0;
    }
    if (!VideoUp())
        return 0;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (style & WNDS_SIZEFRAME)
        flags |= SDL_WINDOW_RESIZABLE;
    if ((style & WNDS_POPUP) || !(style & WNDS_CAPTION))
        flags |= SDL_WINDOW_BORDERLESS;
    // The renderer draws through GL into this window; without GL the window still serves the pump.
    SDL_Window* sdl = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                       height, flags | SDL_WINDOW_OPENGL);
    if (!sdl) {
        Report("no GL window");
        sdl = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                               flags);
    }
    if (!sdl) {
        Report("cannot create window");
        return 0;
    }
    tWndRec* rec = new tWndRec{SDL_GetWindowID(sdl), sdl, cls->wc.proc, nullptr, style, 0, 0, 0};
    s_windows.push_back(rec);

    tWndMsg msg{WNDMSG_CREATE, rec->id, 0, createParam};
    // The id is kept because the procedure may destroy the window and free rec.
    tWndHandle id = rec->id;
    // A CREATE result of -1 undoes the creation; a procedure that destroyed the window itself also
    // yields 0 below.
    if (rec->proc(&msg) == -1) {
        WndDestroy(id);
        return 0;
    }
    return Find(id) ? id : 0;
}

// Returns the visibility before the call. A window that goes from hidden to shown gets a pending
// paint, which WndUpdate delivers; a hide returns early without one.
int WndShow(tWndHandle window, int showCmd)
{
    tWndRec* rec = Find(window);
    if (!rec)
        return 0;
    int wasVisible = WndIsVisible(window);
    switch (showCmd) {
    case WND_SW_HIDE:
        SDL_HideWindow(rec->sdl);
        return wasVisible;
    case WND_SW_SHOWMINIMIZED:
    case WND_SW_MINIMIZE:
    case WND_SW_SHOWMINNOACTIVE:
        SDL_ShowWindow(rec->sdl);
        SDL_MinimizeWindow(rec->sdl);
        break;
    case WND_SW_SHOWMAXIMIZED:
        SDL_ShowWindow(rec->sdl);
        SDL_MaximizeWindow(rec->sdl);
        break;
    default:
        SDL_ShowWindow(rec->sdl);
        break;
    }
    if (!wasVisible)
        rec->paintPending = 1;
    return wasVisible;
}

// Sends the paint synchronously, and only when one is pending and the window is visible; the flag
// is cleared first, so a paint asked for during the call is kept.
void WndUpdate(tWndHandle window)
{
    tWndRec* rec = Find(window);
    if (!rec || !rec->paintPending || !WndIsVisible(window))
        return;
    rec->paintPending = 0;
    tWndMsg msg{WNDMSG_PAINT, window, 0, nullptr};
    rec->proc(&msg);
}

// The record is removed before SDL is touched. A window still retained by a GL context is only
// hidden and marked orphaned, and WndSdlRelease destroys it later. No message is sent to the
// procedure.
void WndDestroy(tWndHandle window)
{
    for (size_t i = 0; i < s_windows.size(); ++i) {
        tWndRec* rec = s_windows[i];
        if (rec->id != window)
            continue;
        s_windows.erase(s_windows.begin() + i);
        if (tKeptWindow* kept = FindKept(rec->sdl)) {
            SDL_HideWindow(rec->sdl);
            kept->orphaned = true;
        } else {
            SDL_DestroyWindow(rec->sdl);
        }
        delete rec;
        return;
    }
}

int WndIsWindow(tWndHandle window)
{
    return Find(window) != nullptr;
}

void WndSetUserData(tWndHandle window, void* data)
{
    if (tWndRec* rec = Find(window))
        rec->user = data;
}

void* WndGetUserData(tWndHandle window)
{
    tWndRec* rec = Find(window);
    return rec ? rec->user : nullptr;
}

// A close destroys the window; every message returns 0.
long WndDefProc(const tWndMsg* msg)
{
    if (msg && msg->type == WNDMSG_CLOSE)
        WndDestroy(msg->window);
    return 0;
}

// Wake events are swallowed. The quit flag is taken with exchange only after the SDL queue is
// empty, so each post is reported once.
int WndPeekMessage(tWndMsg* msg)
{
    if (s_videoUp) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (Translate(e, msg))
                return 1;
        }
    }
    if (s_quitPosted.exchange(0)) {
        *msg = tWndMsg{WNDMSG_QUIT, 0, s_quitCode.load(), nullptr};
        return 1;
    }
    return 0;
}

void WndTranslateMessage(const tWndMsg* msg)
{
    // Text input comes to the console through the input layer, not through the messages.
}

// Messages with no live window, such as a quit, reach no procedure and return 0.
long WndDispatchMessage(const tWndMsg* msg)
{
    if (!msg)
        return 0;
    tWndRec* rec = Find(msg->window);
    return rec ? rec->proc(msg) : 0;
}

void WndWaitMessage()
{
    if (s_waitHook)
        s_waitHook(s_waitUser);
    // Without this return a pending quit would sleep until some other event came; before video
    // starts there is nothing to wait on.
    if (s_quitPosted.load() || !s_videoUp)
        return;
    SDL_WaitEvent(nullptr);
}

void WndPostQuitMessage(int code)
{
    // The code is stored before the flag, so a pump that sees the flag reads this code.
    s_quitCode.store(code);
    s_quitPosted.store(1);
    if (s_videoUp) {
        // Wakes a pump sleeping in WndWaitMessage, whichever thread posted.
        SDL_Event e{};
        e.type = s_wakeType;
        SDL_PushEvent(&e);
    }
}

int WndSetStyle(tWndHandle window, int style)
{
    tWndRec* rec = Find(window);
    if (!rec)
        return 0;
    rec->style = style;
    // The same border rule as at creation: a border only for a captioned window that is not a
    // popup.
    SDL_SetWindowBordered(rec->sdl, (style & WNDS_CAPTION) && !(style & WNDS_POPUP) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(rec->sdl, (style & WNDS_SIZEFRAME) ? SDL_TRUE : SDL_FALSE);
    return 1;
}

int WndSetClientRect(tWndHandle window, int x, int y, int width, int height)
{
    tWndRec* rec = Find(window);
    // Accepts the same size range as WndCreate.
    if (!rec || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return 0;
    SDL_SetWindowSize(rec->sdl, width, height);
    SDL_SetWindowPosition(rec->sdl, x, y);
    return 1;
}

int WndGetClientSize(tWndHandle window, int* width, int* height)
{
    tWndRec* rec = Find(window);
    if (!rec)
        return 0;
    SDL_GetWindowSize(rec->sdl, width, height);
    return 1;
}

const char* WndGetTitle(tWndHandle window)
{
    tWndRec* rec = Find(window);
    // An unknown handle gives an empty title.
    return rec ? SDL_GetWindowTitle(rec->sdl) : "";
}

int WndGetStyle(tWndHandle window)
{
    tWndRec* rec = Find(window);
    return rec ? rec->style : 0;
}

int WndIsVisible(tWndHandle window)
{
    tWndRec* rec = Find(window);
    return rec && (SDL_GetWindowFlags(rec->sdl) & SDL_WINDOW_SHOWN) != 0;
}

uint64_t WndGetNativeId(tWndHandle window)
{
    tWndRec* rec = Find(window);
    if (!rec)
        return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Gives 0 when SDL gives no system info or the window is not on X11.
    if (!SDL_GetWindowWMInfo(rec->sdl, &info))
        return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11)
        return (uint64_t)info.info.x11.window;
#endif
    return 0;
}

// Destroys every record, so retained windows become orphaned and stay alive. Then video stops and
// a pending quit is cleared.
void WndShutdown()
{
    while (!s_windows.empty())
        WndDestroy(s_windows.back()->id);
    if (s_videoUp) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        s_videoUp = false;
    }
    s_quitPosted.store(0);
}

// Pushes a made-up event into the SDL queue, so it takes the same path through Translate as a real
// one; the handle is used as the SDL window id. An unknown kind pushes nothing.
void WndInjectSystemEvent(tWndHandle window, int what)
{
    SDL_Event e{};
    e.window.timestamp = SDL_GetTicks();
    e.window.windowID = window;
    e.type = SDL_WINDOWEVENT;
    switch (what) {
    case WNDSYS_EXPOSE:
        e.window.event = SDL_WINDOWEVENT_EXPOSED;
        break;
    case WNDSYS_CLOSE:
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        break;
    case WNDSYS_FOCUS_GAINED:
        e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        break;
    case WNDSYS_FOCUS_LOST:
        e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        break;
    case WNDSYS_QUIT_REQUEST:
        // A quit or mouse event is rebuilt from zero, as the window fields set above do not belong
        // to it.
        e = SDL_Event{};
        e.type = SDL_QUIT;
        break;
    case WNDSYS_MOUSE_MOTION:
        e = SDL_Event{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = window;
        break;
    default:
        return;
    }
    SDL_PushEvent(&e);
}

// Only one hook is kept: a new call replaces the last one, and null removes it.
void WndSetWaitHook(tWndWaitHook hook, void* user)
{
    s_waitHook = hook;
    s_waitUser = user;
}
