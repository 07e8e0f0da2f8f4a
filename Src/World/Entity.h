// Entities: the script-visible objects that live in the world.
#pragma once
#include "Script/Runtime/BaseClass.h"

class cBaseEntity : public cBaseClass {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};

class cObjPlanet : public cBaseEntity {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};

class cObjCamera : public cBaseEntity {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};
