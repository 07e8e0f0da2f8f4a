// Gun turrets of capital ships: the property block their entity dummy hands over, sight limits,
// aiming with lead at a limited turn rate, and two guns firing in turn.
#include "Core/File.h"
#include "Core/Log.h"
#include "Mesh/MeshManager.h"
#include "Mesh/Model.h"
#include "Render/Render.h"
#include "Ships/Ships.h"
#include "Ships/Turn.h"
#include "World/Bullets.h"
#include "World/Location.h"
#include "World/Phys.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Limits and turn rate arrive in degrees; Download converts them with this factor.
constexpr float kDegToRad = 0.017453292f;
// A name's count includes its terminating zero; names are at most 159 bytes.
constexpr uint32_t kMaxName = 160;
// The tail after the names holds two yaw limits, two pitch limits, turn rate, bullet type, reload
// and range. These are four bytes each, at offsets 0, 8, 16, 20, 24 and 28.
constexpr int kParamBytes = 32;

// One counted name of the block: 1 with the name (empty for a count of 0 or 1), 0 on a
// short read or a count past the longest name.
int ReadName(cFile* file, char (&name)[kMaxName + 1])
{
    uint32_t n = 0;
    name[0] = 0;
    if (file->Read(&n, 4) != 4)
        return 0;
    if (n < 2)
        return 1;
    if (n > kMaxName) {
        g_log.Print(LOG_TALVER, "cObjTurret: model name of %u bytes in the property block\n", n);
        return 0;
    }
    if (file->Read(name, int(n)) != int(n))
        return 0;
    // name holds kMaxName + 1 bytes, so name[n] is in bounds at the longest count. The terminator
    // is written whatever the stored last byte is.
    name[n] = 0;
    return 1;
}

cModel* LoadModel(const char* name)
{
    // Null when there is no mesh manager or no such mesh; both cases are logged.
    cModel* model = g_meshManager ? g_meshManager->GetMesh(name) : nullptr;
    if (!model)
        g_log.Print(LOG_TALVER, "Unable to load mesh: %s\n", name ? name : "");
    return model;
}

// v turned by the angle about the unit axis; a positive angle takes axis x v's way.
tVector3 RotateAbout(const tVector3& v, const tVector3& k, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    tVector3 kxv = Vec3Cross(k, v);
    float kv = Vec3Dot(k, v) * (1 - c);
    return {v.x * c + kxv.x * s + k.x * kv, v.y * c + kxv.y * s + k.y * kv, v.z * c + kxv.z * s + k.z * kv};
}

tMatrix4 RowsMatrix(const tVector3& x, const tVector3& y, const tVector3& z, const tVector3& p)
{
    // Axes as rows and the position as the fourth row, so m_world.m[3] is the turret's position.
    return {{{x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {z.x, z.y, z.z, 0}, {p.x, p.y, p.z, 1}}};
}

}  // namespace

cObjTurret::cObjTurret()
{
    // The fire pattern alternates its entries 1 and 2: first gun, second gun, ...
    m_fireCycle[0] = 1;
    m_fireCycle[1] = 1;
    m_fireCycle[2] = 2;
}

cObjTurret::~cObjTurret()
{
    // The turret owns both extra models and both guns.
    delete m_baseModel;
    delete m_supportModel;
    delete m_guns[0];
    delete m_guns[1];
}

void cObjTurret::SetBaseModel(const char* name)
{
    delete m_baseModel;
    m_baseModel = LoadModel(name);
}

void cObjTurret::SetSupportModel(const char* name)
{
    delete m_supportModel;
    m_supportModel = LoadModel(name);
}

int cObjTurret::Load(void* from)
{
    auto* file = static_cast<cFile*>(from);
    if (!file)
        return 0;
    // All of the block is read before any of it is used: a cut block leaves the turret as it was.
    char names[3][kMaxName + 1];
    for (auto& name : names)
        if (!ReadName(file, name))
            return 0;
    uint8_t params[kParamBytes];
    if (file->Read(params, kParamBytes) != kParamBytes)
        return 0;
    void (cObjTurret::*setters[3])(const char*) = {&cObjTurret::SetModel, &cObjTurret::SetBaseModel,
                                                    &cObjTurret::SetSupportModel};
    // Names come in the order model, base, support; an empty name keeps the current model. memcpy
    // takes the raw bytes out of the byte buffer with no alignment needs.
    for (int i = 0; i < 3; ++i)
        if (names[i][0])
            (this->*setters[i])(names[i]);
    std::memcpy(m_yawLimits, params, 8);
    std::memcpy(m_pitchLimits, params + 8, 8);
    std::memcpy(&m_turnRate, params + 16, 4);
    std::memcpy(&m_gunBulletType, params + 20, 4);
    std::memcpy(&m_gunReload, params + 24, 4);
    std::memcpy(&m_rangeSq, params + 28, 4);
    return 1;
}

