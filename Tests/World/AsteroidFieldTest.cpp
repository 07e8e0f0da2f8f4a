// The asteroid field: generation, wrapping around the viewer, the field volume, the rocks'
// bodies, the swept and resting sphere tests, rays and bullets, and a level that uses it.
#include "Core/Random.h"
#include "EventFakes.h"
#include "Ships/AsteroidField.h"
#include "Support/LogCapture.h"
#include "WorldFixture.h"
#include "World/Bullets.h"
#include "World/Phys.h"
#include "World/PhysMan.h"

#include <cmath>
#include <cstring>

namespace {

tVector3 RowOf(const tMatrix4& m, int r)
{
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

tVector3 ToWorld(const tAsteroid& a, const tVector3& p)
{
    const tMatrix4& m = a.matrix;
    return Vec3Add(Vec3Add(Vec3Add(Vec3Scale(RowOf(m, 0), p.x), Vec3Scale(RowOf(m, 1), p.y)),
                           Vec3Scale(RowOf(m, 2), p.z)),
                   RowOf(m, 3));
}

tVector3 DirToWorld(const tAsteroid& a, const tVector3& d)
{
    return Vec3Sub(ToWorld(a, d), a.Pos());
}

float Dist(const tVector3& a, const tVector3& b)
{
    return std::sqrt(Vec3LengthSq(Vec3Sub(a, b)));
}

// Bodies in the manager that belong to the entity, and static bodies of anyone.
int BodiesOf(const cBaseEntity* e)
{
    int n = 0;
    for (int i = 0; g_physManager && i <= g_physManager->bodies.last; ++i)
        n += g_physManager->bodies.items[i]->owner == e;
    return n;
}

int StaticBodies()
{
    int n = 0;
    for (int i = 0; g_physManager && i <= g_physManager->bodies.last; ++i)
        n += (g_physManager->bodies.items[i]->flags & PHYSF_STATIC) != 0;
    return n;
}

// Script native: moves an entity and its body sideways onto a lane along x.
void s_SetLane(int id, float y, float z)
{
    if (cBaseEntity* e = EntityByID(id)) {
        e->SetPos({e->m_pos.x, y, z});
        if (e->m_phys)
            e->m_phys->position[1 - e->m_phys->current] = e->m_pos;
    }
}

class AsteroidFieldTest : public LocatedWorldTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(ExportGlobalFnc<&s_SetLane>("SetLane"), nullptr);
        LocatedWorldTest::SetUp();
        // A rock of 20 x 30 x 40 units, a cube that fits 384 rocks only loosely, and one that cannot.
        folder = std::make_unique<cMeshFolder>(std::vector<std::pair<std::string, std::string>>{
            {"Meshes/rock.zdm", BoxMeshFile({10, 15, 20})},
            {"Meshes/huge.zdm", CubeMeshFile(400)},
        });
    }
    void TearDown() override
    {
        folder.reset();
        LocatedWorldTest::TearDown();
    }
    // A field from z -5000 to 5000 of radius 5000 about the origin, unless told otherwise.
    cObjAField* Field(const char* mesh = "rock.zdm", bool spawn = true, tVector3 start = {0, 0, -5000},
                      tVector3 end = {0, 0, 5000}, float range = 5000)
    {
        auto* f = dynamic_cast<cObjAField*>(Native(cWorldHarness::Create("cObjAField", 0)));
        if (!f)
            return nullptr;
        f->SetPos(start);
        f->SetFieldEnd(end.x, end.y, end.z);
        f->SetFieldRange(range);
        f->SetModel(mesh);
        if (spawn)
            f->AddPhysics();
        return f;
    }
    // The pair of the asteroid's body and a probe, as the physics manager hands it over.
    tCollPair PairFor(cObjAField* f, int i)
    {
        tCollPair p;
        p.Reset();
        p.first = f->asteroids[i].body;
        return p;
    }
    static tSphereQuery Query(tCollPair& pair, const tVector3& from, const tVector3& to, float radius)
    {
        tSphereQuery q{};
        q.start = from;
        q.end = to;
        q.move = Vec3Sub(to, from);
        q.moveLenSq = Vec3LengthSq(q.move);
        q.radius = radius;
        q.t = 99999.0f;
        q.point = &pair.hitPoint;
        q.normal = &pair.hitNormal;
        return q;
    }
    std::unique_ptr<cMeshFolder> folder;
};

