/*
 * Implements the fighter ship. The constructor sets speed, thrust and fire cycle and makes a ship
 * physics body. Each Update refills energy and engine, eases the lean values that GetSteering
 * reports, and updates the weapons. For AI ships, and for a player on autopilot, Update also leads
 * the target, fires and calls FlyShip. PostCommand turns one stored command record into thrust,
 * rotation, slide and fire, then clears it; its afterburner and slide flags decide what the next
 * Update charges. The faction, group, sound and animation setters are offered to scripts by
 * ScrExport together with the constants.
 */
#include "Ships/Ships.h"
#include "Ships/AIGroup.h"
#include "Ships/Turn.h"
#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/ExportRows.h"
#include "Script/Runtime/ScrClass.h"
#include "World/Bullets.h"
#include "World/CameraControl.h"
#include "World/Location.h"
#include "World/Phys.h"

#include <algorithm>
#include <cmath>
#include <new>

// Zero-initialized, so every hook is null until it is set; each use checks for null first.
tShipHooks g_shipHooks = {};

namespace {

const tMatrix4 kIdentity4 = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Moves v toward goal by at most step.
float Approach(float v, float goal, float step)
{
    // Snaps to the goal once within one step. For example, v 0.99 with goal 1 and step 0.015 gives
    // 1; v 0.9 gives 0.915.
    if (std::fabs(goal - v) < step)
        return goal;
    return v < goal ? v + step : v - step;
}

}  // namespace

IMPLEMENT_REPLICATOR(cObjShip, cBaseEntity)

cObjShip::cObjShip()
{
    m_pitchSpeed = 150.0f;
    m_maxSpeed = 30.0f;
    // Here thrust is 1.125 × 30 = 33.75; unlike SetMaxSpeed, the constructor does not scale it by
    // mass.
    thrust = m_maxSpeed * 1.125f;
    m_turnTuning = 0.1f;
    m_brainFlags = BRAIN_PATH_ENDED;
    m_flags |= ENTF_SHIP | ENTF_RADAR;
    m_nextLeg = {0, 0, 0};
    m_toTarget = {0, 0, 0};
    m_fireMode = 1;
    m_fireCycle[0] = 1;
    m_fireCycle[1] = 1;
    m_fireCycle[2] = 2;
    CreatePhysObj(1.0f, 10.0f, 7.5f, 15.0f);
    if (m_phys)
        m_phys->flags |= PHYSF_SHIP;
}

cObjShip::~cObjShip()
{
    // Set first, so the group removal below only lets go of the ship.
    destroying = true;
    DropPairs();
    LeaveFaction();
    if (groupIndex >= 0 && g_location)
        if (iWorldGroup* g = g_location->GetGroup(groupIndex))
            g->RemEntity(this);
    // Items are owned by the ship and deleted here.
    for (cBaseItem* item : items)
        delete item;
}

