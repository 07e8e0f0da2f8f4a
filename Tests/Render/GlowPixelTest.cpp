// The glow as Mesa draws it, against a CPU reference of the same passes: the bright pass, the
// two blur directions with their stage cascade and bilinear reads, and the composite; and the glow
// with the rest of the device's resources through a chain of video-mode changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "Render/RenderDX/GlowDX.h"
#include "Render/RenderDX/TextureDX.h"
#include "Render/Shader.h"

namespace {

// One grey channel: the scene is a white pixel on black, so red, green and blue agree.
struct tImage {
    int w, h;
    std::vector<double> p;
    tImage(int width, int height) : w(width), h(height), p((size_t)width * height, 0.0) {}
    double& At(int x, int y) { return p[(size_t)y * w + x]; }
    double Clamped(int x, int y) const { return p[(size_t)std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1)]; }
    // Bilinear read with the edges clamped, texel centres at half coordinates.
    double Sample(double u, double v) const
    {
        double x = u * w - 0.5, y = v * h - 0.5;
        int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
        double fx = x - x0, fy = y - y0;
        return (1 - fy) * ((1 - fx) * Clamped(x0, y0) + fx * Clamped(x0 + 1, y0)) +
               fy * ((1 - fx) * Clamped(x0, y0 + 1) + fx * Clamped(x0 + 1, y0 + 1));
    }
};

