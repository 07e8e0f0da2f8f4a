#include "World/Entity.h"

#include <new>

IMPLEMENT_REPLICATOR(cBaseEntity, cBaseClass)
EXPORT_PARENT_ONLY(cBaseEntity, cBaseClass)

IMPLEMENT_REPLICATOR(cObjPlanet, cBaseEntity)
EXPORT_PARENT_ONLY(cObjPlanet, cBaseEntity)

IMPLEMENT_REPLICATOR(cObjCamera, cBaseEntity)
EXPORT_PARENT_ONLY(cObjCamera, cBaseEntity)
