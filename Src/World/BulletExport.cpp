#include "World/BulletExport.h"

#include "Core/Log.h"
#include "Core/NotThereYet.h"
#include "Script/Runtime/ExportRows.h"

int p_coll = 1;

void BulletManExport()
{
    static const tConstRow constants[] = {{"BULLET_FLAGR_GLOWS", 0x10000},
                                          {"BULLET_FLAGR_LASER", 0x20000},
                                          {"TWEAPON_PRIMARY", 0},
                                          {"TWEAPON_SECONDARY", 1},
                                          {"TWEAPON_TURRET", 2}};
    ExportNative<&AddBulletType>("AddBulletType");
    ExportConstants(constants);
    ExportNative<&AddShipTemplate>("AddShipTemplate");
    ExportNative<&SetWeaponOnDummy>("SetWeaponOnDummy");
}

int AddBulletType(int, const char*, float, float, float, float, float, float, int, int, const char*, const char*,
                  const char*, const char*, const char*, const char*)
{
    NotThereYet(LOG_GAME, "AddBulletType");
    return -1;
}

void AddShipTemplate(const char*, const char*)
{
    NotThereYet(LOG_GAME, "AddShipTemplate");
}

void SetWeaponOnDummy(const char*, int)
{
    NotThereYet(LOG_GAME, "SetWeaponOnDummy");
}
