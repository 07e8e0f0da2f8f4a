// Ship tests with arms: a sphere model whose mesh has static dummies (slots) and extra texts,
// bullet types, and effects that the test moves through their states.
#pragma once
#include "Mesh/MeshDummy.h"
#include "ShipFixture.h"
#include "World/Bullets.h"

#include <string>
#include <vector>

struct tSlotPlace {
    std::string name;
    tVector3 pos;
    uint32_t fxMask;
};

// An effect whose emission end and finish the test decides.
class cFakeFX : public iEntityFX {
public:
    int Finished() override { return state >= 2; }
    int EmitOver() override { return state >= 1; }
    void Update(float) override {}
    int state = 0;
};

class ShipArmsTest : public ShipWorldTest {
protected:
    void SetUp() override
    {
        ShipWorldTest::SetUp();
        s_made.clear();
        g_entityFXMaker = [](const char* name) -> iEntityFX* {
            if (std::string(name) == "missing.fxg")
                return nullptr;
            auto* fx = new cFakeFX;
            s_made.push_back({name, fx});
            return fx;
        };
    }
    void TearDown() override
    {
        g_entityFXMaker = nullptr;
        ShipWorldTest::TearDown();
    }
    // Gives the entity a sphere model of radius 5 with these slots (facing +z) and extra texts
    // (type, text) under id 0.
    static void Arm(cBaseEntity* e, const std::vector<tSlotPlace>& slots,
                    const std::vector<std::pair<int, std::string>>& extras = {})
    {
        auto* model = new cSphereModel(5.0f);
        if (!slots.empty())
            model->mesh->CreateStatics(int(slots.size()));
        for (const tSlotPlace& s : slots) {
            auto* d = new cMeshDummy;
            d->SetName(s.name.c_str());
            d->pos = s.pos;
            d->axisX = g_vecAxisX;
            d->axisY = g_vecAxisY;
            d->axisZ = g_vecAxisZ;
            d->fxMask = s.fxMask;
            model->mesh->statics->Append(d);
        }
        for (auto& x : extras)
            model->mesh->AddExtraString(0, x.first, x.second.c_str());
        delete e->m_model;
        e->m_model = model;
        e->m_radius = 5.0f;
    }
    // A bullet type: life, speed, magazine share, lock time (ms) and the class it launches.
    static int Type(float life, float speed, float share, int lockMs = 0, const char* cls = nullptr,
                    float damage = 10.0f)
    {
        return g_bulletManager->AddBulletType(0, "t", life, speed, 2.0f, 950.0f, damage, share, lockMs, 0, "",
                                              cls, nullptr, "impact.fxg", nullptr, nullptr);
    }
    // Live objects of the class or derived from it.
    static int Count(const char* cls)
    {
        int n = 0;
        for (int id = 0; id <= g_classManager->LastIndex(); ++id)
            n += g_classManager->GetObject(id) && g_classManager->IsBasedOn(id, cls);
        return n;
    }
    static inline std::vector<std::pair<std::string, cFakeFX*>> s_made;
};

// Frame steps a gun's pace must not follow: steps that divide a reload of 0.1 s, steps that
// divide nothing, and a step that changes every frame as the game's does. Each is played in turn.
struct tFrameSteps {
    const char* name;
    std::vector<float> steps;
};
inline const std::vector<tFrameSteps> kFrameSteps = {
    {"20 fps", {1.0f / 20}}, {"25 fps", {1.0f / 25}}, {"30 fps", {1.0f / 30}},   {"45 fps", {1.0f / 45}},
    {"50 fps", {1.0f / 50}}, {"60 fps", {1.0f / 60}}, {"75 fps", {1.0f / 75}},   {"120 fps", {1.0f / 120}},
    {"14 and 33 ms in turn", {0.014f, 0.033f}},
};

// Plays `seconds` of game time in the steps, calling step(dt) once a frame. The steps' float
// rounding must not add a frame (250 steps of 0.04f fall 2e-7 s short of 10 s).
template <class F>
void PlaySteps(const tFrameSteps& steps, double seconds, F step)
{
    double t = 0.0;
    for (size_t f = 0; t < seconds - 1e-4; ++f) {
        float dt = steps.steps[f % steps.steps.size()];
        step(dt);
        t += dt;
    }
}