cExportInf* cObjShip::ScrExport()
{
    // Without a parent export, nothing is exported and null is returned.
    cExportInf* inf = NewClassExport("cBaseEntity");
    if (!inf)
        return nullptr;
    cExportKey* methods[] = {
        ExportFnc<&cObjShip::AddWeapon>("AddWeapon"),
        ExportFnc<&cObjShip::SetPathTarget>("SetPathTarget"),
        ExportFnc<&cObjShip::SetFaction>("SetFaction"),
        ExportFnc<&cObjShip::SetNrPrimary>("SetNrPrimary"),
        ExportFnc<&cObjShip::SetTrgReach>("SetTrgReach"),
        ExportFnc<&cObjShip::SetMaxMag>("SetMaxMag"),
        ExportFnc<&cObjShip::SetPower>("SetPower"),
        ExportFnc<&cObjShip::SetEngPower>("SetEngPower"),
        ExportFnc<&cObjShip::SetMaxEnergy>("SetMaxEnergy"),
        ExportFnc<&cObjShip::SetMaxEngine>("SetMaxEngine"),
        ExportFnc<&cObjShip::DoPathFrom>("DoPathFrom"),
        ExportFnc<&cObjShip::AddToGroup>("AddToGroup"),
        ExportFnc<&cObjShip::SetShipSound>("SetShipSound"),
        ExportFnc<&cObjShip::SetShipAnim>("SetShipAnim"),
    };
    AddFunctions(inf, methods);
    static const tConstRow constants[] = {
        {"SHP_SOUND_AFBSTART", SHP_SOUND_AFBSTART}, {"SHP_SOUND_AFBLOOP", SHP_SOUND_AFBLOOP},
        {"SHP_SOUND_AFBSTOP", SHP_SOUND_AFBSTOP},   {"SHP_SOUND_ENGINE", SHP_SOUND_ENGINE},
        {"ITM_WEAPON_LASER", ITM_WEAPON_LASER},     {"ITM_WEAPON_LAUNCHER", ITM_WEAPON_LAUNCHER},
        {"SHPUSE_FLYON_PATH", SHPUSE_FLYON_PATH},   {"SHP_FX_EXPLODE", SHP_FX_EXPLODE},
        {"SHP_FX_ERING", SHP_FX_ERING},             {"SHP_FX_DAMAGEBLOW", SHP_FX_DAMAGEBLOW},
        {"SHP_ANIM_FIGHT", SHP_ANIM_FIGHT},         {"SHP_ANIM_FIRE", SHP_ANIM_FIRE},
        {"SHP_ANIM_DIE", SHP_ANIM_DIE},
    };
    ExportConstants(constants);
    return inf;
}

