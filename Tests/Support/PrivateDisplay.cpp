#include "Support/PrivateDisplay.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

cPrivateDisplay::cPrivateDisplay(const char* screen, bool readable)
{
    if (readable) {
        char dir[] = "/tmp/zdscreenXXXXXX";
        if (!mkdtemp(dir))
            return;
        screenDir = dir;
    }
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        // The server ends with the test however it dies; SIGTERM lets it take its lock file and socket away.
        // (The signal comes when the forking thread ends: the tests make displays on their main thread.)
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127); // the test died before the request was made
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        // The server keeps its screen in a file there.
        if (!screenDir.empty())
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-fbdir", screenDir.c_str(),
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        else
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The server writes its number once it is up; the pipe stays open while it runs. A server that says
    // nothing within the limit is ended, and the display is not up.
    readEnd = fds[0];
    std::string number;
    char c = 0;
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(START_LIMIT_S);
    bool late = false;
    while (pid > 0 && number.size() < 8) {
        const long left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        pollfd p{readEnd, POLLIN, 0};
        const int ready = left > 0 ? poll(&p, 1, int(left)) : 0;
        if (ready < 0)
            continue; // a signal: the deadline still holds
        if (ready == 0) {
            late = true;
            break;
        }
        if (read(readEnd, &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    if (late) {
        std::fprintf(stderr, "cPrivateDisplay: Xvfb gave no display number within %d s\n", START_LIMIT_S);
        EndChild(pid);
        pid = -1;
    } else if (!number.empty()) {
        const char* old = std::getenv("DISPLAY");
        saved = old ? old : "";
        display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
    }
}

cPrivateDisplay::~cPrivateDisplay()
{
    if (!display.empty())
        setenv("DISPLAY", saved.c_str(), 1);
    if (pid > 0)
        EndChild(pid);
    if (readEnd >= 0)
        close(readEnd);
    if (!screenDir.empty()) {
        std::remove((screenDir + "/Xvfb_screen0").c_str());
        rmdir(screenDir.c_str());
    }
}

bool cPrivateDisplay::ReadScreen(std::vector<uint32_t>& pixels, int* width, int* height) const
{
    // A window dump: a header of big-endian words, the colour map, then the pixels.
    FILE* f = screenDir.empty() ? nullptr : std::fopen((screenDir + "/Xvfb_screen0").c_str(), "rb");
    if (!f)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    auto word = [&](size_t i) {
        const uint8_t* p = bytes.data() + 4 * i;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    if (bytes.size() < 100 || word(11) != 32 || word(7) != 0)
        return false; // only 32-bit pixels, least significant byte first
    const uint64_t w = word(4), h = word(5), pitch = word(12), start = uint64_t(word(0)) + uint64_t(word(19)) * 12;
    if (w == 0 || h == 0 || pitch < w * 4 || start + pitch * h > bytes.size())
        return false;
    pixels.resize(w * h);
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) {
            const uint8_t* p = bytes.data() + start + y * pitch + x * 4;
            pixels[y * w + x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    *width = int(w);
    *height = int(h);
    return true;
}

std::string WithXLimit(const std::string& command, int seconds)
{
    return "timeout " + std::to_string(seconds) + " " + command;
}

void EndChild(pid_t child, int graceMs)
{
    kill(child, SIGTERM);
    for (int waited = 0; waited < graceMs; waited += 20) {
        if (waitpid(child, nullptr, WNOHANG) != 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

namespace {
long PlainProc(const tWndMsg* msg)
{
    return WndDefProc(msg);
}
} // namespace

tWndHandle ShowPlainWindow(const char* className)
{
    tWndClass wc{0, &PlainProc, nullptr, nullptr, className};
    if (WndRegisterClass(&wc) != 1)
        return 0;
    tWndHandle window = WndCreate(className, "Zorvan Drift", WNDS_CAPTION, 320, 240, nullptr);
    if (window)
        WndShow(window, WND_SW_SHOWNORMAL);
    return window;
}
