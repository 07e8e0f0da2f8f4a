/*
 * Script-made map objects built on cObjTarget. A target given an entity through ENTUSE_TELEPORT
 * moves it over later Updates to the target's position plus the entity's aux vector, fading the
 * view out and in when that entity is the view entity. Triggers register with the location on
 * Spawn and, when used, hand their definition's target name, event and text to the location's
 * TriggerObj; mobile triggers also follow a ship found by name. Signalers post a message to a
 * receiver inside their radius and forward answers the same way. Each s_Create function makes its
 * object by class name, fills it and calls Spawn.
 */
#include "World/Targets.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Render/Render.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/ExportRows.h"
#include "Script/Runtime/ScrClass.h"
#include "World/Entity.h"
#include "World/EventHooks.h"
#include "World/Location.h"
#include "World/Phys.h"
#include "World/PhysMan.h"
#include "World/WorldHooks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

IMPLEMENT_REPLICATOR(cObjTarget, cBaseClass)
IMPLEMENT_REPLICATOR(cObjTrigger, cObjTarget)
IMPLEMENT_REPLICATOR(cObjMobTrigger, cObjTrigger)
IMPLEMENT_REPLICATOR(cObjSignaler, cObjTarget)

cTriggerDef::~cTriggerDef()
{
    std::free(targetName);
    std::free(activator);
}

void cTriggerDef::SetTargetName(const char* text)
{
    // Each setter frees the old copy first, so setting again does not leak.
    std::free(targetName);
    targetName = ScrCopyText(text);
}

void cTriggerDef::SetActivator(const char* text)
{
    std::free(activator);
    activator = ScrCopyText(text);
}

namespace {

// The native object of a new instance of the class, or null.
template <class T>
T* CreateNative(const char* cls, int spawn)
{
    // Null when the class is missing, the instance cannot be made or its native object is not a T;
    // the callers log that case.
    if (!cls || !g_classManager)
        return nullptr;
    int id = g_classManager->CreateInstance(cls, spawn, 1);
    cObjRecord* r = id >= 0 ? g_classManager->GetObject(id) : nullptr;
    return r ? dynamic_cast<T*>(r->ResolveNative()) : nullptr;
}

}  // namespace

// ---- targets ----

cObjTarget::cObjTarget()
    : world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      position{0, 0, 0},
      forward{0, 0, 1},
      up{0, 1, 0},
      right{1, 0, 0},
      teleportOffset{0, 0, 0},
      teleportState(0),
      teleportEntity(nullptr),
      teleportID(-1),
      node(-1)
{
}

void cObjTarget::SetOrientation(float pitch, float yaw, float roll)
{
    // k scales each angle before sin and cos; all angles 0 give right (1,0,0), up (0,1,0) and
    // forward (0,0,1), an identity frame.
    const float k = 0.017453292f;
    float sp = std::sin(pitch * k), cp = std::cos(pitch * k);
    float sy = std::sin(yaw * k), cy = std::cos(yaw * k);
    float sr = std::sin(roll * k), cr = std::cos(roll * k);
    right = {sr * sy * sp + cr * cy, cp * sr, cy * sr * sp - cr * sy};
    // The up axis is the cross product of forward and right, as the entity builds it, so the
    // frame stays orthonormal and right-handed with the other two rows.
    up = {cr * sy * sp - sr * cy, cr * cp, cr * cy * sp + sr * sy};
    forward = {cp * sy, -sp, cy * cp};
    const tVector3* rows[3] = {&right, &up, &forward};
    for (int i = 0; i < 3; ++i) {
        world.m[i][0] = rows[i]->x;
        world.m[i][1] = rows[i]->y;
        world.m[i][2] = rows[i]->z;
        world.m[i][3] = 0.0f;
    }
    // The last row copies position as it is at this call; s_CreateTarget sets the position before
    // the orientation for this reason.
    world.m[3][0] = position.x;
    world.m[3][1] = position.y;
    world.m[3][2] = position.z;
    world.m[3][3] = 1.0f;
}

void cObjTarget::ResetStatus()
{
    teleportID = -1;
    teleportState = 0;
    teleportEntity = nullptr;
    teleportOffset = g_vecZero;
}

