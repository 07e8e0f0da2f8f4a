// Turning an entity about its own axes and setting its orientation, with and without a body.
#include "World/Entity.h"
#include "World/Phys.h"

#include <gtest/gtest.h>

namespace {

// Each component may differ from the expected value by up to 1e-5. The label is attached to every
// failure, so a failing row of a case table can be told apart.
void ExpectVec(const tVector3& v, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

// Reads row `row` of the 3x3 matrix as a vector. The body checks below compare row 0 with the X
// axis and row 2 with the Z axis.
void ExpectRow(const tMatrix3& m, int row, float x, float y, float z, const char* what)
{
    ExpectVec(tVector3{m.m[row][0], m.m[row][1], m.m[row][2]}, x, y, z, what);
}

// Each case turns a fresh entity by 90 once. Roll 90 sends X to (0,-1,0) and Y to (1,0,0) and
// leaves Z alone. Pitch 90 leaves Y and yaw 90 leaves X.
TEST(EntityMotion, QuarterTurnsWithoutABody)
{
    struct {
        const char* what;
        // A pointer to member lets one loop drive Roll, Pitch and Yaw with the same float
        // argument.
        void (cBaseEntity::*turn)(float);
        tVector3 x, y, z;
    } cases[] = {
        {"roll", &cBaseEntity::Roll, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {"pitch", &cBaseEntity::Pitch, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {"yaw", &cBaseEntity::Yaw, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    };
    for (auto& c : cases) {
        // A new entity per case keeps turns from adding up. The four-roll check below shows that a
        // new entity's X and Y axes start at (1,0,0) and (0,1,0).
        cBaseEntity e;
        (e.*c.turn)(90);
        ExpectVec(e.m_axisX, c.x.x, c.x.y, c.x.z, c.what);
        ExpectVec(e.m_axisY, c.y.x, c.y.y, c.y.z, c.what);
        ExpectVec(e.m_axisZ, c.z.x, c.z.y, c.z.z, c.what);
    }

    // Turns compose about the axes as they stand: four quarter rolls come home.
    cBaseEntity e;
    // Four quarter rolls make 360, so X and Y must return to where they started.
    for (int i = 0; i < 4; ++i)
        e.Roll(90);
    ExpectVec(e.m_axisX, 1, 0, 0, "four rolls");
    ExpectVec(e.m_axisY, 0, 1, 0, "four rolls");
}

// Once m_phys is set, Roll turns the body's orientation matrix instead of the entity's axes. The
// rows it yields match the axes that roll 90 gives an entity without a body.
TEST(EntityMotion, WithABodyTheBodyTurnsAndTheAxesWait)
{
    cBaseEntity e;
    e.m_phys = new cPhysObj();
    e.Roll(90);
    ExpectVec(e.m_axisX, 1, 0, 0, "axes untouched");
    ExpectRow(e.m_phys->Orient(), 0, 0, -1, 0, "body row 0");
    ExpectRow(e.m_phys->Orient(), 1, 1, 0, 0, "body row 1");
    ExpectRow(e.m_phys->Orient(), 2, 0, 0, 1, "body row 2");
}

// SetOrientation takes pitch, yaw and roll in that order. The last case shows that roll is applied
// before yaw.
TEST(EntityMotion, SetOrientationFillsAxesMatrixAndBody)
{
    struct {
        const char* what;
        float p, y, r;
        tVector3 x, yAxis, z;
    } cases[] = {
        {"none", 0, 0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"yaw 90", 0, 90, 0, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"pitch 90", 90, 0, 0, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"roll 90", 0, 0, 90, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        // Roll first, then pitch, then yaw.
        {"roll then yaw", 0, 90, 90, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    };
    // The outer loop runs every case twice, once without a body and once with one, so the same
    // axes must come out either way.
    for (int body = 0; body < 2; ++body)
        for (auto& c : cases) {
            cBaseEntity e;
            if (body)
                e.m_phys = new cPhysObj();
            // The position is set before the orientation. The checks below expect SetOrientation
            // to keep it in row 3 of m_world and to put it on the body.
            e.SetPos(3, 4, 5);
            e.SetOrientation(c.p, c.y, c.r);
            ExpectVec(e.m_axisX, c.x.x, c.x.y, c.x.z, c.what);
            ExpectVec(e.m_axisY, c.yAxis.x, c.yAxis.y, c.yAxis.z, c.what);
            ExpectVec(e.m_axisZ, c.z.x, c.z.y, c.z.z, c.what);
            // Row 2 of m_world holds the Z axis, row 3 holds the position (y = 4 at column 1), and
            // m[3][3] is 1.
            EXPECT_FLOAT_EQ(e.m_world.m[2][0], e.m_axisZ.x) << c.what;
            EXPECT_FLOAT_EQ(e.m_world.m[3][1], 4) << c.what;
            EXPECT_FLOAT_EQ(e.m_world.m[3][3], 1) << c.what;
            if (body) {
                ExpectRow(e.m_phys->Orient(), 0, c.x.x, c.x.y, c.x.z, c.what);
                ExpectRow(e.m_phys->Orient(), 2, c.z.x, c.z.y, c.z.z, c.what);
                ExpectVec(e.m_phys->Pos(), 3, 4, 5, c.what);
            }
        }
}

// Notes the torques it is given.
class cTorqueBody : public cPhysObj {
public:
    // The comma expression stores the torque and counts the call in one statement.
    void AddRotation(const tVector3& t) override { last = t, ++count; }
    tVector3 last{};
    int count = 0;
};

// AddRot on an entity without a body must be harmless. With a body it makes exactly one
// AddRotation call carrying the three values unchanged.
TEST(EntityMotion, AddRotGoesToTheBodyOnly)
{
    cBaseEntity bare;
    bare.AddRot(1, 2, 3);  // nothing to turn, nothing to fail
    cBaseEntity e;
    auto* body = new cTorqueBody();
    e.m_phys = body;
    e.AddRot(1, 2, 3);
    EXPECT_EQ(body->count, 1);
    ExpectVec(body->last, 1, 2, 3, "torque");
}

// Without a body the setter does nothing, both damping getters report -1 and GetMaxSpeedByDamping
// reports 0. With a body, m_maxSpeed 100 and linear damping 0.5 give 200.
TEST(EntityMotion, DampingNeedsABody)
{
    cBaseEntity e;
    e.SetLinearDumping(0.5f);
    e.m_maxSpeed = 100;
    EXPECT_EQ(e.GetLinearDumping(), -1.0f);
    EXPECT_EQ(e.GetAngularDumping(), -1.0f);
    EXPECT_EQ(e.GetMaxSpeedByDamping(), 0.0f);
    e.m_phys = new cPhysObj();
    e.SetLinearDumping(0.5f);
    e.SetAngularDumping(0.25f);
    EXPECT_EQ(e.GetLinearDumping(), 0.5f);
    EXPECT_EQ(e.GetAngularDumping(), 0.25f);
    EXPECT_EQ(e.GetMaxSpeedByDamping(), 200.0f);
}

}  // namespace
