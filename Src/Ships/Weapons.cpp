// Ship weapons, lock-on, damage and the death sequence.
#include "Core/Log.h"
#include "Core/Random.h"
#include "Ships/Ships.h"
#include "World/Bullets.h"
#include "World/Location.h"
#include "World/Phys.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The fire modes' ranges of patterns (kFirePatterns): mode 0 uses the first, mode 1 the other
// two in turn.
const int kModeFirst[2] = {0, 1};
const int kModeLast[2] = {0, 2};

// Earliest time for the next HUD animation or damage effect: 10 time units after now plus a random
// extra below 10 (a remainder under 100000 times 0.0001, at most 9.9999).
float NextAnimTime() { return g_gameTime + 10.0f + float(Random15() % 100000) * 0.0001f; }

}  // namespace

// Every non-null item joins items and gets this ship as owner; it also goes into weapons only when
// SetOnSlot accepts the slot and the index lies in 0 to SHIP_WEAPON_SLOTS - 1, so items can hold
// entries that no slot points to.
void cObjShip::AddItem(cBaseItem* item, const char* slotName, int slotIndex)
{
    if (!item)
        return;
    if (items.empty())
        items.reserve(2);
    items.push_back(item);
    item->m_owner = this;
    if (item->SetOnSlot(slotName, slotIndex) && slotIndex >= 0 && slotIndex < SHIP_WEAPON_SLOTS)
        weapons[slotIndex] = item;
}

// An unknown kind is logged and nothing is added. With a known bullet type, the weapon's shot
// count and bullet speed come from it; without a bullet manager or type, both stay as CreateWeapon
// set them. The item is slotted through AddItem either way.
void cObjShip::AddWeapon(int kind, float reload, float value, int bulletType, const char* slotName, int slotIndex)
{
    cBaseItem* item = CreateWeapon(kind, reload, value, bulletType);
    if (!item) {
        g_log.Print(LOG_TALVER, "AddWeapon: no weapon of kind %d (1 gun, 2 launcher), nothing added\n", kind);
        return;
    }
    auto* weapon = static_cast<cObjWeapon*>(item);
    if (const tBulletType* t = g_bulletManager ? g_bulletManager->GetType(bulletType) : nullptr) {
        if (t->energy > 0.0f) {
            // A tiny share would give more shots than the counter holds.
            double shots = std::trunc(double(maxMag) / double(t->energy));
            // Whole shots that the magazine buys at the bullet's energy cost, clamped to
            // 0..INT_MAX: maxMag 100 with energy 3 gives 33.
            weapon->m_ammo = shots >= double(INT_MAX) ? INT_MAX : shots < 0 ? 0 : int32_t(shots);
        } else {
            // A bullet type that costs no energy gets -1 shots.
            weapon->m_ammo = -1;
        }
        weapon->m_bulletSpeed = t->speed;
    }
    AddItem(item, slotName, slotIndex);
}

void cObjShip::SetNrPrimary(int count)
{
    // Seven guns fill every slot and leave no secondary; more would index outside the slots.
    if (count < 0 || count > SHIP_WEAPON_SLOTS) {
        g_log.Print(LOG_TALVER, "SetNrPrimary: %d primary slots asked for, %d slots exist\n", count,
                    SHIP_WEAPON_SLOTS);
        return;
    }
    // Primary guns take slots 0 to count - 1 and the secondary takes the next slot; with count
    // equal to SHIP_WEAPON_SLOTS that slot lies outside the array, so FireSecondary and
    // GetWeaponLock return at once.
    nrPrimary = count;
    secondarySlot = count;
}

