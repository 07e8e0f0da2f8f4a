// The glow post-process on the recording device: its plan of taps and passes, the texture
// coordinates of its quads, and the draws a frame makes.
#include <cmath>
#include <cstring>
#include <regex>

#include "RenderFixture.h"
#include "Render/PProcess.h"
#include "Render/RenderDX/GlowDX.h"

namespace {

// The weight each tap gets when the stage cascade runs the plan: stage 0 the vertex colour, each
// later stage the running alpha, which MODULATE multiplies by TFACTOR's alpha 0x80.
std::vector<double> CascadeWeights(const tBlurPass* passes, int count)
{
    // Collects one weight per tap, in tap order, by replaying each pass's stage cascade.
    std::vector<double> weights;
    for (int p = 0; p < count; ++p) {
        const tBlurPass& pass = passes[p];
        // Each pass must start where the last one stopped, so no tap is skipped or counted twice.
        EXPECT_EQ(pass.firstTap, (int)weights.size()) << "taps in order, each once";
        // Stage 0 weighs its tap by the diffuse colour's low byte; the top byte seeds the alpha
        // that the later stages use.
        weights.push_back((pass.diffuse & 0xFF) / 255.0);
        double alpha = (pass.diffuse >> 24) / 255.0;
        for (int j = 1; j < pass.taps; ++j) {
            weights.push_back(alpha);
            // MODULATE halves the running alpha for the next tap, while SELECTARG1 keeps it. With
            // 4 stages and size 3, the first pass gives 1, 0.502, 0.502 and 0.252.
            if (pass.alphaOp[j] == GFXTOP_MODULATE) {
                alpha *= 128.0 / 255.0;
            } else {
                EXPECT_EQ(pass.alphaOp[j], (uint32_t)GFXTOP_SELECTARG1);
            }
        }
        // A pass with fewer taps than the device has stages must switch off the stage after its
        // last tap, or that stage would keep adding.
        if (pass.taps < GFX_MAX_STAGES) {
            EXPECT_EQ(pass.alphaOp[pass.taps], (uint32_t)GFXTOP_DISABLE);
        }
    }
    return weights;
}

// Tap k must weigh (128/255) to the power (k+1)/2, with integer division: 1, 0.502, 0.502, 0.252,
// 0.252 and so on. The pairs match the ±1, ±2 offsets. The tolerance absorbs the byte rounding,
// since 0x40/255 is 0.251 against 0.252.
TEST(GlowPlan, EveryDeviceAndSizeGivesTheSameHalvingWeights)
{
    for (int stages = 1; stages <= 8; ++stages) {
        for (int size = 0; size <= 4; ++size) {
            SCOPED_TRACE("stages " + std::to_string(stages) + " size " + std::to_string(size));
            tBlurPass passes[GLOW_MAX_TAPS];
            int count = PlanBlurPasses(stages, size, passes);
            int taps = 2 * size + 1;
            // The taps are split over ceil(taps / stages) passes: 7 taps on 4 stages gives (7 + 3)
            // / 4 = 2.
            EXPECT_EQ(count, (taps + stages - 1) / stages);
            for (int p = 0; p < count; ++p)
                EXPECT_LE(passes[p].taps, stages);
            std::vector<double> w = CascadeWeights(passes, count);
            ASSERT_EQ((int)w.size(), taps);
            for (int k = 0; k < taps; ++k)
                EXPECT_NEAR(w[k], std::pow(128.0 / 255.0, (k + 1) / 2), 0.004) << "tap " << k;
        }
    }
}

TEST(GlowPlan, FourStagesAndSizeThreeTakeTwoPasses)
{
    tBlurPass passes[GLOW_MAX_TAPS];
    ASSERT_EQ(PlanBlurPasses(4, 3, passes), 2);
    EXPECT_EQ(passes[0].taps, 4);
    EXPECT_EQ(passes[0].diffuse, 0x80FFFFFFu);
    EXPECT_EQ(passes[1].firstTap, 4);
    EXPECT_EQ(passes[1].taps, 3);
    // The second pass starts at tap 4, where the weight is 0.252. Its colour byte 0x40 carries
    // that weight, and its alpha 0x20 carries the next pair's 0.126.
    EXPECT_EQ(passes[1].diffuse, 0x20404040u);
    EXPECT_EQ(passes[1].alphaOp[1], (uint32_t)GFXTOP_SELECTARG1);
    EXPECT_EQ(passes[1].alphaOp[2], (uint32_t)GFXTOP_MODULATE);
}

TEST(GlowPlan, SizesAndStagesOutsideTheTablesAreHeldToThem)
{
    const struct {
        int stages, size, passes, taps;
    } cases[] = {{8, 9, 2, 1}, {8, 1000000, 2, 1}, {8, -5, 1, 1}, {0, 1, 3, 1}, {-3, 0, 1, 1}, {64, 4, 2, 1}};
    for (const auto& c : cases) {
        tBlurPass passes[GLOW_MAX_TAPS];
        EXPECT_EQ(PlanBlurPasses(c.stages, c.size, passes), c.passes) << c.stages << " " << c.size;
    }
    // The offsets alternate around the centre, so taps 2k-1 and 2k sit k texels either side and
    // share a weight.
    const int offsets[GLOW_MAX_TAPS] = {0, -1, 1, -2, 2, -3, 3, -4, 4};
    for (int k = 0; k < GLOW_MAX_TAPS; ++k)
        EXPECT_EQ(BlurTapOffset(k), offsets[k]);
}

// Takes an a x b region of an e x f texture drawn as a c x d quad.
TEST(GlowPlan, CoordinatesSampleFromTexelOneToTheRegionsLastTexel)
{
    const struct {
        int a, b, c, d, e, f;
    } cases[] = {
        {640, 480, 320, 240, 640, 480}, // bright pass: halves both ways
        {320, 240, 320, 120, 320, 240}, // vertical blur: halves rows
        {320, 120, 160, 120, 320, 120}, // horizontal blur into a quarter
        {1024, 768, 512, 384, 1024, 768},
    };
    for (const auto& k : cases) {
        tGlowCoords t = GlowTexCoords(k.a, k.b, k.c, k.d, k.e, k.f);
        // A pixel i of c samples at i / c of the way from the first corner to the last.
        auto at = [](float lo, float hi, int i, int n) { return lo + (hi - lo) * (float)i / (float)n; };
        // The first pixel samples texel coordinate 1 and the last samples a-1. For 640→320, uMin
        // is 1/640 and uMax is 641/640, so pixel 319 lands at 1/640 + 319/320 = 639/640.
        EXPECT_FLOAT_EQ(at(t.uMin, t.uMax, 0, k.c) * k.e, 1.0f);
        EXPECT_NEAR(at(t.uMin, t.uMax, k.c - 1, k.c) * k.e, k.a - 1.0f, 1e-3);
        EXPECT_FLOAT_EQ(at(t.vMin, t.vMax, 0, k.d) * k.f, 1.0f);
        EXPECT_NEAR(at(t.vMin, t.vMax, k.d - 1, k.d) * k.f, k.b - 1.0f, 1e-3);
    }
    tGlowCoords t = GlowTexCoords(640, 480, 320, 240, 640, 480);
    EXPECT_FLOAT_EQ(t.uMax, 641.0f / 640.0f);
    EXPECT_FLOAT_EQ(t.vMax, 481.0f / 480.0f);
    t = GlowTexCoords(320, 120, 160, 120, 320, 120);
    // For 120 rows into 120 rows, the span must satisfy (vMax - vMin) × 119/120 = 118/120, so vMax
    // - vMin = 118/119.
    EXPECT_FLOAT_EQ(t.vMax, (118.0f * 120.0f / 119.0f + 1.0f) / 120.0f);
}

TEST(GlowPlan, TunablesBecomeFourEqualBytes)
{
    // The value is clamped to 0..1, scaled by 255 and put in all four bytes. The fraction is
    // dropped, so 0.3 gives 76.5 and comes out as 0x4C, and NaN gives 0.
    EXPECT_EQ(GlowColour(0.3f), 0x4C4C4C4Cu);
    EXPECT_EQ(GlowColour(0.1f), 0x19191919u);
    EXPECT_EQ(GlowColour(1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(GlowColour(-0.5f), 0u) << "no wrap into the next channel";
    EXPECT_EQ(GlowColour(7.0f), 0xFFFFFFFFu);
    EXPECT_EQ(GlowColour(std::nanf("")), 0u);
}

// One vertex as the glow's quads send it, with a stride of 20 + 8 × stages bytes. So 28 means one
// stage, 52 four, 76 seven and 84 eight. The composite's 24 matches neither form.
struct tQuadVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float uv[GFX_MAX_STAGES][2];
};

class Glow : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // The screen copy must exist before the glow is made, or the glow stays idle, as the last
        // tests show.
        r_useRenderTarget = 1;
        r_glowEnabled = 1;
        Start();
        glow = render->CreatePProcess(1);
        ASSERT_NE(glow, nullptr);
    }
    void TearDown() override
    {
        // The tests change the size and switch the glow off, so both are put back for the next
        // test.
        delete glow;
        r_glowSize = savedSize;
        r_glowEnabled = 1;
        RenderFixture::TearDown();
    }
    cGlowDX* Glow_() { return static_cast<cGlowDX*>(glow); }
    // The glow's draws of one Process, as their strides.
    std::string Strides(size_t firstDraw) const
    {
        std::string s;
        for (size_t i = firstDraw; i < gfx->draws.size(); ++i)
            s += std::to_string(gfx->draws[i].stride) + " ";
        return s;
    }
    tQuadVertex Vertex(size_t draw, int i) const
    {
        tQuadVertex v = {};
        const tRecordedDraw& d = gfx->draws[draw];
        // Only stride bytes are copied, so the stage coordinates past the draw's own stages stay
        // zero.
        std::memcpy(&v, d.vertices.data() + i * d.stride, d.stride);
        return v;
    }

