// An asteroid field of the demo rock with a viewer flying through it at ship speed: simulation
// milliseconds per frame (physics step and the field's update, rocks wrapping around the
// viewer) and rays per second through the field's RayHit. Reads the built data folder
// (Bin/../Data).
#include "Core/FileManager.h"
#include "Core/Random.h"
#include "Mesh/MeshManager.h"
#include "Ships/AsteroidField.h"
#include "Support/WorldHarness.h"
#include "World/Location.h"
#include "World/Phys.h"
#include "World/PhysMan.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>

namespace {

const float kShipSpeed = 100.0f;
const float kFrame = 1.0f / 60;

// The data folder, the mesh manager and a field of the demo rock about the origin.
struct tScene {
    tScene()
    {
        std::filesystem::path data = std::filesystem::read_symlink("/proc/self/exe").parent_path() / ".." / "Data";
        files.AddDir(data.string().c_str());
        g_fileManager = &files;
        g_meshManager = &meshes;
        g_random.Seed(cRandom::DEFAULT_SEED);
        g_gameTime = 0;
        InitPhysManager();
        field = std::make_unique<cObjAField>();
        field->SetPos({0, 0, -20000});
        field->SetFieldEnd(0, 0, 20000);
        field->SetFieldRange(20000);
        field->SetModel("asteroid.zdm");
        field->AddPhysics();
    }
    ~tScene()
    {
        g_viewEntity = nullptr;
        field.reset();
        EndPhysManager();
        g_meshManager = nullptr;
        g_fileManager = nullptr;
    }
    cFileManager files{".zip", ".get"};
    cMeshManager meshes;
    std::unique_ptr<cObjAField> field;
};

void BM_FlyThroughField(benchmark::State& state)
{
    double frameMs = 0, pairs = 0;
    long frames = 0;
    int wraps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<tScene>();
        if (!scene->field->GetModel()) {
            state.SkipWithError("no Data/Meshes/asteroid.zdm: build the meshes target");
            return;
        }
        // The viewer circles 400 units about the origin, where the physics measures view distance.
        cBaseEntity ship;
        cWorldHarness::MakeBody(&ship, 1, 5, {400, 0, 0}, g_vecZero);
        g_physManager->AddObject(ship.m_phys);
        g_viewEntity = &ship;
        state.ResumeTiming();
        for (int f = 0; f < 1200; ++f) {
            auto t0 = std::chrono::steady_clock::now();
            float a = std::atan2(ship.m_pos.z, ship.m_pos.x) + 1.5707963f;
            ship.m_phys->Vel() = {std::cos(a) * kShipSpeed, 0.1f * kShipSpeed, std::sin(a) * kShipSpeed};
            g_physManager->Update(kFrame);
            ship.m_pos = ship.m_phys->Pos();
            scene->field->Update(kFrame);
            g_gameTime += kFrame;
            frameMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            pairs += g_physManager->pairsTested;
            ++frames;
            for (const tAsteroid& r : scene->field->asteroids)
                wraps += (r.flags & AST_FLAG_WRAP) != 0;
            // Nothing draws here: the pending wraps finish at once.
            for (tAsteroid& r : scene->field->asteroids)
                if (r.flags & AST_FLAG_WRAP)
                    r.alpha = 0;
        }
        state.PauseTiming();
        g_physManager->RemObject(ship.m_phys);
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["ms_per_frame"] = frameMs / frames;
    state.counters["pairs_per_frame"] = pairs / frames;
    state.counters["wrap_frames"] = double(wraps) / state.iterations();
}
BENCHMARK(BM_FlyThroughField)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RaysThroughField(benchmark::State& state)
{
    tScene scene;
    if (!scene.field->GetModel()) {
        state.SkipWithError("no Data/Meshes/asteroid.zdm: build the meshes target");
        return;
    }
    scene.field->Update(kFrame);
    long hits = 0;
    tVector3 point, normal;
    for (auto _ : state) {
        tVector3 dir = {Random15() - 16384.0f, Random15() - 16384.0f, Random15() - 16384.0f};
        Vec3Normalize(dir);
        hits += scene.field->RayHit(g_vecZero, Vec3Scale(dir, 1500), 1500, 1, &point, &normal);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_fraction"] = double(hits) / state.iterations();
}
BENCHMARK(BM_RaysThroughField);

}  // namespace
