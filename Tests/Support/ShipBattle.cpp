/*
 * Sets up and runs a two-faction AI ship battle in a world harness. The constructor makes two
 * factions hostile, registers a laser and a rocket bullet type, spawns ships that alternate
 * between the sides, and then orders both factions to attack. Ships are kept only by object ID, so
 * Frame and Survivors look each one up again and skip the ones that are gone.
 */
#include "Support/ShipBattle.h"

#include "Core/Random.h"
#include "Mesh/MeshDummy.h"
#include "Script/Runtime/ClassManager.h"
#include "Ships/AI.h"
#include "Ships/Ships.h"
#include "Support/WorldHarness.h"
#include "World/Bullets.h"
#include "World/Location.h"

namespace {

// Scales Random15 by 1/RANDOM_MAX to give a fraction used for random placement.
float Unit() { return Random15() * (1.0f / RANDOM_MAX); }

// A sphere model of radius 5 with a gun and a rocket pod on its nose.
void Arm(cBaseEntity* e)
{
    auto* model = new cSphereModel(5.0f);
    // Two statics: index 0 becomes the gun dummy at (0,0,6), index 1 the pod at (0,-2,6), both
    // beyond the radius-5 sphere.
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
    // The entity owns its model, so the previous one is freed before the sphere replaces it.
    delete e->m_model;
    e->m_model = model;
    e->m_radius = 5.0f;
}

}  // namespace

cShipBattle::cShipBattle(cWorldHarness& w, int ships) : world(w)
{
    g_location->SetNrFactions(2);
    cAIFaction* sides[2];
    for (cAIFaction*& f : sides) {
        cObjRecord* r = g_classManager->GetObject(cWorldHarness::Create("cAIFaction", 1));
        f = r ? dynamic_cast<cAIFaction*>(r->ResolveNative()) : nullptr;
    }
    // Factions 0 and 1 are set as enemies, matching the two sides chosen by i & 1 below.
    g_location->SetFactionStatus(0, 1, FAC_ST_ENEMY);
    laser = g_bulletManager->AddBulletType(0, "laser", 3.0f, 600.0f, 1.0f, 1.0f, 10.0f, 0.0f, 0, BULLET_FLAGR_LASER,
                                           "", nullptr, nullptr, nullptr, "gunfire", "gunhit");
    rocket = g_bulletManager->AddBulletType(0, "rocket", 8.0f, 300.0f, 1.0f, 300.0f, 40.0f, 16.0f, 0, 0, "",
                                            "cObjRocket", nullptr, nullptr, nullptr, nullptr);
    cWorldHarness::Import("cObjRocket");
    for (int i = 0; i < ships; ++i) {
        auto* s = dynamic_cast<cObjShip*>(world.Spawn("cObjShip"));
        // Even spawn indices go to side 0 and odd ones to side 1, so the fleets differ in size by
        // at most one.
        int side = i & 1;
        Arm(s);
        // x and y fall in [-300,300]; z falls in [400,600] for side 1 and [-400,-200] for side 0,
        // so the fleets sit about 800 apart.
        s->SetPos({(Unit() - 0.5f) * 600.0f, (Unit() - 0.5f) * 600.0f, (side ? 400.0f : -400.0f) + Unit() * 200.0f});
        s->SetMaxSpeed(60.0f);
        s->SetMaxHull(100.0f);
        s->SetNrPrimary(1);
        // The mount names must match the dummy names "Gun" and "Pod" made by Arm.
        s->AddWeapon(ITM_WEAPON_LASER, 0.25f, 2.0f, laser, "Gun", 0);
        s->AddWeapon(ITM_WEAPON_LAUNCHER, 5.0f, 0.0f, rocket, "Pod", 0);
        s->SetFaction(side, 1);
        ids.push_back(s->m_objectID);
    }
    for (cAIFaction* f : sides)
        f->Attack();
}

void cShipBattle::Frame(float dt)
{
    // Rockets are fired only by ships that still live, are attacking and are aligned on their
    // target.
    for (int id : ids)
        if (auto* s = dynamic_cast<cObjShip*>(EntityByID(id));
            s && !s->WillDie() && (s->m_ctrlFlags & SHIPCTRL_ATTACKING) && (s->m_brainFlags & SHIPBRAIN_ALIGNED))
            s->FireSecondary();
    world.Frame(dt);
}

int cShipBattle::Survivors() const
{
    int n = 0;
    for (int id : ids)
        n += EntityByID(id) != nullptr;
    return n;
}

void cShipBattle::CountRockets()
{
    // Every class manager index up to and including LastIndex is checked, since rockets are
    // ordinary script objects.
    for (int id = 0; id <= g_classManager->LastIndex(); ++id)
        if (g_classManager->GetObject(id) && g_classManager->IsBasedOn(id, "cObjRocket")) {
            // The seen flags grow on demand to cover the highest rocket ID met so far.
            if (seen.size() <= size_t(id))
                seen.resize(size_t(id) + 1, false);
            if (!seen[size_t(id)]) {
                seen[size_t(id)] = true;
                ++rockets;
            }
        }
}