    cPProcess* glow = nullptr;
    int savedSize = r_glowSize;
};

TEST_F(Glow, CreationMakesTheTargetsAndRegisters)
{
    EXPECT_EQ(gfx->Count("CreateTexture(320,240,1,1,23,0)"), 1) << "half size";
    EXPECT_EQ(gfx->Count("CreateTexture(320,120,1,1,23,0)"), 1) << "half width, quarter height";
    ASSERT_NE(render->postProcesses, nullptr);
    EXPECT_EQ(render->postProcesses->Get(0), glow);
    EXPECT_EQ(render->CreatePProcess(2), nullptr);
    EXPECT_EQ(render->postProcesses->Count(), 1);
}

TEST_F(Glow, AFrameCopiesSubtractsBlursBothWaysAndAddsBack)
{
    r_glowSize = 3;
    size_t mark = Mark(), firstDraw = gfx->draws.size();
    glow->Process();
    // The bright pass uses one stage, each direction uses 7 taps in one pass, and the composite
    // comes last.
    EXPECT_EQ(Strides(firstDraw), "28 76 76 24 ") << "7 taps in one pass per direction on 8 stages";
    // Screen copy, bright pass into A, vertical into B, horizontal back into A, then the screen.
    std::string targets = gfx->Since(mark, "SetRenderTarget|CopyRects");
    std::smatch m;
    // The regex requires a screen copy, then the bright pass into A, the vertical blur into B, the
    // horizontal blur back into A (\2), and then the back buffer.
    ASSERT_TRUE(std::regex_match(targets, m,
                                 std::regex(R"(CopyRects\(back,(tex\d+)\.0\) SetRenderTarget\((tex\d+)\.0,null\) )"
                                            R"(SetRenderTarget\((tex\d+)\.0,null\) SetRenderTarget\(\2\.0,null\) )"
                                            R"(SetRenderTarget\(back,depth\))")))
        << targets;
    EXPECT_NE(m[1], m[2]);
    EXPECT_NE(m[2], m[3]);
    EXPECT_EQ(gfx->Count("DrawPrimitiveUP(6,2,"), 4) << "fans of two triangles";

    // The bright pass covers the half-size target.
    tQuadVertex v = Vertex(firstDraw, 2);
    EXPECT_EQ(v.x, 320.0f);
    EXPECT_EQ(v.y, 240.0f);
    EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    // The vertical pass: taps 0, -1, +1, ... rows of the 120-row target apart.
    tQuadVertex c0 = Vertex(firstDraw + 1, 0);
    EXPECT_EQ(c0.diffuse, 0x80FFFFFFu);
    for (int k = 0; k < 7; ++k) {
        EXPECT_FLOAT_EQ(c0.uv[k][0], c0.uv[0][0]);
        // The vertical offsets are taken in rows of the 120-row destination, and every stage keeps
        // the same u.
        EXPECT_NEAR(c0.uv[k][1] - c0.uv[0][1], BlurTapOffset(k) / 120.0f, 1e-6) << k;
    }
    // The horizontal pass fills the top-left quarter of A; the composite covers the screen.
    EXPECT_EQ(Vertex(firstDraw + 2, 2).x, 160.0f);
    // Stage 1 carries tap offset -1, which is one column of the 160-wide quarter to the left.
    EXPECT_NEAR(Vertex(firstDraw + 2, 0).uv[1][0] - Vertex(firstDraw + 2, 0).uv[0][0], -1 / 160.0f, 1e-6);
    EXPECT_EQ(Vertex(firstDraw + 3, 2).x, 640.0f);
    EXPECT_EQ(Vertex(firstDraw + 3, 2).y, 480.0f);
}

