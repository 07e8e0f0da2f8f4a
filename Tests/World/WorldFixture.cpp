#include "WorldFixture.h"

#include <new>

IMPLEMENT_REPLICATOR(cTestRock, cBaseEntity)
EXPORT_PARENT_ONLY(cTestRock, cBaseEntity)

void RegisterWorldTestClasses()
{
    RegisterGameClasses();
    cTestRock::Register();
}

void s_MakeBody(int id, float mass, float radius, float x, float vx)
{
    if (cBaseEntity* e = EntityByID(id))
        cWorldHarness::MakeBody(e, mass, radius, {x, 0, 0}, {vx, 0, 0});
}