void cObjShip::Update(float dt)
{
    TRACE_BEGIN("cObjShip::Update");
    lastDt = dt;
    cBaseEntity::Update(dt);
    if (g_shipHooks.debug && *g_shipHooks.debug) {
        g_log.Print(LOG_TALVER, "Ship: '%s', Pos (%.5f, %.5f, %.5f)\n", GetName() ? GetName() : "(noname)", m_pos.x,
                    m_pos.y, m_pos.z);
        g_log.Print(LOG_TALVER, "\tEntDir: (%.5f, %.5f, %.5f)\n", m_axisZ.x, m_axisZ.y, m_axisZ.z);
        g_log.Print(LOG_TALVER, "\tEntUp : (%.5f, %.5f, %.5f)\n", m_axisY.x, m_axisY.y, m_axisY.z);
        g_log.Print(LOG_TALVER, "\tEntRh : (%.5f, %.5f, %.5f)\n", m_axisX.x, m_axisX.y, m_axisX.z);
    }
    // The flags come from the last PostCommand. While boosting or sliding, the net engine change
    // is engPower - boostCost: -7.5 per second with the defaults.
    if (m_ctrlFlags & (SHIPCTRL_AFTERBURNER | SHIPCTRL_SLIDING))
        engine -= boostCost * dt;
    energy = std::min(energy + power * dt, maxEnergy);
    engine = std::min(engine + engPower * dt, maxEngine);
    // The no-energy mark clears once energy rises above what was needed.
    if ((m_brainFlags & SHIPBRAIN_NO_ENERGY) && energyNeeded < energy)
        m_brainFlags &= ~SHIPBRAIN_NO_ENERGY;
    // A dying ship still refills its energy and engine, but it no longer leans, fires or flies.
    if (m_flags & ENTF_DYING)
        return;

    float r = 0.75f * dt;
    leanRight = Clamp1(leanRight);
    leanUp = Clamp1(leanUp);
    // Without slide input, the leans return to their rest values (up 1, right 0) at 0.75 per
    // second. Slide input pushes them the opposite way at 0.5 per second per unit.
    if (std::fabs(slideUp) < 0.001f)
        leanUp = Approach(leanUp, 1.0f, r);
    if (std::fabs(slideRight) < 0.001f)
        leanRight = Approach(leanRight, 0.0f, r);
    leanUp -= 0.5f * slideUp * dt;
    leanRight -= 0.5f * slideRight * dt;
    if (m_phys) {
        float a = m_phys->AngVel().y, b = m_phys->AngVel().x;
        // First-order lag toward -1.5 × the yaw rate and toward the pitch rate: with dt 0.02, each
        // frame closes 6% of the gap.
        leanYaw += (-1.5f * a - leanYaw) * 3.0f * dt;
        leanPitch += (b - leanPitch) * 3.0f * dt;
    } else {
        leanYaw = leanPitch = 0.0f;
    }
    leanRight = Clamp1(leanRight);
    leanUp = Clamp1(leanUp);

    for (cBaseItem* w : weapons)
        if (w)
            w->Update(dt);

    // A player ship without autopilot stops here; its motion comes only from PostCommand.
    if (m_ctrlFlags & SHIPCTRL_PLAYER) {
        UpdateLock(dt);
        if (!(m_ctrlFlags & SHIPCTRL_AUTOPILOT))
            return;
    }

    cBaseEntity* target = GetTargetEntity();
    // Only a moving ship target is led. The 0.001 floor keeps the division by speed finite.
    if (target && IsShipEntity(target) && target->m_phys && target->m_phys->speed >= 0.001f) {
        float bulletSpeed = 0.0f;
        // The lead uses the bullet speed of the player ship's current weapon.
        if (cObjShip* player = dynamic_cast<cObjShip*>(g_player))
            if (const tBulletType* def = player->GetWeaponDef())
                bulletSpeed = def->speed;
        float speed = target->m_phys->speed;
        tVector3 vel = target->m_phys->Vel();
        tVector3 unit = Vec3Scale(vel, 1.0f / speed);
        // No bullet speed, no lead: the intercept of a target coming straight on would then fall on
        // the ship itself (the solver's rounding decides), which breaks off its attack at once.
        float t = bulletSpeed > 0.0f ? GetInterceptTime(unit, target->m_pos, m_pos, speed, bulletSpeed) : 0.0f;
        // Aim point = target position + target velocity × intercept time.
        SetTargetPoint(Vec3Add(target->m_pos, Vec3Scale(vel, t)));
    }
    // Fires only while attacking, not evading, and aligned, within 0.75 of the squared attack
    // range. With the default 2250000 (1500 units), that means nearer than about 1299 units.
    if ((m_ctrlFlags & SHIPCTRL_ATTACKING) && !(m_ctrlFlags & SHIPCTRL_EVADING) &&
        (m_brainFlags & SHIPBRAIN_ALIGNED) && 0.75f * attackRangeSq > targetDistSq)
        FirePrimary();
    FlyShip(dt);
    TRACE_END;
}

void cObjShip::Draw()
{
    if (m_model) {
        // Model flag bit 0x1 follows the afterburner every frame.
        if (m_ctrlFlags & SHIPCTRL_AFTERBURNER)
            m_model->flags |= 0x1;
        else
            m_model->flags &= ~0x1;
    }
    cBaseEntity::Draw();
    // Identity world matrix, so the path line is drawn in world space: 10 units along the next
    // leg.
    if (rdrawpath && !m_path.empty() && g_render) {
        g_render->SetWorldMat(kIdentity4);
        g_render->DrawLine3D(m_pos, Vec3Add(m_pos, Vec3Scale(m_nextLeg, 10.0f)), 0xFFFF0F0F, 0xFFFF0F0F);
        g_render->FlushLines3D();
    }
}