TEST_F(Glow, FourStagesBlurInTwoPassesThatAddUp)
{
    render->maxTextureStages = 4;
    r_glowSize = 3;
    size_t mark = Mark(), firstDraw = gfx->draws.size();
    glow->Process();
    // On 4 stages, the 7 taps of each direction split into a 4-tap pass and a 3-tap pass.
    EXPECT_EQ(Strides(firstDraw), "28 52 44 52 44 24 ");
    EXPECT_EQ(Vertex(firstDraw + 2, 0).diffuse, 0x20404040u);
    // Additive from the second pass of each direction on.
    std::string blend = gfx->Since(mark, "SetRenderState(20,|DrawPrimitiveUP");
    // Only the second pass of a direction is drawn after the blend change, so it adds to the first
    // pass instead of replacing it.
    EXPECT_NE(blend.find("DrawPrimitiveUP(6,2,52) SetRenderState(20,2) DrawPrimitiveUP(6,2,44)"), std::string::npos)
        << blend;
    EXPECT_NE(gfx->Since(mark).find("SetTextureStageState(3,1,1)"), std::string::npos) << "stage 3 off for 3 taps";
}

TEST_F(Glow, SizeNineBlursAsFourAndNegativeAsZero)
{
    size_t firstDraw = gfx->draws.size();
    r_glowSize = 9;
    glow->Process();
    std::string nine = Strides(firstDraw);
    // Size 9 is held to 4, which gives 9 taps: an 8-stage pass and then a 1-stage pass in each
    // direction. Size -2 is held to 0, a single tap.
    EXPECT_EQ(nine, "28 84 28 84 28 24 ") << "9 taps on 8 stages: 8 + 1";
    EXPECT_EQ(r_glowSize, 9) << "the script's value stays";
    firstDraw = gfx->draws.size();
    r_glowSize = -2;
    glow->Process();
    EXPECT_EQ(Strides(firstDraw), "28 28 28 24 ");
}

