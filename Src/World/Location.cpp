#include "World/Location.h"

#include <new>

IMPLEMENT_REPLICATOR(cLocation, cBaseClass)
EXPORT_PARENT_ONLY(cLocation, cBaseClass)