void cObjShip::PostCommand(const tShipCommand& c)
{
    TRACE_BEGIN("cObjShip::PostCommand");
    // The command is stored even for a ship about to die, but it is not acted on.
    m_command = c;
    if (WillDie())
        return;
    tShipCommand& cmd = m_command;
    const tVector3 zero = {0, 0, 0};
    const tVector3& vel = m_phys ? m_phys->Vel() : zero;
    forwardSpeed = Vec3Dot(m_axisZ, vel);
    // One frame's boost cost, from the last Update's dt: 10.5 × 0.02 = 0.21 engine.
    float cost = boostCost * lastDt;
    float cap = maxSpeed;

    if (cmd.bits & SHIPCMD_AFTERBURNER) {
        // Boosting forces full throttle and raises the speed cap. The camera shakes 1.0 on the
        // first boosted frame and 0.1 after that. Running dry sets the lock, which lasts until the
        // afterburner bit is released.
        if (cost < engine && !(m_ctrlFlags & SHIPCTRL_AFTERBURNER_LOCKED)) {
            cmd.axes[SHIPCMD_THROTTLE] = 1.0f;
            if ((m_ctrlFlags & SHIPCTRL_PLAYER) && g_location && g_location->camera)
                g_location->camera->Shake((m_ctrlFlags & SHIPCTRL_AFTERBURNER) ? 0.1f : 1.0f);
            m_ctrlFlags |= SHIPCTRL_AFTERBURNER;
            cap = boostMaxSpeed;
        } else {
            m_ctrlFlags &= ~SHIPCTRL_AFTERBURNER;
            m_ctrlFlags |= SHIPCTRL_AFTERBURNER_LOCKED;
        }
    } else {
        m_ctrlFlags &= ~(SHIPCTRL_AFTERBURNER | SHIPCTRL_AFTERBURNER_LOCKED);
    }

    if (cmd.bits & SHIPCMD_NEXT_FIRE_MODE)
        NextFireMode();
    else
        m_ctrlFlags &= ~SHIPCTRL_FIREMODE_LATCH;

    float t = cmd.axes[SHIPCMD_THROTTLE];
    auto push = [this](const tVector3& axis, float amount) {
        if (m_phys)
            m_phys->AddForce(Vec3Scale(axis, amount));
    };
    if (std::fabs(t) > 0.001f) {
        // Forward thrust applies only below the cap. Reverse stops at -0.2 × maxSpeed, which is
        // -20 for maxSpeed 100. With no throttle input, the ship thrusts toward setSpeed instead.
        if (t > 0 ? forwardSpeed < cap : forwardSpeed > -0.2f * maxSpeed)
            push(m_axisZ, thrust * t);
    } else if (setSpeed >= 0 ? forwardSpeed < setSpeed : forwardSpeed > setSpeed) {
        push(m_axisZ, setSpeed >= 0 ? thrust : -thrust);
    }

    float yaw = cmd.axes[SHIPCMD_YAW], pitch = cmd.axes[SHIPCMD_PITCH];
    if ((std::fabs(yaw) > 0.001f || std::fabs(pitch) > 0.001f) && m_phys) {
        // A ship with no top speed turns at half rate rather than dividing by zero.
        float k = m_pitchSpeed * (0.5f + (maxSpeed != 0.0f ? 0.5f * forwardSpeed / maxSpeed : 0.0f));
        m_phys->AddRotation({pitch * k, -yaw * k, 0.0f});
    }

    float change = cmd.axes[SHIPCMD_SPEEDCHANGE];
    // setSpeed stays within 0 and a non-negative maxSpeed.
    if (std::fabs(change) > 0.01f)
        setSpeed = std::clamp(setSpeed + change, 0.0f, std::max(maxSpeed, 0.0f));

    float v = 0.0f, h = 0.0f;
    // Opposite slide bits cancel: up plus down gives 0.
    if (cmd.bits & SHIPCMD_SLIDE_DOWN)
        v = -1.0f;
    if (cmd.bits & SHIPCMD_SLIDE_UP)
        v += 1.0f;
    if (cmd.bits & SHIPCMD_SLIDE_RIGHT)
        h = 1.0f;
    if (cmd.bits & SHIPCMD_SLIDE_LEFT)
        h -= 1.0f;
    if (g_shipHooks.invSlide && *g_shipHooks.invSlide == 1) {
        v = -v;
        h = -h;
    }
    slideUp = v;
    slideRight = h;
    // Cleared every command and set again only when slide thrust is applied, so Update charges
    // boost cost only while the ship slides.
    m_ctrlFlags &= ~SHIPCTRL_SLIDING;
    // Slide thrust is half the main thrust and needs more engine than one frame's boost cost.
    if (cost < engine) {
        if (std::fabs(v) > 0.001f) {
            push(m_axisY, thrust * v * 0.5f);
            m_ctrlFlags |= SHIPCTRL_SLIDING;
        }
        if (std::fabs(h) > 0.001f) {
            push(m_axisX, thrust * h * 0.5f);
            m_ctrlFlags |= SHIPCTRL_SLIDING;
        }
    }

    if (m_phys) {
        if (cmd.bits & SHIPCMD_ROLL_POS)
            m_phys->AddRotation({0.0f, 0.0f, 0.5f * m_pitchSpeed});
        if (cmd.bits & SHIPCMD_ROLL_NEG)
            m_phys->AddRotation({0.0f, 0.0f, -0.5f * m_pitchSpeed});
    }
    if (cmd.bits & SHIPCMD_FIRE_PRIMARY)
        FirePrimary();
    if (cmd.bits & SHIPCMD_FIRE_SECONDARY)
        FireSecondary();
    // Clearing the command makes each command act once.
    ClearCommand(m_command);
    m_brainFlags &= ~(SHIPBRAIN_PRIMARY_FIRED | SHIPBRAIN_SECONDARY_FIRED);
    TRACE_END;
}

