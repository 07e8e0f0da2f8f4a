#include "World/Entity.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Script/Runtime/ClassManager.h"
#include "World/CameraControl.h"
#include "World/Location.h"
#include "World/Phys.h"
#include "World/PhysMan.h"
#include "World/WorldHooks.h"
#include "World/ZoneMan.h"

#include <cmath>
#include <cstring>
#include <new>

IMPLEMENT_REPLICATOR(cBaseEntity, cBaseClass)
EXPORT_PARENT_ONLY(cBaseEntity, cBaseClass)

cPtrArray<cBaseEntity>* g_radarList = nullptr;
cBaseEntity* g_player = nullptr;

namespace {

const tMatrix4 kIdentity4 = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

cObjRecord* ObjRecordOf(int objectID)
{
    return g_classManager ? g_classManager->GetObject(objectID) : nullptr;
}

// The entity by ID, only while the serial still names the object that was held.
cBaseEntity* Lookup(int objectID, uint32_t serial)
{
    cBaseEntity* e = EntityByID(objectID);
    return e && e->GetSerial() == serial ? e : nullptr;
}

}  // namespace

cBaseEntity* EntityByID(int objectID)
{
    cObjRecord* r = ObjRecordOf(objectID);
    cBaseClass* native = r ? r->ResolveNative() : nullptr;
    return dynamic_cast<cBaseEntity*>(native);
}

int IsShipEntity(cBaseEntity* e)
{
    if (!e)
        return 0;
    // Every ship sets the ship flag in its constructor; the class test covers script ships.
    if (e->m_flags & ENTF_SHIP)
        return 1;
    return g_classManager && ObjRecordOf(e->m_objectID) && g_classManager->IsBasedOn(e->m_objectID, "cObjShip") ? 1 : 0;
}

void ClearCommand(tCommand& c)
{
    std::memset(&c, 0, sizeof c);
}

cBaseEntity::cBaseEntity()
    : m_pitchSpeed(0),
      m_maxSpeed(0),
      m_flags(0),
      m_ctrlFlags(0),
      m_brainFlags(0),
      m_lastAttackerID(-1),
      m_lastAttackerSerial(0),
      m_targetPoint(g_vecZero),
      m_pos(g_vecZero),
      m_radius(0),
      m_lastOrtho(0),
      m_world(kIdentity4),
      m_axisZ(g_vecAxisZ),
      m_axisY(g_vecAxisY),
      m_axisX(g_vecAxisX),
      m_phys(nullptr),
      m_model(nullptr),
      m_hull(100.0f),
      m_maxHull(100.0f),
      m_command{},
      m_nextInactiveCheck(-1.0f),
      m_nextLOD(-1.0f),
      m_deathCountdown(0),
      m_fxList(nullptr),
      m_fxAll(nullptr),
      m_zoneKeys{},
      m_zoneKeyCount(0),
      m_zoneBox(nullptr),
      m_zones(nullptr)
{
    ClearCommand(m_command);
}

cBaseEntity::~cBaseEntity()
{
    // The zone table must never hand out a destroyed entity.
    LeaveZones();
    if ((m_flags & ENTF_SIGNALING) && g_location)
        g_location->RemSignalEnt(this);
    RemPhysics();
    delete m_phys;
    m_phys = nullptr;
    delete m_model;
    m_model = nullptr;
    if (m_fxAll)
        for (int i = 0; i <= m_fxAll->last; ++i)
            delete m_fxAll->items[i];
    delete m_fxAll;
    delete m_fxList;
    if (g_player == this)
        g_player = nullptr;
    if (g_viewEntity == this)
        g_viewEntity = nullptr;
    if (g_location && g_location->camera && g_location->camera->entity == this)
        g_location->camera->entity = nullptr;
    if (g_radarList)
        for (int i = g_radarList->last; i >= 0; --i)
            if (g_radarList->items[i] == this)
                g_radarList->Remove(i);
}

cBaseEntity* cBaseEntity::GetTargetEntity() const
{
    return dynamic_cast<cBaseEntity*>(GetTarget());
}

