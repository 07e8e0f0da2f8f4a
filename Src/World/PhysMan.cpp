#include "World/PhysMan.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Render/Render.h"
#include "World/Bullets.h"
#include "World/Entity.h"
#include "World/Location.h"
#include "World/Phys.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>

cPhysMan* g_physManager = nullptr;

namespace {

// Marks the pair walk for its length, also when a contact's answer throws out of it.
struct tWalkMark {
    explicit tWalkMark(bool& flag) : flag(flag) { flag = true; }
    ~tWalkMark() { flag = false; }
    bool& flag;
};

// Sub-steps are counted with a little slack, so a carried 0.004 and a frame of 0.016 make
// exactly two hundredths and not two plus a rounding error.
constexpr float kStepSlack = 1e-5f;

float Length(const tVector3& v)
{
    return std::sqrt(Vec3LengthSq(v));
}

// The time two bodies need to close a gap at their top speeds; a standstill waits a second.
float CloseTime(float gap, float speed)
{
    return speed > 0.0f ? gap / speed : 1.0f;
}

// The contact's k term of one body with lever r and normal n.
float LeverTerm(cPhysBase* body, const tVector3& r, const tVector3& n)
{
    const tMatrix3& o = body->Orient();
    const tMatrix3& inv = body->invBodyInertia;
    tMatrix3 iw{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    s += o.m[i][k] * inv.m[k][l] * o.m[j][l];
            iw.m[i][j] = s;
        }
    tVector3 rn = Vec3Cross(r, n);
    tVector3 w = {rn.x * iw.m[0][0] + rn.y * iw.m[1][0] + rn.z * iw.m[2][0],
                  rn.x * iw.m[0][1] + rn.y * iw.m[1][1] + rn.z * iw.m[2][1],
                  rn.x * iw.m[0][2] + rn.y * iw.m[1][2] + rn.z * iw.m[2][2]};
    float k = Vec3Dot(n, Vec3Cross(w, r));
    return k < 0.0f ? 0.0f : k;
}

// The two entities of a pair that may touch: none when a body is switched off or has none, when
// the second (and the first, where asked) has no model, or when either entity passes through the
// other (a rocket and its launcher). The pointer tests go first: passing through looks an
// entity up, and a pair without models is asked again every sub-step.
bool PairOwners(const tCollPair* pair, cBaseEntity*& ea, cBaseEntity*& eb, bool firstModel)
{
    if ((pair->first->flags | pair->second->flags) & PHYSF_NOCOLL)
        return false;
    ea = pair->first->owner;
    eb = pair->second->owner;
    if (!ea || !eb || !eb->m_model || (firstModel && !ea->m_model))
        return false;
    return !ea->PassesThrough(eb) && !eb->PassesThrough(ea);
}

// How far B moved against A over the sub-step, in the world, where the contact normal is.
tVector3 RelativeMove(const cPhysBase* a, const cPhysBase* b)
{
    return Vec3Sub(Vec3Sub(b->Pos(), b->position[1 - b->current]), Vec3Sub(a->Pos(), a->position[1 - a->current]));
}

// Whether B's move over the sub-step leads away from the contact, by the normal the answer
// will take (an edge contact has none of its own: B's centre away from the point).
bool Leaving(const tCollPair* pair)
{
    tVector3 n = (pair->flags & COLLF_EDGE) ? Vec3Sub(pair->second->Pos(), pair->hitPoint) : pair->hitNormal;
    return Vec3Dot(n, pair->relMove) >= 0.0f;
}

// The bounding radius of the entity's mesh (the pair tests' sphere).
float ModelRadius(const cBaseEntity* e)
{
    return e->m_model && e->m_model->mesh ? e->m_model->mesh->radius : 0.0f;
}

// The swept sphere in the first body's frame; the pair's hit time starts at -1.

void FillQuery(tSphereQuery& q, tCollPair* pair, const tVector3& start, const tVector3& end, float radius)
{
    q = tSphereQuery{};
    q.start = start;
    q.end = end;
    q.move = Vec3Sub(end, start);
    q.moveLenSq = Vec3LengthSq(q.move);
    q.radius = radius;
    q.t = 99999.0f;
    q.point = &pair->hitPoint;
    q.normal = &pair->hitNormal;
    pair->hitTime = -1.0f;
}

}  // namespace