void cObjShip::SetMaxSpeed(float v)
{
    m_maxSpeed = v;
    // Thrust scales with mass, divided by invMass: v 30 with invMass 0.5 gives 67.5. The physics
    // speed cap is raised to at least 2.7 × v and never lowered.
    thrust = 1.125f * v;
    if (m_phys) {
        if (m_phys->maxSpeed < 2.7f * v)
            m_phys->maxSpeed = 2.7f * v;
        if (m_phys->invMass != 0.0f)
            thrust /= m_phys->invMass;
    }
    maxSpeed = v;
}

void cObjShip::SetFaction(int f, int registerIt)
{
    JoinFaction(f, registerIt, false);
}

void cObjShip::JoinFaction(int f, int registerIt, bool capital)
{
    // The faction is kept in a byte and indexes the location's faction list.
    if (f < 0 || f > 255) {
        g_log.Print(LOG_TALVER, "Ship faction %d out of range, ignored\n", f);
        return;
    }
    // A ship already listed with the faction is not registered again.
    bool listed = ChangeSides(f);
    g_log.Print(LOG_TALVER, capital ? "Set ship faction(cap) : %d\n" : "Set ship faction : %d\n", f);
    if (!registerIt || listed || !g_location)
        return;
    if (capital)
        g_location->AddCapital(f, this);
    else
        g_location->AddFighter(f, this);
}

void cObjShip::AddToGroup(int index)
{
    // The old group is looked up only when the index changes, so rejoining the same group does not
    // make the ship leave it.
    cAIGroup* old = groupIndex >= 0 && groupIndex != index && g_location
                        ? dynamic_cast<cAIGroup*>(g_location->GetGroup(groupIndex))
                        : nullptr;
    // A group the level has not made yet takes nobody: a ship that kept its index would make
    // that group's wipe-out trigger fire when it goes.
    if (!g_location || g_location->AddToGroup(index, this) < 0) {
        cObjRecord* r = g_classManager ? g_classManager->GetObject(m_objectID) : nullptr;
        // The log names the script class when there is one, otherwise the native class.
        const char* cls = r && r->scrClass && r->scrClass->name ? r->scrClass->name : GetClassName();
        g_log.Print(LOG_SYSTEM,
                    "Ship '%s' of class %s cannot join group %d: no such group (groups are made before ships join)\n",
                    GetName() ? GetName() : "(noname)", cls, index);
        return;
    }
    // Left listed in its old group, the ship would be a dangling member there once it is gone.
    if (old)
        old->Leave(this);
    groupIndex = index;
}

