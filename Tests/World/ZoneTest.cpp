// The zone table: buckets, the slab rejection and the first-hit query.
#include "WorldFixture.h"
#include "World/Entity.h"
#include "World/ZoneMan.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The min corner comes first, then the max corner, as in the boxes below.
const float kUnitBox[6] = {-1, -1, -1, 1, 1, 1};

// An entity whose own test answers as told and notes what it was given.
class cZoneProbe : public cBaseEntity {
public:
    explicit cZoneProbe(int answer, tVector3 hit = {0, 0, 0}) : answer(answer), hit(hit) {}
    int RayHit(const tVector3& s, const tVector3& e, float len, int flags, tVector3* point, tVector3* normal) override
    {
        // Each call is recorded, so tests can see whether the table reached the entity's own test
        // and with which segment.
        calls.push_back({s, e, len, flags});
        // On a miss, point and normal are left untouched.
        if (answer) {
            *point = hit;
            *normal = {0, 0, 1};
        }
        return answer;
    }
    struct tCall {
        tVector3 start, end;
        float length;
        int flags;
    };
    int answer;
    tVector3 hit;
    std::vector<tCall> calls;
};

// A single-key list holding only the global bucket puts every probe in one bucket, where the order
// of entry decides the search order.
const int kGlobal[1] = {ZONE_GLOBAL};

void ExpectNear(const tVector3& v, const tVector3& want)
{
    EXPECT_NEAR(v.x, want.x, 1e-5f);
    EXPECT_NEAR(v.y, want.y, 1e-5f);
    EXPECT_NEAR(v.z, want.z, 1e-5f);
}

