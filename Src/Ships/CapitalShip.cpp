// Capital ships: the script interface, the docking signal, turrets answering the AI pairs,
// the death in several explosions, and the warp behind the teleport effect.
#include "Ships/CapitalShip.h"
#include "Core/Log.h"
#include "Core/Random.h"
#include "Render/Render.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/ExportRows.h"
#include "Ships/Landing.h"
#include "World/Location.h"
#include "World/Phys.h"
#include "World/Targets.h"

#include <cstring>

IMPLEMENT_REPLICATOR(cObjCapitalShip, cObjShip)

namespace {

// The docking text a ship carries until SetSigText replaces it.
const char kDefaultSigText[] = "Press 'u' to dock";

// Returns a new[] copy including the terminator; the caller frees it with delete[].
char* CopyText(const char* text)
{
    size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

cObjCapitalShip::cObjCapitalShip()
{
    // Marks the ship as a capital, which LeaveFaction uses to pick the capitals register.
    isCapital = 1;
    thrust = 375000000.0f;
    m_brainFlags |= BRAIN_FLAGS_NOBANCK;
    m_sigText = CopyText(kDefaultSigText);
}

cObjCapitalShip::~cObjCapitalShip()
{
    // A ship removed during its cut-scene gives the player the view and the HUD back.
    EndCutSceneCamera();
    // Deleting a null pointer does nothing, so a ship that never warped needs no check.
    delete m_warpFX;
    delete[] m_sigText;
    ClearLanding();
    // Only a ship with the docking flag was added to the location's signal list.
    if ((m_capFlags & CPS_FLAGS_CANDOCK) && g_location)
        g_location->RemSignalEnt(this);
}

cExportInf* cObjCapitalShip::ScrExport()
{
    cExportInf* inf = NewClassExport("cObjShip");
    if (!inf)
        return nullptr;
    cExportKey* methods[] = {
        ExportFnc<&cObjCapitalShip::SetCapFlag>("SetCapFlag"),
        ExportFnc<&cObjCapitalShip::SetSigText>("SetSigText"),
        ExportFnc<&cObjCapitalShip::SetSignal>("SetSignal"),
        ExportFnc<&cObjCapitalShip::SetSigRange>("SetSigRange"),
    };
    AddFunctions(inf, methods);
    // The attach constants 2 to 4 are offsets from the first; the fifth has a name of its own.
    static const tConstRow constants[] = {
        {"CPS_FLAGS_CANDOCK", CPS_FLAGS_CANDOCK},  {"CSHIP_USE_CAMERA1", CSHIP_USE_CAMERA1},
        {"CSHIP_USE_ATTACH1", CSHIP_USE_ATTACH1},  {"CSHIP_USE_ATTACH2", CSHIP_USE_ATTACH1 + 1},
        {"CSHIP_USE_ATTACH3", CSHIP_USE_ATTACH1 + 2}, {"CSHIP_USE_ATTACH4", CSHIP_USE_ATTACH1 + 3},
        {"CSHIP_USE_ATTACH5", CSHIP_USE_ATTACH5},
    };
    ExportConstants(constants);
    return inf;
}

void cObjCapitalShip::SetCapFlag(int bits)
{
    // Only bits not already set count as added, so setting CANDOCK twice registers the ship once.
    uint32_t added = uint32_t(bits) & ~m_capFlags;
    m_capFlags |= uint32_t(bits);
    // A script class's Spawn calls the native Spawn first and sets its flags after it.
    if (added & CPS_FLAGS_CANDOCK) {
        if (g_location)
            g_location->AddSignalEnt(this);
        else
            g_log.Print(LOG_TALVER, "Capital ship '%s': no location, no docking signal\n", GetName() ? GetName() : "");
    }
}

void cObjCapitalShip::SetSigText(const char* text)
{
    // Null or empty text keeps the current one.
    if (!text || !*text)
        return;
    delete[] m_sigText;
    m_sigText = CopyText(text);
}

void cObjCapitalShip::Spawn()
{
    cBaseEntity::Spawn();
    // Registers the docking signal when the flag was set before spawning; SetCapFlag covers a flag
    // set afterwards.
    if ((m_capFlags & CPS_FLAGS_CANDOCK) && g_location)
        g_location->AddSignalEnt(this);
}

void cObjCapitalShip::FinalRemove()
{
    // A looping sound still playing is stopped and its handle reset before the base removal.
    if (afbLoopPlaying >= 0) {
        if (g_shipHooks.stopSound)
            g_shipHooks.stopSound(afbLoopPlaying);
        afbLoopPlaying = -1;
    }
    cBaseEntity::FinalRemove();
}

void cObjCapitalShip::SetModel(const char* name)
{
    // Compared by pointer: only a different model rebuilds the landing and cut-scene data.
    cModel* before = m_model;
    cBaseEntity::SetModel(name);
    // A mesh that did not load leaves the model, and what was built from it, as it was.
    if (m_model == before)
        return;
    // Its riders have let go of the old model's dummies: the scene that played there is over.
    EndCutSceneCamera();
    ClearLanding();
    // The old landing data is cleared before it is rebuilt from the new mesh, and the second
    // cut-scene model, id 3, is reloaded after it.
    InitLanding();
    LoadCSModel(&m_model2, 3);
}

void cObjCapitalShip::LoadCSModel(cModel** model, int id)
{
    // A new cut-scene model ends the launch or landing that plays on the one it replaces.
    if (model == &m_model2 && m_model2 && m_csOnModel2 && m_model && m_model->mesh)
        EndCutSceneCamera();
    cObjShip::LoadCSModel(model, id);
}

void cObjCapitalShip::SetFaction(int f, int registerIt)
{
    JoinFaction(f, registerIt, true);
}

void cObjCapitalShip::PrepareToRemove()
{
    EndCutSceneCamera();
    // Through the faction's RemoveCapital: its escorts stop defending the slot before it is reused.
    LeaveFaction();
    // Each sub-entity that is an entity gets CTRL_PARENT_REMOVED set.
    if (m_model && m_model->subEnts)
        for (int i = 0; i <= m_model->subEnts->last; ++i)
            if (auto* e = dynamic_cast<cBaseEntity*>(static_cast<cBaseClass*>(m_model->subEnts->items[i])))
                e->m_ctrlFlags |= CTRL_PARENT_REMOVED;
}

void cObjCapitalShip::DoSignal(cBaseClass* entity)
{
    // Nothing is sent while the previous signal has not expired, by a dying ship, without docking,
    // or with signals switched off.
    if (!entity || m_nextSignal > g_gameTime || (m_flags & ENTF_DYING))
        return;
    if (!(m_capFlags & CPS_FLAGS_CANDOCK) || (m_capFlags & CPS_FLAGS_NOSIGNAL))
        return;
    float reach = m_sigRange + m_radius;
    // Within signal range plus radius: range 500 and radius 200 reach 700, 490000 squared. Written
    // as a negated comparison, so a NaN distance also sends nothing.
    if (!(reach * reach > Vec3LengthSq(Vec3Sub(m_pos, entity->GetPos()))))
        return;
    tSignalMsg msg = {};
    msg.sender = PtrToWord(this);
    msg.senderID = m_objectID;
    msg.event = m_signal;
    msg.priority = 200;
    // The next signal waits until this one expires five seconds on, but only if the entity
    // accepted it.
    msg.expiry = g_gameTime + 5.0f;
    msg.flags = int32_t(SHIPCMD_AUX);
    // The record holds 127 characters and the terminator: a longer text is cut.
    if (m_sigText) {
        std::strncpy(msg.text, m_sigText, sizeof msg.text - 1);
        msg.text[sizeof msg.text - 1] = 0;
    }
    msg.position = m_pos;
    msg.last = -1;
    if (entity->PostSignal(&msg))
        m_nextSignal = msg.expiry;
}

void cObjCapitalShip::UpdateBrain(float)
{
    // A capital ship only flies the paths scripts give it.
    if (!(m_ctrlFlags & SHIPCTRL_PLAYER) && aiMode == 2 && (m_brainFlags & BRAIN_PATH_ENDED))
        aiMode = 0;
}

float cObjCapitalShip::UpdateAIPair(void* p)
{
    auto* pair = static_cast<tAIPair*>(p);
    if (!m_model || !pair)
        return 100.0f;
    // Each turret gets a copy in which the ship's side of the pair is the turret, so the
    // location's pair stays untouched.
    tAIPair copy = *pair;
    bool first = pair->a == this;
    cBaseEntity* other = first ? pair->b : pair->a;
    float delay = 100.0f;
    if (!other || !m_model->subEnts)
        return delay;
    for (int i = 0; i <= m_model->subEnts->last; ++i) {
        auto* sub = dynamic_cast<cBaseEntity*>(static_cast<cBaseClass*>(m_model->subEnts->items[i]));
        if (!sub)
            continue;
        (first ? copy.a : copy.b) = sub;
        tVector3 at = {sub->m_world.m[3][0], sub->m_world.m[3][1], sub->m_world.m[3][2]};
        // The distance is measured from the turret's world position, not from the ship's centre.
        copy.distSq = Vec3LengthSq(Vec3Sub(other->m_pos, at));
        float d = sub->UpdateAIPair(&copy);
        // The smallest delay wins: turrets returning 0.5 and 2 give 0.5; with no turrets, 100 is
        // returned.
        if (d < delay)
            delay = d;
    }
    return delay;
}

void cObjCapitalShip::UpdateDead(float dt)
{
    if (m_explosions == 0)
        m_explosions = 3 + int(Random15() % 2);
    if (explosionFx < 0 && !explosionTried) {
        // Tried once: a mesh that names no explosion must not leave the ship dying for ever,
        // nor start its ring every frame.
        explosionTried = true;
        const cMesh* mesh = m_model ? m_model->mesh : nullptr;
        const char* name = mesh ? mesh->GetEData(0, SHP_FX_EXPLODE) : nullptr;
        const char* ring = mesh ? mesh->GetEData(0, SHP_FX_ERING) : nullptr;
        bool ringStarted = false;
        // The ring starts at most once, and only before any explosion succeeds; each explosion
        // replaces explosionFx with the newest and plays a sound.
        for (int i = 0; i < m_explosions; ++i) {
            if (ring && explosionFx < 0 && !ringStarted) {
                CreateFX(ring, g_vecZero, g_vecAxisY, m_radius, FXSCALE_SIZE);
                ringStarted = true;
            }
            if (name) {
                // A random distance along the forward axis: Random15 scaled by 1/32767, times half
                // the radius.
                float ahead = float(Random15()) * (1.0f / 32767.0f) * m_radius * 0.5f;
                explosionFx = CreateFX(name, Vec3Scale(m_axisZ, ahead), m_axisZ, m_radius * 0.3f, FXSCALE_SIZE);
            }
            if (explosionFx >= 0)
                PlayExplosionSound();
        }
    }
    FollowExplosion();
    // The base death handling runs only once the remove flag is set.
    if (m_flags & ENTF_REMOVE)
        cBaseEntity::UpdateDead(dt);
}

void cObjCapitalShip::Update(float dt)
{
    cObjShip::Update(dt);
    // The cut-scene and warp steps run after the ship has moved this update.
    CutSceneStep();
    WarpStep(dt);
    if (m_warpFX)
        m_warpFX->Update(dt);
}

void cObjCapitalShip::Draw()
{
    // The clip plane applies to the hull only: the queued drawing is flushed while the plane is
    // set, and the plane is cleared before the warp effect draws.
    bool clip = (m_capFlags & CPS_FLAGS_CLIP) && g_render;
    if (clip)
        g_render->SetClipPlane(0, m_clipPlane);
    cObjShip::Draw();
    if (clip) {
        g_render->FlushAll(1);
        g_render->ClrClipPlane(0);
    }
    if (!(m_flags & ENTF_CULLED) && m_warpFX && g_render) {
        // DoWarpFX places the effect in world coordinates, so it draws with an identity world
        // matrix.
        static const tMatrix4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        g_render->SetWorldMat(identity);
        m_warpFX->Draw();
    }
}

// Warp.

int cObjCapitalShip::PlayHere(int sound)
{
    // Returns -1 for no sound or no play hook, otherwise the playing handle, placed at the ship.
    if (sound < 0 || !g_shipHooks.playSound)
        return -1;
    int playing = g_shipHooks.playSound(sound);
    if (playing >= 0 && g_shipHooks.placePlaying)
        g_shipHooks.placePlaying(playing, m_pos);
    // The ship's own engine sounds may have left the buffer turned down.
    if (playing >= 0 && g_shipHooks.setPlayingVolume)
        g_shipHooks.setPlayingVolume(playing, 1.0f);
    return playing;
}

void cObjCapitalShip::StartAFBSound() { PlayHere(afbStartSound); }

void cObjCapitalShip::StartAFBLoop()
{
    // Starts the loop only when none is playing, so the repeated calls during growth start it
    // once.
    if (afbLoopSound >= 0 && afbLoopPlaying < 0)
        afbLoopPlaying = PlayHere(afbLoopSound);
}

void cObjCapitalShip::StopAFBSound()
{
    PlayHere(afbStopSound);
    if (afbLoopPlaying >= 0) {
        if (g_shipHooks.stopSound)
            g_shipHooks.stopSound(afbLoopPlaying);
        afbLoopPlaying = -1;
    }
}

void cObjCapitalShip::ApplyFXSize()
{
    if (m_warpFX)
        m_warpFX->SetSize(Vec3Scale(m_warpFXSize, m_warpScale * 0.5f));
}

void cObjCapitalShip::OnWarpIn()
{
    AbortPath();
    // The phase is set before DoWarpFX, so that WarpAtOnce, when no effect can be made, can reset
    // it to 0.
    m_capFlags |= CPS_FLAGS_CLIP;
    m_ctrlFlags |= SHIPCTRL_HURRY;
    m_warpPhase = 3;
    DoWarpFX(0);
    StartWarpFX();
}

void cObjCapitalShip::DoWarpFX(int arriving)
{
    // The effect and the clip plane sit one radius ahead of the centre along the forward axis.
    tVector3 p = Vec3Add(m_pos, Vec3Scale(m_axisZ, m_radius));
    StartAFBSound();
    if (!m_warpFX && g_entityFXMaker) {
        // Created once; its loaded size is kept as the base for ApplyFXSize.
        m_warpFX = g_entityFXMaker("Fx\\teleportor.fxg");
        if (m_warpFX)
            m_warpFXSize = m_warpFX->GetSize();
    }
    if (!m_warpFX) {
        // Without an effect the ship jumps to its destination at once.
        WarpAtOnce();
        return;
    }
    m_warpFX->SetPos(p);
    m_warpFX->Move(p);
    m_warpFX->SetDir(m_axisZ);
    m_warpFX->Start();
    tVector3 n = arriving ? m_axisZ : Vec3Scale(m_axisZ, -1.0f);
    m_clipPlane[0] = n.x;
    m_clipPlane[1] = n.y;
    m_clipPlane[2] = n.z;
    // The normal points back for a departure and forward for an arrival, and the plane passes
    // through p: the fourth value is minus n·p.
    m_clipPlane[3] = -Vec3Dot(n, p);
    m_warpStart = m_pos;
    tVector3 to = Vec3Add(m_pos, Vec3Scale(m_axisZ, m_radius * 2.2f));
    // The ship flies 2.2 radii ahead, the distance WarpStep's through test waits for.
    SetPathTarget(to.x, to.y, to.z);
}

void cObjCapitalShip::MoveToWarpDest()
{
    AbortPath();
    StopAFBSound();
    SetPos(m_warpDest);
    ForcePhys();
}

void cObjCapitalShip::WarpAtOnce()
{
    MoveToWarpDest();
    m_warpPhase = 0;
    m_warpScale = 0.0f;
    OnWarpOut();
}

void cObjCapitalShip::OnWarp()
{
    MoveToWarpDest();
    m_capFlags |= CPS_FLAGS_CLIP;
    DoWarpFX(1);
}

void cObjCapitalShip::OnWarpOut()
{
    AbortPath();
    m_capFlags &= ~CPS_FLAGS_CLIP;
    m_ctrlFlags &= ~SHIPCTRL_HURRY;
    SetNodTarget(m_nodTarget);
}

void cObjCapitalShip::WarpStep(float dt)
{
    // True once the ship is more than 2.2 radii from the warp start: with radius 100, more than
    // 220 units, 48400 squared.
    auto through = [this] { return Vec3LengthSq(Vec3Sub(m_warpStart, m_pos)) > (m_radius * 2.2f) * (m_radius * 2.2f); };
    switch (m_warpPhase) {
    // Growth: phase 3 on departure, 5 on arrival; at scale 2 a departure goes on to phase 1, an
    // arrival to phase 2.
    case 3:
    case 5:
        m_warpScale += dt;
        if (m_warpScale > 0.9f)
            StartAFBLoop();
        ApplyFXSize();
        if (m_warpScale >= 2.0f)
            m_warpPhase = m_warpPhase == 3 ? 1 : 2;
        break;
    case 1:
        // A departure waits until the ship has flown the full distance, then shrinks the effect.
        if (through())
            m_warpPhase = 4;
        break;
    case 4:
        m_warpScale -= dt;
        ApplyFXSize();
        if (m_warpScale <= 0.0f) {
            m_warpPhase = 5;
            // At scale 0 the ship moves to its destination and the effect restarts facing the
            // other way for the arrival.
            OnWarp();
        }
        break;
    case 2:
        if (through()) {
            // Once an arriving ship is through, its clip and hurry flags are cleared and the
            // effect shrinks; at 0 the loop stops and the effect is freed.
            OnWarpOut();
            m_warpPhase = 6;
        }
        break;
    case 6:
        m_warpScale -= dt;
        ApplyFXSize();
        if (m_warpScale <= 0.0f) {
            StopAFBSound();
            delete m_warpFX;
            m_warpFX = nullptr;
            m_warpPhase = 0;
        }
        break;
    default:
        break;
    }
}
