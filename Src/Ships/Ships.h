// Ships, capital ships, turrets, rockets and asteroid fields.
#pragma once
#include "World/Entity.h"

class cObjShip : public cBaseEntity {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};

class cObjCapitalShip : public cObjShip {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};

class cObjTurret : public cBaseEntity {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};

class cObjRocket : public cBaseEntity {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};

class cObjAField : public cBaseEntity {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};
