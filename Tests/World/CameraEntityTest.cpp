// The camera entity's cut-scenes over info-node chains: timer, end on target, splash text,
// skip, the HUD and camera mode it hands back, and uses that come at the wrong time.
#include <algorithm>

#include "Engine/Services.h"
#include "EventFakes.h"
#include "Interface/InterfaceFX.h"
#include "WorldFixture.h"
#include "World/CameraControl.h"
#include "World/CameraEntity.h"
#include "World/InfoNodes.h"

namespace {

class CameraEntityTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        loc = WithLocation();
        ASSERT_NE(loc, nullptr);
        cthirdperson = CAM_THIRD;
        g_gameStateFlags = 0;
        cam = dynamic_cast<cObjCamera*>(world->Spawn("cObjCamera"));
        ASSERT_NE(cam, nullptr);
        cam->SetPos(0, 0, 0);
    }
    void TearDown() override
    {
        g_gameStateFlags = 0;
        WorldTest::TearDown();
    }
    // Nodes as (z, speed, next).
    void Nodes(std::initializer_list<std::tuple<float, float, int>> nodes)
    {
        loc->ResetInfoNodes();
        loc->nodes = new cPtrArray<cInfoNode>(4, 4);
        for (auto [z, speed, next] : nodes) {
            auto* n = new cInfoNode;
            n->position = {0, 0, z};
            n->speed = speed;
            n->next = next;
            loc->nodes->Append(n);
        }
    }
    // Frames of dt until the camera is inactive; the journal with the frame numbers.
    std::string RunUntilDone(float dt, int limit, int* frames = nullptr)
    {
        std::string out;
        int i = 1;
        for (; i <= limit && (cam->camFlags & cObjCamera::CAMF_ACTIVE); ++i) {
            world->Frame(dt);
            for (std::string j = events.Take(); !j.empty();) {
                size_t nl = j.find('\n');
                out += std::to_string(i) + " " + j.substr(0, nl) + "\n";
                j.erase(0, nl + 1);
            }
        }
        if (frames)
            *frames = i - 1;
        return out;
    }
    cFakeEvents events;
    cLocation* loc = nullptr;
    cObjCamera* cam = nullptr;
};

TEST_F(CameraEntityTest, UsesAtTheWrongTimeAreIgnored)
{
    Nodes({{100, 10, -1}});
    cam->Use(CAMERA_USE_ACTIVATE, -1);
    EXPECT_FALSE(cam->camFlags & cObjCamera::CAMF_ACTIVE) << "no node target";
    cam->Use(CAMERA_USE_DEACTIVATE, -1);
    EXPECT_EQ(cthirdperson, CAM_THIRD) << "ending what never ran restores nothing";
    EXPECT_EQ(events.Take(), "");

    cam->SetNodTarget(0);
    cam->SetDisableHUD();
    cam->Use(CAMERA_USE_ACTIVATE, -1);
    ASSERT_TRUE(cam->camFlags & cObjCamera::CAMF_ACTIVE);
    EXPECT_EQ(cthirdperson, CAM_FIX);
    EXPECT_EQ(g_gameStateFlags & GAMESTATE_CAMERA, GAMESTATE_CAMERA);
    EXPECT_EQ(loc->camera->flags, CAMF_LOCKED);
    cam->Use(CAMERA_USE_ACTIVATE, -1);  // must not save the sequence's own mode and HUD
    cam->Use(CAMERA_USE_DEACTIVATE, -1);
    EXPECT_EQ(cthirdperson, CAM_THIRD);
    EXPECT_EQ(events.hudHidden, 0);
    EXPECT_EQ(g_gameStateFlags & GAMESTATE_CAMERA, 0);
    EXPECT_EQ(loc->camera->flags & CAMF_LOCKED, 0);
    EXPECT_EQ(events.Take(), "hud 1\nhud 0\nfade in FF000000\n");

    // A HUD hidden before the sequence stays hidden after it.
    events.hudHidden = 1;
    cam->Use(CAMERA_USE_ACTIVATE, -1);
    cam->Use(CAMERA_USE_DEACTIVATE, -1);
    EXPECT_EQ(events.hudHidden, 1);
}

TEST_F(CameraEntityTest, TimerFadesThenEnds)
{
    Nodes({{100, 10, -1}});
    cam->SetNodTarget(0);
    cam->SetCamTimer(5);
    cam->SetEndTrigger(nullptr, 0, nullptr);
    cam->Use(CAMERA_USE_ACTIVATE, -1);
    int frames = 0;
    // elapsed before the frame's step: 4.5 at frame 10, 5.5 at frame 12. Every frame of the
    // last second asks for the fade-out; the screen effects do not restart a running one.
    EXPECT_EQ(RunUntilDone(0.5f, 40, &frames),
              "10 fade out FF000000\n11 fade out FF000000\n12 fade in FF000000\n");
    EXPECT_EQ(frames, 12);
    EXPECT_EQ(cthirdperson, CAM_THIRD);
}