// Fires one volley: the next pattern of the current mode's cycle picks which primary guns shoot,
// and each pays its GetValue from energy. Nothing fires until the gun that fired last is half
// reloaded, and primaryShots counts only the guns fired by this call.
void cObjShip::FirePrimary()
{
    primaryShots = 0;
    // lastPrimary outside the slots (it is -1 after a volley with no ready gun) means there is no
    // gun to wait for.
    cBaseItem* last = lastPrimary >= 0 && lastPrimary < SHIP_WEAPON_SLOTS ? weapons[lastPrimary] : nullptr;
    if (last && !last->HalfReloaded())
        return;
    PlayFightAnim();
    // The cycle holds the current pattern and the mode's first and last pattern; the bounds are
    // clamped to patterns 0..2, the ones kModeFirst and kModeLast name.
    int first = std::clamp(m_fireCycle[1], 0, 2), lastIndex = std::clamp(m_fireCycle[2], 0, 2);
    int index = m_fireCycle[0] + 1;
    // Steps to the next pattern and wraps: in mode 1 (first 1, last 2) a current pattern of 2
    // gives 3, which wraps to 1.
    if (index > lastIndex || index < first)
        index = first;
    int slots = std::min(std::max(nrPrimary, 0), int(SHIP_WEAPON_SLOTS));
    index = FirePatternTurn(weapons, slots, index, first, lastIndex, energy);
    // A negative result from FirePatternTurn means no pattern fits now, and the cycle stays where
    // it was.
    if (index < 0)
        return;
    m_fireCycle[0] = index;
    int mask = kFirePatterns[index];
    lastPrimary = -1;
    // bit advances only past occupied slots, so bit k of the mask picks the k-th present gun, not
    // slot k.
    int bit = 1;
    for (int slot = 0; slot < slots; ++slot) {
        cBaseItem* item = weapons[slot];
        if (!item)
            continue;
        if ((mask & bit) && item->IsReady()) {
            // A ready gun in the pattern becomes lastPrimary even when energy is short, so the
            // next volley waits on it.
            lastPrimary = slot;
            float cost = item->GetValue();
            // Energy must exceed the cost strictly; a gun that cannot be paid for records its cost
            // in energyNeeded and raises SHIPBRAIN_NO_ENERGY instead of firing.
            if (energy > cost) {
                if (last)
                    item->WaitedFor(*last);
                item->Use();
                energy -= cost;
                ++primaryShots;
                m_brainFlags |= SHIPBRAIN_PRIMARY_FIRED;
            } else {
                energyNeeded = cost;
                m_brainFlags |= SHIPBRAIN_NO_ENERGY;
            }
        }
        bit *= 2;
    }
}

// Fires the gun in the slot after the primaries if it is ready; the fight animation may play even
// when it is not.
void cObjShip::FireSecondary()
{
    if (secondarySlot < 0 || secondarySlot >= SHIP_WEAPON_SLOTS)
        return;
    cBaseItem* item = weapons[secondarySlot];
    if (!item)
        return;
    PlayFightAnim();
    if (item->IsReady()) {
        item->Use();
        m_brainFlags |= SHIPBRAIN_SECONDARY_FIRED;
    }
}

// Switches between the two fire modes once per latch: while SHIPCTRL_FIREMODE_LATCH is set, calls
// do nothing. The cycle restarts at the new mode's first pattern, and because FirePrimary steps
// before it fires, the first volley in mode 1 uses pattern 2 and in mode 0 pattern 0.
void cObjShip::NextFireMode()
{
    if (m_ctrlFlags & SHIPCTRL_FIREMODE_LATCH)
        return;
    m_ctrlFlags |= SHIPCTRL_FIREMODE_LATCH;
    m_fireMode = m_fireMode == 0 ? 1 : 0;
    m_fireCycle[1] = kModeFirst[m_fireMode];
    m_fireCycle[2] = kModeLast[m_fireMode];
    m_fireCycle[0] = m_fireCycle[1];
    int slots = std::min(std::max(nrPrimary, 0), int(SHIP_WEAPON_SLOTS));
    for (int slot = 0; slot < slots; ++slot)
        if (cBaseItem* item = weapons[slot])
            item->m_cooldown = item->m_reloadTime;
}

// Bullet type of the first primary slot whose item is a weapon; null when none is, or when there
// is no bullet manager. UpdateLock takes its lock range from it.
const tBulletType* cObjShip::GetWeaponDef()
{
    int slots = std::min(std::max(nrPrimary, 0), int(SHIP_WEAPON_SLOTS));
    for (int slot = 0; slot < slots; ++slot)
        if (cBaseItem* item = weapons[slot]; item && item->IsWeapon())
            return g_bulletManager ? g_bulletManager->GetType(item->BulletType()) : nullptr;
    return nullptr;
}

// Lock-on time of the secondary weapon, read from its bullet type's colour field in thousandths:
// 1500 gives 1.5. 0 means the ship cannot lock on.
float cObjShip::GetWeaponLock()
{
    if (secondarySlot < 0 || secondarySlot >= SHIP_WEAPON_SLOTS)
        return 0.0f;
    cBaseItem* item = weapons[secondarySlot];
    if (!item || !item->IsWeapon() || !g_bulletManager)
        return 0.0f;
    const tBulletType* t = g_bulletManager->GetType(item->BulletType());
    return t ? float(t->colour) * 0.001f : 0.0f;
}

