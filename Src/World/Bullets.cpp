/*
 * Moves bullets, finds what they hit and applies damage. The manager keeps the script-added bullet
 * types and the live bullets, and gives each bullet two lists of pairs, each pair naming one
 * physics body the bullet may hit: active pairs still under test, and spent pairs that are never
 * made again. Update copies the physics manager's body list with a stamp per body, builds a grid
 * of the bodies' reach spheres, then makes and tests pairs for each live bullet and keeps the
 * nearest hit per bullet. It applies hits newest bullet first, then advances bullets and deletes
 * dead ones. Pairs are recycled through one free list.
 */
#include "World/Bullets.h"

#include "Core/Exceptions.h"
#include "Render/Camera.h"
#include "Render/Render.h"
#include "Render/ShaderManager.h"
#include "Script/Runtime/ScrClass.h"
#include "World/Entity.h"
#include "World/EventHooks.h"
#include "World/Location.h"
#include "World/Phys.h"
#include "World/PhysMan.h"
#include "World/Targets.h"
#include "World/WorldHooks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>

// The configuration switch that adds 100000 to the player's hits.
extern int hipower;

namespace {

// Impact effects stop while the temporary-effect hook reports this many or more.
const int kTmpFXLimit = 32;

// Moves the pairs of a list that take() picks onto the head of another, keeping the rest in order.
template <class tTake> void MovePairs(tBulletPair*& from, tBulletPair*& to, tTake take)
{
    // Walks by pointer-to-link, so unlinking needs no previous node. Taken pairs are pushed onto
    // the head of to, so their order reverses: taking A and C from A,B,C leaves B and puts C,A in
    // front.
    for (tBulletPair** link = &from; tBulletPair* p = *link;)
        if (take(p)) {
            *link = p->next;
            p->next = to;
            to = p;
        } else {
            link = &p->next;
        }
}

// Texts of fewer than two characters count as absent.
char* TextParam(const char* text)
{
    // The copy is released with std::free in the manager's destructor.
    return text && text[0] && text[1] ? ScrCopyText(text) : nullptr;
}

int SoundParam(const char* name)
{
    // -1 means no sound, which Fire and Hit test before playing; -1 is also returned when there is
    // no createSound hook.
    if (!name || !name[0] || !name[1] || !g_eventHooks.createSound)
        return -1;
    return g_eventHooks.createSound(name, 2, 0x80);
}

int Sign(float v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// Clips P0-P1 against the box (min x, y, z, max x, y, z); 0 when it lies wholly outside a face.
int SegmentTouchesBox(tVector3 p, tVector3 q, const float* box)
{
    // Faces 0 to 2 are the minimum planes and 3 to 5 the maximum ones; a positive distance puts
    // that end outside the face. Both ends outside one face means no contact. Both inside needs no
    // clip. Otherwise the outside end moves onto the face, so later faces see only the inner part.
    for (int face = 0; face < 6; ++face) {
        int axis = face % 3;
        bool isMin = face < 3;
        float pc = (&p.x)[axis], qc = (&q.x)[axis];
        float da = isMin ? box[face] - pc : pc - box[face];
        float db = isMin ? box[face] - qc : qc - box[face];
        int sa = Sign(da), sb = Sign(db);
        if (sa == sb) {
            if (sa > 0)
                return 0;
            continue;
        }
        // The signs differ here, so da - db is never zero. Example: minimum x 0, p.x -2 and q.x 2
        // give da 2, db -2 and a factor of 0.5, which moves p to x 0.
        tVector3 onFace = Vec3Add(p, Vec3Scale(Vec3Sub(q, p), da / (da - db)));
        if (sa > 0)
            p = onFace;
        else
            q = onFace;
    }
    return 1;
}

int FactionOf(cBaseEntity* e, int none)
{
    // Hit passes -1 for the owner and -2 for the target, so a non-ship on either side never shares
    // a faction.
    if (!(e->m_flags & ENTF_SHIP))
        return none;
    iWorldShip* s = dynamic_cast<iWorldShip*>(e);
    return s ? s->FactionNumber() : none;
}

// Triangles of a sprite go to the L batch of the current L slot.
void TriangleL(const tVector3& a, const tPoint2& ta, const tVector3& b, const tPoint2& tb, const tVector3& c,
               const tPoint2& tc, uint32_t colour)
{
    // The saved world slot is restored, but the batch pair is left at BATCH_PAIR_WORLD whatever it
    // was before.
    int saved = g_render->currentWorldSlot;
    g_render->currentWorldSlot = g_render->currentLSlot;
    g_render->activeBatchPair = BATCH_PAIR_L;
    g_render->DrawTriangle(a, ta, b, tb, c, tc, colour);
    g_render->currentWorldSlot = saved;
    g_render->activeBatchPair = BATCH_PAIR_WORLD;
}

}  // namespace

// ---- bullets ----

cBaseBullet::cBaseBullet(const tBulletType& t)
    : direction{0, 0, 0},
      position{0, 0, 0},
      type(-1),
      life(t.life),
      speed(t.speed),
      flags(t.flags),
      size(t.size),
      spacing(t.spacing),
      colour(t.colour),
      shader(t.shader),
      damage(t.damage),
      ownerID(-1),
      ownerSerial(0)
{
}

cBaseBullet* cBaseBullet::CreateBullet(const tBulletType& t)
{
    // The whole upper half is compared, so a laser's upper flag bits must equal BULLET_FLAGR_LASER
    // and nothing more; a failed allocation gives null.
    if ((uint32_t(t.flags) & 0xFFFF0000u) == BULLET_FLAGR_LASER)
        return new (std::nothrow) cLaserBullet(t);
    return new (std::nothrow) cBaseBullet(t);
}

cBaseEntity* cBaseBullet::Owner() const
{
    // The serial check stops a newer entity that reuses the owner's ID from being taken as the
    // owner.
    cBaseEntity* e = EntityByID(ownerID);
    return e && e->GetSerial() == ownerSerial ? e : nullptr;
}

void cBaseBullet::SetOwner(cBaseEntity* owner)
{
    ownerID = owner ? owner->m_objectID : -1;
    ownerSerial = owner ? owner->GetSerial() : 0;
}

void cBaseBullet::Update(float dt)
{
    // A bullet still moves on the step its life runs out. Travel also scales with the direction's
    // length: speed 100, dt 0.02 and a unit direction move 2 units.
    life -= dt;
    if (life <= 0.0f)
        flags |= BULLET_DEAD;
    position = Vec3Add(position, Vec3Scale(direction, dt * speed));
}

void cBaseBullet::Draw()
{
    if (!g_render)
        return;
    g_render->SelectLShader(shader);
    // Five sprites spaced by spacing along the direction, each a quad with corners p ± a ± b.
    tVector3 a = Vec3Scale(*g_render->GetCameraDir(), size);
    tVector3 b = Vec3Scale(*g_render->GetCameraUpDir(), size);
    tVector3 step = Vec3Scale(direction, spacing);
    tVector3 p = position;
    for (int i = 0; i < 5; ++i, p = Vec3Add(p, step)) {
        tVector3 c0 = Vec3Add(Vec3Sub(p, a), b), c1 = Vec3Add(Vec3Add(p, a), b);
        tVector3 c2 = Vec3Sub(Vec3Add(p, a), b), c3 = Vec3Sub(Vec3Sub(p, a), b);
        TriangleL(c0, {0, 0}, c1, {1, 0}, c2, {1, 1}, colour);
        TriangleL(c0, {0, 0}, c2, {1, 1}, c3, {0, 1}, colour);
    }
}

void cLaserBullet::Draw()
{
    if (!g_render)
        return;
    tVector3 head = position;
    // The beam runs 7 units along direction. w is perpendicular to both the view ray and the beam,
    // and the camera direction stands in when the two nearly align.
    tVector3 tail = Vec3Add(position, Vec3Scale(direction, 7.0f));
    cCamera* cam = g_render->GetCurCamera();
    tVector3 v = Vec3Sub(tail, cam ? cam->eye : g_vecZero);
    if (Vec3LengthSq(v) > 0.0f)
        Vec3Normalize(v);
    tVector3 w = Vec3Cross(v, direction);
    if (Vec3LengthSq(w) < 0.00001f)
        w = *g_render->GetCameraDir();
    g_render->SelectLShader(shader);
    Vec3Normalize(w);
    w = Vec3Scale(w, size);
    const uint32_t white = 0xFFFFFFFFu;
    auto headPair = [&] {
        return g_render->Add2PointToLBuffer(Vec3Add(head, w), {1, 1}, Vec3Sub(head, w), {1, 0}, white, white, 0);
    };
    auto tailPair = [&] {
        return g_render->Add2PointToLBuffer(Vec3Add(tail, w), {0, 1}, Vec3Sub(tail, w), {0, 0}, white, white, 0);
    };
    // The returned value is taken as the pair's first vertex, so the quad uses head vertices i-2
    // and i-1 and tail vertices i and i+1. A negative result is answered by adding the pair again,
    // and a failed quad draw adds both pairs once more.
    if (headPair() < 0)
        headPair();
    int i = tailPair();
    if (i < 0) {
        headPair();
        i = tailPair();
    }
    if (!g_render->DrawIndexQuadL(i - 2, i - 1, i + 1, i)) {
        headPair();
        i = tailPair();
        g_render->DrawIndexQuadL(i - 2, i - 1, i + 1, i);
    }
}

// ---- the manager ----

cBulletManager::cBulletManager()
    : bullets(128, 64), types(nullptr), typeCount(0), typeCapacity(0), freePairs(nullptr)
{
}

// Each bullet's pairs return to the free list before the bullet is deleted, so the loop below
// deletes every pair once.
cBulletManager::~cBulletManager()
{
    for (int i = 0; i <= bullets.last; ++i) {
        FreePairs(bullets.items[i]);
        delete bullets.items[i];
    }
    while (freePairs) {
        tBulletPair* next = freePairs->next;
        delete freePairs;
        freePairs = next;
    }
    for (int i = 0; i < typeCount; ++i) {
        std::free(types[i].instanceClass);
        std::free(types[i].model);
        std::free(types[i].impactFX);
    }
    std::free(types);
}

int cBulletManager::AddBulletType(int, const char*, float life, float speed, float size, float spacing, float damage,
                                  float energy, int colour, int flags, const char* shader, const char* instanceClass,
                                  const char* model, const char* impactFX, const char* fireSound,
                                  const char* impactSound)
{
    TRACE_BEGIN("cBulletManager::AddBulletType");
    // Grows by two slots with realloc, which moves the types bytewise; on failure the old array
    // stays and -1 is returned.
    if (typeCapacity - typeCount < 1) {
        int bigger = typeCapacity + 2;
        auto* grown = static_cast<tBulletType*>(std::realloc(types, sizeof(tBulletType) * size_t(bigger)));
        if (!grown)
            return -1;
        types = grown;
        typeCapacity = bigger;
    }
    tBulletType& t = types[typeCount];
    t.flags = flags;
    t.life = life;
    t.speed = speed;
    t.size = size;
    t.spacing = spacing;
    t.damage = damage;
    t.energy = energy;
    t.colour = uint32_t(colour);
    t.shader = g_shaderManager ? g_shaderManager->GetShaderID(shader) : -1;
    t.instanceClass = TextParam(instanceClass);
    t.model = TextParam(model);
    t.impactFX = TextParam(impactFX);
    t.fireSound = SoundParam(fireSound);
    t.impactSound = SoundParam(impactSound);
    t.noModelLogged = false;
    return typeCount++;
    TRACE_END;
}

const tBulletType* cBulletManager::GetType(int index) const
{
    return index >= 0 && index < typeCount ? &types[index] : nullptr;
}

void cBulletManager::Fire(int type, const tVector3& position, const tVector3& direction, cBaseEntity* owner)
{
    const tBulletType* t = GetType(type);
    if (!t)
        return;
    cBaseBullet* b = cBaseBullet::CreateBullet(*t);
    if (!b)
        return;
    b->position = position;
    b->direction = direction;
    b->type = type;
    b->SetOwner(owner);
    // An unknown type or a failed allocation drops the shot silently; otherwise the fire sound
    // plays at the muzzle position.
    if (t->fireSound >= 0 && g_eventHooks.playSoundAt)
        g_eventHooks.playSoundAt(t->fireSound, position);
    AddBullet(b);
}

void cBulletManager::CreatePairs(int count)
{
    for (int i = 0; i < count; ++i) {
        auto* p = new (std::nothrow) tBulletPair{};
        if (!p)
            return;
        p->next = freePairs;
        freePairs = p;
    }
}

tBulletPair* cBulletManager::TakePair()
{
    // Null only when not one pair could be allocated; MakePairs then makes none.
    if (!freePairs)
        CreatePairs(64);
    tBulletPair* p = freePairs;
    if (p)
        freePairs = p->next;
    return p;
}

void cBulletManager::FreePairs(cBaseBullet* b)
{
    for (tBulletPair** list : {&b->pairs, &b->spent})
        MovePairs(*list, freePairs, [](tBulletPair*) { return true; });
}

void cBulletManager::SyncBodies()
{
    if (!g_physManager) {
        bodiesOf = nullptr;
        bodyList.clear();
        stamps.clear();
        return;
    }
    const cPtrArray<cPhysBase>& list = g_physManager->bodies;
    const size_t n = list.last >= 0 ? size_t(list.last) + 1 : 0;
    // The same manager and a byte-identical pointer array mean nothing changed, so the stamps stay
    // as they are.
    if (bodiesOf == g_physManager && n == bodyList.size() &&
        (n == 0 || std::memcmp(bodyList.data(), list.items, n * sizeof(cPhysBase*)) == 0))
        return;
    // Bodies seen before keep their stamp; new ones are for the bullets fired from now on.
    oldBodies.clear();
    if (bodiesOf == g_physManager)
        for (size_t i = 0; i < bodyList.size(); ++i)
            oldBodies.push_back({bodyList[i], stamps[i]});
    auto byBody = [](const tBody& a, const tBody& b) { return std::less<cPhysBase*>()(a.body, b.body); };
    // Sorted with std::less so each current body can find its old stamp by binary search.
    std::sort(oldBodies.begin(), oldBodies.end(), byBody);
    bodiesOf = g_physManager;
    bodyList.assign(list.items, list.items + n);
    // New bodies get the current serial, and MakePairs skips a body whose stamp is at least the
    // bullet's serial. With serial 10, a new body gets stamp 10, so bullets up to 10 never pair
    // with it and bullet 11 onward may.
    stamps.assign(n, serial);
    for (size_t i = 0; i < n; ++i) {
        auto it = std::lower_bound(oldBodies.begin(), oldBodies.end(), tBody{bodyList[i], 0}, byBody);
        if (it != oldBodies.end() && it->body == bodyList[i])
            stamps[i] = it->stamp;
    }
}

void cBulletManager::AddBullet(cBaseBullet* bullet)
{
    if (!bullet)
        return;
    bullets.Append(bullet);
    // Syncing before the serial rises gives the bodies present at the shot a stamp below its
    // serial, so the bullet can hit them.
    SyncBodies();
    bullet->pairs = bullet->spent = nullptr;
    bullet->serial = ++serial;
    bullet->shooter = bullet->Owner();
}

void cBulletManager::RemovePairs(cBaseEntity* entity)
{
    if (!entity)
        return;
    // None of the bullets in flight may hit the entity's bodies any more. Bodies that came since
    // the last look get that stamp when they are first seen; a body seen before is found in the
    // physics manager's list, where every body is alive.
    if (g_physManager && bodiesOf == g_physManager) {
        const cPtrArray<cPhysBase>& list = g_physManager->bodies;
        for (int i = 0; i <= list.last; ++i)
            if (list.items[i]->owner == entity)
                for (size_t k = 0; k < bodyList.size(); ++k)
                    if (bodyList[k] == list.items[i])
                        stamps[k] = serial;
    }
    const int32_t id = entity->m_objectID;
    const uint32_t entitySerial = entity->GetSerial();
    for (int i = 0; i <= bullets.last; ++i) {
        cBaseBullet* b = bullets.items[i];
        // Bullets it fired lose their owner, so their later hits credit no one.
        if (b->ownerID == id && b->ownerSerial == entitySerial)
            b->SetOwner(nullptr);
        MovePairs(b->pairs, freePairs, [entity](tBulletPair* p) { return p->target == entity; });
    }
    // Update's hit loop skips cleared entries, so a hit that removes an entity cancels later hits
    // on it.
    for (tHitFound& h : found)
        if (h.target == entity)
            h.target = nullptr;
}

int cBulletManager::PairCount() const
{
    int n = 0;
    for (int i = 0; i <= bullets.last; ++i)
        for (const tBulletPair* p = bullets.items[i]->pairs; p; p = p->next)
            ++n;
    return n;
}

void cBulletManager::MakePairs(cBaseBullet* b, float horizon)
{
    // r is the bullet's travel over the horizon, counting the direction's length as
    // cBaseBullet::Update does.
    const float r = horizon * std::fabs(b->speed) * std::sqrt(Vec3LengthSq(b->direction));
    grid.Query(b->position, r, [&](int i) {
        cPhysBase* body = bodyList[size_t(i)];
        cBaseEntity* owner = body->owner;
        if (stamps[size_t(i)] >= b->serial || !owner || owner == b->shooter)
            return;
        // The pair's own estimate decides; this only has to keep every pair it would test now
        // (figures that are not numbers pass, as they do there).
        float limit = reach[size_t(i)] + r;
        // The slack factor and constant keep rounding from rejecting a pair that TestPair would
        // keep.
        if (limit < 0.0f || Vec3LengthSq(Vec3Sub(b->position, centres[size_t(i)])) > limit * limit * 1.0001f + 0.001f)
            return;
        // Spent pairs are searched too, so a body that was dropped or hit is never paired with
        // that bullet again.
        for (const tBulletPair* list : {b->pairs, b->spent})
            for (const tBulletPair* p = list; p; p = p->next)
                if (p->body == body)
                    return;
        tBulletPair* p = TakePair();
        if (!p)
            return;
        *p = {owner, body, b, 0.0f, b->pairs, body->indexInOwner};
        b->pairs = p;
    });
}

int cBulletManager::TestPair(tBulletPair* pair, float now, float horizon, tVector3& point, tVector3& normal)
{
    cBaseBullet* b = pair->bullet;
    if (now <= pair->nextTest)
        return PAIR_KEEP;
    cBaseEntity* target = pair->target;
    tVector3 d = Vec3Sub(b->position, pair->body->Pos());
    float dist = std::sqrt(Vec3LengthSq(d));
    float r = target->m_radius;
    float t = 0.0f;
    // t is the earliest time the bullet could reach the target's sphere with the target closing at
    // full speed. Example: distance 100, radius 10, a bullet at speed 300 heading straight in (c =
    // -1) and a target max speed of 20 give closing 320 and t = 90 / 320 ≈ 0.28 s. Inside the
    // sphere t stays 0.
    if (dist >= r && dist > 0.0f) {  // at the centre there is no direction to take
        float c = Vec3Dot(b->direction, Vec3Scale(d, 1.0f / dist));
        float closing = target->m_maxSpeed - c * b->speed;
        if (closing <= 0.0001f)
            return PAIR_DROP;  // the bullet outruns anything the target can do
        t = (dist - r) / closing;
        if (t > b->life)
            return PAIR_DROP;
    }
    if (t >= horizon) {
        // Postponed: with a horizon of 0.033 s and t of 0.28 s, the pair is tested again about
        // 0.247 s later.
        pair->nextTest = now + t - horizon;
        return PAIR_KEEP;
    }
    float s = horizon * b->speed;
    tVector3 p0 = b->position;
    tVector3 p1 = Vec3Add(p0, Vec3Scale(b->direction, s));
    const float* box = target->GetCustomAABB(pair->bodyIndex);
    // A body with its own box is skipped when this update's segment misses the box, without
    // calling RayHit.
    if (box && !SegmentTouchesBox(p0, p1, box))
        return PAIR_KEEP;
    point = g_vecZero;
    normal = g_vecZero;
    return target->RayHit(p0, p1, s, 5, &point, &normal) ? PAIR_HIT : PAIR_KEEP;
}

void cBulletManager::Hit(cBaseBullet* b, cBaseEntity* target, const tVector3& point, const tVector3& normal)
{
    TRACE_BEGIN("cBulletManager::Hit");
    // A bullet that hit is spent: its other pairs are dropped with it.
    b->life = -1.0f;
    // Dead at once, so the bullet goes in this Update's removal pass.
    b->flags |= BULLET_DEAD;
    float damage = b->damage;
    cBaseEntity* owner = b->Owner();
    if (owner) {
        owner->Record(1);
        if (hipower && (owner->m_ctrlFlags & CTRL_PLAYER))
            damage += 100000.0f;
    }
    if (b->flags & BULLET_FLAG_NOKILL)
        damage = std::min(damage, std::max(0.0f, target->m_hull - 1.0f));
    // Ships of one faction do not damage each other, and a hit with no owner always does. The
    // sound and effect below follow either way.
    if (!owner || FactionOf(owner, -1) != FactionOf(target, -2))
        target->InflictDamage(damage, owner, &point, &normal);
    const tBulletType* t = GetType(b->type);
    if (!t)
        return;
    if (t->impactSound >= 0 && g_eventHooks.playSoundAt)
        g_eventHooks.playSoundAt(t->impactSound, point);
    if ((target->m_ctrlFlags & CTRL_PLAYER) && cthirdperson == 0)
        return;
    if (!g_eventHooks.impactFX || (g_eventHooks.tmpFXCount && g_eventHooks.tmpFXCount() >= kTmpFXLimit))
        return;
    const tVector3 n = normal;
    float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // Crossing the normal with the world axis where it is smallest keeps u from vanishing.
    // Example: normal (0,0,1) picks the Y axis and gives u = X; u, cross(u, n) and n frame the
    // effect.
    tVector3 a = ax < ay && ax < az ? g_vecAxisX : ay < az ? g_vecAxisY : g_vecAxisZ;
    tVector3 u = Vec3Cross(a, n);
    Vec3Normalize(u);
    g_eventHooks.impactFX(t->impactFX, point, n, u, Vec3Cross(u, n));
    TRACE_END;
}

void cBulletManager::Update(float dt)
{
    TRACE_BEGIN("cBulletManager::Update");
    // The horizon is two frames: dt 0.016 gives 0.032.
    const float now = g_gameTime, horizon = 2.0f * dt;
    found.clear();
    SyncBodies();
    // The bodies' spheres of reach: the bounding sphere grown by what the body can travel
    // within the horizon. A bullet further off than that and its own travel is not tested now.
    const float ahead = horizon > 0.0f ? horizon : 0.0f;
    const size_t n = bodyList.size();
    centres.resize(n);
    reach.resize(n);
    scratch.clear();
    for (size_t i = 0; i < n; ++i) {
        cBaseEntity* owner = bodyList[i]->owner;
        centres[i] = bodyList[i]->Pos();
        reach[i] = owner ? owner->m_radius + ahead * std::fmax(owner->m_maxSpeed, 0.0f) : -1.0f;
        scratch.push_back(reach[i]);
    }
    if (n && bullets.last >= 0) {
        // Cells of eight times a typical body's reach and a typical bullet's travel: a query mostly
        // looks at one or two cells, and in a battle a cell holds a few bodies.
        auto median = [](std::vector<float>& v) {
            std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
            // Takes the upper middle element, so reaches 5, 20 and 8 give 8; a negative median
            // counts as 0.
            return std::fmax(v[v.size() / 2], 0.0f);
        };
        float body = median(scratch);
        scratch.clear();
        for (int i = 0; i <= bullets.last; ++i)
            scratch.push_back(ahead * std::fabs(bullets.items[i]->speed));
        grid.Build(centres.data(), reach.data(), int(n), 8.0f * (body + median(scratch)));
    } else {
        grid.Build(nullptr, nullptr, 0, 1.0f);
    }
    // Each bullet meets what its pairs find; the nearest along its path is hit.
    for (int i = 0; i <= bullets.last; ++i) {
        cBaseBullet* b = bullets.items[i];
        if (b->Dead())
            continue;
        MakePairs(b, horizon);
        tHitFound best{b, nullptr, g_vecZero, g_vecZero};
        float bestSq = 0.0f;
        // Kept pairs stay active. Hit and dropped pairs move to spent with their target cleared,
        // so RemovePairs no longer needs them and MakePairs never remakes them. Only the hit
        // nearest the bullet's current position counts.
        MovePairs(b->pairs, b->spent, [&](tBulletPair* p) {
            tVector3 point, normal;
            int r = TestPair(p, now, horizon, point, normal);
            if (r == PAIR_KEEP)
                return false;
            if (r == PAIR_HIT) {
                float distSq = Vec3LengthSq(Vec3Sub(point, b->position));
                if (!best.target || distSq < bestSq) {
                    best = {b, p->target, point, normal};
                    bestSq = distSq;
                }
            }
            p->target = nullptr;
            return true;
        });
        if (best.target)
            found.push_back(best);
    }
    // Hits land newest bullet first. A hit's damage may remove an entity, which clears its
    // entries here.
    std::sort(found.begin(), found.end(),
              [](const tHitFound& a, const tHitFound& b) { return a.bullet->serial > b.bullet->serial; });
    // Serial gives age because removals reorder the list, so list positions say nothing about
    // which bullet is newer.
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i].target)
            Hit(found[i].bullet, found[i].target, found[i].point, found[i].normal);
    found.clear();
    bool anyDead = false;
    for (int i = 0; i <= bullets.last; ++i) {
        bullets.items[i]->Update(dt);
        anyDead |= bullets.items[i]->Dead();
    }
    if (!anyDead)
        return;
    for (int i = 0; i <= bullets.last;) {
        cBaseBullet* b = bullets.items[i];
        if (!b->Dead()) {
            ++i;
            continue;
        }
        // Pairs return to the free list before the bullet is deleted, since they point at it.
        FreePairs(b);
        delete b;
        bullets.Remove(i);  // the last bullet moves here
    }
    TRACE_END;
}

void cBulletManager::Draw()
{
    // Each bullet draws itself; no culling happens here.
    for (int i = 0; i <= bullets.last; ++i)
        bullets.items[i]->Draw();
}
