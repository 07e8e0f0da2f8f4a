/*
 * Implements the player's ship and a turret variant that rides on a host ship. cObjPlayer builds
 * on cObjShip. Each Update runs the base ship, ticks the cockpit model, polls world signals,
 * starts the engine sound once, toggles afterburner effects on edges and applies match-speed
 * thrust. PostCommand answers pending signals and handles the target, PDA and match-speed keys
 * before the ship sees the command. Posted signals live in two slots whose HUD text ids and expiry
 * times PostSignal, AnswerSignals and ShowSignalTexts share. cPlayerTurret drops its physics,
 * mounts on a host's seat dummy in PostLoad, and then turns its own axes in PostCommand inside the
 * host's frame.
 */
#include "ObjPlayer.h"
#include "Campaign.h"
#include "MainApp.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Engine/Config.h"
#include "Input/Input.h"
#include "Interface/HUD.h"
#include "Interface/HUDText.h"
#include "Interface/InterfaceFX.h"
#include "Interface/Menu.h"
#include "Platform/LowHeap.h"
#include "Mesh/MeshDummy.h"
#include "Mesh/MeshManager.h"
#include "Mesh/Model.h"
#include "Render/Font.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/ExportRows.h"
#include "Sound/SoundManager.h"
#include "World/CameraControl.h"
#include "World/Location.h"
#include "World/Phys.h"
#include "World/ZoneMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

IMPLEMENT_REPLICATOR(cObjPlayer, cObjShip)

namespace {

// Seconds of game time between two world signal polls in ProcessSignals.
constexpr float kSignalPoll = 0.3f;
// Seconds an answered slot stays marked live after its answer. During that time PostSignal neither
// reuses the slot nor accepts the same sender and event again.
constexpr float kSignalBlock = 1.5f;
// Maximum ray length for SelectFrontTarget.
constexpr float kFrontRay = 5000.0f;

// Speed is the length of the physics velocity. An entity that is null or has no physics counts as
// standing still.
float BodySpeed(const cBaseEntity* e)
{
    return e && e->m_phys ? std::sqrt(Vec3LengthSq(e->m_phys->Vel())) : 0.0f;
}

// Stops the sound only when the handle is a real one (non-negative) and a stop hook exists. The
// handle then takes the given marker value either way.
void StopPlaying(int32_t& playing, int32_t reset)
{
    if (playing >= 0 && g_shipHooks.stopSound)
        g_shipHooks.stopSound(playing);
    playing = reset;
}

}  // namespace

// Walks the faction's fighter list by pointer identity. An index outside the faction array, a
// missing faction or a missing list all give false.
bool cObjPlayer::ListedInFaction(int f) const
{
    if (!g_location || !g_location->factions || f < 0 || f > g_location->factions->last)
        return false;
    iWorldFaction* side = g_location->factions->items[f];
    cPtrArray<cBaseEntity>* fighters = side ? side->Fighters() : nullptr;
    for (int i = 0; fighters && i <= fighters->last; ++i)
        if (fighters->items[i] == this)
            return true;
    return false;
}

cObjPlayer::cObjPlayer()
{
    m_ctrlFlags = SHIPCTRL_PLAYER;
    SetName("player");
    g_gameFlags &= ~GAME_PLAYERGONE;
    // The PDA reads its counters from shownCounters, which CommandKeys refreshes from the profile
    // each time the PDA is toggled.
    pda.counters = &shownCounters;
}

cObjPlayer::~cObjPlayer()
{
    // Setting -2 rather than -1 keeps Update from starting the engine sound again, since Update
    // only starts it while the handle is exactly -1.
    if (enginePlaying >= 0 && g_soundManager && engineSound >= 0)
        StopPlaying(enginePlaying, -2);
    delete cockpitModel;
    cockpitModel = nullptr;
}

// Registers under the parent script class and adds SetMaxSpeed as the one script-callable
// function.
cExportInf* cObjPlayer::ScrExport()
{
    cExportInf* inf = NewClassExport("cObjShip");
    if (!inf)
        return nullptr;
    if (cExportKey* k = ExportFnc<&cObjShip::SetMaxSpeed>("SetMaxSpeed"))
        inf->AddFunction(k);
    return inf;
}

// Force-feedback effect handles stay -1 when there is no input system. PlayFF and StopFF then get
// -1.
void cObjPlayer::Precache()
{
    if (!g_input)
        return;
    ffPrimary = g_input->LoadFFE(".\\..\\Data\\FFE\\primaryF.ffe");
    ffSecondary = g_input->LoadFFE(".\\..\\Data\\FFE\\secondaryF.ffe");
    ffAfterburner = g_input->LoadFFE(".\\..\\Data\\FFE\\afb.ffe");
    ffAfterburnerStart = g_input->LoadFFE(".\\..\\Data\\FFE\\afbStart.ffe");
}

