// The sky box and the lens flares: what they hand the renderer, and the sky as Mesa draws it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "Support/FakeRender.h"
#include "Render/Camera.h"
#include "Render/LensFlare.h"
#include "Render/SkyBox.h"

namespace {

// Copies cSkyBox's static per-face shader table when made and writes it back when destroyed, so a
// test's face changes do not carry over into later tests.
struct tSavedSky {
    int faces[SKY_FACES];
    tSavedSky() { std::copy(cSkyBox::s_faceShaders, cSkyBox::s_faceShaders + SKY_FACES, faces); }
    ~tSavedSky() { std::copy(faces, faces + SKY_FACES, cSkyBox::s_faceShaders); }
};

TEST(SkyBox, FacesSurroundTheEyeEachWithItsShaderAndUnsetFacesAreNotDrawn)
{
    tSavedSky saved;
    cFakeRender r;
    r.UseCamera();
    // The eye is moved off the origin so the test shows that the faces are placed around the eye,
    // not the origin.
    r.camera.eye = {100, -20, 7};
    for (int face = 0; face < SKY_FACES; ++face)
        cSkyBox::SetShader(face, face == 3 ? -1 : 10 + face);
    // Faces 6 and -1 lie outside 0..SKY_FACES-1, and the expected selects show that these calls
    // change no face.
    cSkyBox::SetShader(6, 99);
    cSkyBox::SetShader(-1, 99);
    // The fake renderer starts with shader 42 selected, a value no face uses.
    r.selected = 42;
    cSkyBox sky;
    sky.Draw();

    // Each drawn face is two triangles, so five faces give ten.
    ASSERT_EQ(r.triangles3D.size(), 10u) << "face 3 has no shader";
    EXPECT_EQ(r.selects, (std::vector<int>{10, 11, 12, 14, 15}));
    // Each face lies on its side of the 10-unit cube around the eye: +x, -x, +y, (-y), +z, -z.
    const struct {
        int axis;
        float value;
    } sides[] = {{0, 105}, {0, 95}, {1, -15}, {2, 12}, {2, 2}};
    for (size_t i = 0; i < r.triangles3D.size(); ++i) {
        const cFakeRender::tTriangle3D& t = r.triangles3D[i];
        // Triangles 2k and 2k+1 both come from drawn face k, so both carry the shader selected for
        // it.
        EXPECT_EQ(t.shader, r.selects[i / 2]);
        EXPECT_EQ(t.colour, 0xFFFFFFFFu);
        EXPECT_EQ(t.world.m[3][0], 0.0f) << "identity world";
        for (const tVector3& p : t.p) {
            const float c[3] = {p.x, p.y, p.z};
            // Every corner lies in that face's plane.
            EXPECT_EQ(c[sides[i / 2].axis], sides[i / 2].value) << "triangle " << i;
        }
    }
    EXPECT_EQ(r.triangles3D[0].uv[2].x, 1.0f);
    EXPECT_EQ(r.triangles3D[1].uv[2].y, 0.0f);
    // After Draw the corner table holds eye-relative positions: 100 - 5 = 95 on x.
    EXPECT_EQ(sky.corners[6][0], 95.0f);
}

// A zone table with the player's ship between the eye and the sun: the ray hits it unless it is
// asked to pass the player.
struct tStubZones {
    static int player;
    static int calls, lastFlags;
    static tVector3 lastStart, lastDirection;
    static float lastLength;
    static int firstPerson;
    // Records its arguments and reports a hit unless flag bit 2 is set and skip points at the
    // player.
    static int RayHit(const tVector3& start, const tVector3& direction, float length, int flags, void* skip)
    {
        ++calls;
        lastStart = start;
        lastDirection = direction;
        lastLength = length;
        lastFlags = flags;
        return (flags & 2) && skip == &player ? 0 : 1;
    }
    // First person returns the player's address, so a ray with bit 2 passes the ship; in third
    // person it returns null, skip matches nothing and the ray hits.
    static void* Viewer() { return firstPerson ? &player : nullptr; }
};
int tStubZones::player, tStubZones::calls, tStubZones::lastFlags, tStubZones::firstPerson;
tVector3 tStubZones::lastStart, tStubZones::lastDirection;
float tStubZones::lastLength;

class Lens : public ::testing::Test {
protected:
    // Each test starts with flare shader 3, no ray calls, first person and the stub hooks;
    // TearDown puts the previous hooks back.
    void SetUp() override
    {
        r.UseCamera();
        flare.shader = 3;
        tStubZones::calls = 0;
        tStubZones::firstPerson = 1;
        savedHooks = g_lensOcclusion;
        g_lensOcclusion = {&tStubZones::RayHit, &tStubZones::Viewer};
    }
    void TearDown() override { g_lensOcclusion = savedHooks; }
    // A lens of half size 10 x 6 at that position along the axis.
    void Add(float position, float alpha = 1.0f, int flags = 0, uint32_t colour = 0xFF336699)
    {
        flare.AddLens(position, 10, 6, 0.1f, 0.2f, 0.3f, 0.4f, alpha, flags, (int)colour);
    }
    // The sun seen at that angle from the view direction, to the right.
    void SunAt(float degrees, float distance = 1000)
    {
        // Degrees become radians; the sun lies in the xz plane at that angle from +z, the view
        // direction, on the +x side.
        float a = degrees * 0.017453292f;
        flare.sun = {std::sin(a) * distance, 0, std::cos(a) * distance};
    }
    // The centre of a drawn lens, from its first triangle's first and third corners.
    tVector3 Centre(size_t lens) const
    {
        // Lens i is drawn as triangles 2i and 2i+1; the midpoint of corners 0 and 2 of the first
        // is its centre.
        const cFakeRender::tTriangle3D& t = r.triangles3D[2 * lens];
        return {(t.p[0].x + t.p[2].x) / 2, (t.p[0].y + t.p[2].y) / 2, t.p[0].z};
    }

