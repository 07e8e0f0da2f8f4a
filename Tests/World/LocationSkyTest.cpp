// A level script sets the sky and the lens flare; the location's three draw passes show them.
#include "WorldFixture.h"
#include "Render/LensFlare.h"
#include "Render/ShaderManager.h"
#include "World/CameraControl.h"

namespace {

// Hits everything unless told to pass the entity it is given.
int s_rays = 0;
int BlockingRay(const tVector3&, const tVector3&, float, int flags, void* skip)
{
    // s_rays is never reset, so the count covers every call made in this program.
    ++s_rays;
    return (flags & 2) && skip == g_player ? 0 : 1;
}

class LocationSky : public WorldTest {
protected:
    void TearDown() override
    {
        // Restores the state this test set: face shaders back to -1, and the occlusion hook and
        // player cleared before the base teardown.
        for (int& face : cSkyBox::s_faceShaders)
            face = -1;
        g_lensOcclusion.rayHit = nullptr;
        g_player = nullptr;
        WorldTest::TearDown();
    }
};

TEST_F(LocationSky, ALevelScriptsSkyAndLensesReachTheRenderer)
{
    world.reset();
    ASSERT_TRUE(Build({{"level.prs", R"(
class Level based cLocation {
  void Spawn() {
    SetSkyShaders("SkyA", "SkyB", "nosuch", "SkyA", "SkyB", "SkyA");
    SetSun(100.0, 50.0, 1000.0);
    SetLensShader("Lens");
    AddLens(0.0, 10.0, 6.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0, 3368601);
    AddLens(2.0, 4.0, 4.0, 0.0, 0.0, 1.0, 1.0, 0.5, LENSF_ONLYPLAYER, 16711680);
  }
}
)"}}));
    world = std::make_unique<cWorldHarness>(false);
    // The shaders are registered after Build but before the Level is created, so the names in its
    // Spawn resolve to them; "nosuch" has no shader.
    int skyA = g_shaderManager->AddShader(new cShader, "SkyA");
    int skyB = g_shaderManager->AddShader(new cShader, "SkyB");
    int lens = g_shaderManager->AddShader(new cShader, "Lens");
    world->render.UseCamera();
    int id = cWorldHarness::Create("Level", 1);
    ASSERT_GE(id, 0) << Listing();
    cLocation* level = dynamic_cast<cLocation*>(Native(id));
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level->lensFlare, nullptr);

    std::vector<cFakeRender::tTriangle3D>& drawn = world->render.triangles3D;
    level->Draw();
    // 14 = six faces of two triangles each plus the first lens's two. The second lens is
    // LENSF_ONLYPLAYER and is drawn only in the pass before the player.
    ASSERT_EQ(drawn.size(), 14u) << "six faces and the first lens";
    const int faces[SKY_FACES] = {skyA, skyB, 0, skyA, skyB, skyA};
    for (int f = 0; f < SKY_FACES; ++f)
        EXPECT_EQ(drawn[2 * f].shader, faces[f]) << "face " << f << ": an unknown name gives shader 0";
    EXPECT_EQ(drawn[12].shader, lens);
    // 3368601 is 0x336699; the alpha of 1.0 gives FF. The second lens's 0.5 gives 0x7F.
    EXPECT_EQ(drawn[12].colour, 0xFF336699u) << "the colour's alpha comes from the lens";
    EXPECT_NEAR(drawn[12].p[0].x + 10.0f, 50.0f, 1e-3) << "the sun 50 pixels right of the centre";

    // The player's ship stands in front of the sun: it hides it only in third-person view.
    cBaseEntity player;
    g_player = &player;
    g_lensOcclusion.rayHit = &BlockingRay;
    cthirdperson = CAM_FIRST;
    drawn.clear();
    level->BeforePlayerDraw();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].colour, 0x7FFF0000u);
    EXPECT_NEAR(drawn[0].p[0].x + 4.0f, -50.0f, 1e-3) << "at 2 the lens mirrors the sun through the centre";
    cthirdperson = CAM_THIRD;
    drawn.clear();
    level->BeforePlayerDraw();
    level->PostDraw();
    EXPECT_TRUE(drawn.empty());
    // Rays are counted only from the time the hook was installed, after the first Draw.
    EXPECT_EQ(s_rays, 3);
}

} // namespace
