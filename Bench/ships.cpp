// A battle of AI ships in two factions: 50, then 200 ships with guns and rocket pods fight for
// 60 simulated seconds at 50 frames a second (physics, AI pairs and brains, bullets, rockets; no
// renderer). Reports milliseconds of simulation per frame, median and worst, and the cost per
// frame relative to n log n from the smaller fleet to the larger. Rockets are counted by object
// ID, so a rocket whose ID is taken again by a later one counts once.
#include "Core/Random.h"
#include "Engine/Scripter.h"
#include "Mesh/MeshDummy.h"
#include "Script/Runtime/ClassManager.h"
#include "Ships/AI.h"
#include "Ships/Ships.h"
#include "Support/WorldHarness.h"
#include "World/Bullets.h"
#include "World/Location.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr float kDt = 0.02f;
constexpr float kSeconds = 60.0f;

float Unit() { return Random15() * (1.0f / RANDOM_MAX); }

// A sphere model of radius 5 with a gun and a rocket pod on its nose.
void Arm(cBaseEntity* e)
{
    auto* model = new cSphereModel(5.0f);
    model->mesh->CreateStatics(2);
    const char* names[2] = {"Gun", "Pod"};
    for (int i = 0; i < 2; ++i) {
        auto* d = new cMeshDummy;
        d->SetName(names[i]);
        d->pos = {0, float(i) * -2.0f, 6};
        d->axisX = g_vecAxisX;
        d->axisY = g_vecAxisY;
        d->axisZ = g_vecAxisZ;
        model->mesh->statics->Append(d);
    }
    delete e->m_model;
    e->m_model = model;
    e->m_radius = 5.0f;
}

struct tResult {
    double median, worst;
    int survivors, rockets;
};

tResult Battle(int ships)
{
    cWorldHarness world(true);
    g_location->SetNrFactions(2);
    cAIFaction* sides[2];
    for (cAIFaction*& f : sides) {
        cObjRecord* r = g_classManager->GetObject(cWorldHarness::Create("cAIFaction", 1));
        f = r ? dynamic_cast<cAIFaction*>(r->ResolveNative()) : nullptr;
    }
    g_location->SetFactionStatus(0, 1, FAC_ST_ENEMY);
    int laser = g_bulletManager->AddBulletType(0, "laser", 3.0f, 600.0f, 1.0f, 1.0f, 10.0f, 0.0f, 0,
                                               BULLET_FLAGR_LASER, "", nullptr, nullptr, nullptr, nullptr, nullptr);
    int rocket = g_bulletManager->AddBulletType(0, "rocket", 8.0f, 300.0f, 1.0f, 300.0f, 40.0f, 16.0f, 0, 0, "",
                                                "cObjRocket", nullptr, nullptr, nullptr, nullptr);
    cWorldHarness::Import("cObjRocket");
    std::vector<cObjShip*> fleet;
    for (int i = 0; i < ships; ++i) {
        auto* s = dynamic_cast<cObjShip*>(world.Spawn("cObjShip"));
        int side = i & 1;
        Arm(s);
        s->SetPos({(Unit() - 0.5f) * 600.0f, (Unit() - 0.5f) * 600.0f, (side ? 400.0f : -400.0f) + Unit() * 200.0f});
        s->SetMaxSpeed(60.0f);
        s->SetMaxHull(100.0f);
        s->SetNrPrimary(1);
        s->AddWeapon(ITM_WEAPON_LASER, 0.25f, 2.0f, laser, "Gun", 0);
        s->AddWeapon(ITM_WEAPON_LAUNCHER, 5.0f, 0.0f, rocket, "Pod", 0);
        s->SetFaction(side, 1);
        fleet.push_back(s);
    }
    for (cAIFaction* f : sides)
        f->Attack();
    std::vector<double> frameMs;
    std::vector<int> ids;
    for (cObjShip* s : fleet)
        ids.push_back(s->m_objectID);
    std::vector<bool> seen;
    int rockets = 0;
    for (float t = 0; t < kSeconds; t += kDt) {
        auto t0 = std::chrono::steady_clock::now();
        // Pods fire at an aligned target, as a pilot would; guns fire through the ships' own update.
        for (int id : ids)
            if (auto* s = dynamic_cast<cObjShip*>(EntityByID(id));
                s && !s->WillDie() && (s->m_ctrlFlags & SHIPCTRL_ATTACKING) && (s->m_brainFlags & SHIPBRAIN_ALIGNED))
                s->FireSecondary();
        world.Frame(kDt);
        frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        // Rockets live for seconds: a look each second counts every one launched.
        if (frameMs.size() % 50 == 0)
            for (int id = 0; id <= g_classManager->LastIndex(); ++id)
                if (g_classManager->GetObject(id) && g_classManager->IsBasedOn(id, "cObjRocket")) {
                    if (seen.size() <= size_t(id))
                        seen.resize(size_t(id) + 1, false);
                    if (!seen[size_t(id)]) {
                        seen[size_t(id)] = true;
                        ++rockets;
                    }
                }
    }
    int survivors = 0;
    for (int id : ids)
        survivors += EntityByID(id) != nullptr;
    std::sort(frameMs.begin(), frameMs.end());
    return {frameMs[frameMs.size() / 2], frameMs.back(), survivors, rockets};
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
