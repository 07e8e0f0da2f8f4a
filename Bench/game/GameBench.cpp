// game_bench [LEVEL] [SECONDS]: the real game flying LEVEL (default "BenchBattle", the
// benchmark's own battle of 50 AI fighters in two factions, which its level script sends into the
// attack on its first frame) at 800x600 in a window, on the display in DISPLAY (Xvfb: Mesa's
// llvmpipe). After three seconds of warm-up it measures SECONDS (default 20) of frames and prints
// the frames per second and the milliseconds per frame spent in the simulation (the world's
// update), the draw submission (the draw up to the device's present) and the GL driver (present:
// the driver finishing the frame, and the swap). A battle that did not fight in the measured span
// (no bullet in flight, no hit or no fighter destroyed) is a failure: the figures would not be
// those of a battle. Works on a copy of the data folder the build assembled, with the benchmark's
// levels added.
//
// A level whose name begins with "BenchBreakup" (BenchBreakup: from the freighter's gunner's seat;
// BenchBreakupFar: from 300 units astern) measures a capital ship's break-up instead: SECONDS
// (default 5) of frames of the level before, then it breaks the freighter and measures every frame
// until the freighter is gone, and prints both and the worst frame of the break-up as a multiple of
// the median frame before. A freighter that did not break up is a failure.
#include "BenchFiles.h"
#include "GameMain.h"
#include "MainApp.h"

#include "Platform/Gfx/Gfx.h"
#include "Platform/Window.h"
#include "Script/Runtime/ClassManager.h"
#include "Ships/CapitalShip.h"
#include "Ships/Ships.h"
#include "World/Bullets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using tClock = std::chrono::steady_clock;

constexpr double kWarmUp = 3.0;

std::string s_level = "BenchBattle";
double s_seconds = 20.0;
bool s_breakup = false;
// Frames of a break-up beyond this many seconds are not waited for (the freighter never went).
constexpr double kBreakupLimit = 60.0;

struct tFrame {
    double sim, submit, driver, whole;
};

tClock::time_point s_levelStart, s_updateStart, s_drawStart, s_lastPresent, s_measureStart;
double s_presentAtDraw = 0.0;
bool s_inLevel = false, s_measuring = false, s_done = false;
std::vector<tFrame> s_frames;
// Break-up mode: s_frames holds the frames before the break-up, these the frames during it.
std::vector<tFrame> s_breakupFrames;
int s_freighter = -1;
tClock::time_point s_breakupStart;
int s_shipsAtStart = -1, s_shipsAtEnd = -1, s_mostBullets = 0, s_hits = 0, s_destroyed = 0;

// What was last seen of each fighter (by object ID, with its serial, as IDs are reused).
struct tFighter {
    uint32_t serial;
    float hull;
    bool dying;
};
std::map<int, tFighter> s_fighters;

