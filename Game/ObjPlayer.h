// The player's ship and its turret: the game's own native script classes.
#pragma once
#include "Ships/Ships.h"

class cObjPlayer : public cObjShip {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};

class cPlayerTurret : public cObjPlayer {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};

// The game's registrar: hand it to RegisterNativeClasses before the runtime starts.
void RegisterGameClasses();