    cFakeRender r;
    cLensFlare flare;
    tLensOcclusion savedHooks = {};
};

TEST_F(Lens, ASunFarOffTheViewOrOnTheEyesPlaneDrawsNothing)
{
    Add(0);
    // At 80 degrees the cosine between the sun and the view is about 0.17, too small to draw.
    SunAt(80);
    flare.Draw(LENS_PASS_MAIN);
    EXPECT_TRUE(r.triangles3D.empty()) << "dot about 0.17";
    // Within 0.001 of the eye's plane the sun has no place on the screen.
    flare.sun = {0.0004f, 0, 0.0009f};
    flare.Draw(LENS_PASS_MAIN);
    EXPECT_TRUE(r.triangles3D.empty());
    flare.sun = {0, 0, 0};
    flare.Draw(LENS_PASS_MAIN);
    EXPECT_TRUE(r.triangles3D.empty()) << "the sun at the eye has no direction";
    // At 10 degrees the single lens is drawn as two triangles.
    SunAt(10);
    flare.Draw(LENS_PASS_MAIN);
    EXPECT_EQ(r.triangles3D.size(), 2u);
}

TEST_F(Lens, LensesRunFromTheSunThroughTheCentreToItsMirror)
{
    // At the focal length 500 the sun projects to 100 * 500 / 1000 = 50 and 50 * 500 / 1000 = 25;
    // a lens at position p lands at that point times (1 - p): the sun for 0, the centre for 1, the
    // mirror (-50, -25) for 2.
    flare.sun = {100, 50, 1000};
    Add(0);
    Add(1);
    Add(2);
    flare.Draw(LENS_PASS_MAIN);
    ASSERT_EQ(r.triangles3D.size(), 6u);
    const float want[3][2] = {{50, 25}, {0, 0}, {-50, -25}};
    for (size_t i = 0; i < 3; ++i) {
        tVector3 c = Centre(i);
        EXPECT_NEAR(c.x, want[i][0], 1e-3) << i;
        EXPECT_NEAR(c.y, want[i][1], 1e-3) << i;
        EXPECT_EQ(c.z, 500.0f) << "at the focal length: pixel sizes";
    }
    const cFakeRender::tTriangle3D& t = r.triangles3D[0];
    // Width and height are twice the half sizes: 2 * 10 = 20 and 2 * 6 = 12.
    EXPECT_NEAR(t.p[1].x - t.p[0].x, 20.0f, 1e-3);
    EXPECT_NEAR(t.p[2].y - t.p[1].y, 12.0f, 1e-3);
    EXPECT_EQ(t.uv[1].y, 0.4f);
    EXPECT_EQ(t.shader, 3);
    EXPECT_EQ(t.world.m[2][2], 1.0f) << "the camera frame";
}

TEST_F(Lens, TheFirstLensDecidesWhetherAnyIsOnScreen)
{
    Add(1);
    // x = 340 pixels: the first lens (half width 10) reaches 335, past the half screen of 320.
    flare.sun = {340, 0, 500};
    flare.Draw(LENS_PASS_MAIN);
    EXPECT_TRUE(r.triangles3D.empty());
    // At x 320 the sun is still taken as on screen and the lens is drawn.
    flare.sun = {320, 0, 500};
    flare.Draw(LENS_PASS_MAIN);
    EXPECT_EQ(r.triangles3D.size(), 2u);
}

TEST_F(Lens, AlphaReplacesTheColoursByteAndNeverWraps)
{
    const struct {
        float degrees, alpha;
        int flags;
        uint32_t colour;
    } cases[] = {
        {0, 0.0f, 0, 0x00123456},                              // alpha 0
        {0, 1.0f, 0, 0xFF123456},                              // alpha 255
        {0, 1.7f, 0, 0xFF123456},                              // held to 255
        {0, 0.5f, LENSF_FADEBYPOW, 0x7F123456},                // the power factor starts at 1
        {60, 1.0f, LENSF_FADEBYDOT, 0x00123456},               // dot 0.5: intensity 0
        {70, 1.0f, LENSF_FADEBYDOT, 0x00123456},               // dot 0.34: intensity would be negative
        {41.41f, 1.0f, LENSF_FADEBYDOT, 0x7F123456},           // dot 0.75: half
        {0, std::nanf(""), 0, 0x00123456},                     // a script's NaN
    };
    r.camera.focalLength = 100; // the sun stays on the screen up to 70 degrees off
    for (const auto& c : cases) {
        cLensFlare one;
        one.shader = 1;
        // The colour's alpha byte is replaced by one worked out from alpha and the fade flags; the
        // lower three bytes must stay 0x123456.
        one.AddLens(0, 1, 1, 0, 0, 1, 1, c.alpha, c.flags, (int)0xFF123456);
        float a = c.degrees * 0.017453292f;
        one.sun = {std::sin(a) * 10, 0, std::cos(a) * 10};
        r.triangles3D.clear();
        one.Draw(LENS_PASS_MAIN);
        ASSERT_EQ(r.triangles3D.size(), 2u) << c.degrees;
        uint32_t got = r.triangles3D[0].colour;
        // A difference of one is allowed for rounding.
        EXPECT_NEAR((double)(got >> 24), (double)(c.colour >> 24), 1.0) << c.degrees << " " << c.alpha;
        EXPECT_EQ(got & 0xFFFFFF, 0x123456u);
    }
}

TEST_F(Lens, SizesShrinkWithTheAngleButNeverTurnOver)
{
    Add(1, 1.0f, LENSF_SCALEBYDOT);
    r.camera.focalLength = 100;
    // At 70 degrees the intensity used for scaling would be below zero; it is held at 0, giving
    // zero width rather than a flipped lens.
    SunAt(70);
    flare.Draw(LENS_PASS_MAIN);
    ASSERT_EQ(r.triangles3D.size(), 2u);
    const cFakeRender::tTriangle3D& t = r.triangles3D[0];
    EXPECT_EQ(t.p[1].x - t.p[0].x, 0.0f) << "intensity below 0 is 0";
}

TEST_F(Lens, PassesDrawTheirOwnLenses)
{
    // Each lens's colour carries its flags in the low byte, so the drawn lenses are known by
    // colour & 0xFF.
    const int flags[] = {0, LENSF_ATMOSPHERIC, LENSF_ONLYPLAYER, LENSF_ATMOSPHERIC | LENSF_ONLYPLAYER};
    for (int f : flags)
        flare.AddLens(0, 10, 6, 0, 0, 1, 1, 1.0f, f, 0xFF000000 | f);
    tStubZones::firstPerson = 1;
    SunAt(0);
    const struct {
        int pass;
        std::vector<uint32_t> drawn;
    } cases[] = {{LENS_PASS_MAIN, {0}},
                 {LENS_PASS_BEFORE_PLAYER, {LENSF_ONLYPLAYER, LENSF_ATMOSPHERIC | LENSF_ONLYPLAYER}},
                 {LENS_PASS_POST, {LENSF_ATMOSPHERIC}},
                 {7, {0, 1, 32, 33}}};
    for (const auto& c : cases) {
        r.triangles3D.clear();
        flare.Draw(c.pass);
        std::vector<uint32_t> drawn;
        for (size_t i = 0; i < r.triangles3D.size(); i += 2)
            drawn.push_back(r.triangles3D[i].colour & 0xFF);
        EXPECT_EQ(drawn, c.drawn) << "pass " << c.pass;
    }
}

TEST_F(Lens, ThePlayersShipHidesTheSunOnlyInThirdPersonAndOnlyAfterTheMainPass)
{
    Add(0);
    Add(0, 1.0f, LENSF_ONLYPLAYER);
    Add(0, 1.0f, LENSF_ATMOSPHERIC);
    flare.sun = {0, 0, 800};
    // The sun is 800 along z and the eye at 100: the ray starts 5 ahead at 105, points along +z
    // and spans the eye-to-sun distance, 800 - 100 = 700.
    r.camera.eye = {0, 0, 100};
    flare.Draw(LENS_PASS_MAIN);
    EXPECT_EQ(tStubZones::calls, 0) << "the main pass casts no ray";
    EXPECT_EQ(r.triangles3D.size(), 2u);

    tStubZones::firstPerson = 1;
    flare.Draw(LENS_PASS_BEFORE_PLAYER);
    EXPECT_EQ(tStubZones::calls, 1);
    // Flags 3 here against 1 in third person: bit 2 is sent only when there is a viewer's ship to
    // pass.
    EXPECT_EQ(tStubZones::lastFlags, 3);
    EXPECT_EQ(tStubZones::lastStart.z, 105.0f) << "from 5 units ahead of the eye";
    EXPECT_EQ(tStubZones::lastDirection.z, 1.0f);
    EXPECT_EQ(tStubZones::lastLength, 700.0f);
    // The LENSF_ONLYPLAYER lens adds two triangles.
    EXPECT_EQ(r.triangles3D.size(), 4u) << "first person: the own ship is passed";

    tStubZones::firstPerson = 0;
    flare.Draw(LENS_PASS_POST);
    EXPECT_EQ(tStubZones::lastFlags, 1);
    // In third person the ray hits the ship, so the atmospheric lens adds nothing.
    EXPECT_EQ(r.triangles3D.size(), 4u) << "third person: the ship hides the sun";

    // With no hooks no ray is cast and the lens is drawn.
    g_lensOcclusion = {nullptr, nullptr};
    flare.Draw(LENS_PASS_POST);
    EXPECT_EQ(r.triangles3D.size(), 6u) << "without a world nothing hides it";
}

TEST_F(Lens, WithoutAShaderOrLensesNothingIsDrawn)
{
    cLensFlare bare;
    SunAt(0);
    bare.Draw(LENS_PASS_MAIN);
    bare.AddLens(0, 1, 1, 0, 0, 1, 1, 1, 0, -1);
    bare.Draw(LENS_PASS_MAIN);
    EXPECT_TRUE(r.triangles3D.empty()) << "no shader yet: the sprites would join another batch";
    bare.SetShader("no such shader");
    // An unknown shader name leaves shader 0, and power keeps 1.
    EXPECT_EQ(bare.shader, 0);
    EXPECT_EQ(bare.power, 1.0f);
    for (int i = 0; i < 9; ++i)
        bare.AddLens(0, 1, 1, 0, 0, 1, 1, 1, 0, -1);
    // One lens added earlier and nine now: all ten are kept.
    EXPECT_EQ(bare.lenses->Count(), 10);
}

// Six faces, six colours: seen from inside, each lands on its own side.
class cColourShader : public cShader {
public:
    explicit cColourShader(uint32_t c) : colour(c) {}
    // The colour reaches the screen through the texture factor and z writes are off; stage 1 is
    // disabled so only stage 0 colours the pixel.
    int SetShader() override
    {
        cGfxDevice* d = g_render->GetDevice();
        d->SetRenderState(GFXRS_LIGHTING, 0);
        d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
        d->SetRenderState(GFXRS_ZWRITEENABLE, 0);
        d->SetRenderState(GFXRS_TEXTUREFACTOR, colour);
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
        d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TFACTOR);
        d->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_DISABLE);
        return 1;
    }
    uint32_t colour;
};

