// A named group of ships that takes orders together and fires a trigger when its last member is gone.
#pragma once
#include "Core/PtrArray.h"
#include "World/Targets.h"
#include "World/WorldHooks.h"

#include <cstdint>

class cBaseEntity;
class cObjShip;

enum : uint32_t {
    AIGROUP_INACTIVE = 0x1,   // members wake at the first Use
    AIGROUP_DEFENSIVE = 0x2,  // the faction's business
    AIGROUP_ATTACKING = 0x4,  // cleared by a member that drops its target
    AIGROUP_FORMATION = 0x8,  // cleared by a member that leaves formation
};
enum { ENTUSE_ORDER_DEFEND = 2000, ENTUSE_ORDER_ATTACK = 2001 };

// The group's trigger: what fires when the group is wiped out, its index in the location and its flags.
class cGroupTrigger : public cTriggerDef {
public:
    int32_t groupIndex = -1;
    uint32_t flags = 0;
};

class cAIGroup : public iWorldGroup {
public:
    cAIGroup() = default;
    ~cAIGroup() override;
    cAIGroup(const cAIGroup&) = delete;
    cAIGroup& operator=(const cAIGroup&) = delete;

    void Use(int code, int activatorID) override;
    virtual void StartAttack(cBaseEntity* target);
    virtual void StartFormation(cObjShip* leader);

    const char* GetName() override { return name; }
    int AddEntity(cBaseEntity* ship) override;
    void RemEntity(cBaseEntity* ship) override;
    void Registered(int index, int inactive) override;
    // A ship that moves to another group leaves this one alive.
    void Leave(cBaseEntity* ship);

    void SetName(const char* text);
    void SetTrgName(const char* text);
    void InitList(int capacity);
    int Count() const { return members ? members->Count() : 0; }
    cBaseEntity* Member(int i) const { return members ? members->Get(i) : nullptr; }

    // The location's maker: a group with its wipe-out trigger (target, event code, message).
    static iWorldGroup* Make(const char* name, int ships, const char* target, int event, const char* message);

    int32_t defendedCapital = -1;
    char* objective = nullptr;
    int32_t faction = -1;
    char* name = nullptr;
    cGroupTrigger trigger;
    cPtrArray<cBaseEntity>* members = nullptr;

private:
    void Drop(cBaseEntity* ship, bool mayDelete);
};

// Lets the location make groups through its world hooks.
void ConnectGroupsToWorld();
