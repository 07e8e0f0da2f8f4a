// Entities that mesh dummies spawn (turrets and the like): placed at the dummy, updated and
// drawn by it rather than by the class manager.
#include "World/DummyEntities.h"

#include "Mesh/DummyHooks.h"
#include "World/Entity.h"
#include "World/Phys.h"

namespace {

cBaseEntity* AsEntity(cBaseClass* object)
{
    return dynamic_cast<cBaseEntity*>(object);
}

}  // namespace

void InstallDummyEntityHooks()
{
    tDummyEntityHooks& h = g_dummyEntityHooks;
    h.place = [](cBaseClass* object, const tVector3& p, const tVector3& x, const tVector3& y, const tVector3& z) {
        cBaseEntity* e = AsEntity(object);
        if (!e)
            return;
        e->SetPos(p);
        tVector3 nx = x;
        Vec3Normalize(nx);
        if (e->m_phys) {
            e->m_phys->SetAxisZ(z);
            e->m_phys->SetAxisY(y);
            e->m_phys->SetAxisX(nx);
        } else {
            e->m_axisZ = z;
            e->m_axisY = y;
            e->m_axisX = nx;
        }
    };
    h.download = [](cBaseClass* object, const uint8_t* block, int size) {
        // A turret, for one, reads its models and parameters from the block.
        if (cBaseEntity* e = AsEntity(object))
            e->Download(const_cast<uint8_t*>(block), size);
    };
    h.update = [](cBaseClass* object, const tMatrix4* parent, float dt) {
        if (!object)
            return;
        // The entity poses itself in the frame of the model that carries it.
        if (cBaseEntity* e = AsEntity(object); e && parent)
            e->m_parentMatrix = parent;
        object->Update(dt);
    };
    h.draw = [](cBaseClass* object) {
        if (object)
            object->Draw();
    };
}