cBaseEntity* cBaseEntity::GetLastAttacker() const
{
    return Lookup(m_lastAttackerID, m_lastAttackerSerial);
}

void cBaseEntity::SetTarget(cBaseClass* object)
{
    cBaseClass::SetTarget(object);
    if (dynamic_cast<cBaseEntity*>(object))
        m_flags |= ENTF_TARGET_ENTITY;
    else
        m_flags &= ~ENTF_TARGET_ENTITY;
}

void cBaseEntity::Update(float dt)
{
    TRACE_BEGIN("cBaseEntity::Update");
    UpdateInactive(dt);
    if (g_gameTime > m_nextLOD && !(m_ctrlFlags & CTRL_PLAYER) && g_location && g_location->camera) {
        float d2 = Vec3LengthSq(Vec3Sub(g_location->camera->position, m_pos));
        if (m_model)
            m_model->SetLODDistance(d2);
        m_nextLOD = g_gameTime + 1.0f;
        if (m_flags & ENTF_RADAR) {
            if (d2 < 2250000.0f)
                m_flags |= ENTF_IN_RADAR;
            else
                m_flags &= ~ENTF_IN_RADAR;
        }
    }
    if ((m_flags & ENTF_IN_RADAR) && g_radarList)
        g_radarList->Append(this);
    if (!(m_flags & ENTF_NO_ZONES))
        UpdateZones();
    if (m_phys) {
        m_pos = m_phys->Pos();
        const tMatrix3& o = m_phys->Orient();
        m_axisX = {o.m[0][0], o.m[0][1], o.m[0][2]};
        m_axisY = {o.m[1][0], o.m[1][1], o.m[1][2]};
        m_axisZ = {o.m[2][0], o.m[2][1], o.m[2][2]};
    } else if (m_lifeTime - m_lastOrtho > 1.0f) {
        Vec3Normalize(m_axisZ);
        m_axisX = Vec3Cross(m_axisY, m_axisZ);
        Vec3Normalize(m_axisX);
        m_axisY = Vec3Cross(m_axisZ, m_axisX);
        m_lastOrtho = m_lifeTime;
    }
    UpdateWorldMatrix();
    UpdateModel(dt);
    if (m_fxList)
        for (int i = 0; i <= m_fxList->last;) {
            iEntityFX* fx = m_fxList->items[i];
            if (fx->Finished()) {
                m_fxList->Remove(i);  // the last one moves here and is examined next
                continue;
            }
            fx->Update(dt);
            ++i;
        }
    if (m_flags & ENTF_DYING)
        UpdateDead(dt);
    else
        UpdateBrain(dt);
    TRACE_END;
}

void cBaseEntity::UpdateWorldMatrix()
{
    m_world = tMatrix4{{{m_axisX.x, m_axisX.y, m_axisX.z, 0},
                        {m_axisY.x, m_axisY.y, m_axisY.z, 0},
                        {m_axisZ.x, m_axisZ.y, m_axisZ.z, 0},
                        {m_pos.x, m_pos.y, m_pos.z, 1}}};
}