int cObjTurret::Download(void* block, int size)
{
    // Read in place: the memory file lets go of the dummy's block before it would free it.
    cMemFile file;
    int loaded = 0;
    if (block && size > 0 && file.Open(static_cast<const char*>(block), size)) {
        loaded = Load(&file);
        file.Open(nullptr, 0);
    }
    // The rest frame is the pose at download time, taken whether or not the block parses. Yaw and
    // pitch are measured against it.
    m_restUp = m_axisY;
    m_restForward = m_aimForward = m_axisZ;
    m_restRight = m_aimRight = m_axisX;
    if (!loaded) {
        g_log.Print(LOG_TALVER, "cObjTurret: property block of %d bytes does not parse, the turret stays inert\n",
                    size);
        // With a zero range, every pair at a positive distance fails UpdateAIPair's range test, so
        // no target is ever taken.
        m_rangeSq = m_targetDistSq = 0.0f;
        return 1;
    }
    // Limits become cosines, and a larger angle gives a smaller cosine, so index 0 must hold the
    // larger angle. Example: yaw limits 120 and 0 degrees become −0.5 and 1, admitting directions
    // within 120 degrees of rest forward.
    for (float* limit : {&m_yawLimits[0], &m_yawLimits[1], &m_pitchLimits[0], &m_pitchLimits[1]})
        *limit = std::cos(*limit * kDegToRad);
    m_turnRate *= kDegToRad;
    // Squared once so the range compares directly with squared distances.
    m_rangeSq *= m_rangeSq;
    m_targetDistSq = m_rangeSq;
    // The bullet manager expects a type of its table: the guns would otherwise fire nothing.
    const tBulletType* type = g_bulletManager ? g_bulletManager->GetType(m_gunBulletType) : nullptr;
    if (g_bulletManager && !type)
        g_log.Print(LOG_TALVER, "cObjTurret: bullet type %d is not registered, the guns do not fire\n",
                    m_gunBulletType);
    static const char* const kSlots[2] = {"PR1", "PR2"};
    for (int i = 0; i < 2; ++i) {
        delete m_guns[i];
        auto* gun = new cObjWeapon(m_gunReload, 0.0f, m_gunBulletType);
        gun->m_owner = this;
        if (type)
            gun->m_bulletSpeed = type->speed;
        int slot = -1;
        // A gun that cannot take its slot is deleted and left null. Without the first gun, Update
        // does not aim.
        if (!gun->SetOnSlot(kSlots[i], slot)) {
            delete gun;
            gun = nullptr;
        }
        m_guns[i] = gun;
    }
    return 1;
}

void cObjTurret::UpdateWorldMatrix()
{
    const tMatrix4 local = RowsMatrix(m_axisX, m_axisY, m_axisZ, m_pos);
    // With row vectors, local times parent applies the turret's own pose first, then the
    // carrier's.
    if (m_parentMatrix)
        Mat4Mul(local, *m_parentMatrix, m_world);
    else
        m_world = local;
}

tVector3 cObjTurret::ToParentFrame(const tVector3& v) const
{
    if (!m_parentMatrix)
        return v;
    const tMatrix4& m = *m_parentMatrix;
    // Dots v with each of the parent's first three rows, giving its parts along the parent's axes;
    // translation is ignored.
    return {v.x * m.m[0][0] + v.y * m.m[0][1] + v.z * m.m[0][2], v.x * m.m[1][0] + v.y * m.m[1][1] + v.z * m.m[1][2],
            v.x * m.m[2][0] + v.y * m.m[2][1] + v.z * m.m[2][2]};
}

void cObjTurret::SetTarget(cBaseClass* object)
{
    cBaseClass::SetTarget(object);
    if (!object) {
        // A cleared target resets the distance bound to the full range, so any pair in range may
        // be taken again. Only ship entities set ENTF_TARGET_ENTITY.
        m_targetDistSq = m_rangeSq;
        m_flags &= ~ENTF_TARGET_ENTITY;
    } else if (auto* e = dynamic_cast<cBaseEntity*>(object); e && IsShipEntity(e)) {
        m_flags |= ENTF_TARGET_ENTITY;
    }
}