double Sat(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// What an 8-bit target keeps.
double Stored(double v)
{
    return std::round(Sat(v) * 255.0) / 255.0;
}

double Byte(uint32_t colour, int shift)
{
    return ((colour >> shift) & 0xFF) / 255.0;
}

// A quad over c x d pixels whose coordinates run from the first to the last corner's.
template <class F>
void Quad(tImage& target, int c, int d, const tGlowCoords& t, F shade)
{
    for (int j = 0; j < d; ++j)
        for (int i = 0; i < c; ++i)
            target.At(i, j) = shade(t.uMin + (t.uMax - t.uMin) * i / c, t.vMin + (t.vMax - t.vMin) * j / d);
}

void BlurReference(const tImage& source, int a, int b, tImage& destination, int c, int d, int ax, int ay,
                   int stages, int size)
{
    tBlurPass passes[GLOW_MAX_TAPS];
    int count = PlanBlurPasses(stages, size, passes);
    Quad(destination, c, d, GlowTexCoords(a, b, c, d, source.w, source.h), [&](double u, double v) {
        double stored = 0;
        for (int p = 0; p < count; ++p) {
            const tBlurPass& pass = passes[p];
            auto tap = [&](int k) {
                double offset = BlurTapOffset(k);
                return source.Sample(u + offset * ax / c, v + offset * ay / d);
            };
            double current = Sat(tap(pass.firstTap) * Byte(pass.diffuse, 0));
            double alpha = Byte(pass.diffuse, 24);
            for (int j = 1; j < pass.taps; ++j) {
                current = Sat(current + alpha * tap(pass.firstTap + j));
                if (pass.alphaOp[j] == GFXTOP_MODULATE)
                    alpha *= 128.0 / 255.0;
            }
            stored = Stored(p == 0 ? current : stored + current);
        }
        return stored;
    });
}

tImage GlowReference(const tImage& scene, double threshold, double modulation, int stages, int size)
{
    int w = scene.w, h = scene.h;
    tImage a(w / 2, h / 2), b(w / 2, h / 4);
    Quad(a, w / 2, h / 2, GlowTexCoords(w, h, w / 2, h / 2, w, h),
         [&](double u, double v) { return Stored(Sat(scene.Sample(u, v) - threshold) * 4.0); });
    BlurReference(a, w / 2, h / 2, b, w / 2, h / 4, 0, 1, stages, size);
    BlurReference(b, w / 2, h / 4, a, w / 4, h / 4, 1, 0, stages, size);
    tImage out(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            out.At(i, j) = Stored(scene.p[(size_t)j * w + i] + Sat(a.Sample(0.5 * i / w, 0.5 * j / h) * modulation));
    return out;
}

// The worst difference of any colour channel between a frame and a reference, where it is, and how
// many pixels the reference lights (above 8 of 255).
struct tGlowCompare {
    int worst = 0, x = 0, y = 0, lit = 0;
};

tGlowCompare CompareGlow(const std::vector<uint32_t>& pixels, const tImage& want)
{
    tGlowCompare c;
    for (int y = 0; y < want.h; ++y) {
        for (int x = 0; x < want.w; ++x) {
            uint32_t got = pixels[(size_t)y * want.w + x];
            int expected = (int)std::lround(want.Clamped(x, y) * 255.0);
            c.lit += expected > 8;
            for (int shift : {0, 8, 16}) {
                int diff = std::abs((int)((got >> shift) & 0xFF) - expected);
                if (diff > c.worst) {
                    c.worst = diff;
                    c.x = x;
                    c.y = y;
                }
            }
        }
    }
    return c;
}

// The mode is 640x480 in a window of 800x600: the glow works at the back buffer's size.
class GlowPixels : public cGLScreenTest {
protected:
    GlowPixels() : cGLScreenTest(800, 600) {}
    void SetUp() override
    {
        cGLScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        r_useRenderTarget = 1;
        ASSERT_EQ(render->Init(window, 0), 1);
        ASSERT_EQ(render->Select(), 1);
        ASSERT_EQ(render->Restart(), 1);
        render->shader2D = g_shaderManager->AddShader(new cFlatShader, "flat");
        glow = render->CreatePProcess(1);
    }
    void TearDown() override
    {
        delete glow;
        r_glowTsh = tsh;
        r_glowMod = mod;
        r_glowSize = size;
        cGLScreenTest::TearDown();
    }
    std::vector<uint32_t> Frame(int px, int py)
    {
        EXPECT_EQ(render->StartFrame(), 1);
        render->Clear(0xFF000000, 1);
        const tPoint2 uv = {0, 0};
        float x0 = px - 0.5f, y0 = py - 0.5f, x1 = px + 0.5f, y1 = py + 0.5f;
        render->DrawTriangle2D({x0, y0}, uv, {x1, y0}, uv, {x1, y1}, uv, 0xFFFFFFFF, 0.5f);
        render->DrawTriangle2D({x0, y0}, uv, {x1, y1}, uv, {x0, y1}, uv, 0xFFFFFFFF, 0.5f);
        render->Flush2D();
        glow->Process();
        cGfxSurface* back = render->GetBackBuffer();
        EXPECT_EQ(render->EndFrame(), 1);
        return Read(back);
    }

    cPProcess* glow = nullptr;
    float tsh = r_glowTsh, mod = r_glowMod;
    int size = r_glowSize;
};

TEST_F(GlowPixels, OneWhitePixelGlowsAsTheReferenceBlurs)
{
    ASSERT_NE(static_cast<cGlowDX*>(glow)->surfaceA, nullptr);
    EXPECT_EQ(static_cast<cGlowDX*>(glow)->width, 640);
    const int px = 301, py = 203;
    r_glowTsh = 0.1f;
    r_glowMod = 1.0f;
    r_glowSize = 4;
    std::vector<uint32_t> pixels = Frame(px, py);
    WritePng("glow.png", pixels, 640, 480);

    tImage scene(640, 480);
    scene.At(px, py) = 1.0;
    tImage want = GlowReference(scene, (GlowColour(0.1f) & 0xFF) / 255.0, 1.0, render->maxTextureStages, 4);
    tGlowCompare c = CompareGlow(pixels, want);
    EXPECT_GT(c.lit, 100) << "the glow spreads over many pixels";
    EXPECT_LE(c.worst, 3) << "worst at " << c.x << "," << c.y << ": got 0x" << std::hex
                          << pixels[(size_t)c.y * 640 + c.x] << std::dec << " want " << want.At(c.x, c.y) * 255.0;

    // Sizes past the tables blur as the widest; glow off leaves the scene alone.
    r_glowSize = 9;
    EXPECT_EQ(Frame(px, py), pixels);
    r_glowEnabled = 0;
    std::vector<uint32_t> off = Frame(px, py);
    int nonBlack = 0;
    for (uint32_t p : off)
        nonBlack += (p & 0xFFFFFF) != 0;
    EXPECT_EQ(nonBlack, 1);
    EXPECT_EQ(off[(size_t)py * 640 + px] & 0xFFFFFF, 0xFFFFFFu);
}


// A chain of video-mode changes (the options page's APPLY): after each, lit geometry keeps its
// colour, the back buffer has the new depth, the screen copy the new size and the glow matches
// its reference at the new size.
class ModeChain : public GlowPixels {
protected:
    void SetUp() override
    {
        GlowPixels::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Lit by the ambient light alone: the batch's vertices have no normals.
        cShaderDX* shader = new cShaderDX;
        shader->culling = GFXCULL_NONE;
        shader->fog = 0;
        lit = g_shaderManager->AddShader(shader, "lit");
        render->SetAmbientLight(0xFF806040);
    }
    int Row(const std::string& name)
    {
        for (int i = 0; i < render->GetAvailableModes(); ++i) {
            char text[32];
            int length = sizeof text;
            if (render->FillModeText(i, text, &length) && name == text)
                return i;
        }
        return -1;
    }
    uint32_t LitCentre()
    {
        EXPECT_EQ(render->StartFrame(), 1);
        render->Clear(0xFF000000, 1);
        const tPoint2 uv = {0, 0};
        render->SelectShader(lit);
        render->DrawTriangle({-50, -50, 10}, uv, {0, 50, 10}, uv, {50, -50, 10}, uv, 0xFFFFFFFF);
        render->FlushAll(1);
        cGfxSurface* back = render->GetBackBuffer();
        EXPECT_EQ(render->EndFrame(), 1);
        return Read(back)[size_t(YRes / 2) * XRes + XRes / 2] & 0xFFFFFF;
    }

    int lit = -1;
};

bool Near(uint32_t got, uint32_t want, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

TEST_F(ModeChain, LightDepthScreenCopyAndGlowFollowEveryChange)
{
    r_glowTsh = 0.1f;
    r_glowMod = 1.0f;
    r_glowSize = 2;
    const struct {
        const char* mode;
        int w, h, bpp;
    } chain[] = {{"640x480x16", 640, 480, 16}, {"800x600x32", 800, 600, 32}, {"1024x768x16", 1024, 768, 16},
                 {"640x480x32", 640, 480, 32}};
    for (const auto& step : chain) {
        SCOPED_TRACE(step.mode);
        const int row = Row(step.mode);
        ASSERT_GE(row, 0);
        render->NewSettings(row, 1);
        ASSERT_EQ(XRes, step.w);
        ASSERT_EQ(BPP, step.bpp);
        // 16-bit colour keeps 5 bits of red and blue.
        const int tolerance = step.bpp == 16 ? 8 : 2;

        const uint32_t colour = LitCentre();
        EXPECT_TRUE(Near(colour, 0x806040, tolerance)) << std::hex << colour;

        const uint32_t format = step.bpp == 16 ? GFXFMT_R5G6B5 : GFXFMT_A8R8G8B8;
        EXPECT_EQ(render->presentParams.backBufferFormat, format);
        EXPECT_EQ(render->backBufferDesc.format, format);
        EXPECT_EQ(render->backBufferDesc.width, (uint32_t)step.w);
        cTextureDX* copy = static_cast<cTextureDX*>(render->renderTarget);
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->texture, nullptr);
        tGfxSurfaceDesc desc;
        ASSERT_EQ(copy->texture->GetLevelDesc(0, &desc), GFX_OK);
        EXPECT_EQ(desc.width, (uint32_t)step.w);
        EXPECT_EQ(desc.height, (uint32_t)step.h);
        EXPECT_EQ(desc.format, format);

        const int px = step.w * 47 / 100, py = step.h * 42 / 100;
        std::vector<uint32_t> pixels = Frame(px, py);
        ASSERT_EQ(pixels.size(), size_t(step.w) * step.h);
        tImage scene(step.w, step.h);
        scene.At(px, py) = 1.0;
        tImage want = GlowReference(scene, (GlowColour(0.1f) & 0xFF) / 255.0, 1.0, render->maxTextureStages, 2);
        tGlowCompare c = CompareGlow(pixels, want);
        EXPECT_GT(c.lit, 20);
        // Each pass of a 16-bit glow stores 5 bits of red and blue.
        EXPECT_LE(c.worst, step.bpp == 16 ? 16 : 3) << "worst at " << c.x << "," << c.y << ": got 0x" << std::hex
                                                    << pixels[(size_t)c.y * step.w + c.x] << std::dec << " want "
                                                    << want.At(c.x, c.y) * 255.0;
    }
}

} // namespace
