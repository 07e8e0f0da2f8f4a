// Ship steering: arrival, thrust and brake, turning and banking, evasion, paths and node chains.
#include "Core/File.h"
#include "Core/Random.h"
#include "NodeFile.h"
#include "ShipFixture.h"
#include "Support/LogCapture.h"
#include "World/InfoNodes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Multiplying by this turns degrees into radians, and dividing by it turns radians back into
// degrees.
const float kDeg = 0.017453292f;

// Adds node loading and a copy of a ship's path to the ship fixture.
class SteeringTest : public ShipWorldTest {
protected:
    // Copies the bytes into a heap block one byte longer than the data, opens a memory file over
    // the block, and returns what the location's LoadInfo returns.
    int LoadNodes(const std::string& bytes)
    {
        char* block = static_cast<char*>(std::malloc(bytes.size() + 1));
        std::memcpy(block, bytes.data(), bytes.size());
        cMemFile f;
        f.Open(block, int(bytes.size()));
        return g_location->LoadInfo(&f);
    }
    std::vector<tVector3> Path(cObjShip* s) { return s->m_path; }
};

// Each case places a ship on a leg toward (0, 0, 100), runs one MoveTo step, and checks the
// reached flag, the thrust along z, the next-leg turn flag and the distance to the target.
TEST_F(SteeringTest, ArrivalThrustAndBrake)
{
    struct Case {
        const char* what;
        float z;           // position on the leg from 0 to 100
        uint32_t ctrl, brain;
        float speed;       // along the nose
        bool reached;
        float forceZ;      // in thrust units
        // Whether the step set BRAIN_LEG_8, the early turn onto the next leg.
        bool nextLegTurn;
    };
    const Case cases[] = {
        {"on the way", 50, 0, 0, 0, false, 1, false},
        {"within trgReach", 85, 0, 0, 0, true, 0, false},
        {"leg passed", 120, 0, 0, 0, true, 0, false},
        {"formation slot within 10 trgReach", -90, SHIPCTRL_TO_SLOT, 0, 0, true, 0, false},
        {"formation slot beyond 10 trgReach", -150, SHIPCTRL_TO_SLOT, 0, 0, false, 1, false},
        {"next leg within 50", 60, 0, BRAIN_NEXT_LEG, 0, false, 1, true},
        {"next leg beyond 50", 40, 0, BRAIN_NEXT_LEG, 0, false, 1, false},
        {"next leg, no early alignment", 60, 0, BRAIN_NEXT_LEG | BRAIN_FLAGS_NOALLIGNAX, 0, false, 1, false},
        {"above top speed brakes", 50, 0, 0, 150, false, -1, false},
        {"hurry: three times thrust and cap", 50, SHIPCTRL_HURRY, 0, 150, false, 3, false},
    };
    for (const Case& c : cases) {
        cObjShip* s = NewShip();
        // Formation cases start behind the origin, so the leg begins at the ship itself; every
        // other case begins the leg at the origin.
        s->m_legStart = {0, 0, c.z < 0 ? c.z : 0};
        s->m_targetPoint = {0, 0, 100};
        s->SetPos({0, 0, c.z});
        s->m_ctrlFlags |= c.ctrl;
        s->m_brainFlags = c.brain;
        // The velocity and the stored speed are set to the same value, so the brake and hurry
        // cases see the ship moving along its nose.
        Body(s)->Vel() = {0, 0, c.speed};
        Body(s)->speed = c.speed;
        s->MoveTo(0.02f);
        EXPECT_EQ((s->m_brainFlags & SHIPBRAIN_REACHED) != 0, c.reached) << c.what;
        // The expected force is the case's factor times the ship's thrust: 1 for full thrust, 0
        // once reached, -1 to brake above top speed, and 3 when hurrying.
        EXPECT_NEAR(Force(s).z, c.forceZ * s->thrust, 1e-3f) << c.what;
        EXPECT_EQ((s->m_brainFlags & BRAIN_LEG_8) != 0, c.nextLegTurn) << c.what;
        // For example, z = 120 gives 20 and z = -150 gives 250, since the distance is taken from
        // the target point whichever side the ship is on.
        EXPECT_NEAR(s->targetDist, std::fabs(100 - c.z), 1e-3f) << c.what;
    }
}

