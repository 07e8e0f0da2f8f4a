// Landing pads and gates, docking, attaching and the cut-scenes of a capital ship.
#include "Ships/Landing.h"
#include "Core/Log.h"
#include "Mesh/MeshDummy.h"
#include "Script/Runtime/ClassManager.h"
#include "Ships/CapitalShip.h"
#include "World/CameraEntity.h"
#include "World/Location.h"
#include "World/Targets.h"

#include <cstring>
#include <limits>

namespace {

int32_t ReadI32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The cut-scene clock reads a start time above 0 as scheduled: one asked for at the level's
// first moment (game time 0) would never start, and its level would wait for it for ever.
float StartTime(float at)
{
    return at > 0.0f ? at : std::numeric_limits<float>::min();
}

cBaseClass* ObjectByID(int objectID)
{
    cObjRecord* r = objectID >= 0 && g_classManager ? g_classManager->GetObject(objectID) : nullptr;
    return r ? r->ResolveNative() : nullptr;
}

}  // namespace

std::vector<const char*> PadGateNames(const uint8_t* data, int size)
{
    std::vector<const char*> names;
    if (!data || size < 10)
        return names;
    int32_t count = ReadI32(data + 4);
    int at = 8;
    // The count is only an upper bound: the names end at an empty one or at the data's end.
    for (int32_t i = 0; i < count && at < size; ++i) {
        const char* name = reinterpret_cast<const char*>(data + at);
        const void* end = std::memchr(name, 0, size_t(size - at));
        if (!end || !*name)
            break;
        names.push_back(name);
        at += int(static_cast<const char*>(end) - name) + 1;
    }
    return names;
}

void cLandingPad::ConnectGate()
{
    if (!m_ship || !m_dummy)
        return;
    if (m_dummy->extraSize < 10 || !m_dummy->extra) {
        g_log.Print(LOG_SYSTEM, "Landing pad dummy does not have a valid gate name (dummy: '%s')!",
                    m_dummy->name ? m_dummy->name : "NULL");
        return;
    }
    for (const char* name : PadGateNames(m_dummy->extra, m_dummy->extraSize)) {
        int gate = m_ship->SearchGate(name);
        if (gate < 0)
            continue;
        m_gateIndices.push_back(gate);
        (*m_ship->m_gates)[size_t(gate)]->ConnectPad(m_padIndex);
    }
}

void cObjCapitalShip::InitLanding()
{
    if (!m_model || m_pads || m_gates || !m_model->skeleton || !m_model->skeleton->bones)
        return;
    cPtrArray<cMeshDummy>* bones = m_model->skeleton->bones;
    for (int i = 0; i <= bones->last; ++i) {
        cMeshDummy* d = bones->items[i];
        if (!d || d->extraSize < 4 || !d->extra)
            continue;
        int32_t kind = ReadI32(d->extra);
        if (kind == LANDING_PAD) {
            if (!m_pads)
                m_pads = new std::vector<cLandingPad*>;
            auto* pad = new cLandingPad;
            pad->m_ship = this;
            pad->m_dummy = d;
            pad->m_padIndex = int32_t(m_pads->size());
            m_pads->push_back(pad);
        } else if (kind == LANDING_GATE) {
            if (!m_gates)
                m_gates = new std::vector<cLandingGate*>;
            auto* gate = new cLandingGate;
            gate->m_ship = this;
            gate->m_dummy = d;
            m_gates->push_back(gate);
        }
    }
    if (m_pads)
        for (cLandingPad* pad : *m_pads)
            pad->ConnectGate();
}

void cObjCapitalShip::ClearLanding()
{
    if (m_pads)
        for (cLandingPad* pad : *m_pads)
            delete pad;
    delete m_pads;
    m_pads = nullptr;
    if (m_gates)
        for (cLandingGate* gate : *m_gates)
            delete gate;
    delete m_gates;
    m_gates = nullptr;
}

