// Factions and AI tasks.
#pragma once
#include "Script/Runtime/BaseClass.h"

class cAIFaction : public cBaseClass {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};

class cAITask : public cBaseClass {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};

class cTaskFace : public cAITask {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};

class cTaskApproach : public cAITask {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};