TEST_F(CameraEntityTest, EndOnTargetAlongThreeNodes)
{
    // 0 -> 1: 10 units at 10 per second; 1 -> 2: 10 units at 5 per second.
    Nodes({{100, 99, 1}, {110, 10, 2}, {120, 5, -1}});
    cam->SetNodTarget(0);
    cam->SetEndOnTarget();
    cam->Use(CAMERA_USE_ACTIVATE, -1);
    world->Frame(0.25f);
    EXPECT_NEAR(loc->camera->lookAt.z - loc->camera->position.z, 1.0f, 1e-5f);
    EXPECT_NEAR(loc->camera->direction.z, 1.0f, 1e-5f) << "the eye looks down the target's path";
    // The last segment starts at 1 s; one second of travel is left at 2 s; it ends at 3 s.
    EXPECT_EQ(RunUntilDone(0.25f, 40), "7 fade out FF000000\n11 fade in FF000000\n");

    // A chain whose start node has no next node: the target stays, the sequence goes on.
    cam->SetNodTarget(2);
    cam->Use(CAMERA_USE_ACTIVATE, -1);
    world->Run(2.0f, 0.25f);
    EXPECT_TRUE(cam->camFlags & cObjCamera::CAMF_ACTIVE);
    EXPECT_NEAR(loc->camera->direction.z, 1.0f, 1e-5f);
}

TEST_F(CameraEntityTest, TheEyeFollowsItsPath)
{
    Nodes({{100, 10, -1}, {0, 0, 2}, {0, 50, -1}});
    loc->nodes->items[1]->position = {0, 0, 0};
    loc->nodes->items[2]->position = {50, 0, 0};
    cam->SetNodTarget(0);
    cam->SetCamPath(1);
    cam->Use(CAMERA_USE_ACTIVATE, -1);
    world->Frame(0.5f);  // the first update starts the first eye segment
    world->Frame(0.5f);  // 0 units towards node 1, which is where the eye stands
    world->Frame(0.5f);  // then 25 of 50 units towards node 2
    EXPECT_NEAR(loc->camera->position.x, 25.0f, 1e-3f);
    EXPECT_NEAR(Vec3Dot(loc->camera->right, loc->camera->direction), 0.0f, 1e-5f);
    EXPECT_NEAR(Vec3Dot(loc->camera->up, loc->camera->direction), 0.0f, 1e-5f);
}

TEST_F(CameraEntityTest, SplashTextAndSkip)
{
    Nodes({{100, 10, -1}});
    cam->SetNodTarget(0);
    cam->SetSplashText(-1, "ignored", 1);
    cam->SetSplashText(3, "", 1);
    EXPECT_EQ(cam->splashText, nullptr);
    cam->SetSplashText(2, "Hello|World", int(0xFFFFFFFFu));
    cam->SetDoWide();
    cam->Use(CAMERA_USE_ACTIVATE, -1);
    EXPECT_EQ(events.Take(), "letterbox 1\n");
    world->Run(2.0f, 0.5f);
    EXPECT_EQ(events.Take(), "") << "not before more than 2 s";
    world->Frame(0.5f);
    EXPECT_EQ(events.Take(), "splash Hello\nsplash World\nlink 1<-0\n");
    ASSERT_EQ(events.splashes.size(), 2u);
    EXPECT_FLOAT_EQ(events.splashes[0].x, XRes * 0.1111111f);
    EXPECT_FLOAT_EQ(events.splashes[1].y - events.splashes[0].y, 0.45f * 20.0f);

    g_gameStateFlags |= GAMESTATE_SKIP;
    world->Frame(0.5f);
    EXPECT_EQ(events.Take(), "fade out FF000000\n");
    world->Frame(0.5f);
    EXPECT_EQ(events.Take(), "") << "the skip ends one second of game time later";
    world->Frame(0.5f);
    EXPECT_EQ(events.Take(), "end splash 0\nend splash 1\nletterbox 0\nfade in FF000000\n");
    EXPECT_FALSE(cam->camFlags & cObjCamera::CAMF_ACTIVE);
    EXPECT_TRUE(cam->camFlags & cObjCamera::CAMF_SKIPPED) << "the mark stays";
    EXPECT_EQ(g_gameStateFlags & GAMESTATE_SKIP, 0) << "the request was served";

    // A later run plays in full, splash included.
    cam->Use(CAMERA_USE_ACTIVATE, -1);
    world->Run(3.0f, 0.5f);
    EXPECT_TRUE(cam->camFlags & cObjCamera::CAMF_ACTIVE);
    EXPECT_NE(events.Take().find("splash Hello"), std::string::npos);
}

