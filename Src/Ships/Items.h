// Ship items: the equipment a ship or a turret carries on the static dummies ("slots") of its
// mesh. Guns fire through the bullet manager; launchers make a rocket object per shot.
#pragma once
#include "World/Entity.h"

#include <cstdint>

struct tBulletType;

// An entity held across frames by object ID and serial: null once it is gone, even when its ID
// has passed to a newer object.
class tEntityRef {
public:
    void Set(cBaseEntity* e);
    cBaseEntity* Get() const;
    void Clear() { id = -1; }

private:
    int32_t id = -1;
    uint32_t serial = 0;
};

class cBaseItem {
public:
    virtual ~cBaseItem() = default;
    virtual void Update(float dt);
    virtual void Use();
    virtual int IsReady() { return 1; }
    virtual int IsWeapon() { return 0; }
    virtual float GetValue() { return 0.0f; }
    // The bullet type and the launches left, as the HUD shows them.
    virtual int BulletType() { return -1; }
    virtual float Ammo() { return 0.0f; }

    // Puts the item on the owner's slot of that name, or of the index when the name is null; the
    // index is written back. 1 when placed.
    int SetOnSlot(const char* name, int& index);
    // The slot's point and directions in world space through the owner's world matrix.
    tVector3 SlotPoint() const;
    tVector3 SlotDir(const tVector3& local) const;
    // Whether the last use's reload is half over, when the pattern's next gun may fire. A countdown
    // stepped down in frames misses its mark by a float's rounding: without the slack the next
    // salvo would wait a whole frame more at some steps.
    bool HalfReloaded() const { return m_cooldown <= HalfMark(); }
    // The next use also waited for `last` to be half reloaded: its reload counts from the later of
    // the two marks, so turns between guns keep their pace at any frame step too.
    void WaitedFor(const cBaseItem& last);

    cBaseEntity* m_owner = nullptr;
    int32_t m_slotIndex = -1;
    cMeshDummy* m_slot = nullptr;
    float m_cooldown = 0.0f;
    float m_reloadTime = 0.2f;
    // How long the item stood ready (at most half a reload), and how long half reloaded, within
    // the last update, when that update brought it there; kBefore when it already was before (or
    // is not yet). A use counts its reload from the mark it waited for, so a held trigger keeps
    // the reload's pace at any frame step.
    static constexpr float kBefore = -1.0f;
    // How far a countdown stepped down in frames may miss its mark by a float's rounding.
    static constexpr float kRounding = 1.0e-4f;
    float m_readyFor = kBefore;
    float m_halfFor = kBefore;

private:
    float HalfMark() const { return 0.5f * m_reloadTime + kRounding; }
};

class cObjWeapon : public cBaseItem {
public:
    cObjWeapon(float reload, float energyCost, int bulletType);
    void Use() override;
    int IsReady() override { return m_cooldown <= 0.0f ? 1 : 0; }
    int IsWeapon() override { return 1; }
    float GetValue() override { return m_energyCost; }
    int BulletType() override { return m_bulletType; }
    float Ammo() override { return float(m_ammo); }

    float m_bulletSpeed = 0.0f;
    float m_energyCost;
    int32_t m_bulletType;
    int32_t m_ammo = -1;

protected:
    // The type record, or null (said once per item) when the index lies outside the table.
    const tBulletType* Type();
    bool m_typeRefused = false;
};

class cObjLauncher : public cObjWeapon {
public:
    using cObjWeapon::cObjWeapon;
    void Use() override;
};

// The fire patterns: masks over the guns present, in order (index 0 the first two together, 1 the
// first, 2 the second).
inline constexpr int kFirePatterns[3] = {0x03, 0x01, 0x02};
// The pattern index (of first..last) that fires at `index`'s turn: that one unless its guns all
// reload, then the next with a ready gun the energy pays for; -1 when none has one and the turn
// waits.
int FirePatternTurn(cBaseItem* const* guns, int count, int index, int first, int last, float energy);

// Kind 1 (ITM_WEAPON_LASER) a gun, 2 (ITM_WEAPON_LAUNCHER) a launcher, else null.
cBaseItem* CreateWeapon(int kind, float reload, float energyCost, int bulletType);
