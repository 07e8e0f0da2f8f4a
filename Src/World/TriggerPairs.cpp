// The location's triggers: one pair per (trigger, ship) that may ever fire, each tested on
// its own schedule; trigger events; triggers posted to fire later on the game clock.
#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Core/PriorityQueue.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Scripter.h"
#include "Script/Runtime/VMachine.h"
#include "World/Entity.h"
#include "World/EventHooks.h"
#include "World/Location.h"
#include "World/Targets.h"
#include "World/WorldHooks.h"

#include <new>

// Starts zeroed; TriggerObj checks each HUD hook before calling it, so an unset hook silently
// drops the message.
tWorldEventHooks g_eventHooks = {};

namespace {

// Earliest fire time first; equal times in the order they were posted.
int ComparePosted(cTriggerMsg** a, cTriggerMsg** b)
{
    if ((*a)->fireTime != (*b)->fireTime)
        return (*a)->fireTime > (*b)->fireTime ? 1 : -1;
    // With equal fire times, for example a at order 3 and b at order 7, this returns -1 and a
    // fires first.
    return (*a)->order > (*b)->order ? 1 : (*a)->order < (*b)->order ? -1 : 0;
}

void RunScript(const char* name)
{
    if (name && g_scriptVM)
        g_scriptVM->Execute(name);
}

// The ship of a pair while it is still the object the pair was made with.
cBaseEntity* PairShip(const tTriggerPair* p)
{
    cBaseEntity* e = EntityByID(p->shipID);
    // The pair's ship was dereferenced in NewTrgPair and is never null, so a failed lookup can't
    // match it.
    return e == p->ship && e->GetSerial() == p->shipSerial ? e : nullptr;
}

}  // namespace

void cLocation::CreateTriggerPairs()
{
    // Both containers are built lazily with nothrow new. Without trgPairs, NewTrgPair returns -1;
    // without the free heap, freed slots are simply never reused.
    if (!trgPairs)
        trgPairs = new (std::nothrow) cPtrArray<tTriggerPair>(64, 32);
    if (!freeTrgPairs)
        freeTrgPairs = new (std::nothrow) cIndexHeap(16, 16);
}

int cLocation::NewTrgPair(cObjTrigger* trigger, cBaseEntity* ship)
{
    CreateTriggerPairs();
    if (!trgPairs)
        return -1;
    // A pair starts with its current squared distance and its first test one second later, so it
    // cannot fire in the frame it is made.
    auto* p = new (std::nothrow) tTriggerPair{trigger, ship, ship->m_objectID, ship->GetSerial(),
                                              Vec3LengthSq(Vec3Sub(trigger->position, ship->m_pos)),
                                              g_gameTime + 1.0f};
    if (!p)
        return -1;
    // A popped id is reused only while it is in range and its slot is still empty; otherwise it is
    // dropped and the pair is appended.
    int id = freeTrgPairs && freeTrgPairs->Count() ? freeTrgPairs->Pop() : -1;
    if (id >= 0 && id <= trgPairs->last && !trgPairs->items[id]) {
        trgPairs->items[id] = p;
        return id;
    }
    return trgPairs->Append(p);
}

void cLocation::FreeTrgPair(int id)
{
    // Leaves a null hole instead of compacting, so the other pairs keep their indexes while
    // UpdateTriggers is walking the array. Needs trgPairs and an id in range.
    delete trgPairs->items[id];
    trgPairs->items[id] = nullptr;
    if (freeTrgPairs)
        freeTrgPairs->Push(id);
}

int cLocation::IsTrgPair(cObjTrigger* trigger, cBaseEntity* ship)
{
    if (!trgPairs)
        return 0;
    for (int i = 0; i <= trgPairs->last; ++i)
        // By ID and serial: a pair left by a freed ship must not stand for a new ship that
        // took its address.
        if (tTriggerPair* p = trgPairs->items[i];
            p && p->trigger == trigger && p->shipID == ship->m_objectID && p->shipSerial == ship->GetSerial())
            return 1;
    return 0;
}