class SkyPixels : public cGLScreenTest {};

TEST_F(SkyPixels, EachFaceIsSeenOnItsOwnSide)
{
    tSavedSky saved;
    ASSERT_EQ(render->Init(window, 0), 1);
    ASSERT_EQ(render->Select(), 1);
    ASSERT_EQ(render->Restart(), 1);
    const uint32_t colours[SKY_FACES] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (int face = 0; face < SKY_FACES; ++face)
        cSkyBox::SetShader(face, g_shaderManager->AddShader(new cColourShader(colours[face]), "sky"));
    cSkyBox sky;
    // Draws the sky alone for one view, the target being eye + direction, and returns the back
    // buffer's pixels.
    auto frame = [&](tVector3 eye, tVector3 direction, tVector3 up) {
        EXPECT_EQ(render->StartFrame(), 1);
        render->Clear(0xFF202020, 1);
        render->GetCurCamera()->SetViewParams(eye, Vec3Add(eye, direction), up);
        render->GetCurCamera()->ApplyView();
        sky.Draw();
        cGfxSurface* back = render->GetBackBuffer();
        EXPECT_EQ(render->EndFrame(), 1);
        return Read(back);
    };
    const struct {
        tVector3 direction, up;
        int face;
    } views[] = {{{1, 0, 0}, {0, 1, 0}, 0},  {{-1, 0, 0}, {0, 1, 0}, 1}, {{0, 1, 0}, {0, 0, 1}, 2},
                 {{0, -1, 0}, {0, 0, 1}, 3}, {{0, 0, 1}, {0, 1, 0}, 4},  {{0, 0, -1}, {0, 1, 0}, 5}};
    const tVector3 eye = {300, -40, 12}; // the cube follows the eye
    for (const auto& v : views) {
        std::vector<uint32_t> pixels = frame(eye, v.direction, v.up);
        // Looking straight at a face fills the whole screen, so all nine sample points, corners
        // included, must show its colour.
        for (int y : {10, 240, 470})
            for (int x : {10, 320, 630})
                EXPECT_EQ(pixels[(size_t)y * 640 + x] & 0xFFFFFF, colours[v.face] & 0xFFFFFF)
                    << "face " << v.face << " at " << x << "," << y;
    }
    // Looking between +z and +x: +z on the left, +x on the right of the screen.
    std::vector<uint32_t> corner = frame(eye, {1, 0, 1}, {0, 1, 0});
    EXPECT_EQ(corner[240 * 640 + 100] & 0xFFFFFF, colours[4] & 0xFFFFFF);
    EXPECT_EQ(corner[240 * 640 + 540] & 0xFFFFFF, colours[0] & 0xFFFFFF);
    // Into the corner of +x, +y and +z: +y above, +z below left, +x below right.
    corner = frame(eye, {1, 1, 1}, {0, 1, 0});
    WritePng("sky.png", corner, 640, 480);
    EXPECT_EQ(corner[60 * 640 + 320] & 0xFFFFFF, colours[2] & 0xFFFFFF);
    EXPECT_EQ(corner[400 * 640 + 200] & 0xFFFFFF, colours[4] & 0xFFFFFF);
    EXPECT_EQ(corner[400 * 640 + 440] & 0xFFFFFF, colours[0] & 0xFFFFFF);

    // A face without a shader leaves the screen as it was.
    cSkyBox::s_faceShaders[3] = -1;
    std::vector<uint32_t> down = frame(eye, {0, -1, 0}, {0, 0, 1});
    EXPECT_EQ(down[240 * 640 + 320] & 0xFFFFFF, 0x202020u);
}

