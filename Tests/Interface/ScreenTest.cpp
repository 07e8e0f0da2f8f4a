// A gauge, a wrapped text and a fade drawn through the renderer on the real GL device (needs a
// display: Xvfb with Mesa does). Leaves hud.png in the working directory for looking at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Interface/HUDText.h"
#include "Interface/InterfaceFX.h"
#include "Render/Font.h"
#include "ScripterFixture.h"
#include "Support/BlockFont.h"
#include "Support/GLScreen.h"

namespace {

using Screen = cGLScreenTest;

TEST_F(Screen, GaugeWrappedTextAndFadeReachThePixels)
{
    const int flat = StartFlat2D();
    ASSERT_GE(flat, 0);

    ASSERT_EQ(render->StartFrame(), 1);
    render->Clear(0xFF000000, 1);
    // A gauge 200 wide, 30 high, three quarters full, growing right from (100, 100).
    cVisual gauge;
    gauge.AddQuad(200, 30, 0, 0, 1, 1, QT_POS_GAUGE | QT_POS_LEFTTP | QT_FLG_GAUGELR);
    gauge.SetColor(0xFF00FF00);
    gauge.SetParam1(0.75f);
    gauge.Draw(100.0f, 100.0f);

    cBlockFont font;
    const char* text = "one two three four five six seven";
    std::vector<int> starts, lengths;
    std::vector<float> spaces;
    DoMultilineText(&font, text, 120.0f, 1.0f, starts, lengths, spaces);
    for (size_t i = 0; i < starts.size(); ++i)
        font.DrawString(100, 200 + 16 * int(i), std::string(text + starts[i], size_t(lengths[i])).c_str(),
                        0xFFFFFFFF, 1.0f);
    render->Flush2D();

    cInterfaceFX fx;
    fx.FadeOut(2, 0, 0xFF0000FF, 1);
    fx.Update(1);
    fx.fxFlags |= IFX_LETTERBOX;
    fx.Draw();
    cGfxSurface* back = render->GetBackBuffer();
    ASSERT_EQ(render->EndFrame(), 1);

    std::vector<uint32_t> pixels = Read(back);
    auto at = [&](int x, int y) { return pixels[size_t(y) * 640 + size_t(x)] & 0xFFFFFF; };
    // Blending rounds either way by one step.
    auto near = [&](int x, int y, uint32_t want) {
        const uint32_t got = at(x, y);
        for (int shift : {0, 8, 16})
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 1)
                return ::testing::AssertionFailure() << std::hex << got << " at " << std::dec << x << "," << y;
        return ::testing::AssertionSuccess();
    };
    // Under a half-covering blue overlay: the gauge's green ends at x = 250.
    EXPECT_TRUE(near(120, 115, 0x007F80u));
    EXPECT_TRUE(near(248, 115, 0x007F80u));
    EXPECT_TRUE(near(252, 115, 0x00007Fu));
    // Three lines of at most 15 characters: "one two three ", "four five six ", "seven".
    EXPECT_EQ(starts.size(), 3u);
    EXPECT_TRUE(near(102, 204, 0x7F7FFFu));
    EXPECT_TRUE(near(102, 236, 0x7F7FFFu));
    EXPECT_TRUE(near(102, 252, 0x00007Fu));
    // The letterbox is black over everything.
    EXPECT_EQ(at(320, 20), 0u);
    EXPECT_EQ(at(320, 470), 0u);

    WritePng("hud.png", pixels, 640, 480);
}

// The game's own shader project loaded as at start-up, before any level: a fade and a red hit
// flash cover the screen by their alpha, and nothing is reported missing.
class GameShaders : public cGLScreenTest {
protected:
    void SetUp() override
    {
        cGLScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(render->Init(window, 0), 1);
        ASSERT_EQ(render->Select(), 1);
        ASSERT_EQ(render->Restart(), 1);
        data.File("Scripts/linker.slk", LinkerBytes());
        for (const char* name : {"Shaders/shaders.shp", "Shaders/base.scr", "Shaders/game.scr"})
            data.File(name, ReadWholeFile(std::string(ZD_SOURCE_DIR "/Data/") + name));
        RegisterNativeClasses(RegisterGameClasses);
        InitFileSystem(data.Path().c_str());
        ASSERT_EQ(InitScripter(nullptr, "Scripts\\linker.slk"), 1);
        booted = true;
        LoadShaders("shaders\\shaders.shp");
    }
    void TearDown() override
    {
        cGLScreenTest::TearDown();
        if (booted) {
            DoneScripter();
            DoneFileSystem();
        }
    }
    cDataTree data{"gameshaders"};
    bool booted = false;
};

TEST_F(GameShaders, FadeAndHitFlashCoverByTheirAlpha)
{
    const struct {
        float duration, elapsed;
        uint32_t colour;
        float alphaScale;
        int alpha; // what the overlay asks for
    } cases[] = {
        {2.0f, 1.0f, 0xFFFFFFFF, 1.0f, 127},          // half way through a fade to white
        {0.2f, 0.2f, 0xFFFF0000, 113.0f / 255.0f, 113}, // a hit flash at its height
    };
    for (const auto& c : cases) {
        cLogCapture log;
        cInterfaceFX fx;
        fx.FadeOut(c.duration, 0, c.colour, c.alphaScale);
        fx.Update(c.elapsed);
        ASSERT_NEAR(fx.OverlayAlpha(), c.alpha, 1);
        ASSERT_EQ(render->StartFrame(), 1);
        render->Clear(0xFF000000, 1);
        fx.Draw();
        cGfxSurface* back = render->GetBackBuffer();
        ASSERT_EQ(render->EndFrame(), 1);
        std::vector<uint32_t> pixels = Read(back);
        // Over black, the red channel is the covered fraction of the overlay's red.
        int covered = 0;
        for (uint32_t p : pixels)
            covered += std::abs(int((p >> 16) & 0xFF) - fx.OverlayAlpha()) <= 1;
        EXPECT_EQ(covered, int(pixels.size())) << "alpha " << c.alpha << ": the first pixel's red is "
                                               << ((pixels[0] >> 16) & 0xFF);
        EXPECT_EQ(log.FileText().find("NULL shader error"), std::string::npos);
    }
}

} // namespace