TEST_F(Glow, OffDrawsNothingAndKeepsTheTargets)
{
    // The first run switches the glow off, and the second removes the screen copy. Either one
    // alone makes Process issue no device calls.
    for (int off = 0; off < 2; ++off) {
        r_glowEnabled = off == 0 ? 0 : 1;
        r_useRenderTarget = off == 1 ? 0 : 1;
        size_t mark = Mark();
        glow->Process();
        EXPECT_EQ(gfx->Since(mark), "");
    }
    r_glowEnabled = 1;
    r_useRenderTarget = 1;
    EXPECT_NE(Glow_()->surfaceA, nullptr);
    size_t mark = Mark();
    glow->Process();
    // Switching the glow back on reuses the targets it already has.
    EXPECT_EQ(gfx->Since(mark, "CreateTexture"), "") << "the same targets";
    EXPECT_EQ(gfx->Count("DrawPrimitiveUP"), 4);
}

TEST_F(Glow, TheTargetsFollowTheDeviceThroughAReset)
{
    size_t mark = Mark();
    ASSERT_EQ(render->Resize3DEnvironment(), 1);
    // The reset recreates the screen copy before the glow's two targets, so the glow can rebuild
    // against it.
    EXPECT_EQ(gfx->Since(mark, "CreateTexture"),
              "CreateTexture(640,480,1,1,23,0) CreateTexture(320,240,1,1,23,0) CreateTexture(320,120,1,1,23,0)")
        << "the screen copy first, then the glow's targets";
    EXPECT_NE(Glow_()->surfaceA, nullptr);
    EXPECT_NE(Glow_()->screenSurface, nullptr);
    size_t draws = gfx->draws.size();
    glow->Process();
    EXPECT_EQ(gfx->draws.size(), draws + 4);
}

TEST_F(Glow, AFailedTargetLeavesTheGlowSilentUntilTheNextRestore)
{
    gfx->Fail("CreateTexture", GFXERR_OUTOFVIDEOMEMORY);
    glow->Restore();
    EXPECT_EQ(Glow_()->surfaceA, nullptr);
    size_t mark = Mark();
    glow->Process();
    EXPECT_EQ(gfx->Since(mark), "");
    // The second Restore gets its targets again, as the four draws show.
    glow->Restore();
    glow->Process();
    EXPECT_EQ(gfx->Count("DrawPrimitiveUP"), 4);
}

TEST_F(Glow, WithoutTheScreenCopyTheGlowStaysIdle)
{
    delete glow;
    glow = nullptr;
    r_useRenderTarget = 0;
    // The screen copy is dropped before the glow is made, so the glow makes no targets even after
    // the flag is back on.
    render->ResetRenderTarget();
    r_useRenderTarget = 1;
    glow = render->CreatePProcess(1);
    EXPECT_EQ(Glow_()->surfaceA, nullptr);
    size_t mark = Mark();
    glow->Process();
    EXPECT_EQ(gfx->Since(mark), "");
}

TEST_F(Glow, DeletingTheGlowTakesItOffTheRenderersList)
{
    delete glow;
    glow = nullptr;
    EXPECT_EQ(render->postProcesses->Count(), 0);
    // With the list empty, a device reset still succeeds.
    EXPECT_EQ(render->Resize3DEnvironment(), 1);
}

} // namespace
