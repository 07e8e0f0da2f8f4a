// The world's own drawing on the real GL device: a planet's halo lit from one side, sprite
// bullets and a laser beam (needs a display: Xvfb does).
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "Render/Camera.h"
#include "World/Bullets.h"
#include "World/Planet.h"

namespace {

// The fixture supplies the GL window, the renderer and Read used below.
class WorldDraw : public cGLScreenTest {};

TEST_F(WorldDraw, HaloAndBulletsReachTheScreen)
{
    ASSERT_EQ(render->Init(window, 0), 1);
    ASSERT_EQ(render->Select(), 1);
    ASSERT_EQ(render->Restart(), 1);
    // One flat shader serves 2D, lines, the halo and every bullet.
    int flat = g_shaderManager->AddShader(new cFlatShader(true), "flat");
    render->shader2D = flat;
    render->lineShader = flat;
    render->lightDirection = {1, 0, 0};
    ASSERT_EQ(render->StartFrame(), 1);
    render->Clear(0xFF000010, 1);
    // Camera at the origin looking along +z with y up.
    render->GetCurCamera()->SetViewParams({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    render->GetCurCamera()->ApplyView();
    cObjPlanet planet;
    // The planet sits far along +z and above the view axis; Update(0) runs before Draw.
    planet.anchor = {0, 2000, 10000};
    planet.radius = 20;
    planet.haloWidth = 6;
    planet.haloColour = int(0x40FFA040u);
    planet.haloShader = flat;
    planet.Update(0);
    planet.Draw();
    cBulletManager bullets;
    // Three ordinary bullets in the fixed green 0xFF40FF40, then one more from the same type with
    // the laser flag and a smaller size.
    tBulletType t = {0, 2, 100, 0.3f, 1.0f, 1, 1, 0xFF40FF40u, flat, nullptr, nullptr, nullptr, -1, -1};
    for (int i = 0; i < 3; ++i) {
        cBaseBullet* b = cBaseBullet::CreateBullet(t);
        b->position = {-6.0f + i * 1.5f, -3, 20};
        b->direction = {0.2f, 0.3f, 1};
        bullets.bullets.Append(b);
    }
    t.flags = BULLET_FLAGR_LASER;
    t.size = 0.15f;
    cBaseBullet* l = cBaseBullet::CreateBullet(t);
    l->position = {3, -3, 15};
    l->direction = {0.3f, 0.2f, 1};
    bullets.bullets.Append(l);
    bullets.Draw();
    // Everything queued is flushed before EndFrame, so it reaches the back buffer that is read
    // afterwards.
    render->FlushAll(0);
    cGfxSurface* back = render->GetBackBuffer();
    ASSERT_EQ(render->EndFrame(), 1);
    std::vector<uint32_t> pixels = Read(back);
    // For looking at: the frame as a picture in the working directory.
    WritePng("world.png", pixels, 640, 480);

    int green = 0, white = 0;
    long redLeft = 0, redRight = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            uint32_t p = pixels[y * 640 + x] & 0xFFFFFF;
            green += p == 0x40FF40u;
            white += p == 0xFFFFFFu;
            // Red above 0x20 in the top 300 rows is summed for each screen half, so the halo's two
            // sides can be compared.
            if (y < 300 && (p >> 16) > 0x20)
                (x < 320 ? redLeft : redRight) += p >> 16;
        }
    EXPECT_GT(green, 200) << "three rows of five sprites";
    EXPECT_GT(white, 100) << "the beam";
    // The left half must hold more than 1.5 times the right half's red.
    EXPECT_GT(redLeft, redRight * 3 / 2) << "the ring is brighter where the light falls";
}
}  // namespace