TEST_F(AsteroidFieldTest, GenerationIsSpacedOrientedAndRepeatable)
{
    cObjAField* f = Field();
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->m_radius, 20.0f) << "half the largest edge, not the bounding sphere";
    ExpectVec(f->asteroidHalf, 20, 20, 20, "half box");
    ASSERT_EQ(f->Generated(), AFIELD_COUNT);
    float closest = 1e9f;
    for (int i = 0; i < AFIELD_COUNT; ++i) {
        const tAsteroid& a = f->asteroids[i];
        EXPECT_EQ(a.lod, 0);
        EXPECT_EQ(a.flags, AST_FLAG_PHYS) << "inside with a body, no fade";
        ExpectVec(a.home, a.Pos().x, a.Pos().y, a.Pos().z, "home is the position");
        for (int k = 0; k < 3; ++k) {
            float c = k == 0 ? a.Pos().x : k == 1 ? a.Pos().y : a.Pos().z;
            EXPECT_GE(c, -1500.0f);
            EXPECT_LE(c, 1499.0f);
            EXPECT_EQ(c, std::floor(c)) << "integer offsets about the origin";
        }
        // Z points away from the viewer; the rows are orthonormal and right-handed.
        tVector3 z = RowOf(a.matrix, 2), dir = a.Pos();
        Vec3Normalize(dir);
        EXPECT_NEAR(Vec3Dot(z, dir), 1.0f, 1e-4f);
        tVector3 x = RowOf(a.matrix, 0), y = RowOf(a.matrix, 1);
        EXPECT_NEAR(Vec3Dot(x, y), 0.0f, 1e-4f);
        EXPECT_NEAR(Vec3Dot(Vec3Cross(x, y), z), 1.0f, 1e-4f);
        for (int j = 0; j < i; ++j)
            closest = std::fmin(closest, Dist(a.Pos(), f->asteroids[j].Pos()));
        const float* box = f->GetCustomAABB(i);
        EXPECT_FLOAT_EQ(box[3] - box[0], 40.0f);
        EXPECT_EQ(f->asteroidBoxIndex, i);
    }
    EXPECT_GE(closest, 100.0f);

    // The same numbers drawn before it with the viewer at the same place give the same field.
    tMatrix4 first[AFIELD_COUNT];
    for (int i = 0; i < AFIELD_COUNT; ++i)
        first[i] = f->asteroids[i].matrix;
    g_random.Seed(cRandom::DEFAULT_SEED);
    cObjAField* again = Field("rock.zdm", false);
    g_random.Seed(cRandom::DEFAULT_SEED);
    again->GenerateField();
    for (int i = 0; i < AFIELD_COUNT; ++i)
        EXPECT_EQ(std::memcmp(&first[i], &again->asteroids[i].matrix, sizeof(tMatrix4)), 0) << i;
}

TEST_F(AsteroidFieldTest, AModelTooLargeForTheCubeEndsGenerationWithFewerRocks)
{
    cLogCapture log;
    cObjAField* f = Field("huge.zdm");
    ASSERT_NE(f, nullptr);
    int n = f->Generated();
    EXPECT_GT(n, 0);
    EXPECT_LT(n, AFIELD_COUNT);
    EXPECT_NE(log.DebugText().find("room for only " + std::to_string(n) + " of 384"), std::string::npos)
        << log.DebugText();
    EXPECT_EQ(BodiesOf(f), n);
    for (int i = n; i < AFIELD_COUNT; ++i)
        ASSERT_LT(f->asteroids[i].lod, 0);
}

