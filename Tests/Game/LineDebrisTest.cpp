// The space dust against a view entity that moves, stands or turns, and what it hands the
// recording renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "LineDebris.h"
#include "Core/Exceptions.h"
#include "Core/Random.h"
#include "Support/FakeRender.h"
#include "Support/LogCapture.h"
#include "World/CameraControl.h"
#include "World/Entity.h"
#include "World/Location.h"

namespace {

tMatrix4 Identity(const tVector3& pos)
{
    // There is no rotation; the position sits in the last row, as the code's matrices use.
    return tMatrix4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {pos.x, pos.y, pos.z, 1}}};
}

// Turned about the up axis by an angle in degrees.
tMatrix4 Yawed(float degrees, const tVector3& pos)
{
    // 0.017453292 is π/180, turning degrees into radians.
    float a = degrees * 0.017453292f, c = std::cos(a), s = std::sin(a);
    // The rotation turns about y, so 90° maps the x row to (0, 0, -1).
    return tMatrix4{{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {pos.x, pos.y, pos.z, 1}}};
}

tVector3 ToWorld(const tMatrix4& m, const tVector3& p)
{
    // Only the 3×3 rotation is applied, not the translation, so the points stay relative to the
    // entity's position.
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0], p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2]};
}

bool Same(const tVector3& a, const tVector3& b, float eps = 1e-4f)
{
    // The tolerance is per axis; an eps of 0 demands exact equality.
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

bool OnSpawnGrid(const tVector3& p)
{
    for (float v : {p.x, p.y, p.z}) {
        float tenths = v * 10.0f;
        // Spawns come from (r % 1400 - 700) * 0.1, which gives -70.0 to 69.9 in steps of 0.1. The
        // bound of 69.95 and the check against whole tenths allow for float rounding.
        if (v < -70.0f || v > 69.95f || std::fabs(tenths - std::round(tenths)) > 1e-3f)
            return false;
    }
    return true;
}

class LineDebris : public ::testing::Test {
protected:
    // The generator is reseeded before constructing the dust, because construction draws every
    // spawn from g_random; this makes the streaks repeat from run to run.
    void SetUp() override
    {
        g_random.Seed(cRandom::DEFAULT_SEED);
        dust = std::make_unique<cLineDebris>();
        Place({10, 20, 30}, Identity({10, 20, 30}));
        g_viewEntity = &entity;
    }
    void TearDown() override { g_viewEntity = nullptr; }
    void Place(const tVector3& pos, const tMatrix4& mat)
    {
        entity.m_pos = pos;
        entity.m_world = mat;
    }
    std::vector<tVector3> Heads() const
    {
        std::vector<tVector3> h;
        // Index 0 of each streak is its head and index 1 its tail, as Draw's tail-to-head lines
        // confirm.
        for (const auto& s : dust->streaks)
            h.push_back(s[0]);
        return h;
    }
    cBaseEntity entity;
    std::unique_ptr<cLineDebris> dust;
};

TEST_F(LineDebris, StartsAsPointsOnTheSpawnGridFromTheSharedGenerator)
{
    for (const auto& s : dust->streaks) {
        EXPECT_TRUE(Same(s[0], s[1], 0));
        EXPECT_TRUE(OnSpawnGrid(s[0])) << s[0].x << " " << s[0].y << " " << s[0].z;
    }
    g_random.Seed(cRandom::DEFAULT_SEED);
    int r = Random15();
    // Reseeding and drawing once reproduces streak 0's x, which shows that x is the first value
    // taken from the generator.
    EXPECT_FLOAT_EQ(dust->streaks[0][0].x, float(r % 1400 - 700) * 0.1f) << "x is drawn first";
    EXPECT_FALSE(Same(dust->streaks[0][0], dust->streaks[1][0]));
}

TEST_F(LineDebris, MovementStretchesStreaksAndStandingStillShrinksThem)
{
    // The first step only records the position; with no motion yet, head and tail keep the same x.
    dust->SwapBuffers(0.02f);  // learns where the entity is
    EXPECT_EQ(Heads()[5].x, dust->streaks[5][1].x);
    for (int i = 1; i <= 5; ++i) {
        Place({10, 20, 30.0f + i * 0.5f}, Identity({10, 20, 30.0f + i * 0.5f}));
        dust->SwapBuffers(0.02f);
    }
    // Flying forward along +z: the dust streams backward, tails trailing behind the heads.
    int stretched = 0;
    // A tail counts as stretched when it lies more than 0.1 behind its head in +z.
    for (const auto& s : dust->streaks)
        stretched += s[1].z - s[0].z > 0.1f;
    EXPECT_GT(stretched, 250);

    // Standing: once the history has forgotten the motion, heads stay and tails reach them.
    for (int i = 0; i < 8; ++i)
        dust->SwapBuffers(0.02f);
    std::vector<tVector3> before = Heads();
    for (int i = 0; i < 150; ++i)
        dust->SwapBuffers(0.02f);
    std::vector<tVector3> after = Heads();
    for (int i = 0; i < cLineDebris::STREAKS; ++i) {
        EXPECT_TRUE(Same(before[i], after[i])) << i;
        EXPECT_TRUE(Same(dust->streaks[i][0], dust->streaks[i][1], 1e-3f)) << i;
    }
}

TEST_F(LineDebris, AnEntityAtTheOriginNeverMovesTheDust)
{
    Place({0, 0, 0}, Identity({0, 0, 0}));
    std::vector<tVector3> before = Heads();
    for (int i = 0; i < 20; ++i)
        dust->SwapBuffers(0.05f);
    EXPECT_EQ(dust->stepTime, 0.0f);
    std::vector<tVector3> after = Heads();
    for (int i = 0; i < cLineDebris::STREAKS; ++i)
        EXPECT_TRUE(Same(before[i], after[i], 0)) << i;
}

// Steps shorter than a millisecond only add to stepTime and record nothing in moveHistory.
TEST_F(LineDebris, StepsWaitForAMillisecondAndALongOneOvershootsTheTail)
{
    dust->SwapBuffers(0.02f);
    Place({11, 20, 30}, Identity({11, 20, 30}));
    dust->SwapBuffers(0.0004f);
    dust->SwapBuffers(0.0004f);
    EXPECT_FLOAT_EQ(dust->stepTime, 0.0008f) << "short frames add up";
    EXPECT_EQ(dust->moveHistory.Count(), 0);

    tVector3 old[cLineDebris::STREAKS][2];
    // This copies the whole streak array as it is, to compare every streak after the long step.
    std::memcpy(old, dust->streaks, sizeof old);
    dust->SwapBuffers(0.2992f);  // 0.3 s in all
    EXPECT_EQ(dust->stepTime, 0.0f);
    int checked = 0;
    for (int i = 0; i < cLineDebris::STREAKS; ++i) {
        tVector3 h = dust->streaks[i][0], t = dust->streaks[i][1];
        if (Same(h, t, 0))
            continue;  // respawned
        // Example: the entity moved +1 in x, so a head at 5 goes to 4; a tail at 6 then goes to 6
        // + 1.5·(4 − 6) = 3, past the head.
        EXPECT_TRUE(Same(h, Vec3Add(old[i][0], {-1, 0, 0}))) << i;
        // The tail went 1.5 times the way to the new head, past it.
        EXPECT_TRUE(Same(t, Vec3Add(old[i][1], Vec3Scale(Vec3Sub(h, old[i][1]), 1.5f)))) << i;
        ++checked;
    }
    EXPECT_GT(checked, 290);
}

// In a pure yaw nothing moves in the world: every head is rotated back by the turn, so its world
// position stays the same.
TEST_F(LineDebris, TurningInPlaceKeepsEveryHeadStillInTheWorld)
{
    dust->SwapBuffers(0.02f);
    std::vector<tVector3> world;
    for (const auto& h : Heads())
        world.push_back(ToWorld(entity.m_world, h));
    Place({10, 20, 30}, Yawed(30, {10, 20, 30}));
    dust->SwapBuffers(0.02f);
    int checked = 0;
    for (int i = 0; i < cLineDebris::STREAKS; ++i) {
        // Back from the world into the turned axes: the heads turn the other way.
        float a = 30 * 0.017453292f;
        tVector3 w = world[i];
        tVector3 expected = {std::cos(a) * w.x - std::sin(a) * w.z, w.y, std::sin(a) * w.x + std::cos(a) * w.z};
        // The dust lives in a cube of half-width 70 about the entity, the same bounds as the spawn
        // grid.
        if (std::fabs(expected.x) > 70 || std::fabs(expected.z) > 70)
            continue;  // turned out of the cube: respawned
        EXPECT_TRUE(Same(dust->streaks[i][0], expected, 1e-3f)) << i;
        EXPECT_TRUE(Same(ToWorld(entity.m_world, dust->streaks[i][0]), world[i], 1e-3f)) << i;
        ++checked;
    }
    EXPECT_GT(checked, 200);
}

TEST_F(LineDebris, AStreakLeavingTheCubeRespawnsWhole)
{
    dust->SwapBuffers(0.02f);
    dust->streaks[0][0] = dust->streaks[0][1] = {69.95f, 0, 0};
    dust->streaks[1][0] = dust->streaks[1][1] = {-20, 0, 0};
    // The entity moves 0.1 along -x, so the dust moves 0.1 along +x: streak 0 crosses x = 70.
    Place({9.9f, 20, 30}, Identity({9.9f, 20, 30}));
    // Streak 0 goes from 69.95 to 70.05 and must respawn as a point on the grid. Streak 1 moves
    // its head while its tail lags behind, so the two no longer match.
    dust->SwapBuffers(0.02f);
    EXPECT_TRUE(Same(dust->streaks[0][0], dust->streaks[0][1], 0));
    EXPECT_TRUE(OnSpawnGrid(dust->streaks[0][0]));
    EXPECT_NEAR(dust->streaks[1][0].x, -19.9f, 1e-4f) << "a streak inside stays";
    EXPECT_NE(dust->streaks[1][1].x, dust->streaks[1][0].x);
}

TEST_F(LineDebris, DrawsEveryStreakTailToHeadInTheCameraMatrix)
{
    // Constructing the fake renderer makes it the target that records the draw calls.
    cFakeRender render;
    dust->Draw();
    EXPECT_TRUE(render.lines3D.empty()) << "no location, no camera";

    auto* location = new cLocation;
    ASSERT_NE(location->camera, nullptr);
    // With these axes, the expected line matrix holds right (0, 0, 1) in row 0, direction (-1, 0,
    // 0) in row 2 and the position's z of 3 in row 3.
    location->camera->position = {1, 2, 3};
    location->camera->right = {0, 0, 1};
    location->camera->up = {0, 1, 0};
    location->camera->direction = {-1, 0, 0};
    // The tail is set apart from the head, so the line's p0 can be told to be the tail.
    dust->streaks[7][1] = {1, 1, 1};
    dust->Draw();
    delete location;
    ASSERT_EQ(render.lines3D.size(), size_t(cLineDebris::STREAKS));
    const auto& line = render.lines3D[7];
    EXPECT_TRUE(Same(line.p0, {1, 1, 1}, 0));
    EXPECT_TRUE(Same(line.p1, dust->streaks[7][0], 0));
    // The tail is dim grey and the head white, at the same alpha.
    EXPECT_EQ(line.colour0, 0x7F202020u);
    EXPECT_EQ(line.colour1, 0x7FFFFFFFu);
    EXPECT_EQ(line.world.m[0][2], 1.0f);
    EXPECT_EQ(line.world.m[2][0], -1.0f);
    EXPECT_EQ(line.world.m[3][2], 3.0f);
    // Draw only queues the lines, and the caller must call FlushLines3D.
    EXPECT_EQ(render.lineFlushes, 0) << "the caller flushes";
}

TEST_F(LineDebris, NoViewEntityNoStep)
{
    g_viewEntity = nullptr;
    dust->SwapBuffers(0.5f);
    // Without a view entity, SwapBuffers neither records a position nor accumulates time.
    EXPECT_EQ(dust->lastPos.x, 0.0f);
    EXPECT_EQ(dust->stepTime, 0.0f);
}

TEST(FastCircularList, AveragesTheLastSevenOfEight)
{
    // A list of size n holds n − 1 entries: appending 1 to 10 keeps 4 to 10, whose mean is 7.
    cFastCircularList list(8);
    for (int i = 1; i <= 10; ++i)
        list.Append({float(i), 0, 0});
    EXPECT_EQ(list.Count(), 7);
    EXPECT_FLOAT_EQ(list.Average().x, 7.0f);  // 4 to 10
    cFastCircularList one(1);
    one.Append({5, 5, 5});
    EXPECT_EQ(one.Average().x, 0.0f) << "keeps nothing, divides by nothing";
}

TEST(FastCircularList, ASizeNotAPowerOfTwoIsFatal)
{
    for (int size : {0, 3, 6, 12, -8, 0x7FFFFFFF}) {
        cLogCapture capture;
        // Each size that is not a power of two, zero and negatives included, logs the message and
        // then throws cFatalError.
        EXPECT_THROW(cFastCircularList list(size), cFatalError) << size;
        EXPECT_NE(capture.DebugText().find("Fast Circular List Size Should Be A Power Of Two\n"), std::string::npos);
    }
    for (int size : {1, 2, 8, 64})
        EXPECT_NO_THROW(cFastCircularList list(size)) << size;
}

}  // namespace