void cObjPlayer::SetModel(const char* meshName)
{
    cBaseEntity::SetModel(meshName);
    // The cockpit model is loaded alongside the exterior one. It is updated and drawn only in view
    // 0.
    LoadCSModel(&cockpitModel, 2);
}

void cObjPlayer::Update(float dt)
{
    TRACE_BEGIN("cObjPlayer::Update");
    // A dying mission entity is dropped here, so GetInterfaceData reports no mission from then on.
    if (cBaseEntity* m = missionEntity.Get(); m && (m->m_flags & ENTF_DYING))
        missionEntity.Clear();
    cObjShip::Update(dt);
    // The cockpit model is placed in the ship's world matrix before its update, and only while the
    // cockpit view is active.
    if (cockpitModel && cthirdperson == 0) {
        cockpitModel->owner = &m_world;
        cockpitModel->Update(dt);
    }
    ProcessSignals();
    // The handle -1 means "not tried yet". A failed start stores -3, so the start is not retried
    // every frame. A stopped engine holds -2 and stays silent.
    if (g_soundManager && enginePlaying == -1) {
        int playing = engineSound >= 0 && g_shipHooks.playSound ? g_shipHooks.playSound(engineSound) : -1;
        enginePlaying = playing >= 0 ? playing : -3;
        // The loading registered the pilot already: a second entry would list it twice.
        SetFaction(0, ListedInFaction(0) ? 0 : 1);
    }
    // PLAYER_AFB_EFFECTS records whether the effects are running. The start effects fire once when
    // the control flag rises, and the stop effects fire once when it falls, not every frame.
    bool afb = (m_ctrlFlags & SHIPCTRL_AFTERBURNER) != 0;
    if (afb && !(playerFlags & PLAYER_AFB_EFFECTS)) {
        g_log.Print(LOG_TALVER, "AFB ON!\n");
        if (g_input) {
            g_input->PlayFF(ffAfterburnerStart, 1);
            g_input->PlayFF(ffAfterburner, uint32_t(-1));
        }
        playerFlags |= PLAYER_AFB_EFFECTS;
        if (afbStartSound >= 0 && g_shipHooks.playSound)
            g_shipHooks.playSound(afbStartSound);
        if (afbLoopSound >= 0 && afbLoopPlaying < 0 && g_shipHooks.playSound)
            afbLoopPlaying = g_shipHooks.playSound(afbLoopSound);
    } else if (!afb && (playerFlags & PLAYER_AFB_EFFECTS)) {
        g_log.Print(LOG_TALVER, "AFB OFF!\n");
        if (g_input)
            g_input->StopFF(ffAfterburner);
        playerFlags &= ~PLAYER_AFB_EFFECTS;
        StopPlaying(afbLoopPlaying, -1);
        if (afbStopSound >= 0 && g_shipHooks.playSound)
            g_shipHooks.playSound(afbStopSound);
    }
    // Match speed pushes along the nose at full thrust: forward while the target is at least as
    // fast as this ship, backward otherwise. For example, a target at 40 and the player at 50
    // gives -thrust.
    cBaseEntity* target = GetTargetEntity();
    if ((playerFlags & PLAYER_MATCH_SPEED) && target && m_phys)
        m_phys->AddForce(Vec3Scale(m_axisZ, BodySpeed(target) >= BodySpeed(this) ? thrust : -thrust));
    TRACE_END;
}

void cObjPlayer::Draw()
{
    // Third-person view, or a missing profile, draws the exterior ship. Otherwise only the cockpit
    // is drawn, and only if bit 1 of the profile's view flags is set.
    if (cthirdperson != 0 || !profile) {
        cObjShip::Draw();
        return;
    }
    if (cockpitModel && (profile->viewFlags & 1)) {
        if (g_render)
            g_render->SetWorldMat(m_world);
        if (!(m_flags & ENTF_HIDDEN))
            cockpitModel->Draw(-1);
    }
}