void tCollPair::Reset()
{
    first = second = nullptr;
    nextTest = 0.0f;
    test = nullptr;
    hitTime = -1.0f;
    hitPoint = hitNormal = relMove = g_vecZero;
    flags = 0;
    next = nullptr;
}

void InitPhysManager()
{
    if (g_physManager)
        return;
    g_log.Print(LOG_SYSTEM, "Initializing Phys Manager\n");
    g_physManager = new (std::nothrow) cPhysMan;
}

void EndPhysManager()
{
    g_log.Print(LOG_SYSTEM, "Destroing Phys Manager\n");
    delete g_physManager;
    g_physManager = nullptr;
}

cPhysMan::cPhysMan() : pairsTested(0), bodies(256, 16), carried(0.0f), active(new tCollPair), free(nullptr)
{
    active->Reset();
}

cPhysMan::~cPhysMan()
{
    delete active;
}

void cPhysMan::CreatePairs(int n)
{
    if (n <= 0)
        return;
    // One block, not a heap node per pair: a salvo asks for thousands within a frame.
    pairBlocks.emplace_back(new tCollPair[size_t(n)]);
    tCollPair* block = pairBlocks.back().get();
    for (int i = n - 1; i >= 0; --i) {
        tCollPair* p = &block[i];
        p->Reset();
        p->next = free;
        free = p;
    }
}

void cPhysMan::AddObject(cPhysBase* body)
{
    if (!body)
        return;
    FreeLeavingPairs();  // a new body may stand where a removed one stood
    for (int i = 0; i <= bodies.last; ++i)
        if (bodies.items[i] == body)
            return;  // a second registration would pair the body with itself and twice with the rest
    if (walking)
        ForgetLeaving(body);
    for (int i = 0; i <= bodies.last; ++i) {
        cPhysBase* other = bodies.items[i];
        if ((body->flags & other->flags & PHYSF_STATIC) || (body->flags & other->flags & PHYSF_SHIP))
            continue;
        if (!free)
            CreatePairs(1024);
        tCollPair* p = free;
        free = p->next;
        cPhysBase* a = body->invMass <= other->invMass ? body : other;
        cPhysBase* b = a == body ? other : body;
        p->nextTest = 0.0f;
        if (b->flags & PHYSF_STATIC) {
            std::swap(a, b);
            p->test = &CheckStatic;
        } else {
            p->test = (a->flags & PHYSF_STATIC) ? &CheckStatic : &CheckSimple;
        }
        p->first = a;
        p->second = b;
        p->next = active->next;
        active->next = p;
    }
    bodies.Append(body);
    body->flags |= PHYSF_IN_MANAGER;
    g_log.Print(LOG_PHYS, "Physics objects (ADD): %i\n", bodies.last + 1);
}

void cPhysMan::RemObject(cPhysBase* body)
{
    for (int i = 0; i <= bodies.last; ++i)
        if (bodies.items[i] == body) {
            if (g_bulletManager)
                g_bulletManager->RemovePairs(body->owner);
            RemovePairs(body);
            bodies.Remove(i);
            body->flags &= ~PHYSF_IN_MANAGER;
            break;
        }
    g_log.Print(LOG_PHYS, "Physics objects(REM): %i\n", bodies.last + 1);
}

void cPhysMan::RemovePairs(cPhysBase* body)
{
    if (body)
        leaving.push_back(body);
}

// A body back (or a new one at a removed one's address) while the pairs are walked: its old pairs
// must not meet anything, and the next flush must not free its new ones with them. The old ones
// lose their test, which the walk skips and the flush frees.
void cPhysMan::ForgetLeaving(cPhysBase* body)
{
    auto at = std::remove(leaving.begin(), leaving.end(), body);
    if (at == leaving.end())
        return;
    leaving.erase(at, leaving.end());
    for (tCollPair* p = active->next; p; p = p->next)
        if (p->first == body || p->second == body) {
            p->test = nullptr;
            deadPairs = true;
        }
}