// The target passes the eye at 10 units to the side: the view turns through 180 degrees
// about the up axis, across several of the entity's once-a-second re-orthonormalisations.
TEST_F(CameraEntityTest, AFlyByPastTheCameraKeepsItsHorizon)
{
    Nodes({{100, 20, 1}, {-100, 20, -1}});
    loc->nodes->items[0]->position.x = 10;
    loc->nodes->items[1]->position.x = 10;
    cam->SetNodTarget(0);
    cam->Use(CAMERA_USE_ACTIVATE, -1);
    float lowest = 1.0f;
    for (int i = 0; i < 100; ++i) {
        world->Frame(0.1f);
        lowest = std::min(lowest, loc->camera->up.y);
    }
    EXPECT_LT(loc->camera->direction.z, -0.5f) << "the target has passed";
    EXPECT_GT(lowest, 0.99f) << "the picture never turns upside down";
}

// The eye flies 20,000 units in 40 s, far past the distance at which entities fall asleep:
// the timer still ends the sequence and the view is the player's again.
TEST_F(CameraEntityTest, ALongFlyByEndsOnItsTimer)
{
    Nodes({{100, 0, 3}, {0, 0, 2}, {20000, 500, -1}, {30100, 750, -1}});
    cam->SetNodTarget(0);
    cam->SetCamPath(1);
    cam->SetCamTimer(40);
    cam->SetDisableHUD();
    cam->Use(CAMERA_USE_ACTIVATE, -1);
    int frames = 0;
    RunUntilDone(0.1f, 600, &frames);
    EXPECT_NEAR(frames * 0.1f, 40.1f, 0.25f);
    EXPECT_FALSE(cam->camFlags & cObjCamera::CAMF_ACTIVE);
    EXPECT_EQ(loc->camera->flags & CAMF_LOCKED, 0);
    EXPECT_EQ(events.hudHidden, 0);
    EXPECT_EQ(cthirdperson, CAM_THIRD);
}

TEST_F(CameraEntityTest, TheFollowCameraKeepsItsDistancesAfterACutScene)
{
    loc->ChangeCam(CAM_FOLLOW, 0, 0, 0, 90, 30, 0, 0, -1, 0);
    Nodes({{100, 10, -1}});
    cam->SetNodTarget(0);
    cam->SetCamTimer(1);
    cam->Use(CAMERA_USE_ACTIVATE, -1);
    RunUntilDone(0.25f, 40);
    auto* follow = dynamic_cast<cCameraFollow*>(loc->camera);
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->farDist, 90.0f);
    EXPECT_EQ(follow->nearDist, 30.0f);
}

TEST_F(CameraEntityTest, SimpleViewLooksDownTheEntityAxis)
{
    cam->SetOrientation(0, 90, 0);
    cam->Use(CAMERA_USE_SIMPLE, -1);
    world->Frame(0.1f);
    EXPECT_NEAR(loc->camera->direction.x, 1.0f, 1e-5f);
    EXPECT_EQ(g_gameStateFlags & GAMESTATE_CAMERA, 0);
    cam->Use(CAMERA_USE_DEACTIVATE, -1);
    EXPECT_EQ(cthirdperson, CAM_THIRD);
}

}  // namespace

namespace {

// Through the engine's hooks the sequence reaches the real screen effects.
TEST_F(CameraEntityTest, TheScreenEffectsGetTheLetterboxAndTheFades)
{
    cInterfaceFX fx;
    cInterfaceFX* saved = g_interfaceFX;
    g_interfaceFX = &fx;
    InitWorldEvents();
    Nodes({{100, 10, -1}});
    cam->SetNodTarget(0);
    cam->SetDoWide();
    cam->Use(CAMERA_USE_ACTIVATE, -1);
    EXPECT_TRUE(fx.fxFlags & IFX_LETTERBOX);
    cam->Use(CAMERA_USE_DEACTIVATE, -1);
    EXPECT_FALSE(fx.fxFlags & IFX_LETTERBOX);
    EXPECT_TRUE(fx.fxFlags & IFX_FADEIN);
    g_interfaceFX = saved;
}

}  // namespace