TEST(ZoneSlab, SegmentsAgainstTheUnitBox)
{
    // Each case is checked in both directions, so the result must not depend on which end comes
    // first. Boundary contact counts as touching. "Cuts past a corner" runs along y = x + 3, which
    // inside the box's y range gives x between -4 and -2, outside the box.
    struct {
        const char* what;
        tVector3 p, q;
        int touched;
    } cases[] = {
        {"starts inside", {0, 0, 0}, {5, 0, 0}, 1},
        {"ends inside", {-5, 0, 0}, {0, 0.5f, 0}, 1},
        {"crosses", {-5, 0.5f, 0.5f}, {5, 0.5f, 0.5f}, 1},
        {"lies on a face", {-5, 1, 0}, {5, 1, 0}, 1},
        {"touches an edge", {-5, 1, 1}, {5, 1, 1}, 1},
        {"passes above", {-5, 3, 0}, {5, 3, 0}, 0},
        {"stops short", {-5, 0, 0}, {-2, 0, 0}, 0},
        {"cuts past a corner", {-3, 0, 0}, {0, 3, 0}, 0},
        {"starts beyond and leaves", {2, 0, 0}, {5, 0, 0}, 0},
        {"a point inside", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(cZoneMan::SlabTouch(kUnitBox, c.p, c.q), c.touched) << c.what;
        EXPECT_EQ(cZoneMan::SlabTouch(kUnitBox, c.q, c.p), c.touched) << c.what << " (reversed)";
    }
}

TEST(ZoneBuckets, AddRemoveAndBadKeys)
{
    // Objects are destroyed in reverse order, so the table goes before a, b and c.
    cBaseEntity a, b, c;  // made first, so they outlive the table that lists them
    cZoneMan zones;
    int keys[] = {3, -1, 5000, ZONE_GLOBAL};
    zones.AddEnt(keys, 4, &a);
    zones.AddEnt(keys, 4, &b);
    zones.AddEnt(keys, 4, &c);
    // last is the index of the last entry, so 2 means three entries.
    EXPECT_EQ(zones.Bucket(3)->last, 2);
    EXPECT_EQ(zones.Bucket(ZONE_GLOBAL)->last, 2);
    // Key -1 has no bucket.
    EXPECT_EQ(zones.Bucket(-1), nullptr);

    // The last entry fills the hole; an absent entity changes nothing.
    zones.RemEnt(keys, 4, &a);
    cZoneBucket* g = zones.Bucket(ZONE_GLOBAL);
    ASSERT_EQ(g->last, 1);
    // Removing a from slot 0 moves c, the last entry, into its slot.
    EXPECT_EQ(g->items[0], &c);
    EXPECT_EQ(g->items[1], &b);
    zones.RemEnt(keys, 4, &a);
    EXPECT_EQ(g->last, 1);
    // Remove returns the number of entries left: 2 when a is absent, 1 once b is gone, and 0 for
    // an empty bucket.
    EXPECT_EQ(g->Remove(&a), 2);
    EXPECT_EQ(g->Remove(&b), 1);
    EXPECT_EQ(g->last, 0);

    cZoneBucket empty;
    EXPECT_EQ(empty.Remove(&a), 0);
    // An empty bucket has last at -1.
    EXPECT_EQ(empty.last, -1);
}

TEST(ZoneRay, FirstInBucketOrderWinsWithTheWholeSegment)
{
    cZoneMan zones;
    const float farBox[6] = {9, -1, -1, 11, 1, 1};
    const float nearBox[6] = {2, -1, -1, 4, 1, 1};
    cZoneProbe far(1, {9, 0, 0}), nearer(1, {2, 0, 0});
    // far enters first, so it is first in the global bucket.
    far.EnterZones(&zones, kGlobal, 1, farBox);
    nearer.EnterZones(&zones, kGlobal, 1, nearBox);

    tZoneQuery q{};
    // A length of 20 reaches both boxes.
    ASSERT_EQ(zones.RayHit({0, 0, 0}, {1, 0, 0}, q, 20, ZONERAY_MESH), 1);
    EXPECT_EQ(q.entity, &far);  // not the nearest: the first that hits
    EXPECT_EQ(q.point.x, 9);
    EXPECT_EQ(q.normal.z, 1);
    ASSERT_EQ(far.calls.size(), 1u);
    // The entity gets the whole segment from start to start plus direction times length, here
    // (0,0,0) to (20,0,0), not clipped to its box.
    EXPECT_EQ(far.calls[0].end.x, 20);  // unclipped
    EXPECT_EQ(far.calls[0].start.x, 0);
    EXPECT_EQ(far.calls[0].length, 20);
    EXPECT_EQ(far.calls[0].flags, ZONERAY_MESH);
    EXPECT_TRUE(nearer.calls.empty());

    // The far entity's box is not reached: the near one answers.
    q = {};
    // A length of 5 ends at x 5, short of farBox's min x of 9, so the slab test rejects far
    // without calling its RayHit.
    ASSERT_EQ(zones.RayHit({0, 0, 0}, {1, 0, 0}, q, 5, 0), 1);
    EXPECT_EQ(q.entity, &nearer);
    EXPECT_EQ(far.calls.size(), 1u);
}

TEST(ZoneRay, BoxTouchedButModelMissedGoesOn)
{
    cZoneMan zones;
    cZoneProbe miss(0), hit(1, {0, 0, 0});
    // miss enters first: its box is touched and its test runs and returns 0, so the search moves
    // on to hit.
    miss.EnterZones(&zones, kGlobal, 1, kUnitBox);
    hit.EnterZones(&zones, kGlobal, 1, kUnitBox);
    tZoneQuery q{};
    EXPECT_EQ(zones.RayHit({-5, 0, 0}, {1, 0, 0}, q, 10, 0), 1);
    EXPECT_EQ(q.entity, &hit);
    EXPECT_EQ(miss.calls.size(), 1u);

    // Nothing hit: the record keeps its entity and point.
    hit.answer = 0;
    q.entity = &miss;
    q.point = {7, 7, 7};
    // Without a hit, RayHit returns 0 and leaves q as it was.
    EXPECT_EQ(zones.RayHit({-5, 0, 0}, {1, 0, 0}, q, 10, 0), 0);
    EXPECT_EQ(q.entity, &miss);
    EXPECT_EQ(q.point.x, 7);
}

TEST(ZoneRay, FlagTwoSkipsTheNamedEntityEvenFromInside)
{
    cZoneMan zones;
    cZoneProbe self(1, {0, 0, 0});
    self.EnterZones(&zones, kGlobal, 1, kUnitBox);
    tZoneQuery q{};
    q.entity = &self;
    // The segment starts inside self's box, yet with ZONERAY_SKIP self is never asked.
    EXPECT_EQ(zones.RayHit({0, 0, 0}, {1, 0, 0}, q, 10, ZONERAY_SKIP), 0);
    EXPECT_TRUE(self.calls.empty());
    // Without the flag the named entity is only an output.
    EXPECT_EQ(zones.RayHit({0, 0, 0}, {1, 0, 0}, q, 10, 0), 1);
    // With a hit, the named entity is overwritten by the entity that was hit.
    EXPECT_EQ(q.entity, &self);
}

TEST(ZoneRay, ADestroyedEntityIsNeverReturned)
{
    cZoneMan zones;
    auto gone = std::make_unique<cZoneProbe>(1);
    cZoneProbe stays(1, {3, 0, 0});
    gone->EnterZones(&zones, kGlobal, 1, kUnitBox);
    stays.EnterZones(&zones, kGlobal, 1, kUnitBox);
    // Destroying an entity takes it out of its bucket, leaving only stays.
    gone.reset();
    EXPECT_EQ(zones.Bucket(ZONE_GLOBAL)->last, 0);
    tZoneQuery q{};
    EXPECT_EQ(zones.RayHit({-5, 0, 0}, {1, 0, 0}, q, 10, 0), 1);
    EXPECT_EQ(q.entity, &stays);

    // Entering again moves the entity instead of listing it twice.
    stays.EnterZones(&zones, kGlobal, 1, kUnitBox);
    EXPECT_EQ(zones.Bucket(ZONE_GLOBAL)->last, 0);
    // LeaveZones empties the bucket, so the next ray finds nothing.
    stays.LeaveZones();
    EXPECT_EQ(zones.Bucket(ZONE_GLOBAL)->last, -1);
    EXPECT_EQ(zones.RayHit({-5, 0, 0}, {1, 0, 0}, q, 10, 0), 0);
}

TEST(ZoneRay, AnEntityWithoutAModelReportsNoHit)
{
    cBaseEntity bare;
    tVector3 point = {7, 7, 7}, normal = {7, 7, 7};
    // Without a model the entity reports no hit and leaves both outputs untouched.
    EXPECT_EQ(bare.RayHit({-5, 0, 0}, {5, 0, 0}, 10, 1, &point, &normal), 0);
    EXPECT_EQ(point.x, 7);
    EXPECT_EQ(normal.x, 7);
}

}  // namespace

