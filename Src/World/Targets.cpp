#include "World/Targets.h"

#include <new>

IMPLEMENT_REPLICATOR(cObjTarget, cBaseClass)
EXPORT_PARENT_ONLY(cObjTarget, cBaseClass)

IMPLEMENT_REPLICATOR(cObjTrigger, cObjTarget)
EXPORT_PARENT_ONLY(cObjTrigger, cObjTarget)

IMPLEMENT_REPLICATOR(cObjMobTrigger, cObjTrigger)
EXPORT_PARENT_ONLY(cObjMobTrigger, cObjTrigger)

IMPLEMENT_REPLICATOR(cObjSignaler, cObjTarget)
EXPORT_PARENT_ONLY(cObjSignaler, cObjTarget)
