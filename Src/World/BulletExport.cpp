/*
 * Script-facing entry points for bullet types and ship templates. BulletManExport registers the
 * three natives and five constants. AddBulletType and AddShipTemplate create their global manager
 * on first call, while SetWeaponOnDummy requires the templates to exist already.
 */
#include "World/BulletExport.h"

#include "Core/Log.h"
#include "Script/Runtime/ExportRows.h"
#include "World/Bullets.h"
#include "World/ShipTemplates.h"

#include <new>

// Starts at 1, so collision runs until a script clears it.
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

int AddBulletType(int kind, const char* name, float life, float speed, float size, float spacing, float damage,
                  float energy, int colour, int flags, const char* shader, const char* instanceClass,
                  const char* model, const char* impactFX, const char* fireSound, const char* impactSound)
{
    // Created with nothrow: a failed allocation returns -1, the same result as a failed type add.
    if (!g_bulletManager)
        g_bulletManager = new (std::nothrow) cBulletManager;
    if (!g_bulletManager)
        return -1;
    return g_bulletManager->AddBulletType(kind, name, life, speed, size, spacing, damage, energy, colour, flags, shader,
                                          instanceClass, model, impactFX, fireSound, impactSound);
}

void AddShipTemplate(const char* name, const char* model)
{
    if (!g_shipTemplates)
        g_shipTemplates = new cShipTemplates;
    g_shipTemplates->AddShipTemplate(name, model);
}

void SetWeaponOnDummy(const char* dummy, int weapon)
{
    // Logged and ignored; the call is not kept for templates made later.
    if (!g_shipTemplates) {
        g_log.Print(LOG_TALVER, "Ship templates list not initialized!\n");
        return;
    }
    g_shipTemplates->SetWeaponOnDummy(dummy, weapon);
}
