// Camera controllers: follow distances, third-person focus, the slide's arrival event,
// the lock, and the shake's envelope from the engine's generator.
#include "WorldFixture.h"
#include "Core/Random.h"
#include "World/CameraControl.h"

#include <cmath>

namespace {

using CameraTest = WorldTest;

TEST_F(CameraTest, FollowKeepsBetweenNearAndFar)
{
    cBaseEntity target;
    target.SetPos(0, 0, 0);
    struct {
        float start, after;
    } rows[] = {{100, 70}, {30, 50}, {60, 60}};
    for (auto& r : rows) {
        cCameraFollow cam;
        cam.SetEntity(&target);
        cam.position = {0, 0, -r.start};
        cam.Update(0.1f);
        EXPECT_NEAR(cam.position.z, -r.after, 1e-4f) << r.start;
        EXPECT_NEAR(cam.direction.z, 1.0f, 1e-6f);
        EXPECT_NEAR(cam.lookAt.z, cam.position.z + 1, 1e-4f);
    }
    cCameraFollow cam;  // on top of the entity: looks where it looked, no NaN
    cam.SetEntity(&target);
    cam.lookAt = {0, 0, 5};
    cam.Update(0.1f);
    EXPECT_TRUE(std::isfinite(cam.position.z));
}

TEST_F(CameraTest, ThirdPersonFocusIsBoundedAndNonShipsAreLevel)
{
    cBaseEntity e;
    e.SetPos(0, 0, 0);
    cCameraTurret cam;
    cam.SetEntity(&e);
    cam.focusDist = 100;
    // With focusDist 100 this update puts the eye 50 units behind the entity, straight along -z.
    cam.Update(0.5f);
    EXPECT_NEAR(cam.position.z, -50.0f, 1e-4f);
    EXPECT_NEAR(cam.position.x, 0.0f, 1e-6f) << "no steering lag for a non-ship";
    EXPECT_NEAR(cam.position.y, 0.0f, 1e-6f);

    auto* ship = new cFakeShip(0, 0, 0);
    auto* far = new cFakeShip(1, 0, 0);
    Manager().AddManaged(ship);
    Manager().AddManaged(far);
    ship->steer[0] = 0.5f;
    ship->steer[2] = 0.0f;
    far->SetPos(0, 0, 5000);
    ship->SetTarget(far);
    cam.SetEntity(ship);
    ASSERT_EQ(cam.flags, CAMF_SHIP);
    float last = cam.focusDist;
    // The target 5000 units ahead pulls the focus out: each one-second update may add at most 200,
    // and the focus stops at 1000.
    for (int i = 0; i < 20; ++i) {
        cam.Update(1.0f);
        EXPECT_LE(cam.focusDist - last, 200.0f + 1e-3f);
        EXPECT_LE(cam.focusDist, 1000.0f);
        last = cam.focusDist;
    }
    EXPECT_EQ(cam.focusDist, 1000.0f);
    // The sideways lag comes from steer[0]: 0.5 × 18 = 9 units along x.
    EXPECT_NEAR(cam.position.x, 18.0f * 0.5f, 1e-4f);
}

// The turret camera comes in front of a mesh that stands between it and its near point.
TEST_F(CameraTest, TurretStopsInFrontOfAnObstacle)
{
    world.reset();
    world = std::make_unique<cWorldHarness>(true);
    cMeshFolder folder({{"Meshes/cube.zdm", CubeMeshFile(5)}});
    cBaseEntity* e = world->Spawn();
    cCameraTurret cam;
    cam.SetEntity(e);
    cam.focusDist = 100;
    cam.Update(0.5f);
    EXPECT_NEAR(cam.position.z, -50.0f, 1e-4f) << "nothing in the way";

    cBaseEntity* wall = world->Spawn();
    wall->SetModel("cube.zdm");
    // CubeMeshFile(5) puts the faces 5 units from the centre, so the face towards the entity lies
    // at -25 + 5 = -20, between it and the eye's -50.
    wall->SetPos(0, 0, -25);
    world->Frame();
    cam.Update(0.5f);
    EXPECT_NEAR(cam.position.z, -18.0f, 1e-4f) << "two units in front of the face at -20";
    EXPECT_NEAR(cam.lookAt.z, -17.0f, 1e-4f);
}

TEST_F(CameraTest, SlidePostsArrivalEveryUpdate)
{
    cLocation* loc = MakeLocation();
    ASSERT_NE(loc, nullptr);
    cBaseEntity e;
    e.SetPos(0, 0, 100);
    cCameraSlide cam;
    cam.SetEntity(&e);
    cam.SetParam1({10, 0, 0});
    cam.SetParam2(100);
    // At a speed of 100 from param2, 0.05 s moves the eye 5 units towards param1's (10, 0, 0).
    cam.Update(0.05f);
    EXPECT_NEAR(cam.position.x, 5.0f, 1e-4f);
    EXPECT_EQ(gEventFlags & 1, 0);
    // Within one step of the goal the eye no longer moves and raises bit 1; the flags are cleared
    // each time to show that it is posted again on every update.
    cam.position = {9.5f, 0, 0};
    for (int i = 0; i < 2; ++i) {
        gEventFlags = 0;
        cam.Update(0.05f);
        EXPECT_EQ(gEventFlags & 1, 1);
        EXPECT_EQ(cam.position.x, 9.5f);
    }
}

TEST_F(CameraTest, ShakeEnvelopeAndLock)
{
    cFakeShip ship(0, 0, 0);
    cCameraControl cam;
    g_random.Seed(cRandom::DEFAULT_SEED);
    cam.Shake(1.0f);
    EXPECT_EQ(cam.flags & CAMF_SHAKING, CAMF_SHAKING);
    std::vector<float> offsets;
    int frames = 0;
    // The axes are reset before each step, so every offset is that frame's shake alone; the frame
    // cap keeps a shake that never ends from looping forever.
    while ((cam.flags & CAMF_SHAKING) && frames < 1000) {
        cam.direction = g_vecAxisZ;
        cam.up = g_vecAxisY;
        cam.right = g_vecAxisX;
        cam.AppEffects(1.0f / 60);
        offsets.push_back(std::fabs(cam.direction.x) + std::fabs(cam.direction.y));
        ++frames;
    }
    EXPECT_NEAR(frames / 60.0f, 1.0f, 0.25f) << "a shake of 1 ends after about a second";
    EXPECT_LT(offsets.front(), 1e-3f);
    float peak = 0;
    size_t peakAt = 0;
    for (size_t i = 0; i < offsets.size(); ++i)
        if (offsets[i] > peak)
            peak = offsets[i], peakAt = i;
    // The envelope rises from near zero, peaks in the middle three fifths and fades, with the peak
    // offset under 0.03.
    EXPECT_GT(peakAt, offsets.size() / 5);
    EXPECT_LT(peakAt, offsets.size() * 4 / 5);
    EXPECT_LT(peak, 0.03f);

    // The same seed draws the same shake.
    g_random.Seed(cRandom::DEFAULT_SEED);
    cCameraControl again;
    again.Shake(1.0f);
    again.AppEffects(1.0f / 60);
    // Reseeding and clearing flags and shake start cam like the fresh camera, so both draw the
    // same numbers.
    g_random.Seed(cRandom::DEFAULT_SEED);
    cam.flags = 0;
    cam.shake = 0;
    cam.direction = g_vecAxisZ;
    cam.Shake(1.0f);
    cam.AppEffects(1.0f / 60);
    EXPECT_EQ(cam.direction.x, again.direction.x);

    // Taking a ship sets flags to exactly CAMF_SHIP, so the new shake's bit is gone; once locked,
    // the camera refuses a new entity.
    cam.Shake(0.5f);
    cam.SetEntity(&ship);
    EXPECT_EQ(cam.flags, CAMF_SHIP) << "a ship ends the shake";
    cam.flags |= CAMF_LOCKED;
    cBaseEntity other;
    cam.SetEntity(&other);
    EXPECT_EQ(cam.entity, &ship);
}

// Without an entity no mode moves the camera.
TEST_F(CameraTest, NoEntityNoMove)
{
    // The loop goes one past CAM_ROTATE, so Make must also return a controller for a number beyond
    // the last named mode.
    for (int mode = CAM_FIRST; mode <= CAM_ROTATE + 1; ++mode) {
        std::unique_ptr<cCameraControl> cam(cCameraControl::Make(mode));
        cam->position = {1, 2, 3};
        cam->SetParam1({10, 20, 30});
        cam->SetParam2(5);
        cam->Update(0.1f);
        EXPECT_EQ(cam->position.x, 1.0f) << mode;
        EXPECT_EQ(cam->direction.z, 1.0f) << mode;
    }
}

}  // namespace
