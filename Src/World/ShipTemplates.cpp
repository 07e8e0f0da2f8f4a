/*
 * Keeps the ship templates that level scripts describe: each AddShipTemplate makes a cShipSetup,
 * appends it and makes it current, and later SetWeaponOnDummy calls add placements to that current
 * setup. Strings are copied with ScrCopyText and released with std::free; setups, their placement
 * lists and the lists' entries are deleted by their owners' destructors.
 */
#include "World/ShipTemplates.h"

#include "Core/Log.h"
#include "Script/Runtime/ScrClass.h"

#include <cstdlib>

cShipTemplates* g_shipTemplates = nullptr;

cShipSetup::~cShipSetup()
{
    std::free(name);
    std::free(model);
    ClearList();
}

void cShipSetup::SetName(const char* text)
{
    std::free(name);
    name = ScrCopyText(text);
}

void cShipSetup::SetModel(const char* text)
{
    std::free(model);
    model = ScrCopyText(text);
}

void cShipSetup::SetWeaponOnDummy(const char* dummy, int weapon)
{
    if (!weapons)
        weapons = new cPtrArray<tWeaponPlacement>(6, 4);
    weapons->Append(new tWeaponPlacement{ScrCopyText(dummy), weapon});
}

void cShipSetup::ClearList()
{
    if (!weapons)
        return;
    for (int i = 0; i < weapons->Count(); ++i) {
        std::free(weapons->items[i]->dummy);
        delete weapons->items[i];
    }
    delete weapons;
    weapons = nullptr;
}

cShipTemplates::~cShipTemplates()
{
    if (templates)
        for (int i = 0; i < templates->Count(); ++i)
            delete templates->items[i];
    delete templates;
}

void cShipTemplates::AddShipTemplate(const char* name, const char* model)
{
    if (!templates)
        templates = new cPtrArray<cShipSetup>(32, 32);
    auto* setup = new cShipSetup;
    // It becomes current before being appended, so the weapons added next go to this template.
    current = setup;
    setup->SetName(name);
    setup->SetModel(model);
    templates->Append(setup);
}

void cShipTemplates::SetWeaponOnDummy(const char* dummy, int weapon)
{
    // Weapons given before any template are logged and dropped.
    if (!current) {
        g_log.Print(LOG_TALVER, "No template to add weapon!\n");
        return;
    }
    current->SetWeaponOnDummy(dummy, weapon);
}