// Limited turns grow the smoothing factor by 30 % a frame, a target straight behind turns the
// nose about up + right, and an aligned ship drops the factor back to 0.1.
TEST_F(SteeringTest, TurningTowardTheTargetPoint)
{
    struct Case {
        const char* what;
        tVector3 target;
        uint32_t ctrl;
        float factorAfter;  // the smoothing factor after one call from 0.1
        float angle;        // degrees the nose turns
        bool aligned;
    };
    // The 9-degree case counts as aligned yet still turns by the full 3-degree step, while the
    // 1-degree case turns by only 0.13 degree.
    const Case cases[] = {
        {"straight ahead", {0, 0, 100}, 0, 0.1f, 0, true},
        {"straight behind", {0, 0, -100}, 0, 0.13f, 0.13f * 3.0f, false},
        {"to the side", {100, 0, 0}, 0, 0.13f, 0.13f * 3.0f, false},
        {"to the side under autopilot", {100, 0, 0}, SHIPCTRL_AUTOPILOT, 0.13f, 0.13f * 1.0f, false},
        {"inside the firing cone", {0, std::tan(9 * kDeg) * 100, 100}, 0, 0.13f, 0.13f * 3.0f, true},
        {"nearly there", {0, std::tan(1 * kDeg) * 100, 100}, 0, 0.13f, 0.13f * 1.0f, true},
    };
    for (const Case& c : cases) {
        cObjShip* s = NewShip();
        s->m_brainFlags |= BRAIN_FLAGS_NOBANCK;
        s->m_ctrlFlags |= c.ctrl;
        s->m_targetPoint = c.target;
        s->FaceTarget(0.02f);  // 150 degrees a second: at most 3 degrees times the factor
        tVector3 f = Row(s, 2);
        // The ship starts with its nose along +z, so the arccosine of the nose row's z component
        // gives how far it turned.
        EXPECT_NEAR(std::acos(std::min(1.0f, f.z)) / kDeg, c.angle, 1e-2f) << c.what;
        EXPECT_NEAR(s->m_turnTuning, c.factorAfter, 1e-5f) << c.what;
        EXPECT_EQ((s->m_brainFlags & SHIPBRAIN_ALIGNED) != 0, c.aligned) << c.what;
        // For a target straight behind, the nose must swing equally toward +x and -y.
        if (c.target.z < 0) {
            EXPECT_GT(f.x, 0.0f) << "about up + right the nose swings to +x and -y";
            EXPECT_NEAR(f.x, -f.y, 1e-5f) << c.what;
        }
    }

    cObjShip* s = NewShip();
    s->m_targetPoint = {0, 0, -100};
    s->m_brainFlags |= BRAIN_FLAGS_NOBANCK;
    float expect = 0.1f;
    // The factor grows 1.3 times per call and is capped at 0.9: 0.1, 0.13, 0.169 and so on, until
    // the ninth call would give about 1.06 and is held at 0.9.
    for (int i = 0; i < 12; ++i) {
        s->FaceTarget(0.02f);
        expect = std::min(0.9f, expect * 1.3f);
        EXPECT_NEAR(s->m_turnTuning, expect, 1e-5f) << i;
    }
    // Putting the target 50 units along the current nose makes the ship aligned, so the factor
    // drops back to 0.1.
    s->m_targetPoint = Vec3Add(s->m_pos, Vec3Scale(Row(s, 2), 50.0f));
    s->FaceTarget(0.02f);
    EXPECT_FLOAT_EQ(s->m_turnTuning, 0.1f);
}

// At the turn limit the ship also rolls, at most half its turn rate, and stays a rotation.
TEST_F(SteeringTest, ALimitedTurnBanks)
{
    cObjShip* s = NewShip();
    // A target up and to the side needs a turn limited by the frame step, and that is the case in
    // which the ship banks.
    s->m_targetPoint = {100, 100, 10};
    s->FaceTarget(0.02f);
    tVector3 r = Row(s, 0), u = Row(s, 1), f = Row(s, 2);
    EXPECT_GT(std::fabs(u.x), 1e-3f) << "rolled";
    EXPECT_NEAR(Vec3Dot(r, u), 0.0f, 1e-5f);
    EXPECT_NEAR(Vec3Dot(u, f), 0.0f, 1e-5f);
    EXPECT_NEAR(Vec3LengthSq(u), 1.0f, 1e-5f);
    // The bound allows the 0.39-degree turn (0.13 of 3 degrees) plus a roll of at most 1.5
    // degrees, half the 3-degree frame step.
    EXPECT_LT(std::acos(Vec3Dot(u, g_vecAxisY)) / kDeg, 0.39f + 1.5f + 1e-3f);
}