// A slot is answered only while it is unexpired, its text is up in the HUD (last >= 0) and its
// flags share a bit with the command. Answering removes the HUD text and blocks the slot for
// kSignalBlock seconds.
void cObjPlayer::AnswerSignals(const tShipCommand& c)
{
    if (m_flags & ENTF_DYING)
        return;
    for (tSignalMsg& s : signalSlots) {
        if (!(s.expiry > g_gameTime && s.last >= 0 && (uint32_t(s.flags) & c.bits)))
            continue;
        // The poster may have gone since it posted: only the object still under its ID is called.
        cObjRecord* record = s.senderID >= 0 && g_classManager ? g_classManager->GetObject(s.senderID) : nullptr;
        cBaseClass* sender = record ? record->ResolveNative() : nullptr;
        if (sender && PtrToWord(sender) == s.sender) {
            // The offset from the signal's position to the ship is stored before Use, so the
            // sender can read it through GetAuxVector while it handles the event.
            jumpOffset = Vec3Sub(m_pos, s.position);
            sender->Use(s.event, m_objectID);
        }
        // Lifetime -1 ends the HUD text. After that, last is cleared so the slot cannot be
        // answered again.
        if (g_activeHUD)
            if (cHUDItem* text = g_activeHUD->GetItem(s.last))
                text->lifetime = -1.0f;
        s.expiry = g_gameTime + kSignalBlock;
        s.last = -1;
    }
}

void cObjPlayer::CommandKeys(const tShipCommand& c)
{
    if (c.bits & SHIPCMD_NEXT_TARGET)
        SelectNextTarget();
    if (c.bits & SHIPCMD_FRONT_TARGET)
        SelectFrontTarget();
    if (c.bits & SHIPCMD_NEXT_ENEMY)
        SelectNextEnemy();
    // The PDA shows a snapshot: profile counters are copied into shownCounters at each toggle, not
    // tracked live.
    if (c.bits & SHIPCMD_TOGGLE_PDA) {
        if (profile)
            for (int i = 0; i < PROFILE_COUNTERS; ++i) {
                shownCounters.level[i] = profile->levelCounters[i];
                shownCounters.total[i] = profile->totals[i];
            }
        pda.Toggle();
    }
    if (c.bits & SHIPCMD_MATCH_SPEED)
        MatchSpeed();
}

// Signals are answered and keys handled before the ship's own command processing runs.
void cObjPlayer::PostCommand(const tShipCommand& c)
{
    TRACE_BEGIN("cObjPlayer::PostCommand");
    AnswerSignals(c);
    CommandKeys(c);
    cObjShip::PostCommand(c);
    TRACE_END;
}

void cObjPlayer::TargetChanged(cBaseEntity* before)
{
    if (GetTargetEntity() == before)
        return;
    // A huge lock timer clears PLAYER_ST_LOCKED in GetInterfaceData until the timer falls below
    // 0.01 again. A selection that leaves the target unchanged keeps its lock and plays no sound.
    lockTimer = 9999999.0f;
    if (g_activeHUD)
        cHUDBase::PlaySound(HUD_SOUND_SELECT);
}

// Steps through the location's target cycle from the current target.
void cObjPlayer::SelectNextTarget()
{
    cBaseEntity* before = GetTargetEntity();
    cBaseEntity* next = g_location ? g_location->GetNextTarget(before) : nullptr;
    SetTarget(next);
    // If the cycle lands on the player, it takes one more step. If that step returns the player
    // again, the player is the only candidate and the target is cleared.
    if (next == this) {
        g_log.Print(LOG_TALVER, "Player selected. Skipping\n");
        cBaseEntity* after = g_location->GetNextTarget(next);
        SetTarget(after == this ? nullptr : after);
    }
    TargetChanged(before);
}

void cObjPlayer::SelectFrontTarget()
{
    if (!g_location || !g_location->zones)
        return;
    cBaseEntity* before = GetTargetEntity();
    tZoneQuery query = {};
    query.entity = this;
    // From where the player is in the world, along its nose there: a turret's own position and axes
    // read in its host's frame.
    const tVector3 from = {m_world.m[3][0], m_world.m[3][1], m_world.m[3][2]};
    const tVector3 ahead = {m_world.m[2][0], m_world.m[2][1], m_world.m[2][2]};
    // Nothing changes when the ray hits nothing within kFrontRay.
    if (!g_location->zones->RayHit(from, ahead, query, kFrontRay, ZONERAY_SKIP))
        return;
    // A hit on the player itself or on the current target keeps the selection and makes no sound.
    if (query.entity && query.entity != this && query.entity != before) {
        SetTarget(query.entity);
        TargetChanged(before);
    }
}