// Counts lockTimer down to 0 while a ship target lies within the primary bullet's reach (speed ×
// life) and inside the cone ahead. Any frame outside the cone resets it to 9999999, so the lock
// has to be held without a break.
void cObjShip::UpdateLock(float dt)
{
    m_ctrlFlags &= ~SHIPCTRL_LOCK_CONE;
    float lock = GetWeaponLock();
    cBaseEntity* target = GetTargetEntity();
    if (lock > 0.0f && target && IsShipEntity(target)) {
        const tBulletType* def = GetWeaponDef();
        float range = def ? def->speed * def->life : 0.0f;
        tVector3 d = Vec3Sub(m_targetPoint, m_pos);
        float len = std::sqrt(Vec3LengthSq(d));
        // A cosine above 0.969 is within about 14 degrees of m_axisZ, taken as the nose, when that
        // axis has unit length.
        if (len < range && len > 0.0f && Vec3Dot(m_axisZ, d) / len > 0.969f) {
            lockTimer -= dt;
            // The first frame in the cone clamps the reset value down to lock, so with lock 1.5
            // and dt 0.1 the timer reads 1.5, then 1.4, 1.3 and so on, holding at 0.
            lockTimer = lockTimer < 0.0f ? 0.0f : std::min(lockTimer, lock);
            m_ctrlFlags |= SHIPCTRL_LOCK_CONE;
            return;
        }
    }
    lockTimer = 9999999.0f;
}

// At most one fight animation per NextAnimTime interval, chosen among the first fightAnims
// animation names. A drawn index past AnimCount or a missing HUD hook skips it, and the interval
// restarts anyway.
void cObjShip::PlayFightAnim()
{
    if (fightAnims <= 0 || !(g_gameTime > nextAnimTime))
        return;
    nextAnimTime = NextAnimTime();
    int index = Random15() % fightAnims;
    if (index >= AnimCount() || !g_shipHooks.hudAnim || !g_shipHooks.playHUDAnim)
        return;
    int anim = g_shipHooks.hudAnim(AnimName(index));
    if (anim >= 0)
        g_shipHooks.playHUDAnim(anim, 1);
}

// The mesh's extra data of this kind names the effect; -1 when the ship has no mesh or the mesh
// names none.
int cObjShip::SpawnMeshFX(int kind, const tVector3& pos, const tVector3& dir, float scale, int scaleFlags)
{
    const char* name = m_model && m_model->mesh ? m_model->mesh->GetEData(0, kind) : nullptr;
    if (!name)
        return -1;
    g_log.Print(LOG_TALVER, "Spawning damage FX\n");
    return CreateFX(name, pos, dir, scale, scaleFlags);
}

// Damage is applied first. Effects follow only for positive damage (NaN does not count as
// positive) and only once the animation interval has passed. Below half hull a damage blow appears
// at the hit point, while fire animations play whatever the hull.
void cObjShip::InflictDamage(float damage, cBaseEntity* attacker, const tVector3* point, const tVector3* normal)
{
    cBaseEntity::InflictDamage(damage, attacker, point, normal);
    if (!(damage > 0.0f) || !(g_gameTime > nextAnimTime))
        return;
    if (m_hull < 0.5f * m_maxHull) {
        tVector3 p = point ? Vec3Sub(*point, m_pos) : g_vecZero;
        tVector3 n = normal ? *normal : g_vecZero;
        // Projects the hit offset and normal onto the ship's axes to put them in ship space; a
        // missing point or normal gives the zero vector.
        tVector3 localP = {Vec3Dot(p, m_axisX), Vec3Dot(p, m_axisY), Vec3Dot(p, m_axisZ)};
        tVector3 localN = {Vec3Dot(n, m_axisX), Vec3Dot(n, m_axisY), Vec3Dot(n, m_axisZ)};
        SpawnMeshFX(SHP_FX_DAMAGEBLOW, localP, localN, 0.0f, 0);
        nextAnimTime = NextAnimTime();
    }
    if (fireAnims > 0) {
        nextAnimTime = NextAnimTime();
        // Fire animations follow the fight animations in the list: with 3 fight and 2 fire
        // animations the index is 3 or 4.
        int index = fightAnims + Random15() % fireAnims;
        if (index < AnimCount() && g_shipHooks.hudAnim && g_shipHooks.playHUDAnim) {
            int anim = g_shipHooks.hudAnim(AnimName(index));
            if (anim >= 0)
                g_shipHooks.playHUDAnim(anim, 0);
        }
    }
}

