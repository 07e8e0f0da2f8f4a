// The physics manager on a field of 500 bodies: 100 static rocks and 400 movers, half of
// them ships, for 10 simulated seconds at 60 frames a second. Reports milliseconds per
// frame and pair tests per frame.
#include "Core/Random.h"
#include "Support/WorldHarness.h"
#include "World/Location.h"
#include "World/Phys.h"
#include "World/PhysMan.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// Scales Random15 by 1/RANDOM_MAX, so a draw of 0 gives 0 and a draw of RANDOM_MAX gives 1.
float Unit()
{
    return Random15() * (1.0f / RANDOM_MAX);
}

tVector3 InField(float half)
{
    return {(Unit() * 2 - 1) * half, (Unit() * 2 - 1) * half, (Unit() * 2 - 1) * half};
}

void BM_PhysicsField(benchmark::State& state)
{
    double frameMs = 0, pairs = 0;
    long frames = 0;
    for (auto _ : state) {
        // Setup is untimed, and reseeding with the game time reset builds the same field in each
        // of the three iterations.
        state.PauseTiming();
        g_random.Seed(cRandom::DEFAULT_SEED);
        g_gameTime = 0;
        InitPhysManager();
        std::vector<std::unique_ptr<cBaseEntity>> field;
        for (int i = 0; i < 500; ++i) {
            auto e = std::make_unique<cBaseEntity>();
            // Indices 0..99 are rocks. Of the 400 movers (100..499), the odd ones are ships, which
            // makes 200.
            bool rock = i < 100;
            if (!rock && (i & 1))
                e->m_flags |= ENTF_SHIP;
            float r = rock ? 20 + Unit() * 30 : 3 + Unit() * 5;
            tVector3 v = rock ? g_vecZero : Vec3Scale(InField(1), 60);
            cWorldHarness::MakeBody(e.get(), rock ? 45 : 1 + Unit() * 9, r, InField(600), v);
            if (rock)
                e->m_phys->flags |= PHYSF_STATIC | PHYSF_IMMOVABLE;
            field.push_back(std::move(e));
        }
        state.ResumeTiming();
        // 600 steps of 1/60 s make the 10 simulated seconds.
        for (int f = 0; f < 600; ++f) {
            auto t0 = std::chrono::steady_clock::now();
            g_physManager->Update(1.0f / 60);
            for (auto& e : field)
                e->Update(1.0f / 60);
            g_gameTime += 1.0f / 60;
            frameMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            pairs += g_physManager->pairsTested;
            ++frames;
        }
        state.PauseTiming();
        // The entities are cleared while the physics manager that made their bodies still exists.
        field.clear();
        EndPhysManager();
        state.ResumeTiming();
    }
    state.counters["ms_per_frame"] = frameMs / frames;
    state.counters["pairs_per_frame"] = pairs / frames;
}
BENCHMARK(BM_PhysicsField)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
