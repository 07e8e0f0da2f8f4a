// A display of the test's own: real key and pointer events, focus changes and the exclusive mouse's pointer
// grab neither reach nor come from other tests' windows. DISPLAY points at it while it lives.
#pragma once
#include "Platform/Window.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

class cPrivateDisplay {
public:
    // screen: Xvfb's WxHxD; with readable set, what the screen shows can be read back.
    explicit cPrivateDisplay(const char* screen = "640x480x24", bool readable = false);
    ~cPrivateDisplay();
    cPrivateDisplay(const cPrivateDisplay&) = delete;
    cPrivateDisplay& operator=(const cPrivateDisplay&) = delete;
    // False too when the server gave no display number within START_LIMIT_S seconds (it is ended then).
    bool Up() const { return !display.empty(); }
    // The server's process; -1 when none runs.
    pid_t ServerPid() const { return pid; }
    // The screen's pixels (0x00RRGGBB, rows top first) as the server holds them; false when unreadable.
    bool ReadScreen(std::vector<uint32_t>& pixels, int* width, int* height) const;

private:
    enum { START_LIMIT_S = 20 };
    pid_t pid = -1;
    int readEnd = -1;
    std::string display, saved, screenDir;
};

// Ends a child process and reaps it: SIGTERM, then SIGKILL if it is still there after graceMs.
void EndChild(pid_t child, int graceMs = 2000);

// Seconds an X client the tests run (xdotool, xwininfo) may take: one that hangs on a window that never maps or a
// display that stops answering fails its test instead of stalling the run.
enum { X_CLIENT_LIMIT_S = 20 };
// The shell command run under that limit, or a shorter one.
std::string WithXLimit(const std::string& command, int seconds = X_CLIENT_LIMIT_S);

// A plain 320 x 240 window with a caption, of its own class, shown on the current display; 0 on failure.
tWndHandle ShowPlainWindow(const char* className);
