// startup_bench [RUNS]: how long the game takes from its start to the first presented frame of
// the menu map, and from a map change to the first presented frame of the level. Runs the
// whole game RUNS times (default 7) on the data folder the build assembled, on the
// display in DISPLAY, and prints the medians. Run from anywhere; it works in a temporary folder.
#include "GameMain.h"
#include "MainApp.h"

#include "Platform/Window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using tClock = std::chrono::steady_clock;
tClock::time_point s_start, s_mapAsked;
double s_toMenu = -1.0, s_toLevel = -1.0;

double Since(tClock::time_point t)
{
    return std::chrono::duration<double>(tClock::now() - t).count();
}

// First menu frame: ask for the level. First level frame: done.
void OnFrame()
{
    if (s_toMenu < 0.0) {
        s_toMenu = Since(s_start);
        s_mapAsked = tClock::now();
        cMainApp::SetMap("Level1");
    } else if (s_toLevel < 0.0 && g_mapName == std::string("Level1")) {
        s_toLevel = Since(s_mapAsked);
        WndPostQuitMessage(0);
    }
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "startup_bench: needs a display\n");
        return 1;
    }
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("ZD_NO_MSGBOX", "1", 0);
    char dirTemplate[] = "/tmp/startup_bench_XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir)
        return 1;
    std::string root = dir;
    std::string copy = "mkdir -p '" + root + "/Bin' && cp -r '" ZD_BINARY_DIR "/Data' '" + root + "/Data'";
    if (std::system(copy.c_str()) != 0 || chdir((root + "/Bin").c_str()) != 0) {
        std::fprintf(stderr, "startup_bench: cannot lay out the data in %s\n", dir);
        return 1;
    }
    g_framePresented = &OnFrame;
    std::vector<double> toMenu, toLevel;
    for (int i = 0; i < runs; ++i) {
        s_toMenu = s_toLevel = -1.0;
        s_start = tClock::now();
        GameMain(nullptr);
        if (s_toMenu < 0.0 || s_toLevel < 0.0) {
            std::fprintf(stderr, "startup_bench: run %d did not reach both frames (see %s/Bin/game.dbg)\n", i, dir);
            return 1;
        }
        toMenu.push_back(s_toMenu);
        toLevel.push_back(s_toLevel);
    }
    std::printf("start to first menu frame:      median %.3f s over %d runs\n", Median(toMenu), runs);
    std::printf("map change to first level frame: median %.3f s over %d runs\n", Median(toLevel), runs);
    std::string clean = "rm -rf '" + root + "'";
    return std::system(clean.c_str()) == 0 ? 0 : 1;
}