void cPhysMan::FreeLeavingPairs()
{
    // The walk skips the leaving bodies' pairs; the next flush frees them.
    if ((leaving.empty() && !deadPairs) || walking)
        return;
    std::sort(leaving.begin(), leaving.end());
    auto gone = [this](const cPhysBase* b) { return std::binary_search(leaving.begin(), leaving.end(), b); };
    for (tCollPair* prev = active; prev->next;) {
        tCollPair* p = prev->next;
        if (!p->test || gone(p->first) || gone(p->second)) {
            prev->next = p->next;
            p->next = free;
            free = p;
        } else {
            prev = p;
        }
    }
    leaving.clear();
    deadPairs = false;
}

void cPhysMan::ForceUpdate(cPhysBase* body)
{
    FreeLeavingPairs();
    for (tCollPair* p = active->next; p; p = p->next)
        if (p->first == body || p->second == body)
            p->nextTest = g_gameTime - 1.0f;
}

void cPhysMan::Draw()
{
    if (!g_render)
        return;
    FreeLeavingPairs();
    for (tCollPair* p = active->next; p; p = p->next)
        if (p->flags & COLLF_HIT)
            g_render->DrawLine3D(p->hitPoint, Vec3Add(p->hitPoint, Vec3Scale(p->hitNormal, 10.0f)), 0xFFFF0000u,
                                 0xFF00FF00u);
    g_render->FlushLines3D();
}

void cPhysMan::Update(float dt)
{
    TRACE_BEGIN("cPhysMan::Update");
    FreeLeavingPairs();
    pairsTested = 0;
    float remaining = dt + carried;
    // The sub-steps this frame runs, counted as the loop below counts them: the bodies hold
    // back the pushes for the time carried over.
    float stepped = 0.0f;
    for (float r = remaining; r > SUBSTEP + kStepSlack; r -= SUBSTEP)
        stepped += SUBSTEP;
    for (int i = 0; i <= bodies.last; ++i)
        bodies.items[i]->ComputeForces(dt, remaining, stepped);
    while (remaining > SUBSTEP + kStepSlack) {
        for (int i = 0; i <= bodies.last; ++i)
            bodies.items[i]->Integrate(SUBSTEP);
        if (p_coll) {
            tWalkMark mark(walking);
            const float now = g_gameTime;
            for (tCollPair* p = active->next; p; p = p->next) {
                if (!(now > p->nextTest) || !p->test)
                    continue;
                // A body that left during this walk (a contact's answer removed it) keeps its
                // pairs until the next walk frees them; they meet nothing meanwhile.
                if (!(p->first->flags & p->second->flags & PHYSF_IN_MANAGER))
                    continue;
                // Either body may be the one that is always tested: the pair's order follows
                // the masses, not the flag.
                if (!((p->first->flags | p->second->flags) & PHYSF_ALWAYSTEST)) {
                    float ra = p->first->owner ? p->first->owner->m_radius : 0.0f;
                    float rb = p->second->owner ? p->second->owner->m_radius : 0.0f;
                    float r = (ra > rb ? ra : rb) + 512.0f;
                    float view = p->first->viewDistSq < p->second->viewDistSq ? p->first->viewDistSq
                                                                              : p->second->viewDistSq;
                    if (view > r * r) {
                        p->nextTest = now + 0.5f;
                        continue;
                    }
                }
                if (p->first->IsImmovable() && p->second->IsImmovable())
                    continue;
                ++pairsTested;
                if (p->test(p, dt) && p->hitTime >= 0.0f && p->hitTime < 1.0f)
                    AnswerContact(p);
            }
        }
        remaining -= SUBSTEP;
    }
    carried = remaining;
    TRACE_END;
}

