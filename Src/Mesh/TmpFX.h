// Temporary effect objects.
#pragma once
#include "Script/Runtime/BaseClass.h"

class cObjTmpFX : public cBaseClass {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
};
