// The headless world: fixed frame time, the random generator reset, a renderer that
// records and draws nothing, no window and no sound. Scripted frames run in the order of
// the game's frame: radar list, physics, object updates, camera, deferred removals.
#pragma once
#include "Support/FakeRender.h"
#include "World/Entity.h"

#include <cmath>

class cLocation;

// A model of its own box-shaped mesh (no levels, no collision data), which it owns.
class cOwnMeshModel : public cModel {
public:
    cOwnMeshModel(const tVector3& boxMin, const tVector3& boxMax);
    ~cOwnMeshModel() override { delete mesh; }
};

// A model that is a sphere about the entity's origin: answers the pair tests exactly.
class cSphereModel : public cOwnMeshModel {
public:
    explicit cSphereModel(float r);
    void SetLODDistance(float d) override { lodDistSq = d; }
    int SphereColl(tCollQuery* q) override;
    int SphereLineColl(tCollQuery* q) override;
    // The first point where the segment enters the sphere; a start inside hits there.
    int RayHit(const tVector3& from, const tVector3& to, int word1, int flags, tVector3* point, tVector3* normal,
               float* fraction) override;

    float radius;
    float lodDistSq = -1.0f;
};

class cWorldHarness {
public:
    static constexpr float kFrame = 1.0f / 60.0f;

    // Needs g_classManager; makes the physics manager and, unless told not to, a location.
    explicit cWorldHarness(bool makeLocation = true);
    ~cWorldHarness();
    cWorldHarness(const cWorldHarness&) = delete;
    cWorldHarness& operator=(const cWorldHarness&) = delete;

    void Frame(float dt = kFrame);
    void Run(float seconds, float dt = kFrame);

    // An object of a script or native class, its ID or -1.
    static int Create(const char* cls, int spawn);
    // Marks a native class as imported by a unit, so the class manager makes it by name.
    static void Import(const char* cls);
    // A managed entity of a native class, spawned; null on failure.
    cBaseEntity* Spawn(const char* cls = "cBaseEntity");
    // Gives an entity a box body and a sphere model, at a position with a velocity.
    static void MakeBody(cBaseEntity* e, float mass, float radius, const tVector3& pos, const tVector3& vel);

    cFakeRender render;
    cLocation* location = nullptr;
    int locationID = -1;

private:
    int savedCamMode;
};