void cPhysMan::AnswerContact(tCollPair* pair)
{
    cPhysBase* a = pair->first;
    cPhysBase* b = pair->second;
    const float s = SUBSTEP;
    bool bBack = !b->IsImmovable();
    bool aBack = !a->IsImmovable() && !(a->invMass < 0.05f * b->invMass);
    float tb = pair->hitTime * 0.75f * s;
    float rest = s - tb;
    if (aBack && tb > 0.0f) {
        a->RestoreLastState();
        a->Integrate(tb);
    }
    if (bBack) {
        b->RestoreLastState();
        b->Integrate(tb);
    }
    tVector3 ra = Vec3Sub(pair->hitPoint, a->Pos());
    tVector3 rb = Vec3Sub(pair->hitPoint, b->Pos());
    tVector3 n = (pair->flags & COLLF_EDGE) ? Vec3Negate(rb) : pair->hitNormal;
    Vec3Normalize(n);
    pair->hitNormal = n;
    tVector3 v = Vec3Add(Vec3Scale(pair->relMove, 1.0f / s),
                         Vec3Sub(Vec3Cross(b->AngVel(), rb), Vec3Cross(a->AngVel(), ra)));
    float vn = Vec3Dot(n, v);
    tVector3 dv = Vec3Sub(b->Vel(), a->Vel());
    tVector3 vt = Vec3Sub(dv, Vec3Scale(n, Vec3Dot(n, dv)));
    float ka = LeverTerm(a, ra, n), kb = LeverTerm(b, rb, n);
    float denom = kb + b->invMass + ka + a->invMass;
    float j = denom != 0.0f ? std::fabs(-vn / denom) : 0.0f;
    tVector3 impulse = Vec3Sub(Vec3Scale(n, j), vt);
    // B takes all of J while A holds still, half while both give way; A takes the opposite
    // of B's share unless it is immovable, so the pair's momentum holds.
    tVector3 shareB = bBack ? Vec3Scale(impulse, aBack ? 0.5f : 1.0f) : g_vecZero;
    if (bBack)
        b->AddLinImpulse(shareB);
    if (!a->IsImmovable())
        a->AddLinImpulse(Vec3Negate(bBack ? shareB : impulse));
    if (a->owner && b->owner) {
        a->owner->OnCollision(b->owner);
        b->owner->OnCollision(a->owner);
    }
    // Each body moves once per sub-step: only the ones moved back finish the step here.
    if (aBack && tb > 0.0f)
        a->Integrate(rest);
    if (bBack)
        b->Integrate(rest);
}

int cPhysMan::CheckStatic(tCollPair* pair, float dt)
{
    cPhysBase* a = pair->first;
    cPhysBase* b = pair->second;
    cBaseEntity *ea, *eb;
    if (!PairOwners(pair, ea, eb, false))
        return 0;
    // A part attached to a static body (or the body attached to it) rides with it.
    if (ea->m_parent == eb || eb->m_parent == ea)
        return 0;
    float m = ModelRadius(eb);
    float reach = m + ea->m_radius;
    tVector3 d = Vec3Sub(b->Pos(), a->Pos());
    float far = reach + b->maxSpeed * dt;
    if (Vec3LengthSq(d) > far * far) {
        pair->nextTest = g_gameTime + CloseTime(Length(d) - reach, b->maxSpeed);
        return 0;
    }
    const tMatrix3& o = a->Orient();
    tSphereQuery q;
    FillQuery(q, pair, RowsDot(o, Vec3Sub(b->position[1 - b->current], a->Pos())),
              RowsDot(o, Vec3Sub(b->Pos(), a->Pos())), m);
    if (q.moveLenSq < 0.0003f) {
        if (!ea->TestHeavyStaticCol(q, pair)) {
            pair->nextTest = g_gameTime + 0.01f;
            return 0;
        }
        // The small move still carries the speed into the face, which the answer takes away:
        // without it a body pushed against a wall creeps through it. A body leaving is not
        // pushed on.
        pair->relMove = RelativeMove(a, b);
        if (Leaving(pair))
            pair->relMove = g_vecZero;
        g_log.Print(LOG_TALVER, "Col Static !\n");
        return 1;
    }
    if (!ea->TestHeavyCol(q, pair)) {
        // The sweep meets a face only from outside the sphere's radius: a body that starts
        // closer (pressed against a wall) and moves on in is met where it ends.
        q.start = q.end;
        if (!ea->TestHeavyStaticCol(q, pair))
            return 0;
        pair->relMove = RelativeMove(a, b);
        if (Leaving(pair))
            return 0;
        g_log.Print(LOG_TALVER, "Col Static !\n");
        return 1;
    }
    // The answer is in the world, like the contact the owner hands back.
    pair->relMove = RelativeMove(a, b);
    pair->hitTime = q.t;
    pair->flags = q.flags | COLLF_HIT;
    g_log.Print(LOG_TALVER, "Col Dinamic !\n");
    return 1;
}