int cObjCapitalShip::SearchGate(const char* name)
{
    if (!m_gates || !name)
        return -1;
    for (size_t i = 0; i < m_gates->size(); ++i) {
        const cMeshDummy* d = (*m_gates)[i]->m_dummy;
        if (d && d->name && std::strcmp(d->name, name) == 0)
            return int(i);
    }
    return -1;
}

tVector3 cObjCapitalShip::DummyWorldPos(const cMeshDummy* d) const
{
    const tMatrix4& w = m_world;
    const tVector3& p = d->pos;
    return {p.x * w.m[0][0] + p.y * w.m[1][0] + p.z * w.m[2][0] + w.m[3][0],
            p.x * w.m[0][1] + p.y * w.m[1][1] + p.z * w.m[2][1] + w.m[3][1],
            p.x * w.m[0][2] + p.y * w.m[1][2] + p.z * w.m[2][2] + w.m[3][2]};
}

int cObjCapitalShip::SearchGate(const tVector3& point)
{
    if (!m_gates)
        return -1;
    int best = -1;
    float bestSq = 1e9f;
    for (size_t i = 0; i < m_gates->size(); ++i) {
        const cMeshDummy* d = (*m_gates)[i]->m_dummy;
        if (!d)
            continue;
        float sq = Vec3LengthSq(Vec3Sub(DummyWorldPos(d), point));
        if (sq < bestSq) {
            bestSq = sq;
            best = int(i);
        }
    }
    return best;
}

cBaseEntity* cObjCapitalShip::StartCamera(int useCS)
{
    if (!g_classManager)
        return nullptr;
    auto* camera = dynamic_cast<cObjCamera*>(ObjectByID(g_classManager->CreateInstance("cObjCamera", 1, 1)));
    if (!camera)
        return nullptr;
    Attach(camera, m_camAnim, useCS);
    // The HUD is hidden during the sequence, and the camera goes at its end.
    camera->camFlags |= cObjCamera::CAMF_HIDE_HUD | cObjCamera::CAMF_REMOVE_AT_END;
    camera->Use(CAMERA_USE_SIMPLE, -1);
    return camera;
}

// The cut-scene's camera is made here and has no name: no level script can end it. The ship does,
// which hands the view back to the player and removes the camera, whether or not the camera still
// rides it (a model without the camera's dummy, or a new model, leaves it where it was). One the
// player skipped is gone already.
void cObjCapitalShip::EndCutSceneCamera()
{
    auto* camera = dynamic_cast<cObjCamera*>(m_csCamera.Get());
    m_csCamera.Clear();
    if (camera && (camera->camFlags & cObjCamera::CAMF_ACTIVE))
        camera->Use(CAMERA_USE_DEACTIVATE, -1);
}