void cObjPlayer::SelectNextEnemy()
{
    if (!g_location)
        return;
    cBaseEntity* before = GetTargetEntity();
    cBaseEntity* start = before;
    cBaseEntity* candidate = start;
    bool hasTable = g_location->factionStatus != nullptr;
    // The walk stops, leaving the target as it was, when the cycle runs out (null) or comes back
    // to where it started. With no current target, the first candidate becomes the starting point
    // for detecting that wrap.
    for (;;) {
        candidate = g_location->GetNextTarget(candidate);
        if (!candidate || candidate == start)
            return;
        if (!start)
            start = candidate;
        bool qualifies;
        // Without a faction status table every entity qualifies. With one, only ships that are not
        // FAC_ST_FRIENDS with the player's faction qualify, so non-ships are passed over.
        if (IsShipEntity(candidate)) {
            iWorldShip* ship = dynamic_cast<iWorldShip*>(candidate);
            qualifies = !hasTable ||
                        (ship && g_location->GetFactionStatus(faction, ship->FactionNumber()) != FAC_ST_FRIENDS);
        } else {
            qualifies = !hasTable;
        }
        if (qualifies)
            break;
    }
    SetTarget(candidate);
    TargetChanged(before);
}

// Feedback and counting happen only when the base ship's fire call actually fired and set the
// fired flag.
void cObjPlayer::FirePrimary()
{
    cObjShip::FirePrimary();
    if (!(m_brainFlags & SHIPBRAIN_PRIMARY_FIRED))
        return;
    if (g_input)
        g_input->PlayFF(ffPrimary, 1);
    // A salvo fires several guns at once and each bolt can hit: every gun that fires is a shot,
    // so the hits never pass the shots.
    if (profile)
        profile->levelCounters[0] += primaryShots;
}

// Counts one secondary launch in counter 2 per firing call that fired.
void cObjPlayer::FireSecondary()
{
    cObjShip::FireSecondary();
    if (!(m_brainFlags & SHIPBRAIN_SECONDARY_FIRED))
        return;
    if (g_input)
        g_input->PlayFF(ffSecondary, 1);
    if (profile)
        ++profile->levelCounters[2];
}

// Maps kinds 1..4 to counters 1, 3, 4 and 5. For example, kind 2 raises counter 3. Any other kind,
// or a missing profile, is ignored.
void cObjPlayer::Record(int kind)
{
    // Hits, then kills: the counters lie between the fire counts.
    static const int kCounter[] = {-1, 1, 3, 4, 5};
    if (profile && kind >= 1 && kind <= 4)
        ++profile->levelCounters[kCounter[kind]];
}

// Only parameter 1, the mission entity, is handled. The integer arguments are ignored.
void cObjPlayer::SetParam(int which, int, int, cBaseEntity* value)
{
    if (which == 1)
        missionEntity.Set(value);
}

void cObjPlayer::InflictDamage(float damage, cBaseEntity* attacker, const tVector3*, const tVector3*)
{
    TRACE_BEGIN("cObjPlayer::InflictDamage");
    // God mode ignores damage entirely, including the damaged flag.
    if (god)
        return;
    // The damaged flag is set before the wreck check, so hits on a wreck still raise it.
    if (damage > 0.0f)
        m_brainFlags |= BRAIN_DAMAGED;
    // A wreck takes no more damage: it is already dying.
    if (m_hull <= 0.0f || (m_flags & ENTF_DYING))
        return;
    m_hull -= damage;
    cCameraControl* cam = g_location ? g_location->camera : nullptr;
    // A surviving hit shakes the camera. In cockpit view it also starts a short colour fade,
    // unless a fade is already running.
    if (m_hull > 0.0f) {
        if (cam)
            cam->Shake(1.0f);
        if (cthirdperson == 0 && g_interfaceFX && !(g_interfaceFX->fxFlags & IFX_FADING))
            g_interfaceFX->FadeIn(0.3f, 0, 0xFF3F0000u, 0.5f);
        return;
    }
    cHUDBase::HUDBigMessage("Ship destroyed !", 0);
    g_log.Print(LOG_TALVER, "Player destroyed !\n");
    if (cam) {
        cam->shake = -1.0f;
        cam->flags &= ~CAMF_SHAKING;
    }
    // The view switches to third person before Die, so the destruction is seen from outside.
    cthirdperson = 1;
    Die(attacker);
    TRACE_END;
}

// Marks the player as gone, stops the engine and afterburner loops, and opens the restart page
// unless a menu is already open.
void cObjPlayer::FinalRemove()
{
    g_gameFlags |= GAME_PLAYERGONE;
    if (enginePlaying >= 0 && g_soundManager && engineSound >= 0)
        StopPlaying(enginePlaying, -2);
    if (afbLoopPlaying >= 0)
        StopPlaying(afbLoopPlaying, -1);
    if (g_gameMenu && !g_gameMenu->IsOpen())
        g_gameMenu->OpenTo(MENU_RESTART_PAGE);
    cObjShip::FinalRemove();
}