void cBaseEntity::UpdateInactive(float)
{
    if (cBaseEntity* attacker = GetLastAttacker(); attacker && (attacker->m_flags & ENTF_DYING))
        m_lastAttackerID = -1;
    if (m_lastAttackerID >= 0 && !GetLastAttacker())
        m_lastAttackerID = -1;
    if (cBaseEntity* target = GetTargetEntity()) {
        if (target->m_flags & ENTF_DYING)
            SetTarget(nullptr);
        if (m_flags & ENTF_TARGET_ENTITY)
            if (cBaseEntity* t = GetTargetEntity())
                m_targetPoint = t->m_pos;
    }
    if (!(g_gameTime > m_nextInactiveCheck))
        return;
    float interval = 1.0f;
    if (g_location && g_location->camera) {
        float d2 = Vec3LengthSq(Vec3Sub(g_location->camera->position, m_pos));
        float d = std::sqrt(d2);
        cObjRecord* r = ObjRecordOf(m_objectID);
        float e;
        bool crossed = false;
        if (d2 > 64000000.0f) {
            e = d - 8000.0f;
            if (!(m_flags & (ENTF_INACTIVE | ENTF_FORCE_ACTIVE))) {
                g_log.Print(LOG_TALVER, "Inactivating object (distance LOD) !\n");
                m_flags |= ENTF_INACTIVE;
                if (r)
                    r->flags |= OBJF_INACTIVE;
                crossed = true;
            }
        } else {
            e = 8000.0f - d;
            if (m_flags & ENTF_INACTIVE) {
                g_log.Print(LOG_TALVER, "Reactivating object (distance LOD) !\n");
                m_flags &= ~ENTF_INACTIVE;
                if (r)
                    r->flags &= ~OBJF_INACTIVE;
                crossed = true;
            }
        }
        float wait = (crossed ? e + 3000.0f : e) * 0.0033333334f;
        interval = wait > 1.0f ? wait : 1.0f;
    }
    m_nextInactiveCheck = g_gameTime + interval;
}

void cBaseEntity::SetAsSignaling(int on)
{
    if (on)
        m_flags |= ENTF_SIGNALING;
    else
        m_flags &= ~ENTF_SIGNALING;
}

void cBaseEntity::Use(int code, int)
{
    if (code == ENTUSE_SETAS_MISSION_CODE && g_player)
        g_player->SetParam(1, 0, 0, this);
}

void cBaseEntity::InflictDamage(float damage, cBaseEntity* attacker, const tVector3*, const tVector3*)
{
    if (damage > 0.0f)
        m_brainFlags |= BRAIN_DAMAGED;
    if (m_hull >= 0.0f) {
        m_hull -= damage;
        if (m_hull <= 0.0f)
            Die(attacker);
    }
    if (attacker && !(attacker->m_flags & ENTF_DYING) && (attacker->m_flags & ENTF_SHIP)) {
        m_lastAttackerID = attacker->m_objectID;
        m_lastAttackerSerial = attacker->GetSerial();
    }
}

void cBaseEntity::Die(cBaseEntity*)
{
    if (m_flags & ENTF_DYING)
        return;
    m_deathCountdown = 2;
    m_flags |= ENTF_DYING | ENTF_REMOVE;
}

void cBaseEntity::UpdateDead(float)
{
    if (m_deathCountdown < 0)
        FinalRemove();
    else
        --m_deathCountdown;
}

void cBaseEntity::FinalRemove()
{
    if ((m_flags & ENTF_REMOVE) && ObjRecordOf(m_objectID))
        g_classManager->DeferRemove(m_objectID);
}

int cBaseEntity::RemovePair(int)
{
    g_log.Print(LOG_SYSTEM, "cBaseEntity should not be part of any ai pair !\n");
    return 0;
}

void cBaseEntity::AddPhysics()
{
    if (m_phys && g_physManager)
        g_physManager->AddObject(m_phys);
}

void cBaseEntity::RemPhysics()
{
    if (m_phys && g_physManager)
        g_physManager->RemObject(m_phys);
}

void cBaseEntity::SetPos(float x, float y, float z)
{
    SetPos(tVector3{x, y, z});
}

void cBaseEntity::SetPos(const tVector3& p)
{
    m_pos = p;
    if (m_phys)
        m_phys->Pos() = p;
    UpdateWorldMatrix();
}

void cBaseEntity::SetMass(float mass)
{
    if (!m_phys)
        return;
    m_phys->SetMass(mass);
    if (mass >= 4999999.0f)
        m_phys->flags |= PHYSF_IMMOVABLE;
}

void cBaseEntity::CreatePhysObj(float mass, float x, float y, float z)
{
    if (m_phys) {
        RemPhysics();
        delete m_phys;
    }
    m_phys = new (std::nothrow) cPhysObj;
    if (!m_phys)
        return;
    m_phys->owner = this;
    m_phys->Pos() = m_pos;
    if (m_flags & ENTF_SHIP)
        m_phys->flags |= PHYSF_SHIP;
    SetMass(mass);
    m_phys->SetDim(x, y, z);
}

