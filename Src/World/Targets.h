// Targets, triggers and signal posters.
#pragma once
#include "Script/Runtime/BaseClass.h"

class cObjTarget : public cBaseClass {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};

class cObjTrigger : public cObjTarget {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};

class cObjMobTrigger : public cObjTrigger {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};

class cObjSignaler : public cObjTarget {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};