TEST_F(SkyPixels, LensesLandOnTheSunTheCentreAndTheMirror)
{
    ASSERT_EQ(render->Init(window, 0), 1);
    ASSERT_EQ(render->Select(), 1);
    ASSERT_EQ(render->Restart(), 1);
    cLensFlare flare;
    g_shaderManager->AddShader(new cFlatShader, "lens");
    flare.SetShader("lens");
    const uint32_t colours[3] = {0xFFFF8000, 0xFF00FF00, 0xFF0080FF};
    for (int i = 0; i < 3; ++i)
        flare.AddLens((float)i, 8, 8, 0, 0, 1, 1, 1.0f, 0, (int)colours[i]);
    flare.sun = {200, 100, 1000};
    ASSERT_EQ(render->StartFrame(), 1);
    render->Clear(0xFF000000, 1);
    cCamera* camera = render->GetCurCamera();
    camera->SetViewParams({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    camera->ApplyView();
    ASSERT_GT(camera->focalLength, camera->zFar) << "the focal length lies past the far plane";
    flare.Draw(LENS_PASS_MAIN);
    cGfxSurface* back = render->GetBackBuffer();
    ASSERT_EQ(render->EndFrame(), 1);
    std::vector<uint32_t> pixels = Read(back);
    WritePng("lens.png", pixels, 640, 480);

    // Screen rows run down: the sun above the centre is at a smaller row.
    int x = (int)std::lround(200 * camera->focalLength / 1000), y = (int)std::lround(100 * camera->focalLength / 1000);
    const int at[3][2] = {{320 + x, 240 - y}, {320, 240}, {320 - x, 240 + y}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pixels[(size_t)at[i][1] * 640 + at[i][0]] & 0xFFFFFF, colours[i] & 0xFFFFFF) << "lens " << i;
        EXPECT_EQ(pixels[(size_t)at[i][1] * 640 + at[i][0] + 6] & 0xFFFFFF, colours[i] & 0xFFFFFF) << "8 pixels wide";
        EXPECT_EQ(pixels[(size_t)at[i][1] * 640 + at[i][0] + 10] & 0xFFFFFF, 0u) << "and no wider";
    }
}

} // namespace