int cBaseEntity::CreateFX(iEntityFX* fx)
{
    if (!fx)
        return -1;
    if (!m_fxAll)
        m_fxAll = new cPtrArray<iEntityFX>(1, 1);
    if (!m_fxList)
        m_fxList = new cPtrArray<iEntityFX>(1, 1);
    m_fxList->Append(fx);
    return m_fxAll->Append(fx);
}

iEntityFX* cBaseEntity::GetFX(int handle) const
{
    return m_fxAll && handle >= 0 && handle <= m_fxAll->last ? m_fxAll->items[handle] : nullptr;
}

void cBaseEntity::InactivateObject(int objectID)
{
    if (cObjRecord* r = ObjRecordOf(objectID))
        r->flags |= OBJF_NOT_DRAWN | OBJF_FROZEN;
}

void cBaseEntity::ActivateObject(int objectID)
{
    cObjRecord* r = ObjRecordOf(objectID);
    if (!r)
        return;
    r->flags &= ~(OBJF_NOT_DRAWN | OBJF_FROZEN);
    g_classManager->ExecuteOne(objectID, BASEFNC_SPAWN, -1);
    if (g_classManager->IsBasedOn(objectID, "cObjShip"))
        if (iWorldShip* ship = dynamic_cast<iWorldShip*>(r->ResolveNative()))
            ship->SetFaction(ship->FactionNumber(), 1);
}

void cBaseEntity::CreateRadarList()
{
    if (!g_radarList)
        g_radarList = new (std::nothrow) cPtrArray<cBaseEntity>(64, 32);
}

void cBaseEntity::ClearRadarList()
{
    if (g_radarList)
        g_radarList->Clear();
}

void cBaseEntity::DeleteRadarList()
{
    delete g_radarList;
    g_radarList = nullptr;
}

int cBaseEntity::RayHit(const tVector3& start, const tVector3& end, float length, int flags, tVector3* point,
                        tVector3* normal)
{
    // Without a model there is nothing to hit, and the outputs stay as they were.
    if (!m_model)
        return 0;
    auto toLocal = [this](const tVector3& w) {
        tVector3 d = Vec3Sub(w, m_pos);
        return tVector3{Vec3Dot(d, m_axisX), Vec3Dot(d, m_axisY), Vec3Dot(d, m_axisZ)};
    };
    tVector3 p, n;
    int word1;
    std::memcpy(&word1, &length, sizeof word1);  // the model hands it on untouched
    if (!m_model->RayHit(toLocal(start), toLocal(end), word1, flags, &p, &n))
        return 0;
    auto rotate = [this](const tVector3& v) {
        return Vec3Add(Vec3Add(Vec3Scale(m_axisX, v.x), Vec3Scale(m_axisY, v.y)), Vec3Scale(m_axisZ, v.z));
    };
    if (point)
        *point = Vec3Add(rotate(p), m_pos);
    if (normal)
        *normal = rotate(n);
    return 1;
}

void cBaseEntity::UpdateZones()
{
    if (m_flags & ENTF_DYING) {
        LeaveZones();
        return;
    }
    if (m_model && !m_zones && g_location && g_location->zones) {
        int key = ZONE_GLOBAL;
        EnterZones(g_location->zones, &key, 1, m_model->Box());
    }
}

void cBaseEntity::EnterZones(cZoneMan* zones, const int* keys, int count, const float* box)
{
    LeaveZones();
    if (!zones)
        return;
    if (count < 0)
        count = 0;
    if (count > ZONE_MAX_KEYS)
        count = ZONE_MAX_KEYS;
    for (int i = 0; i < count; ++i)
        m_zoneKeys[i] = keys[i];
    m_zoneKeyCount = count;
    m_zoneBox = box;
    m_zones = zones;
    zones->AddEnt(m_zoneKeys, m_zoneKeyCount, this);
}