TEST_F(AsteroidFieldTest, VolumeBoundariesAndARefusedEnd)
{
    cObjAField* f = Field("rock.zdm", false, {100, 0, 0}, {100, 0, 1000}, 50);
    ASSERT_NE(f, nullptr);
    struct {
        tVector3 p;
        int inside;
    } cases[] = {
        {{100, 0, 0}, 1},       {{100, 0, 1000}, 1},    {{150, 0, 500}, 1},   {{100, -50, 1000}, 1},
        {{100, 0, -0.01f}, 0},  {{100, 0, 1000.01f}, 0}, {{150.01f, 0, 500}, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(f->Inside(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;

    // An end at the position would divide by zero: it is refused and the volume stays.
    cLogCapture log;
    f->SetFieldEnd(100, 0, 0);
    EXPECT_FLOAT_EQ(f->fieldLength, 1000.0f);
    ExpectVec(f->fieldAxis, 0, 0, 1, "axis kept");
    EXPECT_NE(log.DebugText().find("SetFieldEnd"), std::string::npos);
    // A field that never had an end counts everything inside and the viewer on its border.
    cObjAField* open = Field("rock.zdm", false, {0, 0, 0}, {0, 0, 0}, 0);
    EXPECT_EQ(open->fieldLength, 0.0f);
    EXPECT_EQ(open->Inside({1400, -900, 3}), 1);
    open->Update(0.02f);
    EXPECT_EQ(open->viewerZone, 2);
    for (const tAsteroid& a : open->asteroids)
        ASSERT_FALSE(std::isnan(a.Pos().x));
}

TEST_F(AsteroidFieldTest, RocksWrapAroundTheViewer)
{
    cObjAField* f = Field("rock.zdm", true, {0, 0, -20000}, {0, 0, 20000}, 20000);
    ASSERT_NE(f, nullptr);
    tAsteroid& a = f->asteroids[0];
    struct {
        const char* what;
        tVector3 pos;
        tVector3 home;  // after one update, viewer at the origin
        bool wraps;
    } cases[] = {
        {"exactly +cubeHalf", {1500, 0, 0}, {1500, 0, 0}, false},
        {"exactly -cubeHalf", {0, -1500, 0}, {0, -1500, 0}, false},
        {"beyond +x", {1500.5f, 0, 0}, {-1499.5f, 0, 0}, true},
        {"beyond -z and +y", {0, 1501, -1600}, {0, -1499, 1400}, true},
    };
    for (auto& c : cases) {
        a.SetPos(c.pos);
        a.home = c.pos;
        a.flags = AST_FLAG_PHYS;
        a.alpha = 255.0f;
        f->Update(0.02f);
        EXPECT_EQ(f->viewerZone, 3) << "deep inside";
        ExpectVec(a.home, c.home.x, c.home.y, c.home.z, c.what);
        EXPECT_EQ((a.flags & AST_FLAG_WRAP) != 0, c.wraps) << c.what;
        EXPECT_EQ(a.alpha, 255.0f) << c.what << ": seen, so it fades";
    }
    // Once faded it moves, fades in, and its body follows; deep inside there is no inside test.
    a.alpha = 4.9f;
    f->Update(0.02f);
    ExpectVec(a.Pos(), 0, -1499, 1400, "moved home");
    EXPECT_EQ(a.flags, AST_FLAG_PHYS | AST_FLAG_FADEIN);
    ExpectVec(a.body->Pos(), 0, -1499, 1400, "body moved");

    // Zone 1: far from the field, a wrapping rock goes dark at once, and nothing is seen.
    cObjAField* far = Field("rock.zdm", true, {100000, 0, 0}, {100000, 0, 1000}, 100);
    for (const tAsteroid& r : far->asteroids)
        ASSERT_EQ(r.flags & (AST_FLAG_OUTSIDE | AST_FLAG_PHYS), AST_FLAG_OUTSIDE);
    EXPECT_EQ(BodiesOf(far), 0);
    tAsteroid& b = far->asteroids[3];
    b.SetPos({-1600, 0, 0});
    b.home = b.Pos();
    far->Update(0.02f);
    EXPECT_EQ(far->viewerZone, 1);
    EXPECT_EQ(b.alpha, 0.0f);
    far->Update(0.02f);
    ExpectVec(b.Pos(), 1400, 0, 0, "moved on the next update");
    EXPECT_EQ(b.flags & AST_FLAG_OUTSIDE, 0) << "cleared as deep inside";
    EXPECT_EQ(BodiesOf(far), 1) << "and it got a body";

    // On the border a rock that lands outside the volume stays invisible and inert.
    cObjAField* edge = Field("rock.zdm", true, {-3000, 0, 0}, {3000, 0, 0}, 300);
    tAsteroid* in = nullptr;
    for (tAsteroid& r : edge->asteroids)
        if (!(r.flags & AST_FLAG_OUTSIDE) && !in)
            in = &r;
    ASSERT_NE(in, nullptr);
    in->SetPos({0, 1600, 0});
    in->home = in->Pos();
    edge->Update(0.02f);
    ASSERT_EQ(edge->viewerZone, 2);
    in->alpha = 0.0f;
    edge->Update(0.02f);
    ExpectVec(in->Pos(), 0, -1400, 0, "moved");
    EXPECT_EQ(in->flags, AST_FLAG_OUTSIDE | AST_FLAG_PHYS);
    EXPECT_EQ(in->alpha, 255.0f);
    EXPECT_TRUE(in->body->flags & PHYSF_NOCOLL) << "body disabled";
}

TEST_F(AsteroidFieldTest, BodiesFollowTheModelAndLeaveWithTheField)
{
    cObjAField* f = Field("rock.zdm", true, {0, 0, -5000}, {0, 0, 5000}, 1000);
    ASSERT_NE(f, nullptr);
    int inside = 0;
    for (const tAsteroid& a : f->asteroids)
        inside += !(a.flags & AST_FLAG_OUTSIDE);
    ASSERT_GT(inside, 0);
    ASSERT_LT(inside, AFIELD_COUNT);
    EXPECT_EQ(BodiesOf(f), inside);
    const cPhysBase* body = f->asteroids[5].body;
    for (const tAsteroid& a : f->asteroids)
        if (a.body) {
            EXPECT_TRUE((a.body->flags & (PHYSF_STATIC | PHYSF_IMMOVABLE)) == (PHYSF_STATIC | PHYSF_IMMOVABLE));
            EXPECT_EQ(&f->asteroids[a.body->indexInOwner], &a);
            ExpectVec(a.body->Pos(), a.Pos().x, a.Pos().y, a.Pos().z, "body at the rock");
        }
    (void)body;

    // A second model regenerates: the old bodies leave the manager and new ones come.
    f->SetModel("huge.zdm");
    int n = 0;
    for (const tAsteroid& a : f->asteroids)
        n += a.body != nullptr;
    EXPECT_EQ(BodiesOf(f), n);
    for (int i = 0; i <= g_physManager->bodies.last; ++i) {
        cPhysBase* b = g_physManager->bodies.items[i];
        if (b->owner == f)
            EXPECT_EQ(f->asteroids[b->indexInOwner].body, b) << "no body of the old rocks";
    }

    Manager().RemoveObject(f->m_objectID);
    EXPECT_EQ(StaticBodies(), 0);
}

TEST_F(AsteroidFieldTest, SweptAndRestingSpheresAgainstARock)
{
    cObjAField* f = Field();
    ASSERT_NE(f, nullptr);
    const tAsteroid& a = f->asteroids[11];
    tCollPair pair = PairFor(f, 11);
    // A sphere of radius 5 moving along the rock's X onto its face at x = -10.
    tSphereQuery q = Query(pair, {-100, 0, 0}, {0, 0, 0}, 5);
    q.flags = COLL_EDGE;
    ASSERT_EQ(f->TestHeavyCol(q, &pair), 1);
    tVector3 wantN = DirToWorld(a, {-1, 0, 0});
    ExpectVec(pair.hitNormal, wantN.x, wantN.y, wantN.z, "normal in the world");
    EXPECT_NEAR(Vec3Dot(Vec3Sub(pair.hitPoint, a.Pos()), wantN), 10.0f, 0.01f) << "point on the face, in the world";
    EXPECT_NEAR(pair.hitTime, q.t, 1e-6f);
    EXPECT_GT(pair.hitTime, 0.0f);
    EXPECT_LT(pair.hitTime, 1.0f);

    // Beside the rock's box grown by the radius: rejected before the mesh.
    tCollPair miss = PairFor(f, 11);
    tSphereQuery q2 = Query(miss, {-100, 26, 0}, {100, 26, 0}, 5);
    EXPECT_EQ(f->TestHeavyCol(q2, &miss), 0);
    // Through the grown box but past the thin mesh (y half 15): the mesh says no.
    tSphereQuery q3 = Query(miss, {-100, 0, 0}, {100, 0, 0}, 5);
    q3.start.y = q3.end.y = 21;
    EXPECT_EQ(f->TestHeavyCol(q3, &miss), 0);

    // Resting: strictly inside the grown box (half 20 + 5) or not tested at all.
    struct {
        float x;
        int hit;
    } rest[] = {{25.0f, 0}, {-25.0f, 0}, {14.0f, 1}, {-14.9f, 1}, {16.0f, 0}};
    for (auto& c : rest) {
        tCollPair p = PairFor(f, 11);
        tSphereQuery s = Query(p, {c.x, 0, 0}, {c.x, 0, 0}, 5);
        EXPECT_EQ(f->TestHeavyStaticCol(s, &p), c.hit) << c.x;
    }
    // A mesh-less model answers nothing.
    cObjAField empty;
    EXPECT_EQ(empty.TestHeavyCol(q, &pair), 0);
    EXPECT_EQ(empty.RayHit({0, 0, 0}, {1, 1, 1}, 2, 1, nullptr, nullptr), 0);
}

TEST_F(AsteroidFieldTest, RaysFindTheNearestRockOrOnlyTheBoxedOne)
{
    cObjAField* f = Field();
    ASSERT_NE(f, nullptr);
    const tAsteroid& r7 = f->asteroids[7];
    // Through rock 7's box (inside its inscribed sphere) but beside its 20 x 30 x 40 mesh.
    tVector3 from = ToWorld(r7, {12, 12, -30}), to = ToWorld(r7, {12, 12, 30});
    tVector3 p{}, n{};
    for (int flags : {0, 1})
        EXPECT_EQ(f->RayHit(from, to, 60, flags, &p, &n), 0) << flags;
    EXPECT_EQ(f->RayHit(ToWorld(r7, {5, 5, -30}), ToWorld(r7, {5, 5, 30}), 60, 1, &p, &n), 1);
    tVector3 face = ToWorld(r7, {5, 5, -20});
    ExpectVec(p, face.x, face.y, face.z, "entry on the -z face");
    tVector3 nz = DirToWorld(r7, {0, 0, -1});
    ExpectVec(n, nz.x, nz.y, nz.z, "its normal");

    // From beyond rock 3 through it to rock 7: the nearest wins, unless only rock 7 is asked.
    const tAsteroid& r3 = f->asteroids[3];
    tVector3 away = Vec3Sub(r3.Pos(), r7.Pos());
    Vec3Normalize(away);
    tVector3 start = Vec3Add(r3.Pos(), Vec3Scale(away, 60));
    float len = Dist(start, r7.Pos());
    ASSERT_EQ(f->RayHit(start, r7.Pos(), len, 1, &p, &n), 1);
    EXPECT_LT(Dist(p, r3.Pos()), 35.0f);
    f->GetCustomAABB(7);
    ASSERT_EQ(f->RayHit(start, r7.Pos(), len, 5, &p, &n), 1);
    EXPECT_LT(Dist(p, r7.Pos()), 35.0f);
    EXPECT_GT(Dist(p, r3.Pos()), 60.0f);
}

}  // namespace

// A level builds a field from script, a probe ship flies a fixed lane into rock 17 (at 660, -266,
// 141 with the harness's generator) and bounces; a bullet hits a rock; the field leaves no body.
TEST_F(AsteroidFieldTest, ALevelFliesIntoARockShootsOneAndRemovesTheField)
{
    folder.reset();
    world.reset();
    ASSERT_TRUE(Build({{"level.prs", R"(
class Rocks based cObjAField {
}
class Probe based cTestRock {
}
class Level based cLocation {
  int phase;
  int rocks;
  int ship;
  Rocks field<managed>;
  void Spawn() { phase = 0; }
  void Update(float t) {
    if (phase == 0) {
      phase = 1;
      rocks = getidx(field);
      field.SetPosition(0.0, 0.0, -3000.0);
      field.SetFieldEnd(0.0, 0.0, -3000.0);
      field.SetFieldEnd(0.0, 0.0, 3000.0);
      field.SetFieldRange(3000.0);
      field.SetModel("rock.zdm");
      field.Spawn();
      NoteInt(rocks);
      ship = ScrCreateClass("Probe", 1);
      MakeBody(ship, 1.0, 5.0, 300.0, 200.0);
      SetLane(ship, -260.0, 145.0);
      ChangeCam(CAM_FIRST, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, ship, 0);
      WaitForEvent(2);
      Note("hit a rock");
      phase = 2;
    }
  }
}
)"}})) << Listing();
    world = std::make_unique<cWorldHarness>(false);
    folder = std::make_unique<cMeshFolder>(std::vector<std::pair<std::string, std::string>>{
        {"Meshes/rock.zdm", BoxMeshFile({10, 15, 20})}});
    cFakeEvents events;
    int level = cWorldHarness::Create("Level", 1);
    ASSERT_GE(level, 0) << Listing();
    world->Frame();
    int fieldID = std::stoi(NativeJournal());
    auto* f = dynamic_cast<cObjAField*>(EntityByID(fieldID));
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->fieldLength, 6000.0f) << "the end at the position was refused, the next one taken";
    ASSERT_EQ(BodiesOf(f), AFIELD_COUNT);
    const tAsteroid& rock = f->asteroids[17];
    ExpectVec(rock.Pos(), 660, -266, 141, "the lane's rock");
    ASSERT_EQ(cTestRock::s_hits.size(), 0u);

    int frames = 1;
    while (NativeJournal().find("hit a rock") == std::string::npos && frames < 300) {
        world->Frame();
        ++frames;
    }
    ASSERT_NE(NativeJournal().find("hit a rock"), std::string::npos) << NativeJournal();
    ASSERT_FALSE(cTestRock::s_hits.empty());
    cBaseEntity* ship = EntityByID(cTestRock::s_hits[0].first);
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(cTestRock::s_hits[0].second, fieldID);
    // About 330 units to the rock's near side at the body's top speed of 100.
    EXPECT_GT(frames, 180);
    EXPECT_LT(frames, 220);
    // The contact answer takes the speed into the face and the slide along it: the ship stops
    // outside the rock and stays there.
    EXPECT_LT(std::sqrt(Vec3LengthSq(ship->m_phys->Vel())), 10.0f);
    world->Run(0.5f);
    EXPECT_GT(Dist(ship->m_pos, rock.Pos()), 25.0f);
    EXPECT_LT(ship->m_pos.x, rock.Pos().x);

    // A bullet from the ship at the rock hits it on its surface.
    int type = g_bulletManager->AddBulletType(0, "gun", 3.0f, 400.0f, 0.5f, 1.0f, 10.0f, 2.0f, int(0xFFFF8000u), 0,
                                              "none", "", "", "spark", "", "");
    tVector3 aim = Vec3Sub(rock.Pos(), ship->m_pos);
    Vec3Normalize(aim);
    events.Take();
    g_bulletManager->Fire(type, ship->m_pos, aim, ship);
    for (int i = 0; i < 120 && events.fx.empty(); ++i)
        world->Frame();
    ASSERT_EQ(events.fx.size(), 1u) << events.journal;
    float d = Dist(events.fx[0].position, rock.Pos());
    EXPECT_GE(d, 9.9f);
    EXPECT_LE(d, 35.0f);
    EXPECT_EQ(EntityByID(fieldID), f) << "rocks take no damage";

    Manager().RemoveObject(fieldID);
    EXPECT_EQ(StaticBodies(), 0);
    world->Run(0.2f);
    EXPECT_EQ(StaticBodies(), 0);
}
