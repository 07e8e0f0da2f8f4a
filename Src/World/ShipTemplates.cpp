#include "World/ShipTemplates.h"

#include "Core/Log.h"

#include <cstring>

cShipTemplates* g_shipTemplates = nullptr;

namespace {

char* Copy(const char* text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

cShipSetup::~cShipSetup()
{
    delete[] name;
    delete[] model;
    ClearList();
}

void cShipSetup::SetName(const char* text)
{
    delete[] name;
    name = Copy(text);
}

void cShipSetup::SetModel(const char* text)
{
    delete[] model;
    model = Copy(text);
}

void cShipSetup::SetWeaponOnDummy(const char* dummy, int weapon)
{
    if (!weapons)
        weapons = new cPtrArray<tWeaponPlacement>(6, 4);
    weapons->Append(new tWeaponPlacement{Copy(dummy), weapon});
}

void cShipSetup::ClearList()
{
    if (!weapons)
        return;
    for (int i = 0; i < weapons->Count(); ++i) {
        delete[] weapons->items[i]->dummy;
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
    current = setup;
    setup->SetName(name);
    setup->SetModel(model);
    templates->Append(setup);
}

void cShipTemplates::SetWeaponOnDummy(const char* dummy, int weapon)
{
    if (!current) {
        g_log.Print(LOG_TALVER, "No template to add weapon!\n");
        return;
    }
    current->SetWeaponOnDummy(dummy, weapon);
}