namespace {

// Tables and entities end in either order; the table never touches its entities.
TEST(ZoneTable, AnEntityOutlivingItsTableLeavesNothingBehind)
{
    auto zones = std::make_unique<cZoneMan>();
    auto early = std::make_unique<cZoneProbe>(1);
    cZoneProbe e(1);
    e.EnterZones(zones.get(), kGlobal, 1, kUnitBox);
    early->EnterZones(zones.get(), kGlobal, 1, kUnitBox);
    // An entity that ends before its table leaves the table's bucket.
    early.reset();
    // A serial other than the table's own is not live: a table is told apart by its serial as well
    // as its address.
    EXPECT_FALSE(cZoneMan::IsLive(zones.get(), zones->Serial() + 1));
    // e is still listed when its table is freed.
    zones.reset();
    e.LeaveZones();  // must not touch the freed table

    // A new table, even one at the old address, is joined afresh.
    zones = std::make_unique<cZoneMan>();
    e.EnterZones(zones.get(), kGlobal, 1, kUnitBox);
    // Only e is listed; nothing carries over from the freed table.
    EXPECT_EQ(zones->Bucket(ZONE_GLOBAL)->last, 0);
    tZoneQuery q{};
    EXPECT_EQ(zones->RayHit({-5, 0, 0}, {1, 0, 0}, q, 10, 0), 1);
    EXPECT_EQ(q.entity, &e);
}

}  // namespace

