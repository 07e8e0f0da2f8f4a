/*
 * Registers replicators for cAIFaction, cAITask, cTaskFace and cTaskApproach, exporting each
 * through its parent class only.
 */
#include "Ships/AI.h"

#include <new>

IMPLEMENT_REPLICATOR(cAIFaction, cBaseClass)
EXPORT_PARENT_ONLY(cAIFaction, cBaseClass)

IMPLEMENT_REPLICATOR(cAITask, cBaseClass)
EXPORT_PARENT_ONLY(cAITask, cBaseClass)

IMPLEMENT_REPLICATOR(cTaskFace, cAITask)
EXPORT_PARENT_ONLY(cTaskFace, cAITask)

IMPLEMENT_REPLICATOR(cTaskApproach, cAITask)
EXPORT_PARENT_ONLY(cTaskApproach, cAITask)
