// Particle systems at their fullest: 32 systems of 255 particles each (the pool size), updated
// and drawn into an in-memory renderer at 60 frames a second. The simulation allocates nothing:
// the benchmark reports heap blocks made per frame beside the time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "Core/Random.h"
#include "Mesh/MemRender.h"
#include "Mesh/Particles.h"

namespace {

long g_allocations = 0;

void BM_ParticleSystems(benchmark::State& state)
{
    cMemRender render;
    g_render = &render;
    render.localBillboardRight = g_vecAxisX;
    render.localBillboardUp = g_vecAxisY;
    g_random.Seed(cRandom::DEFAULT_SEED);
    std::vector<std::unique_ptr<cParticleSystem>> systems;
    for (int i = 0; i < 32; ++i) {
        auto s = std::make_unique<cParticleSystem>();
        s->params.rate = 400;
        s->params.lifeBase = 2.0f;
        s->params.lifeRange = 1.0f;
        s->params.spread = 45;
        s->params.speedBase = 5;
        s->params.accel = {0, -1, 0};
        s->Start({(float)i, 0, 0}, g_vecAxisY);
        systems.push_back(std::move(s));
    }
    for (auto& s : systems)
        for (int f = 0; f < 60; ++f)
            s->Update(1.0f / 60);
    long frames = 0, before = g_allocations;
    for (auto _ : state) {
        for (auto& s : systems) {
            s->Update(1.0f / 60);
            s->Draw();
        }
        ++frames;
    }
    state.counters["particles"] = (double)systems[0]->LiveCount() * (double)systems.size();
    state.counters["allocs/frame"] = frames ? (double)(g_allocations - before) / (double)frames : 0;
    g_render = nullptr;
}
BENCHMARK(BM_ParticleSystems)->Unit(benchmark::kMicrosecond);

}  // namespace

void* operator new(size_t n)
{
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
