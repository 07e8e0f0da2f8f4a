// What the world needs of the floors above it (ships and factions, the HUD, the game):
// small interfaces that those floors implement and hooks they fill in at start-up.
#pragma once
#include "Core/PtrArray.h"
#include "Core/Vector.h"

class cBaseEntity;
struct tAIPair;

// A ship as the world sees it; the ship class implements it beside cBaseEntity.
class iWorldShip {
public:
    virtual ~iWorldShip() = default;
    virtual int FactionNumber() = 0;
    virtual int FactionIndex() = 0;  // position in its faction's fighter or capital list
    virtual int IsCapital() = 0;     // 1 in a faction's capital list
    virtual void AddPair(int id) = 0;
    // The delay before the pair is timed again; may retarget the other ship.
    virtual float UpdateAIPair(tAIPair* pair) = 0;
    virtual void SetFaction(int faction, int rejoin) = 0;
    // Horizontal steering value and lag, vertical value and lag.
    virtual void GetSteering(float& hValue, float& hLag, float& vValue, float& vLag) = 0;
};

// A faction as the location sees it; the faction class implements it.
class iWorldFaction {
public:
    virtual ~iWorldFaction() = default;
    virtual void SetNumber(int number) = 0;
    virtual cPtrArray<cBaseEntity>* Fighters() = 0;
    virtual cPtrArray<cBaseEntity>* Capitals() = 0;
    virtual void AddFighter(cBaseEntity* ship) = 0;
    virtual void AddCapital(cBaseEntity* ship) = 0;
    virtual cBaseEntity* FindShip(const char* name) = 0;
};

// A group of ships; the AI floor implements it.
class iWorldGroup {
public:
    virtual ~iWorldGroup() = default;
    virtual const char* GetName() = 0;
    virtual int AddEntity(cBaseEntity* ship) = 0;
    // A ship that is going away leaves the group.
    virtual void RemEntity(cBaseEntity*) {}
    // The location registered the group at that index, inactive (members asleep) when non-zero.
    virtual void Registered(int, int) {}
    // A trigger event addressed to the group.
    virtual void Use(int, int) {}
};

// Services of the upper floors; each may be null, and the world then goes without.
struct tWorldHooks {
    void (*initHUD)();
    void (*destroyHUD)();
    void (*postMessage)(const char* text, const char* sound, int colour, float delay, int flags, int extra);
    // Makes a group for AddGroup (name, ships, target, event, activator); null when it cannot.
    iWorldGroup* (*makeGroup)(const char* name, int ships, const char* target, int event, const char* activator);
};

extern tWorldHooks g_worldHooks;
