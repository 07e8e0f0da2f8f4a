// startup_bench [RUNS]: how long the game takes from its start to the first presented frame of
// the menu map, and from a map change on the menu map to the first presented frame of each
// shipped level (as "Launch" does). Runs the whole game RUNS times (default 7) on the data
// folder the build assembled, on the display in DISPLAY, and prints the medians and each
// level's slowest load (the first meets cold caches). Run from anywhere; it works in a
// temporary folder.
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

const char* const kLevels[] = {"Dogfight", "Escort", "Crossing", "Level1"};
const int kLevelCount = sizeof kLevels / sizeof kLevels[0];

tClock::time_point s_start, s_mapAsked;
double s_toMenu = -1.0;
double s_toLevel[kLevelCount];
int s_next = 0;        // the level asked for next
bool s_inMenu = true;  // waiting for a menu frame, else for the level's

double Since(tClock::time_point t)
{
    return std::chrono::duration<double>(tClock::now() - t).count();
}

// A menu frame asks for the next level; that level's first frame goes back to the menu.
void OnFrame()
{
    if (s_inMenu) {
        if (g_mapName != std::string("MapMenu"))
            return;
        if (s_toMenu < 0.0)
            s_toMenu = Since(s_start);
        if (s_next == kLevelCount) {
            WndPostQuitMessage(0);
            return;
        }
        s_inMenu = false;
        s_mapAsked = tClock::now();
        cMainApp::SetMap(kLevels[s_next]);
    } else if (g_mapName == std::string(kLevels[s_next])) {
        s_toLevel[s_next++] = Since(s_mapAsked);
        s_inMenu = true;
        cMainApp::SetMap("MapMenu");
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
    std::vector<double> toMenu, toLevel[kLevelCount];
    for (int i = 0; i < runs; ++i) {
        s_toMenu = -1.0;
        s_next = 0;
        s_inMenu = true;
        s_start = tClock::now();
        GameMain(nullptr);
        if (s_toMenu < 0.0 || s_next < kLevelCount) {
            std::fprintf(stderr, "startup_bench: run %d did not reach every frame (see %s/Bin/game.dbg)\n", i, dir);
            return 1;
        }
        toMenu.push_back(s_toMenu);
        for (int l = 0; l < kLevelCount; ++l)
            toLevel[l].push_back(s_toLevel[l]);
    }
    std::printf("start to first menu frame:          median %.3f s over %d runs\n", Median(toMenu), runs);
    for (int l = 0; l < kLevelCount; ++l)
        std::printf("menu to first frame of %-12s median %.3f s, slowest %.3f s\n", kLevels[l], Median(toLevel[l]),
                    *std::max_element(toLevel[l].begin(), toLevel[l].end()));
    std::string clean = "rm -rf '" + root + "'";
    return std::system(clean.c_str()) == 0 ? 0 : 1;
}
