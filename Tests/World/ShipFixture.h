// Ship tests: spawned ships and the forces and torques queued on their bodies.
#pragma once
#include "Ships/Ships.h"
#include "World/Phys.h"
#include "WorldFixture.h"

class ShipWorldTest : public LocatedWorldTest {
protected:
    cObjShip* NewShip()
    {
        cObjShip* s = dynamic_cast<cObjShip*>(world->Spawn("cObjShip"));
        EXPECT_NE(s, nullptr);
        return s;
    }
    static cPhysObj* Body(cBaseEntity* s) { return dynamic_cast<cPhysObj*>(s->m_phys); }
    // The forces or torques queued on the body since the last physics step, summed.
    static tVector3 Force(cBaseEntity* s) { return Body(s)->forces.Sum(); }
    static tVector3 Torque(cBaseEntity* s) { return Body(s)->torques.Sum(); }
    static void Clear(cBaseEntity* s)
    {
        Body(s)->forces.last = -1;
        Body(s)->torques.last = -1;
    }
    // Row i of the body's orientation: right, up, forward.
    static tVector3 Row(cBaseEntity* s, int i)
    {
        const tMatrix3& o = s->m_phys->Orient();
        return {o.m[i][0], o.m[i][1], o.m[i][2]};
    }
};