double Ms(tClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

int ShipsAlive()
{
    int n = 0;
    if (g_classManager)
        for (int id = 0; id <= g_classManager->LastIndex(); ++id)
            if (g_classManager->GetObject(id) && g_classManager->IsBasedOn(id, "cObjShip"))
                ++n;
    return n;
}

void OnStage(int stage)
{
    if (stage == FRAME_STAGE_UPDATE) {
        s_updateStart = tClock::now();
    } else {
        s_drawStart = tClock::now();
        s_presentAtDraw = g_gfxPresentSeconds;
    }
}

// The fighters' hits and losses since the last frame: a fall of a fighter's hull is a hit, and a
// fighter that starts dying is destroyed.
void WatchFighters()
{
    for (int id = 0; g_classManager && id <= g_classManager->LastIndex(); ++id) {
        cObjRecord* r = g_classManager->GetObject(id);
        auto* ship = r ? dynamic_cast<cObjShip*>(r->ResolveNative()) : nullptr;
        if (!ship || (ship->m_ctrlFlags & SHIPCTRL_PLAYER))
            continue;
        tFighter now = {ship->GetSerial(), ship->m_hull, (ship->m_flags & ENTF_DYING) != 0};
        auto seen = s_fighters.find(id);
        if (seen != s_fighters.end() && seen->second.serial == now.serial && s_measuring) {
            s_hits += now.hull < seen->second.hull;
            s_destroyed += now.dying && !seen->second.dying;
        }
        s_fighters[id] = now;
    }
}

cObjCapitalShip* CapitalShip(int id)
{
    cObjRecord* r = g_classManager && id >= 0 && id <= g_classManager->LastIndex() ? g_classManager->GetObject(id)
                                                                                     : nullptr;
    return r ? dynamic_cast<cObjCapitalShip*>(r->ResolveNative()) : nullptr;
}

// Before: frames of the level until SECONDS have passed, then the freighter is broken; during:
// every frame until it is gone.
void OnBreakupFrame(tClock::time_point now, const tFrame& frame)
{
    if (s_freighter < 0) {
        s_frames.push_back(frame);
        if (std::chrono::duration<double>(now - s_measureStart).count() < s_seconds)
            return;
        for (int id = 0; g_classManager && id <= g_classManager->LastIndex() && s_freighter < 0; ++id)
            if (CapitalShip(id))
                s_freighter = id;
        cObjCapitalShip* ship = CapitalShip(s_freighter);
        if (!ship) {
            s_done = true;
            WndPostQuitMessage(0);
            return;
        }
        ship->Die(nullptr);
        s_breakupStart = now;
        return;
    }
    s_breakupFrames.push_back(frame);
    if ((!CapitalShip(s_freighter) || std::chrono::duration<double>(now - s_breakupStart).count() > kBreakupLimit) &&
        !s_done) {
        s_done = true;
        WndPostQuitMessage(0);
    }
}

void OnPresented()
{
    tClock::time_point now = tClock::now();
    if (!s_inLevel) {
        if (g_mapName != s_level)
            return;
        s_inLevel = true;
        s_levelStart = now;
    } else if (!s_measuring && std::chrono::duration<double>(now - s_levelStart).count() >= kWarmUp) {
        s_measuring = true;
        s_measureStart = now;
        s_shipsAtStart = ShipsAlive();
        WatchFighters();
    } else if (s_measuring) {
        double render = Ms(now - s_drawStart), driver = (g_gfxPresentSeconds - s_presentAtDraw) * 1000.0;
        tFrame frame = {Ms(s_drawStart - s_updateStart), render - driver, driver, Ms(now - s_lastPresent)};
        if (s_breakup) {
            OnBreakupFrame(now, frame);
            s_lastPresent = now;
            return;
        }
        s_frames.push_back(frame);
        if (g_bulletManager)
            s_mostBullets = std::max(s_mostBullets, g_bulletManager->bullets.last + 1);
        WatchFighters();
        if (std::chrono::duration<double>(now - s_measureStart).count() >= s_seconds && !s_done) {
            s_done = true;
            s_shipsAtEnd = ShipsAlive();
            WndPostQuitMessage(0);
        }
    }
    s_lastPresent = now;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void Report(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v)
        sum += x;
    std::printf("%-18s %8.3f %8.3f %8.3f %8.3f\n", what, sum / v.size(), v[v.size() / 2], v[v.size() * 9 / 10],
                v.back());
}

// Frames per second and the split of the frame's time over a span of frames.
void ReportFrames(const char* span, const std::vector<tFrame>& frames)
{
    double wall = 0;
    std::vector<double> sim, submit, driver, whole;
    for (const tFrame& f : frames) {
        sim.push_back(f.sim);
        submit.push_back(f.submit);
        driver.push_back(f.driver);
        whole.push_back(f.whole);
        wall += f.whole;
    }
    std::printf("level %s at 800x600%s%s: %zu frames in %.1f s, %.1f frames per second\n", s_level.c_str(),
                span ? ", " : "", span ? span : "", frames.size(), wall / 1000.0, frames.size() * 1000.0 / wall);
    std::printf("%-18s %8s %8s %8s %8s\n", "ms per frame", "mean", "median", "90%", "worst");
    Report("simulation", sim);
    Report("draw submission", submit);
    Report("GL driver", driver);
    Report("whole frame", whole);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        s_level = argv[1];
    s_breakup = s_level.rfind("BenchBreakup", 0) == 0;
    if (s_breakup)
        s_seconds = 5.0;
    if (argc > 2)
        s_seconds = std::max(1.0, std::atof(argv[2]));
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "game_bench: needs a display\n");
        return 1;
    }
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("ZD_NO_MSGBOX", "1", 0);
    const std::string root = bench::TempDir("game_bench_");
    const char* dir = root.c_str();
    std::string copy = "mkdir -p '" + root + "/Bin' && cp -r '" ZD_BINARY_DIR "/Data' '" + root + "/Data' && cp -r '" +
                       ZD_BENCH_DATA_DIR "/.' '" + root + "/Data/'";
    // The mode: 800x600 in a window without waiting for the vertical blank; straight into the level.
    const std::string mode = "void SetupQV()\n{\n    useSound = 1;\n    useJoystick = 0;\n    useForceFB = 0;\n"
                             "    XRes = 800;\n    YRes = 600;\n    Windowed = 1;\n    VSync = 0;\n    BPP = 32;\n}\n";
    const std::string start = "void Settup()\n{\n    ShowIntro = 0;\n    ShowLegalScreen = 0;\n    map(\"" + s_level +
                              "\");\n}\n";
    if (root == "/tmp" || std::system(copy.c_str()) != 0 || chdir((root + "/Bin").c_str()) != 0) {
        std::fprintf(stderr, "game_bench: cannot lay out the data in %s\n", dir);
        return 1;
    }
    bench::WriteFile(root + "/Data/Cfg/configQV.scr", mode);
    bench::WriteFile(root + "/Data/Cfg/game.scr", start);
    g_frameStage = &OnStage;
    g_framePresented = &OnPresented;
    GameMain(nullptr);
    if (s_frames.size() < 2) {
        std::fprintf(stderr, "game_bench: the level %s did not run (see %s/Bin/game.dbg)\n", s_level.c_str(), dir);
        return 1;
    }
    if (s_breakup) {
        ReportFrames("before the break-up", s_frames);
        if (!s_breakupFrames.empty())
            ReportFrames("during the break-up", s_breakupFrames);
    } else {
        ReportFrames(nullptr, s_frames);
        std::printf("ships alive %d -> %d, most bullets in flight %d, hits %d, fighters destroyed %d\n",
                    s_shipsAtStart, s_shipsAtEnd, s_mostBullets, s_hits, s_destroyed);
    }
    std::string clean = "rm -rf '" + root + "'";
    bool cleaned = std::system(clean.c_str()) == 0;
    if (s_breakup) {
        std::vector<double> before, during;
        for (const tFrame& f : s_frames)
            before.push_back(f.whole);
        for (const tFrame& f : s_breakupFrames)
            during.push_back(f.whole);
        if (s_freighter < 0 || during.empty() || CapitalShip(s_freighter)) {
            std::fflush(stdout);
            std::fprintf(stderr, "game_bench: FAILED: the freighter of %s did not break up within %.0f s\n",
                         s_level.c_str(), kBreakupLimit);
            return 1;
        }
        std::printf("worst frame of the break-up: %.1f times the median frame before\n",
                    *std::max_element(during.begin(), during.end()) / Median(before));
        return cleaned ? 0 : 1;
    }
    if (!s_mostBullets || !s_hits || !s_destroyed) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     "game_bench: FAILED: the battle did not fight in the measured %.0f s (%d bullets in flight at "
                     "most, %d hits, %d fighters destroyed): these are not the figures of a battle\n",
                     s_seconds, s_mostBullets, s_hits, s_destroyed);
        return 1;
    }
    return cleaned ? 0 : 1;
}