// The base ship fills the shared interface data first. The player then adds its mission entity and
// its own status bits.
void cObjPlayer::GetInterfaceData()
{
    _tInterfaceData* d = g_interfaceData;
    if (!d)
        return;
    cObjShip::GetInterfaceData();
    d->mission = PtrToWord(missionEntity.Get());
    if (m_fireMode == 0)
        d->status |= PLAYER_ST_FIREMODE0;
    if (playerFlags & PLAYER_MATCH_SPEED)
        d->status |= PLAYER_ST_MATCH;
    if ((m_ctrlFlags & SHIPCTRL_LOCK_CONE) && lockTimer < 0.01f)
        d->status |= PLAYER_ST_LOCKED;
}

// Polls the location at most once per kSignalPoll seconds of game time.
void cObjPlayer::ProcessSignals()
{
    if (!g_location || nextSignalPoll > g_gameTime)
        return;
    g_location->ProcessSignals(this);
    nextSignalPoll = g_gameTime + kSignalPoll;
}

// Returns 1 when the message takes a slot, 0 otherwise. A live slot with the same sender ID and
// event rejects the message as a duplicate.
int cObjPlayer::PostSignal(tSignalMsg* message)
{
    if (!message)
        return 0;
    for (const tSignalMsg& s : signalSlots)
        if (s.expiry > g_gameTime && s.senderID == message->senderID && s.event == message->event)
            return 0;
    // The first expired slot is taken.
    int slot = -1;
    for (int i = 0; i < 2 && slot < 0; ++i)
        if (signalSlots[i].expiry < g_gameTime)
            slot = i;
    // With both slots live, the message replaces the lower-priority slot, and only one whose
    // priority is strictly below its own. For example, slot priorities 3 and 1 with a message of
    // priority 2 replace slot 1, while a message of priority 1 is refused.
    if (slot < 0)
        for (int i = 0; i < 2; ++i)
            if (signalSlots[i].priority < message->priority &&
                (slot < 0 || signalSlots[i].priority < signalSlots[slot].priority))
                slot = i;
    if (slot < 0)
        return 0;
    tSignalMsg& s = signalSlots[slot];
    s = *message;
    // The copied text is forced to end inside the slot's buffer.
    s.text[sizeof s.text - 1] = 0;
    if (g_activeHUD && s.text[0])
        ShowSignalText(slot);
    return 1;
}

// The text is centred horizontally at 70% of the screen height and lasts for the slot's remaining
// time. For YRes 600, y is 420. Slot 1 sits half a font height higher, so with a height of 16 it
// is at 412.
void cObjPlayer::ShowSignalText(int slot)
{
    tSignalMsg& s = signalSlots[slot];
    float y = float(YRes) * 0.7f;
    if (slot == 1 && g_HUDFont)
        y -= g_HUDFont->height * 0.5f;
    s.last = cHUDBase::HUDAddTempText(float(XRes) * 0.5f, y, s.text, 0.5f, 0x80000, s.expiry - g_gameTime, 1);
}

void cObjPlayer::ShowSignalTexts()
{
    for (int slot = 0; slot < 2; ++slot) {
        tSignalMsg& s = signalSlots[slot];
        if (s.last < 0)
            continue;
        // The old HUD index is always dropped. Only a slot with text that has not expired gets a
        // new one.
        s.last = -1;
        if (g_activeHUD && s.text[0] && s.expiry > g_gameTime)
            ShowSignalText(slot);
    }
}

// Any other code is ignored.
void cObjPlayer::Notify(int code)
{
    if (code == PLAYER_NOTIFY_JUMPED)
        OnJump();
    else if (code == PLAYER_NOTIFY_WILLJUMP)
        OnWillJump();
}

// Turns the autopilot off and switches to view 3. SetHUDMode leaves the HUD unchanged for that
// view.
void cObjPlayer::OnWillJump()
{
    m_ctrlFlags &= ~SHIPCTRL_AUTOPILOT;
    cthirdperson = 3;
    g_gameFlags |= GAME_JUMPING;
}

// Restores the profile's view mode after the jump and picks the HUD to match it.
void cObjPlayer::OnJump()
{
    g_gameFlags &= ~GAME_JUMPING;
    if (profile) {
        cthirdperson = profile->viewMode;
        SetHUDMode();
    }
}