void cBaseEntity::LeaveZones()
{
    if (m_zones)
        m_zones->RemEnt(m_zoneKeys, m_zoneKeyCount, this);
    m_zones = nullptr;
    m_zoneKeyCount = 0;
    m_zoneBox = nullptr;
}

namespace {

const float kDegToRad = 0.017453292f;

// Rotation by the angle about the unit axis k, for row vectors.
tMatrix3 TurnMatrix(const tVector3& k, float degrees)
{
    float t = degrees * kDegToRad;
    float c = std::cos(t), s = std::sin(t), u = 1.0f - c;
    float x = k.x, y = k.y, z = k.z;
    return tMatrix3{{{c + u * x * x, u * x * y - s * z, u * x * z + s * y},
                     {u * x * y + s * z, c + u * y * y, u * y * z - s * x},
                     {u * x * z - s * y, u * y * z + s * x, c + u * z * z}}};
}

tVector3 RowTimes(const tVector3& v, const tMatrix3& m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

void Turn(cBaseEntity& e, const tVector3& axis, tVector3& a, tVector3& b, float degrees)
{
    tMatrix3 turn = TurnMatrix(axis, degrees);
    if (e.m_phys) {
        Mat3MulTo(e.m_phys->Orient(), turn);
        return;
    }
    a = RowTimes(a, turn);
    b = RowTimes(b, turn);
}

}  // namespace

void cBaseEntity::Pitch(float degrees)
{
    Turn(*this, m_axisY, m_axisX, m_axisZ, degrees);
}

void cBaseEntity::Yaw(float degrees)
{
    Turn(*this, m_axisX, m_axisY, m_axisZ, degrees);
}

void cBaseEntity::Roll(float degrees)
{
    Turn(*this, m_axisZ, m_axisX, m_axisY, degrees);
}

void cBaseEntity::SetOrientation(float pitch, float yaw, float roll)
{
    float p = pitch * kDegToRad, y = yaw * kDegToRad, r = roll * kDegToRad;
    float sp = std::sin(p), cp = std::cos(p), sy = std::sin(y), cy = std::cos(y), sr = std::sin(r), cr = std::cos(r);
    m_axisX = {cr * cy + sr * sp * sy, sr * cp, sr * sp * cy - cr * sy};
    m_axisY = {cr * sp * sy - sr * cy, cr * cp, sr * sy + cr * sp * cy};
    m_axisZ = {cp * sy, -sp, cp * cy};
    m_world = tMatrix4{{{m_axisX.x, m_axisX.y, m_axisX.z, 0},
                        {m_axisY.x, m_axisY.y, m_axisY.z, 0},
                        {m_axisZ.x, m_axisZ.y, m_axisZ.z, 0},
                        {m_pos.x, m_pos.y, m_pos.z, 1}}};
    if (m_phys)
        m_phys->Orient() = tMatrix3{{{m_axisX.x, m_axisX.y, m_axisX.z},
                                     {m_axisY.x, m_axisY.y, m_axisY.z},
                                     {m_axisZ.x, m_axisZ.y, m_axisZ.z}}};
}

void cBaseEntity::AddRot(float x, float y, float z)
{
    if (m_phys)
        m_phys->AddRotation(tVector3{x, y, z});
}

void cBaseEntity::SetLinearDumping(float d)
{
    if (m_phys)
        m_phys->linDamping = d;
}

void cBaseEntity::SetAngularDumping(float d)
{
    if (m_phys)
        m_phys->angDamping = d;
}

float cBaseEntity::GetLinearDumping() const
{
    return m_phys ? m_phys->linDamping : -1.0f;
}

float cBaseEntity::GetAngularDumping() const
{
    return m_phys ? m_phys->angDamping : -1.0f;
}

float cBaseEntity::GetMaxSpeedByDamping() const
{
    return m_phys ? m_maxSpeed / m_phys->linDamping : 0.0f;
}