void cLocation::AddTrigger(cObjTrigger* trigger)
{
    TRACE_BEGIN("cLocation::AddTrigger");
    if (!trigger)
        return;
    if (!triggers && !(triggers = new (std::nothrow) cPtrArray<cObjTrigger>(4, 2)))
        return;
    for (int i = 0; i <= triggers->last; ++i)
        if (triggers->items[i] == trigger)
            return;  // a second Spawn registers nothing more
    triggers->Append(trigger);
    CreateTriggerPairs();
    if (!g_classManager)
        return;
    // Pairs every existing ship this trigger accepts; ships that appear later get theirs through
    // AddShipTriggerPairs.
    for (int i = 0; i <= g_classManager->LastIndex(); ++i) {
        cObjRecord* r = g_classManager->GetObject(i);
        cBaseEntity* ship = r ? dynamic_cast<cBaseEntity*>(r->ResolveNative()) : nullptr;
        if (IsShipEntity(ship) && trigger->IsActivator(ship) && !IsTrgPair(trigger, ship))
            NewTrgPair(trigger, ship);
    }
    TRACE_END;
}

void cLocation::AddShipTriggerPairs(cBaseEntity* ship)
{
    if (!triggers || !IsShipEntity(ship))
        return;
    CreateTriggerPairs();
    for (int i = 0; i <= triggers->last; ++i)
        if (triggers->items[i]->IsActivator(ship) && !IsTrgPair(triggers->items[i], ship))
            NewTrgPair(triggers->items[i], ship);
}

void cLocation::RemoveTrigger(cObjTrigger* trigger)
{
    if (trgPairs)
        for (int i = 0; i <= trgPairs->last; ++i)
            if (trgPairs->items[i] && trgPairs->items[i]->trigger == trigger)
                FreeTrgPair(i);
    if (triggers)
        for (int i = triggers->last; i >= 0; --i)
            if (triggers->items[i] == trigger)
                triggers->Remove(i);
}

void cLocation::RemoveTriggers(cBaseEntity* ship)
{
    if (!trgPairs)
        return;
    // Matches by pointer only, so it has to run before the ship's address can be reused.
    for (int i = 0; i <= trgPairs->last; ++i)
        if (trgPairs->items[i] && trgPairs->items[i]->ship == ship)
            FreeTrgPair(i);
}

void cLocation::DeleteTriggerData()
{
    if (trgPairs)
        for (int i = 0; i <= trgPairs->last; ++i)
            delete trgPairs->items[i];
    delete trgPairs;
    trgPairs = nullptr;
    delete freeTrgPairs;
    freeTrgPairs = nullptr;
    delete triggers;
    triggers = nullptr;
    if (posted)
        while (cTriggerMsg* m = posted->Pop())
            delete m;
    delete posted;
    posted = nullptr;
}

void cLocation::UpdateTriggers(float)
{
    TRACE_BEGIN("cLocation::UpdateTriggers");
    // At most one posted trigger fires per update, and the strict < holds back one due exactly
    // now. Two posted for the same time fire on two consecutive updates.
    if (posted && posted->First() && posted->First()->fireTime < g_gameTime) {
        cTriggerMsg* m = posted->Pop();
        TriggerObj(m->targetName, m->event, m->activatorID, m->activator);
        delete m;
    }
    if (!trgPairs)
        return;
    // The count is fixed first, so pairs appended by events during the loop wait for the next
    // update; the i <= last check covers an array that shrinks.
    int count = trgPairs->last + 1;
    for (int i = 0; i < count && i <= trgPairs->last; ++i) {
        tTriggerPair* p = trgPairs->items[i];
        if (!p || p->nextTime > g_gameTime)
            continue;
        cBaseEntity* ship = PairShip(p);
        if (!ship) {
            FreeTrgPair(i);  // the ship left the world without dying
            continue;
        }
        cObjTrigger* t = p->trigger;
        p->distSq = Vec3LengthSq(Vec3Sub(t->position, ship->m_pos));
        // The player's own flight does not touch cut-scene triggers, unless it is landing.
        bool held = (t->flags & TRG_FLAG_CUTSCENE) && (ship->m_ctrlFlags & CTRL_PLAYER) &&
                    !(ship->m_ctrlFlags & 0x8000u);
        // Inside the sphere, a touched pair waits two seconds, which sets the repeat rate for a
        // ship that stays inside. A held pair is tested again on the next update.
        if (p->distSq < t->radius * t->radius) {
            if (held) {
                p->nextTime = g_gameTime;
                continue;
            }
            p->nextTime = g_gameTime + 2.0f;
            t->Use(ENTUSE_TRIGGER_TOUCH, ship->m_objectID);
            continue;  // the pair may be gone now: its ship can have died in the event
        }
        p->nextTime = g_gameTime;
        // With HITEXIT, the ship recorded as hit gets another touch on each outside test while
        // hitEntityID still names it.
        if ((t->flags & TRG_FLAG_HITEXIT) && t->hitEntityID == ship->m_objectID && !held)
            t->Use(ENTUSE_TRIGGER_TOUCH, ship->m_objectID);
    }
    TRACE_END;
}