// Runs once: ENTF_DYING makes repeat calls return. The ship leaves the location's triggers and its
// pairs, and PrepareToRemove sets up the tumble that UpdateDead plays.
void cObjShip::Die(cBaseEntity* killer)
{
    if (m_flags & ENTF_DYING)
        return;
    if (killer)
        killer->Record(3);
    m_flags |= ENTF_DYING;
    if (g_location)
        g_location->RemoveTriggers(this);
    DropPairs();
    m_deathCountdown = 2;
    PrepareToRemove();
}

// Removes damping so the spin set here keeps going, and picks how long the ship tumbles before
// exploding: 3 plus up to 2.5 when Random15 stays within 0..32767.
void cObjShip::PrepareToRemove()
{
    LeaveFaction();
    if (!m_phys)
        return;
    m_phys->linDamping = 0.0f;
    if (auto* body = dynamic_cast<cPhysObj*>(m_phys))
        body->angDamping = 0.0f;
    deathTimer = 3.0f + 2.5f * float(Random15()) / 32767.0f;
    // A near-zero inverse mass counts as mass 1 rather than a huge mass.
    float m = m_phys->invMass < 0.00001f ? 1.0f : 1.0f / m_phys->invMass;
    float r1 = float(Random15()) / 32767.0f;
    float r2 = float(Random15()) / 32767.0f;
    float r3 = float(Random15()) / 32767.0f;
    deathSpin = {r1, r2, r3};
    // A random direction in the positive octant, scaled to 20 × mass²: mass 2 gives a spin of
    // length 80. An all-zero draw stays zero.
    if (Vec3LengthSq(deathSpin) > 0.0f)
        Vec3SetLength(deathSpin, 20.0f * m * m);
    g_log.Print(LOG_TALVER, "Destroy mass: %f SqM %f M: %f\n", 20.0f * m * m, m * m, m);
}

void cObjShip::PlayExplosionSound()
{
    if (!g_shipHooks.createSoundAs || !g_shipHooks.playSound)
        return;
    // Class -1 would be refused by the sound manager, leaving the explosion silent.
    int sound = g_shipHooks.createSoundAs("Sounds\\Fxs\\explo1.wav", 0, 128);
    int playing = sound >= 0 ? g_shipHooks.playSound(sound) : -1;
    if (playing >= 0 && g_shipHooks.placePlaying)
        g_shipHooks.placePlaying(playing, m_pos);
}

// While deathTimer runs, the ship tumbles and its spin loses 0.5 × dt of itself each frame (dt
// 0.02 keeps 99%). After that the explosion is attempted once, and from then on FollowExplosion
// decides when the ship is hidden and removed.
void cObjShip::UpdateDead(float dt)
{
    if (deathTimer > 0.0f) {
        deathTimer -= dt;
        if (m_phys) {
            m_phys->AddRotation(deathSpin);
            deathSpin = Vec3Scale(deathSpin, 1.0f - 0.5f * dt);
        }
    } else if (!explosionTried) {
        // Tried once: a mesh that names no explosion must not leave the ship dying for ever,
        // nor start its ring every frame.
        explosionTried = true;
        const cMesh* mesh = m_model ? m_model->mesh : nullptr;
        if (const char* name = mesh ? mesh->GetEData(0, SHP_FX_EXPLODE) : nullptr)
            explosionFx = CreateFX(name, g_vecZero, m_axisZ, m_radius, FXSCALE_SIZE);
        if (const char* ring = mesh ? mesh->GetEData(0, SHP_FX_ERING) : nullptr)
            CreateFX(ring, g_vecZero, g_vecAxisY, m_radius, FXSCALE_SIZE);
        // The explosion sound plays only when the main explosion effect was made.
        if (explosionFx >= 0)
            PlayExplosionSound();
    }
    if (explosionTried)
        FollowExplosion();
    cBaseEntity::UpdateDead(dt);
}

// Without an explosion effect the ship is hidden and removed at once. Otherwise it is hidden once
// the effect stops emitting and removed once the effect has finished; an effect that can no longer
// be found counts as both.
void cObjShip::FollowExplosion()
{
    if (explosionFx < 0) {
        g_log.Print(LOG_TALVER, "Ship %s has no explosion effect, removed without one\n",
                    GetName() ? GetName() : "(noname)");
        m_flags |= ENTF_HIDDEN | ENTF_REMOVE;
        return;
    }
    iEntityFX* fx = GetFX(explosionFx);
    if (!fx || fx->EmitOver())
        m_flags |= ENTF_HIDDEN;
    if (!fx || fx->Finished())
        m_flags |= ENTF_REMOVE;
}