int cObjTurret::InSight(const tVector3& point)
{
    // The position comes from m_world, so UpdateWorldMatrix must have run first. Points within 0.1
    // units count as out of sight.
    tVector3 world = {m_world.m[3][0], m_world.m[3][1], m_world.m[3][2]};
    tVector3 v = ToParentFrame(Vec3Sub(point, world));
    float len = std::sqrt(Vec3LengthSq(v));
    if (len <= 0.1f)
        return 0;
    tVector3 d = Vec3Scale(v, 1.0f / len);
    float e = Vec3Dot(d, m_restUp);
    int result = 1;
    // Yaw is checked only when d is more than about 8 degrees from rest up, where the horizontal
    // direction h is defined. a is the cosine of h against rest forward.
    if (e < 0.99f) {
        tVector3 c = UnitOrZeroVec(Vec3Cross(d, m_restUp));
        tVector3 h = Vec3Cross(m_restUp, c);
        float a = Vec3Dot(m_restForward, h);
        if (a < m_yawLimits[0] || a > m_yawLimits[1])
            result = 0;
    }
    if (e < m_pitchLimits[0] || e > m_pitchLimits[1])
        result = 0;
    return result;
}

cBaseEntity* cObjTurret::LiveTarget()
{
    cBaseEntity* target = GetTargetEntity();
    // A target removed without dying leaves its distance behind, which would bar every farther pair.
    if (!target && GetTargetID() != -1)
        SetTarget(nullptr);
    return target;
}

float cObjTurret::UpdateAIPair(void* p)
{
    auto* pair = static_cast<tAIPair*>(p);
    LiveTarget();
    // Pairs out of range or farther than the current target return 1.0, others 0.3. A visible pair
    // replaces the target through the base setter, which leaves ENTF_TARGET_ENTITY as it was.
    if (!pair || pair->distSq > m_rangeSq || pair->distSq > m_targetDistSq)
        return 1.0f;
    cBaseEntity* other = pair->a == this ? pair->b : pair->a;
    if (!other || other->WillDie())
        return 0.3f;
    if (InSight(other->m_pos))
        cBaseClass::SetTarget(other);
    return 0.3f;
}

void cObjTurret::Update(float dt)
{
    // The carrier is being removed: the turret freezes.
    if (m_ctrlFlags & 0x100000)
        return;
    // Guns update first so reloading goes on without a target. Aligned is cleared and set again
    // only by Aim.
    for (cObjWeapon* gun : m_guns)
        if (gun)
            gun->Update(dt);
    m_brainFlags &= ~SHIPBRAIN_ALIGNED;
    // The matrix is rebuilt before aiming for the position read below, and again afterward to
    // follow the new axes.
    UpdateWorldMatrix();
    cBaseEntity* target = LiveTarget();
    if (target && m_guns[0]) {
        if (target->WillDie()) {
            SetTarget(nullptr);
        } else {
            tVector3 p = {m_world.m[3][0], m_world.m[3][1], m_world.m[3][2]};
            tVector3 t = target->m_pos;
            tVector3 vel = target->m_phys ? target->m_phys->Vel() : g_vecZero;
            float s = std::sqrt(Vec3LengthSq(vel));
            // The aim point moves along the target's velocity for an intercept time based on the
            // first gun's bullet speed. A target slower than 0.001 is aimed at directly.
            if (s >= 0.001f) {
                tVector3 unit = Vec3Scale(vel, 1.0f / s);
                float time = GetInterceptTime(unit, t, p, s, m_guns[0]->m_bulletSpeed);
                t = Vec3Add(t, Vec3Scale(unit, time * s));
            }
            tVector3 v = ToParentFrame(Vec3Sub(t, p));
            float distSq = Vec3LengthSq(v);
            float dist = std::sqrt(distSq);
            // Stored each frame so UpdateAIPair only switches to pairs no farther than this.
            m_targetDistSq = distSq;
            if (distSq > m_rangeSq) {
                cBaseClass::SetTarget(nullptr);
            } else if (dist > 0.1f) {
                Aim(Vec3Scale(v, 1.0f / dist), dt);
            }
        }
    }
    UpdateWorldMatrix();
    // The gun model follows the new pose and gives the entity its box.
    UpdateModel(dt);
    if (m_brainFlags & SHIPBRAIN_ALIGNED)
        FirePrimary();
}