// Aligned behind a rolled leader, the wingman rolls to the leader's up: accelerating, then
// braking, never faster than the body turns, and it stops there.
TEST_F(SteeringTest, LeaderRollComesToRest)
{
    cObjShip* leader = NewShip();
    // The leader is rolled 30 degrees about its nose by turning its right and up axes within the
    // xy plane.
    const float a = 30 * kDeg;
    leader->m_phys->SetAxisX({std::cos(a), -std::sin(a), 0});
    leader->m_phys->SetAxisY({std::sin(a), std::cos(a), 0});
    cObjShip* s = NewShip();
    s->leader = leader;
    s->m_ctrlFlags |= SHIPCTRL_ROLL_LEADER;
    s->m_targetPoint = {0, 0, 100};
    float limit = Body(s)->maxTurnRate;
    float left = 30.0f;
    // Over 300 frames the roll rate stays within the body's turn rate, and the angle between the
    // two up axes never grows.
    for (int i = 0; i < 300; ++i) {
        s->FaceTarget(0.02f);
        EXPECT_LE(std::fabs(s->rollRate), limit + 1e-5f);
        float now = std::acos(std::min(1.0f, Vec3Dot(Row(s, 1), Row(leader, 1)))) / kDeg;
        EXPECT_LE(now, left + 1e-3f) << i;
        left = now;
    }
    // acos(0.99) is about 8.1 degrees, so the wingman can stop short of the leader's roll by up to
    // that much.
    EXPECT_LT(left, 8.2f) << "within the controller's dead band of acos(0.99)";
    ExpectVec(Row(s, 2), 0, 0, 1, "the nose stays");
}

TEST_F(SteeringTest, EvasionAndTheReturnToTheAttack)
{
    struct Case {
        const char* what;
        float targetDist;
        bool outOfEnergy;
        bool evades;
    };
    // A ship evades when the target point is strictly nearer than 75 units, or when it is out of
    // energy at any distance.
    const Case cases[] = {
        {"within 75 units of the target point", 74.0f, false, true},
        {"out of energy", 500.0f, true, true},
        {"far, with energy", 500.0f, false, false},
        {"exactly 75 units", 75.0f, false, false},
    };
    for (const Case& c : cases) {
        cObjShip* s = NewShip();
        s->SetPos({10, 20, 30});
        s->m_ctrlFlags = SHIPCTRL_ATTACKING;
        s->targetDist = c.targetDist;
        if (c.outOfEnergy)
            s->m_brainFlags |= SHIPBRAIN_NO_ENERGY;
        s->FlyShip(0.02f);
        EXPECT_EQ((s->m_ctrlFlags & SHIPCTRL_EVADING) != 0, c.evades) << c.what;
        if (!c.evades)
            continue;
        ASSERT_EQ(s->PathCount(), 2) << c.what;
        // The evasion point lies 825 units along +x and 200 along +z from the ship's position.
        ExpectVec(Path(s)[1], 10 + 825, 20, 30 + 200, c.what);
        EXPECT_TRUE(s->m_ctrlFlags & SHIPCTRL_PATH) << c.what;
    }

    // The evasion path ends: the attack target is taken again; a dying one is not.
    for (bool dying : {false, true}) {
        cObjShip* s = NewShip();
        cObjShip* enemy = NewShip();
        if (dying)
            enemy->m_flags |= ENTF_DYING;
        s->attackTarget.Set(enemy);
        s->m_ctrlFlags = SHIPCTRL_ATTACKING | SHIPCTRL_EVADING;
        // The evasion path has ended, so the next FlyShip call should clear the evasion and
        // aligned flags and take up the attack again.
        s->m_brainFlags |= BRAIN_PATH_ENDED | SHIPBRAIN_ALIGNED;
        s->FlyShip(0.02f);
        EXPECT_FALSE(s->m_ctrlFlags & SHIPCTRL_EVADING);
        EXPECT_FALSE(s->m_brainFlags & SHIPBRAIN_ALIGNED);
        EXPECT_EQ(s->GetTargetEntity(), dying ? nullptr : enemy);
    }
}