void cObjPlayer::PostLoad()
{
    if (profile) {
        cthirdperson = profile->viewMode;
        SetHUDMode();
    }
}

// View 0 uses HUD 1, views 1 and 2 use HUD 0, and any other view keeps the current HUD.
void cObjPlayer::SetHUDMode()
{
    if (cthirdperson == 0)
        SetActiveHUD(1);
    else if (cthirdperson == 1 || cthirdperson == 2)
        SetActiveHUD(0);
}

IMPLEMENT_REPLICATOR(cPlayerTurret, cObjPlayer)

namespace {

// Turn rate factor in Download's turretParams[4]. Stick axes are scaled by it and by the frame
// time.
constexpr float kTurretTurn = 5.5f;

// v turned about the unit axis u by phi.
tVector3 Turn(const tVector3& v, const tVector3& u, float phi)
{
    // Rodrigues' rotation formula. For example, turning (1,0,0) about (0,0,1) by π/2 gives
    // (0,1,0).
    float c = std::cos(phi), s = std::sin(phi);
    tVector3 x = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    float d = Vec3Dot(u, v) * (1.0f - c);
    return {v.x * c + x.x * s + u.x * d, v.y * c + x.y * s + u.y * d, v.z * c + x.z * s + u.z * d};
}

// Rows are right, up, forward and position, for row vectors. A parent is applied by multiplying
// the local matrix on its left, so the result is the local frame expressed in the parent's frame.
tMatrix4 Frame(const tVector3& r, const tVector3& u, const tVector3& f, const tVector3& p, const tMatrix4* parent)
{
    tMatrix4 m = {{{r.x, r.y, r.z, 0}, {u.x, u.y, u.z, 0}, {f.x, f.y, f.z, 0}, {p.x, p.y, p.z, 1}}};
    if (!parent)
        return m;
    tMatrix4 out = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                out.m[i][j] += m.m[i][k] * parent->m[k][j];
    return out;
}

}  // namespace

// The turret has no physics body of its own.
cPlayerTurret::cPlayerTurret()
{
    // It sits on its host's model: the ship's body goes.
    RemPhysics();
    delete m_phys;
    m_phys = nullptr;
}

cPlayerTurret::~cPlayerTurret()
{
    // A gunner shot out of its seat leaves the host flying: the seat must not draw it any more.
    if (cMeshEntDummy* seat = mounted ? Seat(host.Get(), this) : nullptr)
        seat->entity = nullptr;
    delete baseModel;
    delete supportModel;
}

// Scans the host model's skeleton bones for seat dummies flagged DF_BEPLAYER whose entity is
// taker. Passing null finds the first empty seat.
cMeshEntDummy* cPlayerTurret::Seat(cBaseEntity* ship, const cBaseClass* taker)
{
    cModel* model = ship ? ship->GetModel() : nullptr;
    cMeshSkeleton* skeleton = model ? model->skeleton : nullptr;
    for (int i = 0; skeleton && skeleton->bones && i <= skeleton->bones->last; ++i) {
        auto* seat = dynamic_cast<cMeshEntDummy*>(skeleton->bones->items[i]);
        if (seat && (seat->flags & DF_BEPLAYER) && seat->GetEntity() == taker)
            return seat;
    }
    return nullptr;
}

// Registers under cObjPlayer and adds the three model and host setters as script functions.
cExportInf* cPlayerTurret::ScrExport()
{
    cExportInf* inf = NewClassExport("cObjPlayer");
    if (!inf)
        return nullptr;
    cExportKey* methods[] = {
        ExportFnc<&cPlayerTurret::SetBaseEnt>("SetBaseEnt"),
        ExportFnc<&cPlayerTurret::SetBaseModel>("SetBaseModel"),
        ExportFnc<&cPlayerTurret::SetSupportModel>("SetSupportModel"),
    };
    AddFunctions(inf, methods);
    return inf;
}

// A null or empty name keeps the previous host name.
void cPlayerTurret::SetBaseEnt(const char* name)
{
    if (name && *name)
        baseEntityName = name;
}

namespace {

// Replaces a drawn part by the mesh's model; a mesh that does not load leaves none, with a log line.
void LoadPart(cModel*& part, const char* meshName)
{
    delete part;
    part = g_meshManager && meshName ? g_meshManager->GetMesh(meshName) : nullptr;
    if (!part)
        g_log.Print(LOG_TALVER, "Unable to load mesh: %s\n", meshName ? meshName : "(null)");
}

}  // namespace

