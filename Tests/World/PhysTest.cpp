// Rigid bodies and the physics manager: integration, the undo of a step, sub-steps,
// pairs and the contact answer.
#include "WorldFixture.h"
#include "World/Phys.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

class PhysTest : public WorldTest {
protected:
    // A body of the half size and mass in the manager, which starts its frames afresh.
    static void Enlist(cPhysObj& body, const tVector3& half, float mass)
    {
        body.SetDim(half.x, half.y, half.z);
        body.SetMass(mass);
        g_physManager->AddObject(&body);
        g_physManager->carried = 0;
    }
    // Two rocks of mass 1 and radius 5, 40 apart, closing at 20 units a second.
    std::pair<cBaseEntity*, cBaseEntity*> HeadOn()
    {
        world.reset();
        world = std::make_unique<cWorldHarness>(true);
        cBaseEntity* a = world->Spawn("cTestRock");
        cBaseEntity* b = world->Spawn("cTestRock");
        cWorldHarness::MakeBody(a, 1, 5, {-20, 0, 0}, {10, 0, 0});
        cWorldHarness::MakeBody(b, 1, 5, {20, 0, 0}, {-10, 0, 0});
        return {a, b};
    }
};

TEST(PhysBody, MassDimensionsAndInertia)
{
    cLogCapture log;
    cPhysObj body;
    body.SetDim(1, 2, 3);
    body.SetMass(0.0005f);
    EXPECT_NE(log.DebugText().find("Mass too small for phys object !\n"), std::string::npos);
    EXPECT_EQ(body.invMass, 0.0f);
    EXPECT_EQ(body.invBodyInertia.m[0][0], 1.0f) << "refused mass leaves the inertia";
    EXPECT_TRUE(body.IsImmovable()) << "a body that never had a mass is infinitely heavy";

    body.SetMass(2.0f);
    EXPECT_FLOAT_EQ(body.invBodyInertia.m[0][0], 3.0f / 26);
    EXPECT_FLOAT_EQ(body.invBodyInertia.m[1][1], 3.0f / 20);
    EXPECT_FLOAT_EQ(body.invBodyInertia.m[2][2], 3.0f / 10);
    EXPECT_EQ(body.invBodyInertia.m[0][1], 0.0f);

    tMatrix3 before = body.invBodyInertia;
    body.SetDim(0, 1, 1);
    EXPECT_EQ(std::memcmp(&before, &body.invBodyInertia, sizeof before), 0);
}

TEST(PhysBody, SpeedClampAndRest)
{
    struct {
        tVector3 v;
        float speed;
        tVector3 after;
    } rows[] = {
        {{0, 0, 150}, 150, {0, 0, 100}},
        {{0, 0, 0.02f}, 0.0004f, {0, 0, 0}},  // below the rest threshold: stops, speed is the square
        {{0, 30, 40}, 50, {0, 30, 40}},
    };
    for (auto& r : rows) {
        cPhysObj body;
        body.SetMass(1.0f);
        body.linDamping = 0;
        body.Vel() = r.v;
        body.ComputeForces();
        body.Integrate(0.01f);
        EXPECT_FLOAT_EQ(body.speed, r.speed);
        EXPECT_NEAR(body.Vel().z, r.after.z, 1e-5f);
        EXPECT_NEAR(body.Vel().y, r.after.y, 1e-5f);
    }
}

