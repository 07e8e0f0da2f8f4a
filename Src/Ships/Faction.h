// A side of the level's battle: its fighters, capital ships and groups, and the orders it hands
// out on every update (escorts for attacked capitals, groups sent after their objectives).
#pragma once
#include "Core/PtrArray.h"
#include "Script/Runtime/BaseClass.h"
#include "World/WorldHooks.h"

#include <cstdint>
#include <vector>

class cAIGroup;
class cObjShip;

// Control bit of a capital ship that asks its faction for escorts.
enum : uint32_t { SHIPCTRL_DEFEND_ME = 0x2000 };
// The ship's register position is a byte and 255 reads as none: positions 0 to 254 exist.
enum { FACTION_NO_INDEX = 255, FACTION_MAX_REGISTER = 255 };

class cAIFaction : public cBaseClass, public iWorldFaction {
    DECLARE_REPLICATOR()
public:
    cAIFaction() = default;
    ~cAIFaction() override;
    cAIFaction(const cAIFaction&) = delete;
    cAIFaction& operator=(const cAIFaction&) = delete;
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;
    void Update(float dt) override;
    void Spawn() override;

    virtual void Attack();
    // The ship's register position, or -1 when the register is full (logged).
    virtual int AddFighter(cObjShip* ship);
    virtual int AddCapital(cObjShip* ship);
    virtual void AddGroup(const char* name, int ships, const char* target, int code, int inactive,
                          const char* objective, int type, const char* message);
    virtual void StopDefending(int capitalIndex, cObjShip* ship);
    virtual void RemoveFighter(int index);
    virtual void RemoveCapital(int index);

    int GetFaction() { return m_faction; }

    // The faction as the location sees it.
    void SetNumber(int number) override { m_faction = number; }
    cPtrArray<cBaseEntity>* Fighters() override { return m_fighters; }
    cPtrArray<cBaseEntity>* Capitals() override { return m_capitals; }
    void AddFighter(cBaseEntity* ship) override;
    void AddCapital(cBaseEntity* ship) override;
    // Capital ships first, then fighters, by exact name.
    cBaseEntity* FindShip(const char* name) override;

    cPtrArray<cBaseEntity>* m_fighters = nullptr;
    cPtrArray<cBaseEntity>* m_capitals = nullptr;
    cPtrArray<cAIGroup>* m_groups = nullptr;
    std::vector<int32_t> m_defended;
    std::vector<int32_t> m_escortCounts;
    std::vector<cObjShip*> m_escortCandidates;
    std::vector<cObjShip*> m_freeFighters;
    int32_t m_faction = -1;

private:
    // A position for the ship: a slot a ship left, else the next one; -1 when none is left.
    int Place(cPtrArray<cBaseEntity>*& list, int capacity, cObjShip* ship, const char* what);
    void BindDefensiveGroups();
    void StartGroups();
    void ShareEscorts();
};