void cPlayerTurret::SetBaseModel(const char* meshName) { LoadPart(baseModel, meshName); }
void cPlayerTurret::SetSupportModel(const char* meshName) { LoadPart(supportModel, meshName); }

// Layout is three names, each a 4-byte length followed by that many bytes, then the raw
// turretParams. A length below 2 skips no bytes. For example, size 50 with lengths 5, 0 and 1
// reaches offset 17, and 33 bytes remain for the 32 needed. Any shortfall returns 0.
int cPlayerTurret::ReadBlock(const uint8_t* data, int size)
{
    if (!data || size <= 0)
        return 0;
    // The names are not used: each is skipped by its count, never past the block's end.
    int at = 0;
    for (int name = 0; name < 3; ++name) {
        int32_t length = 0;
        if (size - at < 4)
            return 0;
        std::memcpy(&length, data + at, 4);
        at += 4;
        if (length >= 2) {
            if (length > size - at)
                return 0;
            at += length;
        }
    }
    if (size - at < int(sizeof turretParams))
        return 0;
    std::memcpy(turretParams, data + at, sizeof turretParams);
    return 1;
}

// Always reports success. A short block only zeroes the parameters, which leaves both pitch limits
// at cos 0 = 1 and no turn factor.
int cPlayerTurret::Download(void* data, int size)
{
    int whole = ReadBlock(static_cast<const uint8_t*>(data), size);
    if (!whole) {
        std::memset(turretParams, 0, sizeof turretParams);
        g_log.Print(LOG_TALVER, "Player turret: a short property block, the turret stays still\n");
    }
    // The current axes become the rest frame. Yaw and pitch are later measured from it, so
    // Download must run before the first turning command.
    restUp = m_axisY;
    restForward = yawForward = m_axisZ;
    restRight = yawRight = m_axisX;
    // The first four parameters arrive in degrees and are stored as the cosines of those angles.
    // Pitch limits are compared against dot products with restUp.
    for (int i = 0; i < 4; ++i)
        turretParams[i] = std::cos(turretParams[i] * 0.017453292f);
    // Without its block the turret has no turn factor: it does not move.
    turretParams[4] = whole ? kTurretTurn : 0.0f;
    return 1;
}

// The seat reaches a mounted turret both from its host's update and from the class manager path,
// so the frame counter allows one update per frame.
void cPlayerTurret::Update(float dt)
{
    if (mounted && updatedFrame == g_frameCounter)
        return;
    updatedFrame = g_frameCounter;
    cObjPlayer::Update(dt);
}

// An unmounted turret uses whatever parent matrix it has, which may be null. A mounted one copies
// its host's matrix each call while the host exists.
const tMatrix4* cPlayerTurret::Parent()
{
    if (!mounted)
        return m_parentMatrix;
    // A removed host's matrix went with it: the turret stays where it last was.
    if (host.Get() && m_parentMatrix)
        lastParent = *m_parentMatrix;
    return &lastParent;
}

// Builds the world matrix from the turret's own axes and position in the parent's frame.
void cPlayerTurret::UpdateWorldMatrix()
{
    m_world = Frame(m_axisX, m_axisY, m_axisZ, m_pos, Parent());
}

// Mounts at most once: an already mounted turret, one without a host name or a missing location
// returns right after the base PostLoad.
void cPlayerTurret::PostLoad()
{
    TRACE_BEGIN("cPlayerTurret::PostLoad");
    cObjPlayer::PostLoad();
    if (mounted || baseEntityName.empty() || !g_location)
        return;
    cBaseEntity* ship = g_location->GetShip(baseEntityName.c_str());
    // Only an empty seat on the named ship is taken. If no seat is free, the turret stays
    // unmounted and logs the ship name.
    if (cMeshEntDummy* seat = Seat(ship, nullptr)) {
        host.Set(ship);
        mounted = true;
        m_parentMatrix = &ship->m_world;
        seat->SetEntity(this);
        // From now on the seat updates and draws the turret after its host has moved; the class
        // manager doing it as well would run the turret twice a frame.
        if (cObjRecord* r = g_classManager ? g_classManager->GetObject(m_objectID) : nullptr)
            r->flags |= OBJF_NOT_UPDATED | OBJF_NOT_DRAWN;
        UpdateWorldMatrix();
        return;
    }
    g_log.Print(LOG_TALVER, "Player turret: no free seat on %s\n", baseEntityName.c_str());
    TRACE_END;
}