TEST(PhysBody, RestoreIsAnExactFlip)
{
    cPhysObj body;
    body.SetDim(1, 1, 1);
    body.SetMass(3.0f);
    body.Pos() = {1, 2, 3};
    body.Vel() = {4, -5, 6};
    body.AngVel() = {0.3f, 0.1f, -0.2f};
    body.AddForce({10, 0, 0});
    body.AddRotation({0, 5, 0});
    body.ComputeForces();
    char before[sizeof(tVector3) * 3 + sizeof(tMatrix3)];
    auto snap = [&](char* out) {
        std::memcpy(out, &body.Pos(), sizeof(tVector3));
        std::memcpy(out + 12, &body.Vel(), sizeof(tVector3));
        std::memcpy(out + 24, &body.angMomentum[body.current], sizeof(tVector3));
        std::memcpy(out + 36, &body.Orient(), sizeof(tMatrix3));
    };
    snap(before);
    body.Integrate(0.01f);
    char stepped[sizeof before];
    snap(stepped);
    EXPECT_NE(std::memcmp(before, stepped, sizeof before), 0);
    body.RestoreLastState();
    char restored[sizeof before];
    snap(restored);
    EXPECT_EQ(std::memcmp(before, restored, sizeof before), 0);
    body.RestoreLastState();
    snap(restored);
    EXPECT_EQ(std::memcmp(stepped, restored, sizeof before), 0);
}

TEST(PhysBody, ForcesActFromTheNextFrameAndKicksLastOneStep)
{
    cPhysObj body;
    body.SetDim(1, 1, 1);
    body.SetMass(1.0f);
    body.linDamping = 0;
    body.ComputeForces();
    body.AddForce({100, 0, 0});  // after this frame's forces
    body.AddRotImpulse({0, 1, 0});
    body.Integrate(0.01f);
    EXPECT_EQ(body.Vel().x, 0.0f);
    EXPECT_NE(body.Orient().m[0][2], 0.0f) << "the kick turned the body during this step";
    EXPECT_EQ(body.AngVel().y, 0.0f) << "the momentum is still zero";
    body.ComputeForces();
    body.Integrate(0.01f);
    EXPECT_FLOAT_EQ(body.Vel().x, 1.0f);
}

// Frames of 0.016 s: sub-steps and the carried remainder, within float tolerance.
TEST_F(PhysTest, SubStepsCarryTheRemainder)
{
    cPhysBase body;
    body.SetMass(1);
    body.Vel() = {100, 0, 0};
    g_physManager->AddObject(&body);
    g_physManager->carried = 0.004f;
    struct {
        float dt;
        float x;
        float carry;
    } rows[] = {{0.016f, 1.0f, 0.010f}, {0.016f, 3.0f, 0.006f}, {0.004f, 3.0f, 0.010f}, {0.5f, 53.0f, 0.010f}};
    for (auto& r : rows) {
        g_physManager->Update(r.dt);
        EXPECT_NEAR(body.Pos().x, r.x, 1e-3f) << r.dt;
        EXPECT_NEAR(g_physManager->carried, r.carry, 1e-5f) << r.dt;
    }
    g_physManager->RemObject(&body);
}

// A push acts for the time of the frame after it, also when that frame runs no sub-step or
// runs two: the speed changes by force x frame time / mass, whatever time was carried.
TEST_F(PhysTest, AOneOffPushIsNeverLost)
{
    struct {
        float dt, carried;
    } rows[] = {{0.004f, 0.0f}, {0.004f, 0.005f}, {0.002f, 0.0f}, {1 / 60.0f, 0.0f}, {1 / 60.0f, 0.004f},
                {1 / 60.0f, 0.009f}, {1 / 30.0f, 0.003f}};
    for (auto r : rows) {
        SCOPED_TRACE(testing::Message() << r.dt << " after " << r.carried);
        cPhysObj body;
        body.linDamping = 0;
        Enlist(body, {1, 1, 1}, 2.0f);
        g_physManager->carried = r.carried;
        body.AddForce({50, 0, 0});
        for (int i = 0; i < 30; ++i)
            g_physManager->Update(r.dt);
        EXPECT_NEAR(body.Vel().x, 50 * r.dt / 2.0f, 1e-5f);
        g_physManager->RemObject(&body);
    }
}