void cObjShip::SetShipSound(int kind, const char* file)
{
    if (!file || !*file || !g_shipHooks.createSound)
        return;
    // Slot positions match SHP_SOUND_* 1 to 4; position 0 is unused. A failed load keeps the
    // earlier sound.
    int32_t* slots[] = {nullptr, &afbStartSound, &afbLoopSound, &afbStopSound, &engineSound};
    if (kind < 1 || kind > 4)
        return;
    int index = g_shipHooks.createSound(file);
    if (index >= 0)
        *slots[kind] = index;
}

void cObjShip::SetShipAnim(int kind, const char* name)
{
    if (!name)
        return;
    // Names must come in kind order (fight, then fire, then die). A name of an earlier kind after
    // a later one is ignored. Kinds other than 1 to 3 are stored but not counted.
    if ((kind == SHP_ANIM_FIGHT && (fireAnims || dieAnims)) || (kind == SHP_ANIM_FIRE && dieAnims))
        return;
    if (animNames.empty())
        animNames.reserve(4);
    animNames.emplace_back(name);
    if (kind == SHP_ANIM_FIGHT)
        ++fightAnims;
    else if (kind == SHP_ANIM_FIRE)
        ++fireAnims;
    else if (kind == SHP_ANIM_DIE)
        ++dieAnims;
}

void cObjShip::GetInterfaceData()
{
    _tInterfaceData* d = g_interfaceData;
    if (!d)
        return;
    // Both caps are recomputed from m_maxSpeed here: 30 gives a boost cap of 40.5.
    maxSpeed = m_maxSpeed;
    boostMaxSpeed = 1.35f * m_maxSpeed;
    d->engine = engine;
    d->maxEngine = maxEngine;
    d->energy = energy;
    d->maxEnergy = maxEnergy;
    d->speed = forwardSpeed;
    d->minSpeed = -maxSpeed;
    d->maxSpeed = maxSpeed;
    d->abSpeed = boostMaxSpeed;
    d->hull = m_hull;
    d->maxHull = m_maxHull;
    cBaseEntity* target = GetTargetEntity();
    if (target && IsShipEntity(target)) {
        d->targetHull = target->m_hull;
        d->targetMaxHull = target->m_maxHull;
    } else {
        // Without a ship target, the target hull reads 0 of 1.
        d->targetHull = 0.0f;
        d->targetMaxHull = 1.0f;
    }
    if (weapons[0])
        d->primaryType = float(weapons[0]->BulletType());
    // secondarySlot -1 means no secondary weapon, and its type is left as it was.
    if (secondarySlot >= 0 && secondarySlot < SHIP_WEAPON_SLOTS && weapons[secondarySlot])
        d->secondaryType = float(weapons[secondarySlot]->BulletType());
    d->primary = 0.0f;
    d->secondary = float(secondarySlot);
    for (int i = 0; i < SHIP_WEAPON_SLOTS; ++i)
        d->ammo[i] = weapons[i] ? weapons[i]->Ammo() : -1.0f;
    d->selected = PtrToWord(target);
    d->status = 0;
}

void cObjShip::AddPair(int id)
{
    if (pairs.empty())
        pairs.reserve(16);
    pairs.push_back(id);
}

int cObjShip::RemovePair(int id)
{
    // Removes the first match by moving the last ID into its place, so the order is not kept.
    // Returns 1 when found, 0 otherwise.
    auto it = std::find(pairs.begin(), pairs.end(), id);
    if (it == pairs.end())
        return 0;
    *it = pairs.back();
    pairs.pop_back();
    return 1;
}

void cObjShip::GetSteering(float& hValue, float& hLag, float& vValue, float& vLag)
{
    hValue = leanRight;
    hLag = leanYaw;
    vValue = leanUp;
    vLag = leanPitch;
}


IMPLEMENT_REPLICATOR(cObjTurret, cBaseEntity)
EXPORT_PARENT_ONLY(cObjTurret, cBaseEntity)

