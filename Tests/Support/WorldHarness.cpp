/*
 * Supplies the headless world that tests run in. cWorldHarness seeds the global state and starts
 * the physics manager, plus a location if asked, on construction. On destruction it removes all
 * objects, ends physics and restores the camera mode it saved. Frame advances one step and Run
 * repeats it. cSphereModel answers sphere and ray queries exactly for a sphere centred on its
 * origin, on top of the box mesh that cOwnMeshModel builds and owns. MakeBody fits an entity with
 * that model and a physics body.
 */
#include "Support/WorldHarness.h"

#include "Core/Random.h"
#include "Core/StrHash.h"
#include "Script/Runtime/Export.h"
#include "Script/Runtime/Replicator.h"
#include "Script/Runtime/ClassManager.h"
#include "World/CameraControl.h"
#include "World/Location.h"
#include "World/Phys.h"
#include "World/PhysMan.h"

cOwnMeshModel::cOwnMeshModel(const tVector3& boxMin, const tVector3& boxMax)
{
    mesh = new cMesh;
    // The bound's order: corner 0 the maximum, 6 the minimum.
    const tVector3 &a = boxMin, &b = boxMax;
    const tVector3 corners[8] = {{b.x, b.y, b.z}, {a.x, b.y, b.z}, {a.x, a.y, b.z}, {b.x, a.y, b.z},
                                 {b.x, b.y, a.z}, {a.x, b.y, a.z}, {a.x, a.y, a.z}, {b.x, a.y, a.z}};
    mesh->SetBound(corners);
}

cSphereModel::cSphereModel(float r) : cOwnMeshModel({-r, -r, -r}, {r, r, r}), radius(r)
{
    mesh->radius = r;
}

int cSphereModel::SphereColl(tCollQuery* qp)
{
    tCollQuery& q = *qp;
    // q.end is measured from the sphere's centre. There is contact when its length is below the
    // sum of the two radii.
    float reach = radius + q.radius;
    float d2 = Vec3LengthSq(q.end);
    // Squared lengths avoid a square root. With radius 1, query radius 0.5 and end at distance
    // 1.2: 1.44 < 2.25, a hit at t 0.
    if (d2 >= reach * reach)
        return 0;
    tVector3 n = q.end;
    Vec3Normalize(n);
    q.t = 0.0f;
    *q.normal = n;
    *q.point = Vec3Scale(n, radius);
    return 1;
}

int cSphereModel::SphereLineColl(tCollQuery* qp)
{
    tCollQuery& q = *qp;
    // |start + t move| = reach, the first root in [0, 1].
    float reach = radius + q.radius;
    // Solves a t^2 + b t + c = 0 with a = |move|^2, taking the smaller root.
    float a = q.moveLenSq;
    float b = 2.0f * Vec3Dot(q.start, q.move);
    float c = Vec3LengthSq(q.start) - reach * reach;
    // A start already within reach is handed to SphereColl as a static overlap.
    if (c <= 0.0f)
        return SphereColl(qp);
    float disc = b * b - 4.0f * a * c;
    // No movement, or no real root, means the path never reaches the sphere.
    if (a <= 0.0f || disc < 0.0f)
        return 0;
    float t = (-b - std::sqrt(disc)) / (2.0f * a);
    // A t outside [0, 1] means the entry lies behind the start or past the move. For example,
    // start (3,0,0), move (-4,0,0), reach 1 give a 16, b -24, c 8, disc 64, t = (24-8)/32 = 0.5.
    if (t < 0.0f || t > 1.0f)
        return 0;
    tVector3 n = Vec3Add(q.start, Vec3Scale(q.move, t));
    Vec3Normalize(n);
    q.t = t;
    *q.normal = n;
    *q.point = Vec3Scale(n, radius);
    return 1;
}