// The model is updated in the turret's world matrix. Its world bounds are copied into m_modelBox,
// and m_box points there for collision and culling.
void cPlayerTurret::UpdateModel(float dt)
{
    if (!m_model)
        return;
    m_model->owner = &m_world;
    m_model->Update(dt);
    m_model->UpdateAABB();
    const tVector3& lo = m_model->worldMin;
    const tVector3& hi = m_model->worldMax;
    const float box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    std::copy(box, box + 6, m_modelBox);
    m_box = m_modelBox;
}

// Draws at most once per frame when mounted.
void cPlayerTurret::Draw()
{
    // The seat draws it with its host, and the frame draws the player once more.
    if (mounted && drawnFrame == g_frameCounter)
        return;
    drawnFrame = g_frameCounter;
    // The base model takes the yaw-turned axes with the rest up axis, so it swivels only
    // horizontally.
    if (g_render && baseModel) {
        g_render->SetWorldMat(Frame(yawRight, restUp, yawForward, m_pos, Parent()));
        baseModel->Draw(-1);
    }
    // The support model keeps the rest axes and does not turn.
    if (g_render && supportModel) {
        g_render->SetWorldMat(Frame(restRight, restUp, restForward, m_pos, Parent()));
        supportModel->Draw(-1);
    }
    // Draws the entity's own model, which carries both the yaw and the pitch.
    cBaseEntity::Draw();
}

// Replaces the ship's command handling entirely: no thrust or flight, only aiming and firing. A
// dying turret ignores commands.
void cPlayerTurret::PostCommand(const tShipCommand& c)
{
    TRACE_BEGIN("cPlayerTurret::PostCommand");
    if (m_flags & ENTF_DYING)
        return;
    AnswerSignals(c);
    CommandKeys(c);
    m_command = c;
    // The turret never uses the afterburner.
    m_ctrlFlags &= ~(SHIPCTRL_AFTERBURNER | SHIPCTRL_AFTERBURNER_LOCKED);
    if (c.bits & SHIPCMD_NEXT_FIRE_MODE)
        NextFireMode();
    else
        m_ctrlFlags &= ~SHIPCTRL_FIREMODE_LATCH;
    // Yaw turns all of the turret's axes, and the base model's yaw axes, about restUp. For
    // example, axis 1 with the 5.5 factor and a 0.02 s frame gives 0.11 rad.
    yawAngle = c.axes[SHIPCMD_YAW] * turretParams[4] * lastDt;
    if (std::fabs(yawAngle) > 0.001f) {
        for (tVector3* v : {&m_axisX, &m_axisY, &m_axisZ, &yawForward, &yawRight})
            *v = Turn(*v, restUp, yawAngle);
    }
    // Pitch turns about the turret's right axis. The candidate result is tested against the pitch
    // range in turretParams[2] and [3].
    pitchAngle = c.axes[SHIPCMD_PITCH] * turretParams[4] * lastDt;
    if (pitchAngle != 0.0f) {
        float d = Vec3Dot(restUp, Turn(m_axisZ, m_axisX, -pitchAngle));
        float phi = -pitchAngle;
        // The value 2 marks "inside the range", since no cosine reaches 2. A candidate outside the
        // range takes the nearer limit instead.
        float limit = d < turretParams[2] ? turretParams[2] : d > turretParams[3] ? turretParams[3] : 2.0f;
        if (limit != 2.0f) {
            // Turns exactly onto the limit from the current tilt. For example, limit 0 (90° from
            // up) and d0 = 0.5 (60°) give phi = π/2 − π/3 ≈ 0.52 rad.
            float d0 = std::clamp(Vec3Dot(restUp, m_axisZ), -1.0f, 1.0f);
            phi = std::acos(limit) - std::acos(d0);
        }
        m_axisY = Turn(m_axisY, m_axisX, phi);
        m_axisZ = Turn(m_axisZ, m_axisX, phi);
    }
    m_ctrlFlags &= ~SHIPCTRL_SLIDING;
    if (c.bits & SHIPCMD_FIRE_PRIMARY)
        FirePrimary();
    if (c.bits & SHIPCMD_FIRE_SECONDARY)
        FireSecondary();
    // The command and the fired flags are cleared, so the next FirePrimary or FireSecondary counts
    // a shot only when the ship sets its flag again.
    ClearCommand(m_command);
    m_brainFlags &= ~(SHIPBRAIN_PRIMARY_FIRED | SHIPBRAIN_SECONDARY_FIRED);
    TRACE_END;
}

// The base class is registered before the turret, which derives from it.
void RegisterGameClasses()
{
    cObjPlayer::Register();
    cPlayerTurret::Register();
}