int cPhysMan::CheckSimple(tCollPair* pair, float dt)
{
    cPhysBase* a = pair->first;
    cPhysBase* b = pair->second;
    cBaseEntity *ea, *eb;
    if (!PairOwners(pair, ea, eb, true))
        return 0;
    float ma = ModelRadius(ea), mb = ModelRadius(eb);
    tVector3 d = Vec3Sub(b->Pos(), a->Pos());
    float speed = a->maxSpeed + b->maxSpeed;
    float far = ma + mb + speed * dt;
    if (Vec3LengthSq(d) > far * far) {
        pair->nextTest = g_gameTime + CloseTime(Length(d) - (ma + mb), speed);
        return 0;
    }
    int pa = 1 - a->current, pb = 1 - b->current;
    tSphereQuery q;
    FillQuery(q, pair, RowsDot(a->orientation[pa], Vec3Sub(b->position[pb], a->position[pa])),
              RowsDot(a->Orient(), Vec3Sub(b->Pos(), a->Pos())), mb);
    bool resting = q.moveLenSq < 0.0003f;
    if (resting) {
        if (!ea->m_model->SphereColl(&q)) {
            pair->nextTest = g_gameTime + 0.03f;
            return 0;
        }
    } else if (!ea->m_model->SphereLineColl(&q)) {
        // The sweep meets a face only from outside the sphere's radius: a body that starts
        // closer (pressed against a wall) and moves on in is met where it ends.
        q.start = q.end;
        if (!ea->m_model->SphereColl(&q))
            return 0;
        resting = true;
    }
    pair->hitTime = q.t;
    const tMatrix4& w = ea->m_world;
    tVector3 p = pair->hitPoint, n = pair->hitNormal;
    pair->hitPoint = {p.x * w.m[0][0] + p.y * w.m[1][0] + p.z * w.m[2][0] + w.m[3][0],
                      p.x * w.m[0][1] + p.y * w.m[1][1] + p.z * w.m[2][1] + w.m[3][1],
                      p.x * w.m[0][2] + p.y * w.m[1][2] + p.z * w.m[2][2] + w.m[3][2]};
    pair->hitNormal = {n.x * w.m[0][0] + n.y * w.m[1][0] + n.z * w.m[2][0],
                       n.x * w.m[0][1] + n.y * w.m[1][1] + n.z * w.m[2][1],
                       n.x * w.m[0][2] + n.y * w.m[1][2] + n.z * w.m[2][2]};
    // In the world, as the normal: the query's move is in A's frame. At rest the small move
    // still carries the speed into the face, which the answer takes away; a body that leaves
    // the face is not pushed on, and one that only ends near it is no contact.
    uint32_t hadFlags = pair->flags;
    pair->flags = q.flags | COLLF_HIT;
    pair->relMove = RelativeMove(a, b);
    if (resting && Leaving(pair)) {
        if (q.moveLenSq >= 0.0003f) {
            pair->flags = hadFlags;
            return 0;
        }
        pair->relMove = g_vecZero;
    }
    return 1;
}