void cObjTarget::Use(int code, int objectID)
{
    // A target busy with a teleport ignores every further use until it resets.
    if (teleportState != 0 || objectID < 0)
        return;
    if (code == ENTUSE_TELEPORT) {
        teleportID = objectID;
        // Only an entity can be moved: any other object the ID names resets the target.
        teleportEntity = g_classManager && g_classManager->IsBasedOn(objectID, "cBaseEntity")
                             ? EntityByID(objectID)
                             : nullptr;
        if (!teleportEntity) {
            ResetStatus();
            return;
        }
        teleportState = 1;
        // The offset is read once, here, and added to position when the move happens.
        teleportOffset = *teleportEntity->GetAuxVector();
    } else if (code == ENTUSE_SEND_DESTINATION) {
        cObjRecord* r = g_classManager ? g_classManager->GetObject(objectID) : nullptr;
        // Answers the named object by calling its Use with this target's ID.
        if (cBaseClass* o = r ? r->ResolveNative() : nullptr)
            o->Use(6, m_objectID);
    }
}

void cObjTarget::Update(float)
{
    // teleportState runs 0 (idle), 1 (entity recorded), 2 (waiting on the fade), then back to 0
    // after the move.
    if (teleportState == 0)
        return;
    cBaseEntity* e = EntityByID(teleportID);
    // The ID must still resolve to the same entity pointer, not dying, or the teleport is dropped.
    if (!e || e != teleportEntity || (e->m_flags & ENTF_DYING)) {
        ResetStatus();
        return;
    }
    bool view = e == g_viewEntity;
    // State 1 only starts the fade-out and returns, so the move comes on a later Update; an entity
    // other than the view entity moves on the very next one.
    if (teleportState == 1) {
        if (view && g_eventHooks.fadeOut)
            g_eventHooks.fadeOut(1.0f, 0, 0xFFFFFFFFu, 1.0f);
        teleportState = 2;
        return;
    }
    if (view) {
        // While the fade reports running, the move waits and the state stays 2.
        if (g_eventHooks.fadeRunning && g_eventHooks.fadeRunning())
            return;
        if (g_eventHooks.fadeIn)
            g_eventHooks.fadeIn(1.0f, 0, 0xFFFFFFFFu, 1.0f);
    }
    e->AbortPath();
    e->SetPos(Vec3Add(position, teleportOffset));
    if (g_physManager)
        e->ForcePhys();
    e->Notify(1);  // a player's ship takes its controls and view back
    ResetStatus();
}

void cObjTarget::s_CreateTarget(const char* cls, const char* name, float x, float y, float z, float pitch, float yaw,
                                float roll, int node)
{
    TRACE_BEGIN("cObjTarget::s_CreateTarget");
    cObjTarget* t = CreateNative<cObjTarget>(cls, 1);
    if (!t) {
        g_log.Print(LOG_SYSTEM, "Unable to create target (check name or replicators) !\n");
        return;
    }
    t->SetName(name);
    t->SetPos(x, y, z);
    t->SetOrientation(pitch, yaw, roll);
    t->Spawn();
    t->SetNodTarget(node);
    TRACE_END;
}

cExportInf* cObjTarget::ScrExport()
{
    cExportInf* inf = NewClassExport("cBaseClass");
    ExportNative<&cObjTarget::s_CreateTarget>("CreateTarget");
    return inf;
}

// ---- triggers ----

cObjTrigger::~cObjTrigger()
{
    std::free(activatorName);
    // Unregisters from the location that Spawn added it to.
    if (g_location)
        g_location->RemoveTrigger(this);
}

void cObjTrigger::Spawn()
{
    if (g_location)
        g_location->AddTrigger(this);
}

void cObjTrigger::SetActivator(const char* name)
{
    std::free(activatorName);
    activatorName = ScrCopyText(name);
}

