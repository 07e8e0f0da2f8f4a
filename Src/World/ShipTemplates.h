// Named ship templates that level scripts describe: a model and the weapons on its dummies.
// Nothing reads them yet; they live as long as the location that deletes them.
#pragma once
#include "Core/PtrArray.h"

struct tWeaponPlacement {
    char* dummy;  // null when the script gave none
    int weapon;
};

class cShipSetup {
public:
    cShipSetup() = default;
    virtual ~cShipSetup();
    cShipSetup(const cShipSetup&) = delete;
    cShipSetup& operator=(const cShipSetup&) = delete;

    void SetName(const char* text);
    void SetModel(const char* text);
    void SetWeaponOnDummy(const char* dummy, int weapon);
    void ClearList();

    char* name = nullptr;
    char* model = nullptr;
    cPtrArray<tWeaponPlacement>* weapons = nullptr;
};

class cShipTemplates {
public:
    cShipTemplates() = default;
    virtual ~cShipTemplates();
    cShipTemplates(const cShipTemplates&) = delete;
    cShipTemplates& operator=(const cShipTemplates&) = delete;

    void AddShipTemplate(const char* name, const char* model);
    void SetWeaponOnDummy(const char* dummy, int weapon);

    cPtrArray<cShipSetup>* templates = nullptr;  // owns its entries
    cShipSetup* current = nullptr;               // the one weapons go to: the last added
};

// Made by the first AddShipTemplate; the location's destructor deletes it.
extern cShipTemplates* g_shipTemplates;
