#include "Ships/AIGroup.h"
#include "Core/Log.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/ScrClass.h"
#include "Ships/Ships.h"
#include "World/Location.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int kMaxPresized = 4096;

// Only ships outside the class manager's table belong to the group.
bool Owned(cBaseEntity* ship) { return ship->m_objectID == -1; }

void Destroy(cBaseEntity* ship)
{
    // Its destructor must not come back to a group that is letting go of it.
    if (auto* s = dynamic_cast<cObjShip*>(ship))
        s->groupIndex = -1;
    ship->DestroyClass();
}

// The live ship with that object ID, or null.
cBaseEntity* ShipByID(int objectID)
{
    cObjRecord* r = g_classManager ? g_classManager->GetObject(objectID) : nullptr;
    auto* e = r ? dynamic_cast<cBaseEntity*>(r->ResolveNative()) : nullptr;
    return e && (e->m_flags & ENTF_SHIP) ? e : nullptr;
}

}  // namespace

cAIGroup::~cAIGroup()
{
    std::free(objective);
    std::free(name);
    cPtrArray<cBaseEntity>* list = members;
    members = nullptr;
    if (list)
        for (int i = 0; i <= list->last; ++i)
            if (list->items[i] && Owned(list->items[i]))
                Destroy(list->items[i]);
    delete list;
}

void cAIGroup::SetName(const char* text)
{
    std::free(name);
    name = text && *text ? ScrCopyText(text) : nullptr;
}

void cAIGroup::SetTrgName(const char* text)
{
    if (!text)
        return;
    std::free(objective);
    objective = *text && std::strcmp(text, "(null)") != 0 ? ScrCopyText(text) : nullptr;
}

void cAIGroup::InitList(int capacity)
{
    if (!members)
        members = new (std::nothrow) cPtrArray<cBaseEntity>(capacity < 2 ? 2 : capacity, 1);
}

int cAIGroup::AddEntity(cBaseEntity* ship)
{
    if (!ship)
        return -1;
    InitList(1);
    if (!members)
        return -1;
    // A ship listed twice would outlive its entry when it goes and the trigger would never fire.
    for (int i = 0; i <= members->last; ++i)
        if (members->items[i] == ship)
            return i;
    return members->Append(ship);
}

void cAIGroup::RemEntity(cBaseEntity* ship) { Drop(ship, true); }

void cAIGroup::Leave(cBaseEntity* ship) { Drop(ship, false); }

void cAIGroup::Drop(cBaseEntity* ship, bool mayDelete)
{
    if (!members)
        return;
    for (int i = 0; i <= members->last; ++i) {
        if (members->items[i] != ship)
            continue;
        // Off the list first: deleting the ship leads back here through its destructor.
        members->Remove(i);
        auto* s = dynamic_cast<cObjShip*>(ship);
        if (mayDelete && ship && Owned(ship) && !(s && s->destroying))
            Destroy(ship);
        break;
    }
    // Only a lost ship can wipe the group out: one that moved to another group lives on.
    if (mayDelete && members->Count() == 0 && g_location)
        g_location->TriggerObj(trigger.targetName, trigger.event, -1, trigger.activator);
}

void cAIGroup::Registered(int index, int inactive)
{
    trigger.groupIndex = index;
    if (inactive)
        trigger.flags |= AIGROUP_INACTIVE;
}

void cAIGroup::Use(int code, int activatorID)
{
    if (!members)
        return;
    if (trigger.flags & AIGROUP_INACTIVE) {
        trigger.flags &= ~AIGROUP_INACTIVE;
        // Waking a member runs its script, which may drop members: the bound is read each time.
        for (int i = 0; members && i <= members->last; ++i)
            members->items[i]->Activate();
    }
    cBaseEntity* activator = ShipByID(activatorID);
    if (!activator)
        return;
    if (code == ENTUSE_ORDER_DEFEND) {
        if (auto* leader = dynamic_cast<cObjShip*>(activator))
            StartFormation(leader);
    } else if (code == ENTUSE_ORDER_ATTACK) {
        StartAttack(activator);
    }
}

void cAIGroup::StartAttack(cBaseEntity* target)
{
    for (int i = 0; members && i <= members->last; ++i)
        if (auto* s = dynamic_cast<cObjShip*>(members->items[i])) {
            if (target)
                s->DesignateTarget(target);
            s->StartAttack();
        }
    trigger.flags |= AIGROUP_ATTACKING;
}

void cAIGroup::StartFormation(cObjShip* leader)
{
    for (int i = 0; members && i <= members->last; ++i)
        if (auto* s = dynamic_cast<cObjShip*>(members->items[i]))
            s->StartFormation(leader);
    trigger.flags |= AIGROUP_FORMATION;
}

iWorldGroup* cAIGroup::Make(const char* name, int ships, const char* target, int event, const char* message)
{
    auto* g = new (std::nothrow) cAIGroup;
    if (!g)
        return nullptr;
    g->SetName(name);
    // The count only sizes the list, which grows as ships join: an absurd one must not allocate.
    if (ships < 0 || ships > kMaxPresized) {
        g_log.Print(LOG_SYSTEM, "Group %s: ship count %i out of range, list starts small\n", name ? name : "(null)",
                    ships);
        ships = 2;
    }
    g->InitList(ships);
    g->trigger.SetTargetName(target);
    g->trigger.SetActivator(message);
    g->trigger.event = event;
    return g;
}

void ConnectGroupsToWorld() { g_worldHooks.makeGroup = &cAIGroup::Make; }