// The obstacle ray: a hit turns the ship aside 825 units from the hit point; a clear ray is
// asked again only a second later.
TEST_F(SteeringTest, ObstacleRayAtMostOnceASecond)
{
    cObjShip* s = NewShip();
    s->m_ctrlFlags = SHIPCTRL_ATTACKING;
    s->targetDist = 1000.0f;
    // A clear ray at time 5 moves the next check to 6.
    g_gameTime = 5.0f;
    s->FlyShip(0.02f);
    EXPECT_FLOAT_EQ(s->nextObstacleCheck, 6.0f);
    EXPECT_FALSE(s->m_ctrlFlags & SHIPCTRL_EVADING);

    cBaseEntity* rock = world->Spawn("cTestRock");
    // The rock's sphere, of radius 10 at z = 100, blocks the ship's straight line along +z.
    cWorldHarness::MakeBody(rock, 100.0f, 10.0f, {0, 0, 100}, {0, 0, 0});
    world->Frame();  // into the zones
    s->SetPos({0, 0, 0});
    // At 5.5 the second since the last check has not passed, so the rock goes unseen.
    g_gameTime = 5.5f;
    s->FlyShip(0.02f);
    EXPECT_FALSE(s->m_ctrlFlags & SHIPCTRL_EVADING) << "not asked again within the second";
    g_gameTime = 6.5f;
    s->FlyShip(0.02f);
    ASSERT_TRUE(s->m_ctrlFlags & SHIPCTRL_EVADING);
    ASSERT_EQ(s->PathCount(), 2);
    // The ray hits the rock's near surface at z = 90, and the evasion point lies 825 units aside
    // of it along x.
    ExpectVec(Path(s)[1], 825, 0, 90, "aside of the hit point");
}

TEST_F(SteeringTest, PathsFromPointsAndRandomSteps)
{
    cObjShip* s = NewShip();
    s->SetPos({1, 2, 3});
    // The path begins with the ship's own position, then (4, 5, 6), then the point added after it.
    s->SetPathTarget(4, 5, 6);
    s->AddPathPath({7, 8, 9});
    ASSERT_EQ(s->PathCount(), 3);
    ExpectVec(Path(s)[0], 1, 2, 3, "from where the ship is");
    EXPECT_FALSE(s->m_brainFlags & BRAIN_PATH_ENDED);
    EXPECT_TRUE(s->m_brainFlags & SHIPBRAIN_REACHED) << "the follower takes the first leg at once";
    EXPECT_TRUE(s->m_ctrlFlags & SHIPCTRL_PATH);

    // Replaying the same seed with a separate cRandom predicts each step: three draws per step, in
    // x, y, z order.
    g_random.Seed(1234);
    s->GenerateRandomPath();
    cRandom same(1234);
    // The random path replaces the three points above: one start point plus five steps.
    ASSERT_EQ(s->PathCount(), 6);
    for (int i = 1; i < 6; ++i) {
        tVector3 step = Vec3Sub(Path(s)[size_t(i)], Path(s)[size_t(i - 1)]);
        float x = float(same.Next() % 700 - 350);
        float y = float(same.Next() % 700 - 350);
        float z = float(same.Next() % 700 - 350);
        ExpectVec(step, x, y, z, "x, then y, then z");
    }
}

TEST_F(SteeringTest, NodeChainsEndAtLoopsAndBadLinks)
{
    // Nodes a, b and c are indices 0 to 2 and chain in order until c's -1 ends the chain; loop (3)
    // and loop2 (4) point at each other; bad (5) points at 99, which is not a node.
    ASSERT_EQ(LoadNodes(NodeFile({{"a", 1, 0, 0, 100, 0},
                                  {"b", 2, 0, 0, 200, 0},
                                  {"c", -1, 0, 0, 300, 0},
                                  {"loop", 4, 1, 0, 0, 0},
                                  {"loop2", 3, 2, 0, 0, 0},
                                  {"bad", 99, 3, 0, 0, 0}})),
              1);
    struct Case {
        const char* start;
        int points;  // with the ship's own position
        const char* log;
    };
    // The chain from a gives the ship plus three nodes, from loop the ship plus two nodes before
    // node 3 would repeat, and from bad the ship plus bad itself; an unknown name gives no path.
    const Case cases[] = {
        {"a", 4, nullptr},
        {"loop", 3, "node 3 repeats"},
        {"bad", 2, "next node 99"},
        {"nowhere", 0, nullptr},
    };
    for (const Case& c : cases) {
        cLogCapture log;
        cObjShip* s = NewShip();
        s->DoPathFrom(c.start);
        EXPECT_EQ(s->PathCount(), c.points) << c.start;
        if (c.log)
            EXPECT_NE(log.FileText().find(c.log), std::string::npos) << c.start;
    }
    cObjShip* s = NewShip();
    // SetNodTarget only stores the index and builds no path.
    s->SetNodTarget(42);
    EXPECT_EQ(s->m_nodTarget, 42);
    EXPECT_EQ(s->PathCount(), 0);
}

}  // namespace
