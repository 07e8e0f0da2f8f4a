// The space dust as Mesa draws it: streaks fading from a dim tail to a bright head (needs a
// display: Xvfb does).
#include <gtest/gtest.h>

#include <memory>

#include "LineDebris.h"
#include "Core/Random.h"
#include "Render/Camera.h"
#include "Support/GLScreen.h"
#include "World/CameraControl.h"
#include "World/Entity.h"
#include "World/Location.h"

namespace {

class DustPixels : public cGLScreenTest {};

TEST_F(DustPixels, StreaksReachTheScreenBrightAtTheHead)
{
    int flat = StartFlat2D();
    ASSERT_GE(flat, 0);
    render->lineShader = flat;

    // A ship flying sideways along +x for a few frames: the streaks trail to its right.
    g_random.Seed(cRandom::DEFAULT_SEED);
    cLineDebris dust;
    cBaseEntity ship;
    g_viewEntity = &ship;
    for (int i = 0; i < 6; ++i) {
        ship.m_pos = {1.0f + i * 1.5f, 0, 0};
        ship.m_world = tMatrix4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {ship.m_pos.x, 0, 0, 1}}};
        dust.SwapBuffers(0.03f);
    }
    g_viewEntity = nullptr;

    auto location = std::make_unique<cLocation>();
    cCameraControl* cam = location->camera;
    cam->position = {0, 0, 0};
    cam->right = {1, 0, 0};
    cam->up = {0, 1, 0};
    cam->direction = {0, 0, 1};

    ASSERT_EQ(render->StartFrame(), 1);
    render->Clear(0xFF000000, 1);
    render->GetCurCamera()->SetProjParams(1.2f, 640.0f / 480.0f, 0.5f, 200.0f, 0);
    render->GetCurCamera()->SetViewParams({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    render->GetCurCamera()->ApplyView();
    dust.Draw();
    render->FlushLines3D();
    cGfxSurface* back = render->GetBackBuffer();
    ASSERT_EQ(render->EndFrame(), 1);
    std::vector<uint32_t> pixels = Read(back);
    // For looking at: the frame as a picture in the working directory.
    WritePng("dust.png", pixels, 640, 480);

    int lit = 0, bright = 0, dim = 0, coloured = 0;
    for (uint32_t p : pixels) {
        uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        lit += r > 0;
        bright += r > 0x60;
        dim += r > 0 && r < 0x30;
        coloured += r != g || g != b;
    }
    EXPECT_GT(lit, 500) << "streaks in front of the camera are drawn";
    EXPECT_GT(bright, 20) << "heads at half of white";
    EXPECT_GT(dim, 100) << "tails fade to a dark grey";
    EXPECT_EQ(coloured, 0) << "the dust is grey";
    EXPECT_LT(lit, 640 * 480 / 4);

    // The dust streams along -x: each streak's head, its bright end, is on its left.
    int headLeft = 0, headRight = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640;) {
            int start = x;
            while (x < 640 && (pixels[y * 640 + x] & 0xFF)) ++x;
            if (x - start >= 12) {
                uint32_t left = pixels[y * 640 + start + 1] & 0xFF, right = pixels[y * 640 + x - 2] & 0xFF;
                headLeft += left > right;
                headRight += right > left;
            }
            x = x > start ? x : x + 1;
        }
    EXPECT_GT(headLeft, 10);
    EXPECT_GT(headLeft, headRight * 4);
}

}  // namespace
