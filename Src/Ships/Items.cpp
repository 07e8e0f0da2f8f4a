#include "Ships/Items.h"
#include "Core/Log.h"
#include "Mesh/MeshDummy.h"
#include "Script/Runtime/ClassManager.h"
#include "Ships/Rocket.h"
#include "Ships/Ships.h"
#include "World/Bullets.h"
#include "World/Phys.h"

#include <algorithm>
#include <cmath>

void tEntityRef::Set(cBaseEntity* e)
{
    id = e ? e->m_objectID : -1;
    serial = e ? e->GetSerial() : 0;
}

cBaseEntity* tEntityRef::Get() const
{
    if (id < 0)
        return nullptr;
    cBaseEntity* e = EntityByID(id);
    return e && e->GetSerial() == serial ? e : nullptr;
}

void cBaseItem::Update(float dt)
{
    const float before = m_cooldown, half = HalfMark();
    m_cooldown -= dt;
    m_readyFor = before > 0.0f && m_cooldown <= 0.0f ? std::min(-m_cooldown, 0.5f * m_reloadTime) : kBefore;
    m_halfFor = before > half && m_cooldown <= half ? std::max(0.0f, 0.5f * m_reloadTime - m_cooldown) : kBefore;
    if (m_cooldown < 0.0f)
        m_cooldown = 0.0f;
}

void cBaseItem::WaitedFor(const cBaseItem& last)
{
    // A mark passed before the last update did not hold the use back.
    if (last.m_halfFor < 0.0f)
        return;
    m_readyFor = m_readyFor < 0.0f ? last.m_halfFor : std::min(m_readyFor, last.m_halfFor);
}

namespace {

// Visits each gun the pattern's mask covers (its bits count the guns present, not the slots).
template <class Visit>
void ForPatternGuns(cBaseItem* const* guns, int count, int mask, Visit visit)
{
    for (int i = 0, bit = 1; i < count; ++i)
        if (cBaseItem* gun = guns[i]) {
            if (mask & bit)
                visit(*gun);
            bit *= 2;
        }
}

// -1 when the pattern's mask covers no gun, else whether one of its guns passes the test.
template <class Test>
int PatternHas(cBaseItem* const* guns, int count, int mask, Test test)
{
    int has = -1;
    ForPatternGuns(guns, count, mask, [&](cBaseItem& gun) { has = std::max(has, test(gun) ? 1 : 0); });
    return has;
}

}  // namespace

int FirePatternTurn(cBaseItem* const* guns, int count, int index, int first, int last, float energy)
{
    const int mask = kFirePatterns[index];
    // The turn's own guns fire, or ask for energy, as soon as one is ready.
    if (PatternHas(guns, count, mask, [](cBaseItem& g) { return g.IsReady() != 0; }) != 0)
        return index;
    // Ready but for a float's rounding of the countdown: the turn waits the frame.
    if (PatternHas(guns, count, mask, [](cBaseItem& g) { return g.m_cooldown <= cBaseItem::kRounding; }) == 1)
        return -1;
    // Passed on regardless, the reloading guns would wait for the frames the turn takes to come
    // round again, and the pace would follow the frame step; kept regardless, a ready gun would
    // wait for a slower one's reload.
    // A ready gun takes the turn only when the energy pays for the turn's gun too, so energy that
    // runs short keeps the guns in turn and never leaves the turn's gun unpaid when it is ready.
    float turnCost = 0.0f;
    ForPatternGuns(guns, count, mask, [&turnCost](cBaseItem& g) { turnCost = std::max(turnCost, g.GetValue()); });
    auto fires = [energy, turnCost](cBaseItem& g) { return g.IsReady() && energy > g.GetValue() + turnCost; };
    for (int next = index;;) {
        next = next >= last ? first : next + 1;
        if (next == index)
            return -1;
        if (PatternHas(guns, count, kFirePatterns[next], fires) == 1)
            return next;
    }
}

void cBaseItem::Use()
{
    m_cooldown = std::max(0.0f, m_cooldown + m_reloadTime - std::clamp(m_readyFor, 0.0f, 0.5f * m_reloadTime));
    m_readyFor = kBefore;
    // The mesh's effects tied to this slot by their mask light up (muzzle flashes).
    if (m_slot && m_owner && m_owner->m_model)
        m_owner->m_model->fxFlags |= m_slot->fxMask;
}

int cBaseItem::SetOnSlot(const char* name, int& index)
{
    if (!m_owner || !m_owner->m_model || !m_owner->m_model->mesh)
        return 0;
    const cMesh* mesh = m_owner->m_model->mesh;
    if (name) {
        index = mesh->GetStatic(name);
        m_slotIndex = index;
    }
    if (index < 0 || index >= mesh->StaticCount())
        return 0;
    m_slotIndex = index;
    m_slot = mesh->statics->Get(index);
    return 1;
}

tVector3 cBaseItem::SlotDir(const tVector3& d) const
{
    const tMatrix4& w = m_owner->m_world;
    return {d.x * w.m[0][0] + d.y * w.m[1][0] + d.z * w.m[2][0], d.x * w.m[0][1] + d.y * w.m[1][1] + d.z * w.m[2][1],
            d.x * w.m[0][2] + d.y * w.m[1][2] + d.z * w.m[2][2]};
}

tVector3 cBaseItem::SlotPoint() const
{
    const tMatrix4& w = m_owner->m_world;
    return Vec3Add(SlotDir(m_slot->pos), {w.m[3][0], w.m[3][1], w.m[3][2]});
}