void cLocation::TriggerObj(const char* target, int event, int activatorID, const char* message)
{
    TRACE_BEGIN("cLocation::TriggerObj");
    // Negative events do their HUD or script action and then still go on to the named target. Only
    // TRGEV_SCRIPT_BY_TARGET stops after running the script named by the target.
    switch (event) {
    case TRGEV_HUD_MESSAGE:
        if (message && g_eventHooks.hudMessage)
            g_eventHooks.hudMessage(message);
        break;
    case TRGEV_HUD_BIGMESSAGE:
        if (message && g_eventHooks.hudBigMessage)
            g_eventHooks.hudBigMessage(message);
        break;
    case TRGEV_HUD_STATICSCR:
        RunScript(message);
        break;
    case TRGEV_HUD_WINGAME:
        RunScript("DoWinGame");
        break;
    case TRGEV_HUD_LOOSEGAME:
        RunScript("DoLooseGame");
        break;
    case TRGEV_SCRIPT_BY_TARGET:
        RunScript(target);
        return;
    default:
        break;
    }
    if (!target)
        return;
    // A group with the target's name takes precedence, and objects with that name are then not
    // used.
    if (iWorldGroup* g = GetGroup(target)) {
        g->Use(event, activatorID);
        g_log.Print(LOG_TALVER, "Using group: %s\n", target);
        return;
    }
    int found = 0;
    if (g_classManager) {
        int index = -1;
        // The search resumes at index + 1, so every object with that name is used, not just the
        // first.
        for (cObjRecord* r = g_classManager->FindObject(target, &index, 0); r;
             r = g_classManager->FindObject(target, &index, index + 1)) {
            ++found;
            // Through the class manager, so a script class's own Use runs.
            const tWord words[2] = {tWord(event), tWord(activatorID)};
            g_classManager->ExecuteOneArgs(index, BASEFNC_USE, words, 2);
            g_log.Print(LOG_TALVER, "Using object: %s\n", target);
        }
    }
    if (!found)
        g_log.Print(LOG_SYSTEM, "Trigger's Target not found: %s!\n", target);
    TRACE_END;
}

void cLocation::DoPostTrigger(const char* target, int event, int activatorID, const char* message, float delay)
{
    if (!posted && !(posted = new (std::nothrow) cPriorityQueue<cTriggerMsg>(64, 16, &ComparePosted)))
        return;
    auto* m = new (std::nothrow) cTriggerMsg;
    if (!m)
        return;
    // The setters keep their own copies of the texts, so the caller's strings don't need to
    // outlive the delay.
    m->SetTargetName(target);
    m->event = event;
    m->activatorID = activatorID;
    m->SetActivator(message);
    // A delay of 0 still waits for the clock to advance, since firing needs fireTime < g_gameTime.
    m->fireTime = g_gameTime + delay;
    m->order = postCount++;
    posted->Push(&m);
}

void cLocation::TriggerEvent(const char* target, int event, int activatorID, const char* message)
{
    // Both static entry points quietly do nothing while there is no current location.
    if (g_location)
        g_location->TriggerObj(target, event, activatorID, message);
}

void cLocation::PostTrigger(const char* target, int event, int activatorID, const char* message, float delay)
{
    if (g_location)
        g_location->DoPostTrigger(target, event, activatorID, message, delay);
}