namespace {

// A unit cube that reports where a segment crosses its -X face.
class cCubeModel : public cOwnMeshModel {
public:
    cCubeModel() : cOwnMeshModel({-1, -1, -1}, {1, 1, 1}) {}
    int RayHit(const tVector3& a, const tVector3& b, int, int flags, tVector3* point, tVector3* normal,
               float*) override
    {
        lastFlags = flags;
        // Only a segment that starts left of x = -1 and reaches it hits, which means crossing the
        // -X face while moving toward +X. y and z are not bounded.
        if (!(a.x < -1 && b.x >= -1))
            return 0;
        // t is the fraction of the segment at x = -1; from -5 to 5 it is 0.4.
        float t = (-1 - a.x) / (b.x - a.x);
        *point = {-1, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
        *normal = {-1, 0, 0};
        return 1;
    }
    int lastFlags = -1;
};

TEST(EntityRay, RoundTripThroughATurnedAndMovedEntity)
{
    cBaseEntity e;
    auto* cube = new cCubeModel();
    e.m_model = cube;
    e.SetPos(10, 0, 0);
    e.Roll(90);  // local X now points down world -Y
    tVector3 point{}, normal{};
    // Relative to the entity the segment runs from (0,5,0) to (0,-5,0), which is local x from -5
    // to 5. It crosses the -X face at local x = -1, which is world y = 1, and the local -X normal
    // turns into world +Y.
    ASSERT_EQ(e.RayHit({10, 5, 0}, {10, -5, 0}, 10, ZONERAY_MESH, &point, &normal), 1);
    ExpectNear(point, {10, 1, 0});
    ExpectNear(normal, {0, 1, 0});
    // The flags reach the model unchanged.
    EXPECT_EQ(cube->lastFlags, ZONERAY_MESH);
    // From the far side the -X face is not crossed.
    EXPECT_EQ(e.RayHit({10, -5, 0}, {10, 5, 0}, 10, 0, &point, &normal), 0);
}

TEST_F(WorldTest, EntitiesJoinTheZonesWithAModelAndLeaveWhenDying)
{
    world.reset();
    // A harness made with true has a location and its zone table.
    world = std::make_unique<cWorldHarness>(true);
    ASSERT_NE(g_location, nullptr);
    cZoneBucket* global = g_location->zones->Bucket(ZONE_GLOBAL);
    cBaseEntity* bare = world->Spawn("cTestRock");
    cBaseEntity* rock = world->Spawn("cTestRock");
    ASSERT_TRUE(bare && rock);
    rock->m_model = new cCubeModel();
    // Only rock has a model, and after a frame only rock is in the global bucket.
    world->Frame();
    ASSERT_EQ(global->last, 0);
    EXPECT_EQ(global->items[0], rock);

    tZoneQuery q{};
    ASSERT_EQ(g_location->zones->RayHit({-5, 0, 0}, {1, 0, 0}, q, 10, ZONERAY_MESH), 1);
    EXPECT_EQ(q.entity, rock);
    // The hit is on the cube model's -X face.
    ExpectNear(q.point, {-1, 0, 0});

    rock->Die(nullptr);
    // The dying entity leaves the bucket during the next frame, and the same ray then misses.
    world->Frame();
    EXPECT_EQ(global->last, -1);
    q = {};
    EXPECT_EQ(g_location->zones->RayHit({-5, 0, 0}, {1, 0, 0}, q, 10, ZONERAY_MESH), 0);
}

}  // namespace