// A ship's pushes, made every frame for stretches of game time, move and turn it alike at any
// frame rate.
TEST_F(PhysTest, TheSamePushesGiveTheSameMotionAtAnyFrameRate)
{
    struct tState {
        tVector3 pos, vel, forward;
    };
    auto fly = [&](float fps) {
        cPhysObj body;
        body.maxSpeed = 1000;
        Enlist(body, {2, 1, 3}, 10.0f);
        // Each frame's pushes come before its update; the stretches are whole frames at
        // every rate.
        const float dt = 1.0f / fps;
        const int half = int(fps / 2);
        for (int i = 0; i < 3 * half; ++i) {
            if (i < half) {
                body.AddForce({400, 0, 0});
            } else if (i < 2 * half) {
                body.AddForce({-100, 250, 0});
                body.AddRotation({0, 300, 0});
            }
            g_physManager->Update(dt);
        }
        tState s{body.Pos(), body.Vel(), {body.Orient().m[0][2], body.Orient().m[1][2], body.Orient().m[2][2]}};
        g_physManager->RemObject(&body);
        return s;
    };
    tState ref = fly(60);
    EXPECT_GT(ref.pos.x, 5.0f);
    EXPECT_GT(ref.pos.y, 1.0f);
    for (float fps : {30.0f, 144.0f, 500.0f}) {
        SCOPED_TRACE(fps);
        tState s = fly(fps);
        EXPECT_NEAR(s.pos.x, ref.pos.x, 0.01f * ref.pos.x);
        EXPECT_NEAR(s.pos.y, ref.pos.y, 0.01f * ref.pos.y);
        EXPECT_NEAR(s.vel.x, ref.vel.x, 0.01f * ref.vel.x);
        EXPECT_NEAR(s.vel.y, ref.vel.y, 0.01f * ref.vel.y);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR((&s.forward.x)[a], (&ref.forward.x)[a], 0.005f) << a;
    }
}

TEST_F(PhysTest, PairsFormByTheRules)
{
    cPhysMan& m = *g_physManager;
    cPhysBase ship1, ship2, rock, light;
    ship1.flags = ship2.flags = PHYSF_SHIP;
    rock.flags = PHYSF_STATIC | PHYSF_IMMOVABLE;
    ship1.SetMass(10);
    ship2.SetMass(10);
    rock.SetMass(45);
    light.SetMass(10);
    m.AddObject(&ship1);
    m.AddObject(&rock);
    m.AddObject(&ship2);  // pairs with the rock only
    auto pairs = [&] {
        std::vector<tCollPair*> v;
        for (tCollPair* p = m.FirstPair(); p; p = p->next)
            v.push_back(p);
        return v;
    };
    auto v = pairs();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0]->first, &rock);
    EXPECT_EQ(v[0]->second, &ship2);
    EXPECT_EQ(v[0]->test, &cPhysMan::CheckStatic);

    m.AddObject(&light);  // equal inverse mass with the ships: the newcomer comes first
    v = pairs();
    ASSERT_EQ(v.size(), 5u);
    for (tCollPair* p : v)
        if (p->second == &ship1 || p->second == &ship2 || p->first == &ship1 || p->first == &ship2)
            if (p->first != &rock)
                EXPECT_EQ(p->first, &light);

    m.AddObject(&light);  // a second registration changes nothing
    EXPECT_EQ(pairs().size(), 5u);
    EXPECT_EQ(m.bodies.last, 3);

    m.RemObject(&rock);
    m.AddObject(&rock);  // back at once: its new pairs stay
    EXPECT_EQ(pairs().size(), 5u);
    m.RemObject(&rock);
    EXPECT_EQ(pairs().size(), 2u);
    for (cPhysBase* b : {&ship1, &ship2, &light})
        m.RemObject(b);
    EXPECT_EQ(pairs().size(), 0u);
}