int cSphereModel::RayHit(const tVector3& from, const tVector3& to, int, int, tVector3* point, tVector3* normal,
                         float* fraction)
{
    tVector3 d = Vec3Sub(to, from);
    float a = Vec3LengthSq(d), b = 2.0f * Vec3Dot(from, d), c = Vec3LengthSq(from) - radius * radius;
    float t = 0.0f;
    // When from is on or inside the sphere, t stays 0 and the hit is reported at from itself.
    if (c > 0.0f) {
        float disc = b * b - 4.0f * a * c;
        if (a <= 0.0f || disc < 0.0f)
            return 0;
        t = (-b - std::sqrt(disc)) / (2.0f * a);
        if (t < 0.0f || t > 1.0f)
            return 0;
    }
    tVector3 p = Vec3Add(from, Vec3Scale(d, t));
    // The normal points from the centre to the hit point.
    tVector3 n = p;
    Vec3Normalize(n);
    if (point)
        *point = p;
    if (normal)
        *normal = n;
    if (fraction)
        *fraction = t;
    return 1;
}

// Native classes are created only once a compiled unit imported them: the harness stands in
// for the level's units.
void cWorldHarness::Import(const char* cls)
{
    // An unknown class name, or no hash at all, leaves every flag unchanged.
    int classID = g_replicatorHash ? g_replicatorHash->Find(cls) : -1;
    if (classID >= 0 && (*g_replicators)[classID]->exportInf)
        (*g_replicators)[classID]->exportInf->flags |= 1;
}

static int CreateNative(const char* cls, int spawn)
{
    cWorldHarness::Import(cls);
    return g_classManager->CreateInstance(cls, spawn, 1);
}

cWorldHarness::cWorldHarness(bool makeLocation) : savedCamMode(cthirdperson)
{
    // The fixed seed and the zeroed game time and event flags give every test the same starting
    // state.
    g_random.Seed(cRandom::DEFAULT_SEED);
    g_gameTime = 0.0f;
    gEventFlags = 0;
    InitPhysManager();
    if (makeLocation) {
        locationID = CreateNative("cLocation", 1);
        cObjRecord* r = g_classManager->GetObject(locationID);
        // location stays null if no record exists or its native object is not a cLocation.
        location = r ? dynamic_cast<cLocation*>(r->ResolveNative()) : nullptr;
    }
}

cWorldHarness::~cWorldHarness()
{
    // Every object is removed before the physics manager ends, then the camera mode saved at
    // construction is restored.
    if (g_classManager)
        g_classManager->RemoveAllObjects(0);
    EndPhysManager();
    cthirdperson = savedCamMode;
}

void cWorldHarness::Frame(float dt)
{
    cBaseEntity::ClearRadarList();
    if (g_physManager)
        g_physManager->Update(dt < 0.5f ? dt : 0.5f);
    g_classManager->UpdateAll(dt);
    if (g_location && g_location->camera) {
        g_location->camera->Update(dt);
        g_location->camera->AppEffects(dt);
    }
    // Runs after the camera, last in the frame.
    g_classManager->Update();
}

void cWorldHarness::Run(float seconds, float dt)
{
    // The number of frames is seconds/dt rounded up; float rounding of the running sum can add one
    // more frame.
    for (float t = 0; t < seconds; t += dt)
        Frame(dt);
}

int cWorldHarness::Create(const char* cls, int spawn)
{
    return CreateNative(cls, spawn);
}

cBaseEntity* cWorldHarness::Spawn(const char* cls)
{
    int id = CreateNative(cls, 1);
    return EntityByID(id);
}

void cWorldHarness::MakeBody(cBaseEntity* e, float mass, float radius, const tVector3& pos, const tVector3& vel)
{
    e->SetPos(pos);
    // Passes radius for all three extents of the body.
    e->CreatePhysObj(mass, radius, radius, radius);
    e->m_phys->Vel() = vel;
    e->m_phys->linDamping = 0.0f;
    // The old model is deleted and replaced, and m_radius is set to match the new sphere.
    delete e->m_model;
    e->m_model = new cSphereModel(radius);
    e->m_radius = radius;
    e->AddPhysics();
}