cObjWeapon::cObjWeapon(float reload, float energyCost, int bulletType)
    : m_energyCost(energyCost), m_bulletType(bulletType)
{
    m_reloadTime = reload;
}

const tBulletType* cObjWeapon::Type()
{
    const tBulletType* t = g_bulletManager ? g_bulletManager->GetType(m_bulletType) : nullptr;
    if (!t && !m_typeRefused) {
        m_typeRefused = true;
        g_log.Print(LOG_TALVER, "Weapon: bullet type %d is not registered, the weapon does not fire\n", m_bulletType);
    }
    return t;
}

void cObjWeapon::Use()
{
    if (!m_owner || m_cooldown > 0.0f || !m_slot)
        return;
    // The bullet manager expects a registered type.
    if (!Type())
        return;
    tVector3 p = SlotPoint();
    tVector3 d = SlotDir(m_slot->axisZ);
    cBaseEntity* target = m_owner->GetTargetEntity();
    if ((m_owner->m_ctrlFlags & SHIPCTRL_PLAYER) && target) {
        tVector3 v = Vec3Sub(target->m_pos, p);
        float dist = std::sqrt(Vec3LengthSq(v));
        if (dist != 0.0f)
            v = Vec3Scale(v, 1.0f / dist);
        float c = Vec3Dot(d, v);
        if (c > 0.9f) {
            float a = std::acos(std::min(1.0f, std::max(-1.0f, c)));
            if (std::sin(a) * dist < 3.0f * target->m_radius)
                d = v;
        }
    }
    g_bulletManager->Fire(m_bulletType, p, d, m_owner);
    cBaseItem::Use();
}

void cObjLauncher::Use()
{
    if (!m_owner || m_cooldown > 0.0f || !m_slot)
        return;
    if (m_ammo <= 0)
        return;
    --m_ammo;
    const tBulletType* t = Type();
    if (!t || !g_classManager)
        return;
    const char* cls = t->instanceClass ? t->instanceClass : "(none)";
    int id = g_classManager->CreateInstance(t->instanceClass, 1, 1);
    if (id < 0) {
        g_log.Print(LOG_TALVER, "Launcher: class %s cannot be created\n", cls);
        return;
    }
    cObjRecord* record = g_classManager->GetObject(id);
    cObjRocket* rocket = nullptr;
    if (record && g_classManager->IsBasedOn(id, "cObjRocket"))
        rocket = dynamic_cast<cObjRocket*>(record->ResolveNative());
    if (!rocket) {
        g_log.Print(LOG_TALVER, "Launcher: class %s is not a cObjRocket, nothing launched\n", cls);
        g_classManager->DeferRemove(id);
        return;
    }
    rocket->SetOwner(m_owner);
    rocket->m_speed = t->speed;
    if (rocket->m_phys)
        rocket->m_phys->maxSpeed = t->speed * 0.33333334f;

    tVector3 p = SlotPoint();
    tVector3 f = SlotDir(m_slot->axisZ);
    tVector3 u = SlotDir(m_slot->axisY);
    tVector3 r = Vec3Cross(u, f);
    rocket->SetPos(p);
    if (rocket->m_phys) {
        rocket->m_phys->SetAxisZ(f);
        rocket->m_phys->SetAxisY(u);
        rocket->m_phys->SetAxisX(r);
    }
    rocket->m_axisZ = f;
    rocket->m_axisY = u;
    rocket->m_axisX = r;

    // The player's rockets home only while the target sits in the lock cone.
    if ((m_owner->m_ctrlFlags & SHIPCTRL_PLAYER) && !(m_owner->m_ctrlFlags & SHIPCTRL_LOCK_CONE))
        rocket->SetTarget(nullptr);
    else
        rocket->SetTarget(m_owner->GetTargetEntity());

    if (t->model)
        rocket->SetModel(t->model);
    // The physics tests a pair only when both bodies have a model: such a rocket hits nothing.
    if (!rocket->m_model && !t->noModelLogged) {
        g_log.Print(LOG_TALVER, "Launcher: rocket type %d (%s) names no model, its rockets cannot hit anything\n",
                    m_bulletType, cls);
        t->noModelLogged = true;
    }
    rocket->SetMass(t->size);
    rocket->SetPitchSpd(t->spacing);
    rocket->m_bulletType = m_bulletType;
    rocket->InitSound();

    if (rocket->m_phys) {
        // The rocket leaves with its launcher's velocity, whatever it weighs, plus the push.
        if (m_owner->m_phys)
            rocket->m_phys->Vel() = m_owner->m_phys->Vel();
        rocket->m_phys->AddLinImpulse(Vec3Scale(f, t->speed * 0.3f));
    }
    rocket->m_damage = t->damage;
    rocket->m_lifeSpan = t->life;
    if (t->fireSound >= 0 && g_shipHooks.playSound) {
        int playing = g_shipHooks.playSound(t->fireSound);
        if (playing >= 0 && g_shipHooks.placePlaying)
            g_shipHooks.placePlaying(playing, p);
    }
    cBaseItem::Use();
}

cBaseItem* CreateWeapon(int kind, float reload, float energyCost, int bulletType)
{
    if (kind == ITM_WEAPON_LASER)
        return new cObjWeapon(reload, energyCost, bulletType);
    if (kind == ITM_WEAPON_LAUNCHER)
        return new cObjLauncher(reload, energyCost, bulletType);
    return nullptr;
}