void cObjTrigger::Use(int code, int objectID)
{
    TRACE_BEGIN("cObjTrigger::Use");
    // A disabled trigger only listens for activationCode, which enables it without firing on that
    // same call.
    if (flags & TRG_FLAG_DISABLED) {
        if (code == activationCode) {
            g_log.Print(LOG_AI, "Trigger Activated !\n");
            flags &= ~TRG_FLAG_DISABLED;
        }
        return;
    }
    if (flags & TRG_FLAG_ONCE) {
        // This restores the flags given at creation: TRG_FIRED is cleared, and TRG_FLAG_DISABLED
        // comes back if the trigger was created disabled.
        if (code == ENTUSE_TRIGGER_REUSE) {
            flags = savedFlags;
            return;
        }
        if (flags & TRG_FIRED)
            return;
    }
    // A hit-exit trigger fires on alternate calls: the first records the object ID and returns,
    // the next fires whatever ID it carries.
    if ((flags & TRG_FLAG_HITEXIT) && hitEntityID < 0) {
        hitEntityID = objectID;
        return;
    }
    flags |= TRG_FIRED;
    // A hit-exit trigger that fired waits for the next ship to enter, rather than firing
    // again every frame while the recorded ship stays outside.
    if (flags & TRG_FLAG_HITEXIT)
        hitEntityID = -1;
    if (g_location)
        g_location->TriggerObj(def.targetName, def.event, objectID, def.activator);
    TRACE_END;
}

int cObjTrigger::IsActivator(cBaseEntity* ship)
{
    if (!ship)
        return 0;
    // The checks run in this order and the first match wins; a faction other than -1 is compared
    // whatever the flags say.
    if (flags & TRG_FLAG_ALL)
        return 1;
    if ((flags & TRG_FLAG_PLAYER) && ship == g_player)
        return 1;
    if (faction != -1)
        if (iWorldShip* s = dynamic_cast<iWorldShip*>(ship); s && s->FactionNumber() == faction)
            return 1;
    // Without a ship name or an activator name no match is made, even with TRG_FLAG_INVACTIVATOR
    // set.
    if ((flags & TRG_FLAG_ACTIVATOR) && ship->GetName() && activatorName) {
        bool same = std::strcmp(ship->GetName(), activatorName) == 0;
        return (flags & TRG_FLAG_INVACTIVATOR) ? !same : same;
    }
    return 0;
}

void cObjTrigger::DrawDebug()
{
    if (g_render)
        g_render->DrawSphere(position, radius, 0xFFFF0000u, 0);
}

void cObjTrigger::s_CreateTrigger(const char* cls, const char* name, float radius, const char* target, int event,
                                  int flags, int faction, const char* activator, float x, float y, float z,
                                  const char* message, const char*)
{
    TRACE_BEGIN("cObjTrigger::s_CreateTrigger");
    cObjTrigger* t = CreateNative<cObjTrigger>(cls, 0);
    if (!t) {
        g_log.Print(LOG_SYSTEM, "Unable to create trigger (check name or replicators) !\n");
        return;
    }
    t->SetName(name);
    t->radius = radius;
    // savedFlags keeps the creation flags that ENTUSE_TRIGGER_REUSE restores.
    t->flags = t->savedFlags = flags;
    t->def.SetTargetName(target);
    t->def.event = event;
    // The activator argument names the ships that may fire it; message becomes the definition's
    // text handed to TriggerObj.
    t->SetActivator(activator);
    t->faction = faction;
    t->SetPos(x, y, z);
    t->def.SetActivator(message);
    t->Spawn();
    TRACE_END;
}

cExportInf* cObjTrigger::ScrExport()
{
    cExportInf* inf = NewClassExport("cObjTarget");
    ExportNative<&cObjTrigger::s_CreateTrigger>("CreateTrigger");
    static const tConstRow constants[] = {
        {"TRG_FLAG_ALL", TRG_FLAG_ALL},
        {"TRG_FLAG_PLAYER", TRG_FLAG_PLAYER},
        {"TRG_FLAG_FACTION", TRG_FLAG_FACTION},
        {"TRG_FLAG_ACTIVATOR", TRG_FLAG_ACTIVATOR},
        {"TRG_FLAG_ONCE", TRG_FLAG_ONCE},
        {"TRG_FLAG_DISABLED", TRG_FLAG_DISABLED},
        {"TRG_FLAG_INVACTIVATOR", TRG_FLAG_INVACTIVATOR},
        {"TRG_FLAG_CUTSCENE", TRG_FLAG_CUTSCENE},
        {"TRG_FLAG_HITEXIT", TRG_FLAG_HITEXIT},
        {"TRG_FLAG_ENTMOBILE", TRG_FLAG_ENTMOBILE},
    };
    ExportConstants(constants);
    return inf;
}