// Two equal bodies head on: both give way, the impulse splits, momentum holds and energy
// does not grow; both entities hear of it, the first body's first.
TEST_F(PhysTest, HeadOnContactKeepsMomentum)
{
    auto [a, b] = HeadOn();
    float p0 = a->m_phys->Vel().x + b->m_phys->Vel().x;
    float e0 = 0.5f * (100 + 100);
    // Each contact takes part of the closing speed: run until the two part. While both move the
    // pair's momentum holds; once they rest against each other a step zeroes a speed below the
    // rest threshold (0.0316) of one body at a time, and so much of it may go.
    bool resting = false;
    size_t movingHits = 0;
    for (int i = 0; i < 200 && !(a->m_phys->Vel().x < b->m_phys->Vel().x); ++i) {
        world->Frame();
        float va = a->m_phys->Vel().x, vb = b->m_phys->Vel().x;
        resting |= va == 0.0f || vb == 0.0f;
        if (!resting)
            movingHits = cTestRock::s_hits.size();
        EXPECT_NEAR(va + vb, p0, resting ? 0.0316f : 1e-4f)
            << "frame " << i << (resting ? ", at rest against each other" : ", both moving");
    }
    EXPECT_GE(movingHits, 4u) << "contacts while both move";
    ASSERT_GE(cTestRock::s_hits.size(), 2u);
    ASSERT_EQ(cTestRock::s_hits.size() % 2, 0u);
    for (size_t i = 0; i < cTestRock::s_hits.size(); i += 2) {
        EXPECT_EQ(cTestRock::s_hits[i].second, cTestRock::s_hits[i + 1].first);
        EXPECT_EQ(cTestRock::s_hits[i].first, cTestRock::s_hits[i + 1].second);
    }
    float va = a->m_phys->Vel().x, vb = b->m_phys->Vel().x;
    EXPECT_LE(0.5f * (va * va + vb * vb), e0 + 1e-3f);
    EXPECT_LT(va, 10.0f);
    EXPECT_GT(vb, -10.0f);
    EXPECT_LT(a->m_pos.x, b->m_pos.x);
}

// Against an immovable body the mover takes the whole impulse and the wall stays put.
TEST_F(PhysTest, ContactWithAnImmovableBody)
{
    world.reset();
    world = std::make_unique<cWorldHarness>(true);
    cBaseEntity* wall = world->Spawn("cTestRock");
    cBaseEntity* ball = world->Spawn("cTestRock");
    cWorldHarness::MakeBody(wall, 1, 5, {0, 0, 0}, {0, 0, 0});
    wall->SetMass(5000000.0f);
    cWorldHarness::MakeBody(ball, 1, 5, {30, 0, 0}, {-20, 0, 0});
    for (int i = 0; i < 200 && cTestRock::s_hits.empty(); ++i)
        world->Frame();
    ASSERT_FALSE(cTestRock::s_hits.empty());
    EXPECT_EQ(wall->m_phys->Vel().x, 0.0f);
    EXPECT_EQ(wall->m_pos.x, 0.0f);
    EXPECT_GT(ball->m_phys->Vel().x, -20.0f);
    EXPECT_GE(ball->m_pos.x, 9.9f) << "the ball does not sink into the wall";
}

// A body that a contact's answer takes out of the physics meets nothing more in that walk: two
// balls reach a wall from both sides in the same sub-step, and the first contact removes the
// ball that did not take part.
TEST_F(PhysTest, ABodyRemovedByAContactMeetsNothingAfterIt)
{
    world.reset();
    world = std::make_unique<cWorldHarness>(true);
    static cBaseEntity* s_balls[2];
    static int s_removed;
    cBaseEntity* wall = world->Spawn("cTestRock");
    s_balls[0] = world->Spawn("cTestRock");
    s_balls[1] = world->Spawn("cTestRock");
    cWorldHarness::MakeBody(wall, 1, 5, {0, 0, 0}, {0, 0, 0});
    wall->SetMass(5000000.0f);
    cWorldHarness::MakeBody(s_balls[0], 1, 5, {-20, 0, 0}, {20, 0, 0});
    cWorldHarness::MakeBody(s_balls[1], 1, 5, {20, 0, 0}, {-20, 0, 0});
    s_removed = -1;
    cTestRock::s_onHit = [](cTestRock* self, cBaseEntity* other) {
        if (s_removed >= 0)
            return;
        for (cBaseEntity* ball : s_balls)
            if (ball != self && ball != other) {
                s_removed = ball->m_objectID;
                ball->RemPhysics();
            }
    };
    for (int i = 0; i < 100 && s_removed < 0; ++i)
        world->Frame();
    ASSERT_GE(s_removed, 0) << "a ball reached the wall";
    world->Frame();
    for (const auto& hit : cTestRock::s_hits)
        EXPECT_TRUE(hit.first != s_removed && hit.second != s_removed) << "the removed ball met the wall";
}

