#include "Mesh/TmpFX.h"

#include <new>

IMPLEMENT_REPLICATOR(cObjTmpFX, cBaseClass)
EXPORT_PARENT_ONLY(cObjTmpFX, cBaseClass)
