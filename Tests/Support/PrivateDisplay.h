// A display of the test's own: real key and pointer events, focus changes and the exclusive mouse's pointer
// grab neither reach nor come from other tests' windows. DISPLAY points at it while it lives.
#pragma once
#include <string>
#include <sys/types.h>

class cPrivateDisplay {
public:
    // screen: the server's screen, "<width>x<height>x<depth>".
    explicit cPrivateDisplay(const char* screen = "640x480x24");
    ~cPrivateDisplay();
    cPrivateDisplay(const cPrivateDisplay&) = delete;
    cPrivateDisplay& operator=(const cPrivateDisplay&) = delete;
    bool Up() const { return !display.empty(); }

private:
    pid_t pid = -1;
    int readEnd = -1;
    std::string display, saved;
};