// A body pushed against an immovable mesh for a long while stays in front of it: the contact
// at rest takes the speed into the wall away, as a moving one does. One that already reaches
// into the wall when first tested (its centre still in front) is stopped where it is.
TEST_F(PhysTest, AWallStopsABodyPushedAgainstIt)
{
    world.reset();
    world = std::make_unique<cWorldHarness>(true);
    cMeshFolder folder({{"wall.zdm", CubeMeshFile(10.0f)}});
    struct {
        float push, x, vx, stays;
    } rows[] = {{5, 30, -5, 11.5f}, {50, 30, -5, 11.5f}, {400, 30, -5, 11.5f}, {0, 11, -20, 10.5f}, {50, 11, -2, 10.5f}};
    for (auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "push " << r.push << " from " << r.x);
        cBaseEntity* wall = world->Spawn("cTestRock");
        wall->SetModel("wall.zdm");
        wall->CreatePhysObj(5000000.0f, 10, 10, 10);
        wall->AddPhysics();
        cBaseEntity* ball = world->Spawn("cTestRock");
        cWorldHarness::MakeBody(ball, 1, 2, {r.x, 0, 0}, {r.vx, 0, 0});
        for (int i = 0; i < 10 * 60; ++i) {
            ball->m_phys->AddForce({-r.push, 0, 0});
            world->Frame();
        }
        EXPECT_FALSE(cTestRock::s_hits.empty());
        EXPECT_GT(ball->m_phys->Pos().x, r.stays) << "in front of the face at 10";
        EXPECT_EQ(wall->m_phys->Pos().x, 0.0f);
        Manager().RemoveObject(ball->m_objectID);
        Manager().RemoveObject(wall->m_objectID);
        cTestRock::s_hits.clear();
    }
}

// A static body answers through its entity's own test (as the asteroid field does): it
// comes first in its pairs, is tested with CheckStatic and is never moved.
class cStaticWall : public cBaseEntity {
public:
    explicit cStaticWall(float r) : shape(r) { m_radius = r; }
    int TestHeavyCol(tSphereQuery& q, tCollPair*) override { return shape.SphereLineColl(&q); }
    int TestHeavyStaticCol(tSphereQuery& q, tCollPair* pair) override
    {
        if (!shape.SphereColl(&q))
            return 0;
        pair->hitTime = q.t;
        return 1;
    }
    cSphereModel shape;
};

TEST_F(PhysTest, StaticBodyAnswersThroughItsEntity)
{
    world.reset();
    world = std::make_unique<cWorldHarness>(true);
    cStaticWall wall(10);
    wall.CreatePhysObj(45, 10, 10, 10);
    wall.m_phys->flags |= PHYSF_STATIC | PHYSF_IMMOVABLE;
    wall.AddPhysics();
    cBaseEntity* ball = world->Spawn("cTestRock");
    cWorldHarness::MakeBody(ball, 100, 2, {40, 0, 0}, {-30, 0, 0});  // heavier than the wall
    tCollPair* pair = g_physManager->active->next;
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->first, wall.m_phys);
    EXPECT_EQ(pair->test, &cPhysMan::CheckStatic);
    for (int i = 0; i < 200 && cTestRock::s_hits.empty(); ++i)
        world->Frame();
    ASSERT_FALSE(cTestRock::s_hits.empty());
    EXPECT_NE(pair->flags & COLLF_HIT, 0);
    EXPECT_EQ(wall.m_phys->Vel().x, 0.0f);
    EXPECT_EQ(wall.m_phys->Pos().x, 0.0f);
    EXPECT_GT(ball->m_phys->Vel().x, -30.0f) << "the ball takes the impulse";
    EXPECT_GT(ball->m_phys->Pos().x, 11.5f) << "it does not pass into the wall";
    wall.RemPhysics();
}

