// A battle of AI ships in two factions: 50, then 200 ships with guns and rocket pods fight for
// 60 simulated seconds at 50 frames a second (physics, AI pairs and brains, bullets, rockets; no
// renderer). Reports milliseconds of simulation per frame, median and worst, and the cost per
// frame relative to n log n from the smaller fleet to the larger.
#include "Core/Random.h"
#include "Engine/Scripter.h"
#include "Script/Runtime/ClassManager.h"
#include "Support/ShipBattle.h"
#include "Support/WorldHarness.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr float kDt = 0.02f;
constexpr float kSeconds = 60.0f;

struct tResult {
    double median, worst;
    int survivors, rockets;
};

tResult Battle(int ships)
{
    cWorldHarness world(true);
    cShipBattle battle(world, ships);
    std::vector<double> frameMs;
    for (float t = 0; t < kSeconds; t += kDt) {
        auto t0 = std::chrono::steady_clock::now();
        battle.Frame(kDt);
        frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (frameMs.size() % 50 == 0)
            battle.CountRockets();
    }
    std::sort(frameMs.begin(), frameMs.end());
    return {frameMs[frameMs.size() / 2], frameMs.back(), battle.Survivors(), battle.rockets};
}

}  // namespace

int main()
{
    RegisterNativeClasses(nullptr);
    g_classManager = new cClassManager;
    if (g_classManager->RegisterClassExports() != 1) {
        std::fprintf(stderr, "the native classes did not register\n");
        return 1;
    }
    std::printf("%6s %12s %12s %10s %8s\n", "ships", "median ms", "worst ms", "survivors", "rockets");
    const int sizes[2] = {50, 200};
    double medians[2];
    for (int k = 0; k < 2; ++k) {
        g_random.Seed(cRandom::DEFAULT_SEED);
        tResult r = Battle(sizes[k]);
        medians[k] = r.median;
        std::printf("%6d %12.3f %12.3f %10d %8d\n", sizes[k], r.median, r.worst, r.survivors, r.rockets);
    }
    double nlogn = (200.0 * std::log(200.0)) / (50.0 * std::log(50.0));
    std::printf("median growth 50 -> 200: %.2fx (n log n: %.2fx, n^2: 16x)\n", medians[1] / medians[0], nlogn);
    delete g_classManager;
    return 0;
}
