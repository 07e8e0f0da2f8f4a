// The location: the level object that runs the per-frame work of the world.
#pragma once
#include "Script/Runtime/BaseClass.h"

class cLocation : public cBaseClass {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};