// An entity attached to a static body, or a static body attached to an entity, never
// collides with the other one; unrelated, they do.
TEST_F(PhysTest, StaticBodyPassesItsParentAndChild)
{
    enum { NONE, BALL_ON_WALL, WALL_ON_BALL };
    for (int link : {NONE, BALL_ON_WALL, WALL_ON_BALL}) {
        SCOPED_TRACE(link);
        world.reset();
        world = std::make_unique<cWorldHarness>(true);
        cTestRock::s_hits.clear();
        cStaticWall wall(10);
        wall.CreatePhysObj(45, 10, 10, 10);
        wall.m_phys->flags |= PHYSF_STATIC | PHYSF_IMMOVABLE;
        wall.AddPhysics();
        cBaseEntity* ball = world->Spawn("cTestRock");
        if (link == BALL_ON_WALL)
            ball->m_parent = &wall;
        if (link == WALL_ON_BALL)
            wall.m_parent = ball;
        cWorldHarness::MakeBody(ball, 100, 2, {40, 0, 0}, {-30, 0, 0});
        world->Run(2.0f);
        EXPECT_EQ(cTestRock::s_hits.empty(), link != NONE);
        EXPECT_EQ(ball->m_phys->Pos().x < 0.0f, link != NONE) << "a child or parent passes through";
        ball->m_parent = wall.m_parent = nullptr;
        wall.RemPhysics();
    }
}

TEST_F(PhysTest, CollisionSwitchAndStandstill)
{
    auto [a, b] = HeadOn();
    p_coll = 0;
    world->Run(3.0f);
    p_coll = 1;
    EXPECT_TRUE(cTestRock::s_hits.empty());
    EXPECT_GT(a->m_pos.x, b->m_pos.x) << "bodies still move";

    // Two bodies that cannot move: the next test is a finite time away.
    cBaseEntity* c = world->Spawn("cTestRock");
    cBaseEntity* d = world->Spawn("cTestRock");
    cWorldHarness::MakeBody(c, 1, 1, {500, 0, 0}, {0, 0, 0});
    cWorldHarness::MakeBody(d, 1, 1, {600, 0, 0}, {0, 0, 0});
    c->m_phys->maxSpeed = d->m_phys->maxSpeed = 0;
    world->Frame();
    for (tCollPair* p = g_physManager->active->next; p; p = p->next)
        EXPECT_TRUE(std::isfinite(p->nextTest));
}

}  // namespace

