// Level geometry of some 50,000 triangles: rays per second through its octree against a linear
// scan of the same triangles for the nearest hit, swept spheres through the tree, and the time
// the builder takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Mesh/Mesh.h"
#include "Mesh/OctBuilder.h"
#include "Mesh/OctKeeper.h"
#include "Support/LevelSoup.h"

namespace {

struct tRay {
    tVector3 from, to;
};

// Holds a triangle with its unit normal n and plane offset d = n·a. A point p lies on the plane
// when n·p equals d and in front of it when n·p is greater than d.
struct tPlaneTri {
    tVector3 a, b, c, n;
    float d;
};

// The level is built with fixed seeds (7 for the soup, 5 for the rays), so every benchmark and
// every run sees the same triangles and rays. A failed octree build aborts the program.
struct tBenchLevel {
    tLevelSoup soup = MakeLevelSoup(50000, 7);
    cOctKeeper oct;
    std::vector<tRay> rays;
    std::vector<tPlaneTri> flat;

    tBenchLevel()
    {
        std::string error;
        if (!BuildOctree(soup.triangles, soup.shaders, {}, &oct, &error))
            std::abort();
        std::mt19937 rng(5);
        auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
        for (int i = 0; i < 4096; ++i) {
            tVector3 from = {uni(soup.lo[0], soup.hi[0]), uni(soup.lo[1], soup.hi[1] + 10), uni(soup.lo[2], soup.hi[2])};
            // Odd rays may point up or down, while even rays have a y in [-1, 0] and so run level
            // or downward.
            tVector3 d = {uni(-1, 1), uni(-1, i % 2 ? 1 : 0), uni(-1, 1)};
            // Dividing by the direction's length makes each segment 1 to 300 units long, and the
            // 1e-6 keeps a zero direction from dividing by zero.
            float len = uni(1, 300) / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z + 1e-6f);
            rays.push_back({from, {from.x + d.x * len, from.y + d.y * len, from.z + d.z * len}});
        }
        for (const tOctTriangle& t : soup.triangles) {
            tVector3 a = {t.v[0].x, t.v[0].y, t.v[0].z}, b = {t.v[1].x, t.v[1].y, t.v[1].z},
                     c = {t.v[2].x, t.v[2].y, t.v[2].z};
            // The normal follows the winding a, b, c, which decides which side LinearRay counts as
            // the front.
            tVector3 n = Vec3Cross(Vec3Sub(b, a), Vec3Sub(c, a));
            Vec3Normalize(n);
            flat.push_back({a, b, c, n, Vec3Dot(n, a)});
        }
    }
};

const tBenchLevel& Level()
{
    // The level is allocated on the first call and never freed. Its construction runs before the
    // first timed loop that calls Level().
    static const tBenchLevel* level = new tBenchLevel;
    return *level;
}

// The nearest one-sided crossing over every triangle, as a mesh without a tree answers.
int LinearRay(const std::vector<tPlaneTri>& tris, const tVector3& from, const tVector3& to, float* fraction)
{
    // The value 2 means no hit, since every real crossing fraction lies in (0, 1].
    float best = 2;
    for (const tPlaneTri& t : tris) {
        float df = Vec3Dot(t.n, from) - t.d, dt = Vec3Dot(t.n, to) - t.d;
        if (!(df > 0 && dt <= 0))
            continue;
        // This is the fraction along the segment where it meets the plane; for example, df = 3 and
        // dt = -1 give 3 / 4 = 0.75.
        float f = df / (df - dt);
        if (f >= best)
            continue;
        tVector3 p = Vec3Add(from, Vec3Scale(Vec3Sub(to, from), f));
        // The point counts as inside when it lies on the inner side of all three edges, each
        // tested by the sign of the edge-to-point cross product along n.
        if (Vec3Dot(Vec3Cross(Vec3Sub(t.b, t.a), Vec3Sub(p, t.a)), t.n) >= 0 &&
            Vec3Dot(Vec3Cross(Vec3Sub(t.c, t.b), Vec3Sub(p, t.b)), t.n) >= 0 &&
            Vec3Dot(Vec3Cross(Vec3Sub(t.a, t.c), Vec3Sub(p, t.c)), t.n) >= 0)
            best = f;
    }
    *fraction = best;
    // Returns true only when some triangle was crossed; otherwise fraction stays at 2.
    return best <= 1;
}

void BM_OctreeRays(benchmark::State& state)
{
    const tBenchLevel& level = Level();
    cOctKeeper& oct = const_cast<cOctKeeper&>(level.oct);
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        // Both ray benchmarks cycle through the same 4096 rays in the same order, so their hit
        // shares can be compared.
        const tRay& r = level.rays[i++ % level.rays.size()];
        float fraction;
        hits += oct.RayHit(r.from, r.to, nullptr, nullptr, &fraction);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit share"] = (double)hits / (double)state.iterations();
}
BENCHMARK(BM_OctreeRays);

void BM_LinearRays(benchmark::State& state)
{
    const tBenchLevel& level = Level();
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        const tRay& r = level.rays[i++ % level.rays.size()];
        float fraction;
        hits += LinearRay(level.flat, r.from, r.to, &fraction);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit share"] = (double)hits / (double)state.iterations();
}
BENCHMARK(BM_LinearRays);

void BM_OctreeSweeps(benchmark::State& state)
{
    const tBenchLevel& level = Level();
    cOctKeeper& oct = const_cast<cOctKeeper&>(level.oct);
    size_t i = 0;
    for (auto _ : state) {
        const tRay& r = level.rays[i++ % level.rays.size()];
        // Moves of at most 20 units, as bodies make in a frame or a few.
        tVector3 d = Vec3Sub(r.to, r.from);
        float len = std::sqrt(Vec3Dot(d, d));
        tVector3 point, normal;
        tCollQuery q{};
        q.start = r.from;
        // For example, a 150-unit ray is scaled by 20/150 to a 20-unit move, while a 10-unit ray
        // gives min(1, 2) = 1 and keeps its full length.
        q.end = Vec3Add(r.from, Vec3Scale(d, std::min(1.0f, 20 / len)));
        q.radius = 1;
        q.point = &point;
        q.normal = &normal;
        benchmark::DoNotOptimize(oct.SphereLineColl(&q));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OctreeSweeps);

void BM_BuildLevel(benchmark::State& state)
{
    const tBenchLevel& level = Level();
    for (auto _ : state) {
        cOctKeeper oct;
        std::string error;
        benchmark::DoNotOptimize(BuildOctree(level.soup.triangles, level.soup.shaders, {}, &oct, &error));
    }
    // Items are triangles built, so the items-per-second figure is triangles per second.
    state.SetItemsProcessed(state.iterations() * (int64_t)level.soup.triangles.size());
}
BENCHMARK(BM_BuildLevel)->Unit(benchmark::kMillisecond);

}  // namespace
