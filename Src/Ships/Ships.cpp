#include "Ships/Ships.h"

#include <new>

IMPLEMENT_REPLICATOR(cObjShip, cBaseEntity)
EXPORT_PARENT_ONLY(cObjShip, cBaseEntity)

IMPLEMENT_REPLICATOR(cObjCapitalShip, cObjShip)
EXPORT_PARENT_ONLY(cObjCapitalShip, cObjShip)

IMPLEMENT_REPLICATOR(cObjTurret, cBaseEntity)
EXPORT_PARENT_ONLY(cObjTurret, cBaseEntity)

IMPLEMENT_REPLICATOR(cObjRocket, cBaseEntity)
EXPORT_PARENT_ONLY(cObjRocket, cBaseEntity)

IMPLEMENT_REPLICATOR(cObjAField, cBaseEntity)
EXPORT_PARENT_ONLY(cObjAField, cBaseEntity)
