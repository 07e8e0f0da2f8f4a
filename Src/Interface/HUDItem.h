// The HUD item base: one visual at a screen position, a flag word, a lifetime, two sounds, a
// parent with sub-items and two links into the interface data the player's ship fills.
#pragma once
#include "Interface/Visual.h"

#include <cstdint>
#include <vector>

enum { HUD_ELEM_VALUE = 1, HUD_ELEM_MAXVAL = 2 };
enum { HUD_ITMSOUND_ACTIVATE = 0, HUD_ITMSOUND_DEACTIVATE = 1 };

enum {
    HLK_PAR_ENGINE = 1,
    HLK_PAR_MXENGINE,
    HLK_PAR_ENERGY,
    HLK_PAR_MXENERGY,
    HLK_PAR_SPEED,
    HLK_PAR_MXSPEED,
    HLK_PAR_MNSPEED,
    HLK_PAR_ABSPEED,
    HLK_PAR_SLENT,
    HLK_PAR_HULL,
    HLK_PAR_MXHULL,
    HLK_PAR_PRITYPE,
    HLK_PAR_SECTYPE,
    HLK_PAR_PRIMARY,
    HLK_PAR_SECONDARY,
    HLK_PAR_AMMO,
    HLK_PAR_TRGHULL,
    HLK_PAR_MXTRGHULL,
    HLK_PAR_MSENT,
};

// The 32-bit field of the interface data that a link id names, or null (no record yet, or an id
// that names no field).
void* GetParameter(int id);
// How many 32-bit fields of the interface data lie from the one p points at to the record's end;
// 0 when p points at none of them.
int InterfaceFieldsFrom(const void* p);

class cHUDItem {
public:
    cHUDItem() = default;
    // Releases its sounds, frees its sub-items of their parent and leaves its own parent.
    virtual ~cHUDItem();
    cHUDItem(const cHUDItem&) = delete;
    cHUDItem& operator=(const cHUDItem&) = delete;

    virtual void Draw();
    virtual void InitialSetup() {}
    virtual void Update(float dt);
    virtual void Link(int which, int id);
    virtual void SetParam1(float) {}
    virtual void SetParam2(int, int, int, int) {}
    virtual void SetAnimParam(int kind, float a, float b, float c);
    virtual void SetAnimFlags(int f);
    virtual void SetParam3(float p);
    virtual void SetColor(uint32_t argb);
    virtual void SetSound(int which, const char* name);
    // The item's index in the sub-item list, or -1 for none.
    virtual int AddSubItem(cHUDItem* item);
    virtual void RemSubItem(cHUDItem* item);
    virtual void SetText(const char*) {}
    virtual void Activate();
    virtual void Deactivate();

    void PlayItemSound(int which);
    // Empties every entry of the item and clears its parent when that is this item.
    void DropSubItem(cHUDItem* item);

    uint32_t flags = 0;
    float lifetime = 0.0f;
    float maxLifetime = 0.0f;
    cVisual* visual = nullptr; // the keeper owns it
    std::vector<cHUDItem*> subItems; // removed entries stay as null holes
    cHUDItem* parent = nullptr;
    float x = 0.0f, y = 0.0f;
    float width = 0.0f, height = 0.0f;
    int shaderID = -1;
    int sounds[2] = {-1, -1};
    const float* valuePtr = nullptr;
    const float* maxPtr = nullptr;
};