// ---- mobile triggers ----

cObjMobTrigger::~cObjMobTrigger()
{
    std::free(mobName);
}

void cObjMobTrigger::SetMobName(const char* name)
{
    std::free(mobName);
    mobName = ScrCopyText(name);
}

cBaseEntity* cObjMobTrigger::Followed() const
{
    cBaseEntity* e = EntityByID(followID);
    // The serial must match as well, so an ID later reused by another entity is not followed.
    return e && e->GetSerial() == followSerial ? e : nullptr;
}

void cObjMobTrigger::Update(float dt)
{
    cObjTarget::Update(dt);
    // A followed ship moves the trigger onto its position each Update; a dying one ends the
    // following, and the trigger stays where it was.
    if (cBaseEntity* ship = Followed()) {
        if (ship->m_flags & ENTF_DYING)
            followID = -1;
        else
            SetPos(ship->m_pos);
        return;
    }
    followID = -1;
    // Without a ship, the name lookup runs at most once per five seconds of game time.
    if (nextLookup <= g_gameTime && g_location) {
        nextLookup = g_gameTime + 5.0f;
        if (cBaseEntity* ship = g_location->GetShip(mobName)) {
            followID = ship->m_objectID;
            followSerial = ship->GetSerial();
        }
    }
}

float cObjMobTrigger::Speed()
{
    cBaseEntity* ship = Followed();
    return ship ? ship->m_maxSpeed : 0.0f;
}

EXPORT_PARENT_ONLY(cObjMobTrigger, cObjTrigger)

// ---- signalers ----

cObjSignaler::~cObjSignaler()
{
    if (g_location)
        g_location->RemSignalEnt(this);
}

void cObjSignaler::Spawn()
{
    if (g_location)
        g_location->AddSignalEnt(this);
}

void cObjSignaler::Use(int code, int objectID)
{
    // Any use marks the call answered and forwards the use code, not def.event, as the event.
    answered = true;
    if (g_location)
        g_location->TriggerObj(def.targetName, code, objectID, def.activator);
}

void cObjSignaler::DoSignal(cBaseClass* entity)
{
    // nextSignal spaces posts out: after a post the entity accepts, none goes out for five
    // seconds.
    if (!entity || nextSignal > g_gameTime)
        return;
    // Leaving the radius clears answered, so the next entry signals again; a distance equal to the
    // radius counts as outside.
    if (Vec3LengthSq(Vec3Sub(position, entity->GetPos())) >= radiusSq) {
        answered = false;
        return;
    }
    // An answered call is not repeated at a receiver that stays inside.
    if (answered)
        return;
    tSignalMsg msg = {};
    msg.sender = PtrToWord(this);
    msg.senderID = m_objectID;
    msg.event = def.event;
    msg.priority = 200;
    msg.expiry = g_gameTime + 5.0f;
    msg.flags = 0x20000;
    if (def.activator) {
        // The text is cut to fit msg.text and always ends with a zero.
        std::strncpy(msg.text, def.activator, sizeof msg.text - 1);
        msg.text[sizeof msg.text - 1] = 0;
    }
    msg.position = position;
    msg.last = -1;
    if (entity->PostSignal(&msg))
        nextSignal = g_gameTime + 5.0f;
}

void cObjSignaler::s_CreateSignaler(const char* cls, const char* name, float radius, const char* target, int event,
                                    int, float x, float y, float z, const char* message)
{
    TRACE_BEGIN("cObjSignaler::s_CreateSignaler");
    cObjSignaler* s = CreateNative<cObjSignaler>(cls, 1);
    if (!s) {
        g_log.Print(LOG_SYSTEM, "Unable to create signaler (check name or replicators) !\n");
        return;
    }
    s->SetName(name);
    s->radius = radius;
    // radiusSq is kept so DoSignal compares squared distances without a square root.
    s->radiusSq = radius * radius;
    s->def.SetTargetName(target);
    s->def.event = event;
    s->SetPos(x, y, z);
    s->def.SetActivator(message);
    s->Spawn();
    TRACE_END;
}

cExportInf* cObjSignaler::ScrExport()
{
    cExportInf* inf = NewClassExport("cObjTarget");
    ExportNative<&cObjSignaler::s_CreateSignaler>("CreateSignaler");
    return inf;
}