void cObjTurret::Aim(const tVector3& d, float dt)
{
    float e = Vec3Dot(d, m_restUp);
    int ok = 1;
    float wantYaw = m_yaw;
    // wantYaw is h's signed angle from rest forward, negative when h lies toward rest right's
    // negative side. Near rest up, the current yaw is kept. A direction outside the yaw or pitch
    // bounds drops the target.
    if (e < 0.99f) {
        tVector3 h = Vec3Cross(m_restUp, UnitOrZeroVec(Vec3Cross(d, m_restUp)));
        float a = Vec3Dot(m_restForward, h);
        if (a < m_yawLimits[0]) {
            a = m_yawLimits[0];
            ok = 0;
        }
        if (a > m_yawLimits[1]) {
            a = m_yawLimits[1];
            ok = 0;
        }
        wantYaw = std::acos(Clamp1(a));
        if (Vec3Dot(m_restRight, h) < 0.0f)
            wantYaw = -wantYaw;
    }
    if (e < m_pitchLimits[0] || e > m_pitchLimits[1] || !ok) {
        SetTarget(nullptr);
        return;
    }
    // Current pitch is the nose's angle from rest up. Example: a horizontal d has e = 0, so
    // wantPitch is 90 degrees, with the nose square to rest up.
    m_pitch = std::acos(Clamp1(Vec3Dot(m_axisZ, m_restUp)));
    m_yaw = std::acos(Clamp1(Vec3Dot(m_restForward, m_aimForward)));
    if (Vec3Dot(m_restRight, m_aimForward) < 0.0f)
        m_yaw = -m_yaw;
    float wantPitch = std::acos(Clamp1(e));
    // Each angle moves at most dt × m_turnRate per call; 60 degrees per second and dt 0.05 give
    // about 0.052 rad. Aligned stays set only if neither step was clipped.
    float maxStep = dt * m_turnRate;
    int aligned = 1;
    float dy = wantYaw - m_yaw;
    if (std::fabs(dy) > maxStep) {
        dy = std::copysign(maxStep, dy);
        aligned = 0;
    }
    // A positive yaw takes the forward axis toward the right one.
    for (tVector3* axis : {&m_axisX, &m_axisY, &m_axisZ, &m_aimForward, &m_aimRight})
        *axis = RotateAbout(*axis, m_restUp, dy);
    float dp = wantPitch - m_pitch;
    if (std::fabs(dp) > 0.000001f) {
        if (std::fabs(dp) > maxStep) {
            dp = std::copysign(maxStep, dp);
            aligned = 0;
        }
        // A positive pitch tilts the forward axis away from the up axis.
        const tVector3 right = m_axisX;
        m_axisY = RotateAbout(m_axisY, right, dp);
        m_axisZ = RotateAbout(m_axisZ, right, dp);
    }
    if (aligned)
        m_brainFlags |= SHIPBRAIN_ALIGNED;
}

void cObjTurret::FirePrimary()
{
    cObjWeapon* last = m_lastGun >= 0 && m_lastGun < 2 ? m_guns[m_lastGun] : nullptr;
    // Fires only once the gun that last fired is half reloaded.
    if (last && !last->HalfReloaded())
        return;
    // The stored index plus one, brought back to 1 outside 1..2. A negative answer from
    // FirePatternTurn means no shot.
    int index = m_fireCycle[0] + 1;
    if (index > 2 || index < 1)
        index = 1;
    cBaseItem* guns[2] = {m_guns[0], m_guns[1]};
    index = FirePatternTurn(guns, 2, index, 1, 2, FLT_MAX);
    if (index < 0)
        return;
    m_fireCycle[0] = index;
    // Bit 0 of the mask is gun 0 and bit 1 is gun 1. Every masked gun is used, and the last ready
    // one becomes m_lastGun.
    int mask = kFirePatterns[index];
    m_lastGun = -1;
    int bit = 1;
    for (int i = 0; i < 2; ++i) {
        cObjWeapon* gun = m_guns[i];
        if (!gun)
            continue;
        if (mask & bit) {
            if (gun->IsReady()) {
                m_lastGun = i;
                if (last)
                    gun->WaitedFor(*last);
            }
            gun->Use();
        }
        bit *= 2;
    }
}

void cObjTurret::Draw()
{
    if (g_render) {
        tVector3 pos = m_pos;
        // Each piece is placed through the carrier matrix using rest up and the local position.
        // The base follows yaw through the aim vectors; the support stays at rest.
        auto drawPiece = [&](cModel* model, const tVector3& x, const tVector3& z) {
            if (!model)
                return;
            tMatrix4 world = RowsMatrix(x, m_restUp, z, pos);
            if (m_parentMatrix) {
                tMatrix4 local = world;
                Mat4Mul(local, *m_parentMatrix, world);
            }
            g_render->SetWorldMat(world);
            model->Draw(-1);
        };
        drawPiece(m_baseModel, m_aimRight, m_aimForward);
        drawPiece(m_supportModel, m_restRight, m_restForward);
    }
    cBaseEntity::Draw();
}