namespace {

// The pair walk's record: each pair test made through Counted, and the one pair that meets.
std::vector<std::pair<const cPhysBase*, const cPhysBase*>> s_tested;
const cPhysBase* s_meets[2];

bool Same(const cPhysBase* a, const cPhysBase* b, const cPhysBase* x, const cPhysBase* y)
{
    return (a == x && b == y) || (a == y && b == x);
}

int Counted(tCollPair* p, float)
{
    s_tested.push_back({p->first, p->second});
    if (!Same(p->first, p->second, s_meets[0], s_meets[1]))
        return 0;
    p->hitTime = 0.5f;
    p->hitPoint = Vec3Scale(Vec3Add(p->first->Pos(), p->second->Pos()), 0.5f);
    p->hitNormal = {1, 0, 0};
    p->relMove = g_vecZero;
    p->flags = COLLF_HIT;
    return 1;
}

// A contact's answer runs inside the pair walk. One that takes a body of the pair out of the
// physics and then adds a body, forces a body's next test or puts the same body back must leave
// the walk whole: every other pair tested once in the sub-step, none twice, and the leaving
// body's old pairs freed by the next walk while the new ones stay.
TEST_F(PhysTest, AContactAnswerThatRemovesAndAddsBodiesLeavesTheWalkWhole)
{
    enum tThen { ADD, FORCE, PUT_BACK };
    static cBaseEntity *s_leaver, *s_left, *s_newcomer;
    static tThen s_then;
    static bool s_answered;
    for (tThen then : {ADD, FORCE, PUT_BACK}) {
        SCOPED_TRACE(then);
        world.reset();
        world = std::make_unique<cWorldHarness>(true);
        s_left = world->Spawn("cTestRock");
        cBaseEntity* wall = world->Spawn("cTestRock");
        s_leaver = world->Spawn("cTestRock");
        cBaseEntity* right = world->Spawn("cTestRock");
        s_newcomer = world->Spawn("cTestRock");
        cWorldHarness::MakeBody(s_left, 1, 5, {-60, 0, 0}, {0, 0, 0});
        cWorldHarness::MakeBody(wall, 1, 5, {-20, 0, 0}, {0, 0, 0});
        cWorldHarness::MakeBody(s_leaver, 1, 5, {20, 0, 0}, {0, 0, 0});
        cWorldHarness::MakeBody(right, 1, 5, {60, 0, 0}, {0, 0, 0});
        std::vector<std::pair<const cPhysBase*, const cPhysBase*>> before;
        for (tCollPair* p = g_physManager->FirstPair(); p; p = p->next) {
            p->test = &Counted;
            p->nextTest = -1.0f;  // due in the first frame, at game time 0
            before.push_back({p->first, p->second});
        }
        ASSERT_EQ(before.size(), 6u);
        s_meets[0] = wall->m_phys;
        s_meets[1] = s_leaver->m_phys;
        s_tested.clear();
        s_then = then;
        s_answered = false;
        cTestRock::s_onHit = [](cTestRock*, cBaseEntity*) {
            if (s_answered)
                return;
            s_answered = true;
            s_leaver->RemPhysics();
            if (s_then == ADD)
                cWorldHarness::MakeBody(s_newcomer, 1, 5, {200, 0, 0}, {0, 0, 0});
            else if (s_then == FORCE)
                s_left->ForcePhys();
            else
                s_leaver->AddPhysics();
        };
        g_physManager->carried = 0;
        world->Frame(0.015f);  // one sub-step
        ASSERT_TRUE(s_answered);
        for (const auto& [a, b] : before) {
            int tests = 0;
            for (const auto& [x, y] : s_tested)
                tests += Same(a, b, x, y);
            bool leavers = a == s_leaver->m_phys || b == s_leaver->m_phys;
            if (leavers)
                EXPECT_LE(tests, 1);
            else
                EXPECT_EQ(tests, 1) << "a pair of the bodies that stay";
        }

        // The next walk frees the old pairs: each two bodies in the manager are one pair.
        world->Frame(0.015f);
        std::vector<const cPhysBase*> in = {s_left->m_phys, wall->m_phys, right->m_phys};
        if (then == ADD)
            in.push_back(s_newcomer->m_phys);
        if (then == PUT_BACK)
            in.push_back(s_leaver->m_phys);
        int live = 0;
        for (tCollPair* p = g_physManager->FirstPair(); p; p = p->next) {
            ++live;
            EXPECT_NE(std::find(in.begin(), in.end(), p->first), in.end());
            EXPECT_NE(std::find(in.begin(), in.end(), p->second), in.end());
            EXPECT_NE(p->test, nullptr);
            for (tCollPair* q = p->next; q; q = q->next)
                EXPECT_FALSE(Same(p->first, p->second, q->first, q->second)) << "a pair listed twice";
        }
        EXPECT_EQ(live, int(in.size() * (in.size() - 1) / 2));
        cTestRock::s_onHit = nullptr;
    }
}

}  // namespace