void cObjCapitalShip::Use(int code, int objectID)
{
    cObjShip::Use(code, objectID);
    switch (code) {
    case CSHIP_USE_LAUNCH:
    case CSHIP_USE_LAND: {
        int useCS = (m_flags & ENTF_HAS_MODEL2) ? 1 : 0;
        bool launch = code == CSHIP_USE_LAUNCH;
        std::strcpy(m_shipAnim, launch ? "LAUNCH1" : "LAND1");
        std::strcpy(m_camAnim, launch ? "CAML1" : "CAMN1");
        EndCutSceneCamera();  // a cut-scene this one replaces
        m_csCamera.Set(StartCamera(useCS));
        m_csOnModel2 = useCS != 0;
        // An ID whose object is gone attaches nobody.
        if (auto* user = dynamic_cast<cBaseEntity*>(ObjectByID(objectID)); user && m_shipAnim[0])
            Attach(user, m_shipAnim, useCS);
        m_csEvent = launch ? 4 : 2;
        m_csTime = StartTime(launch ? g_gameTime + 5.0f : g_gameTime);
        break;
    }
    case CSHIP_USE_SIGNAL_OFF:
        SetCapFlag(CPS_FLAGS_NOSIGNAL);
        break;
    case CSHIP_USE_SIGNAL_ON:
        m_capFlags &= ~CPS_FLAGS_NOSIGNAL;
        break;
    case CSHIP_USE_DOCK: {
        auto* ship = dynamic_cast<cObjShip*>(ObjectByID(objectID));
        if (!ship || !(ship->m_flags & ENTF_SHIP))
            break;
        int g = SearchGate(ship->m_pos);
        if (g < 0 || !(*m_gates)[size_t(g)])
            break;
        cLandingGate* gate = (*m_gates)[size_t(g)];
        ship->Notify(2);  // a player's ship hands its flight to the autopilot
        ship->AbortPath();
        tVector3 at = DummyWorldPos(gate->m_dummy);
        ship->SetPathTarget(at.x, at.y, at.z);
        if (!gate->m_padIndices.empty() && gate->m_padIndices[0] >= 0 &&
            size_t(gate->m_padIndices[0]) < m_pads->size())
            ship->AddPathPath(DummyWorldPos((*m_pads)[size_t(gate->m_padIndices[0])]->m_dummy));
        ship->m_ctrlFlags |= SHIPCTRL_AUTOPILOT;
        ship->m_brainFlags |= BRAIN_LEG_8;
        break;
    }
    case CSHIP_USE_WARP: {
        // Only a teleport target carries the node path the ship takes up after the jump.
        auto* target = dynamic_cast<cObjTarget*>(ObjectByID(objectID));
        if (!target) {
            if (ObjectByID(objectID))
                g_log.Print(LOG_TALVER, "Warp: object %d is not a teleport target, no warp\n", objectID);
            break;
        }
        m_warpDest = target->GetPos();
        cBaseEntity::SetNodTarget(target->node);
        OnWarpIn();
        break;
    }
    case CSHIP_USE_CAMERA1:
        std::strcpy(m_camAnim, "MCAM1");
        std::strcpy(m_shipAnim, "MCAM1");
        // The camera rides the model's dummy, so the animation that moves it plays there too.
        EndCutSceneCamera();  // a sequence asked for again starts over with a new camera
        m_csCamera.Set(StartCamera(0));
        m_csOnModel2 = false;
        m_csEvent = 0;
        m_csTime = StartTime(g_gameTime);
        break;
    default:
        if (code >= CSHIP_USE_ATTACH1 && code <= CSHIP_USE_ATTACH5) {
            std::strcpy(m_shipAnim, "ATTACH1");
            m_shipAnim[6] = char('1' + (code - CSHIP_USE_ATTACH1));
            if (auto* user = dynamic_cast<cBaseEntity*>(ObjectByID(objectID)))
                Attach(user, m_shipAnim, 0);
        }
        break;
    }
}

void cObjCapitalShip::CutSceneStep()
{
    cModel* model = m_csOnModel2 && (m_flags & ENTF_HAS_MODEL2) && m_model2 ? m_model2 : m_model;
    cMeshSkeleton* skeleton = model ? model->skeleton : nullptr;
    if (m_csTime > 0.0f && g_gameTime > m_csTime) {
        if (skeleton && skeleton->SetAnim(m_shipAnim)) {
            m_csTime = -2.0f;
        } else {
            g_log.Print(LOG_TALVER, "WARNING: Cutscene anim not found '%s'(this could lead to memory leaks) !\n",
                        m_shipAnim);
            m_csTime = -1.0f;
            EndCutSceneCamera();
        }
    } else if (m_csTime < -1.5f) {
        float progress = skeleton ? skeleton->progress : -1.0f;
        if (progress >= 1.0f || progress < 0.0f) {
            g_log.Print(LOG_TALVER, "Cutscene anim end: %f !\n", double(progress));
            m_csTime = -1.0f;
            cLocation::PostEvent(m_csEvent);
            // A camera cut-scene posts no bits for a level script to go on from: its view ends
            // here. Launch and landing views stay until the player skips or the next cut-scene.
            if (!m_csEvent)
                EndCutSceneCamera();
        }
    }
}
