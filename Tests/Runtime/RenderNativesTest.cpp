// The renderer's natives driven from script source, on a renderer over the recording device.
#include "ScriptRunFixture.h"
#include "Render/PProcess.h"
#include "Render/RenderDX/RenderDX.h"
#include "Engine/ExportTables.h"
#include "Support/LogCapture.h"
#include "Support/RecordingGfx.h"

namespace {

// The recording device behind every renderer here: SetUp creates it, System hands it out, and
// TearDown drops the fixture's reference.
cRecordingGfx* s_gfx = nullptr;

// The engine's core natives join the test's own before the declaration file is written.
class RenderNativesTest : public ScriptRunTest {
protected:
    void SetUp() override
    {
        CoreExport();
        ScriptRunTest::SetUp();
        // The fresh device gets the standard adapter before any test starts a renderer on it.
        s_gfx = new cRecordingGfx;
        UseStandardAdapter(s_gfx);
    }
    void TearDown() override
    {
        // Cleared first, so no native reaches a renderer that no longer exists.
        g_render = nullptr;
        s_gfx->Release();
        s_gfx = nullptr;
        // Writes back the globals that Start and the scripts change, using the values the fixture
        // captured when it was built.
        Windowed = windowed;
        XRes = xres;
        YRes = yres;
        BPP = bpp;
        ZBPP = zbpp;
        r_glowEnabled = glow;
        r_glowSize = size;
        r_useRenderTarget = useRT;
        ScriptRunTest::TearDown();
    }
    // Started as the game starts it, at 640x480x16 in a window, with the glow on.
    static cGfxSystem* System() { return s_gfx; }
    void Start(cRenderDX& render)
    {
        g_render = &render;
        Windowed = 1;
        XRes = 640;
        YRes = 480;
        BPP = 16;
        ZBPP = 16;
        r_useRenderTarget = 1;
        r_glowEnabled = 1;
        // Each holder then releases its own reference: the renderer when it ends, the fixture in
        // TearDown.
        s_gfx->AddRef(); // the renderer releases it
        ASSERT_EQ(render.Init(0, 0), 1);
        ASSERT_EQ(render.Select(), 1);
        ASSERT_EQ(render.Restart(), 1);
    }

    // Set when the fixture is constructed, before SetUp or Start touch the globals, so they hold
    // the values to restore.
    const int windowed = Windowed, xres = XRes, yres = YRes, bpp = BPP, zbpp = ZBPP, glow = r_glowEnabled,
              size = r_glowSize, useRT = r_useRenderTarget;
};

TEST_F(RenderNativesTest, FogAndBloomFromAScript)
{
    {
        cRenderDX render(&System);
        Start(render);
        ASSERT_TRUE(Build({{"main.prs", R"(
void Fog() { EnableFog(1); FogParams(10.0, 50.0, 255); ToggleBloom(); }
void NoFog() { EnableFog(2); }
)"}}));
        // Only calls after this mark count, so Since shows just the render states that Fog set.
        size_t mark = s_gfx->calls.size();
        Run("Fog");
        EXPECT_EQ(render.fogEnabled, 1);
        EXPECT_EQ(render.fogStart, 10.0f);
        EXPECT_EQ(render.fogEnd, 50.0f);
        EXPECT_EQ(render.fogColour, 255u);
        // ToggleBloom flips the glow that Start switched on.
        EXPECT_EQ(r_glowEnabled, 0);
        EXPECT_EQ(s_gfx->Since(mark), "SetRenderState(28,1) SetRenderState(140,3) SetRenderState(34,255) "
                                      "SetRenderState(36,1092616192) SetRenderState(37,1112014848)");
        Run("NoFog");
        EXPECT_EQ(render.fogEnabled, 0) << "only 1 switches fog on";
        // Cleared before the renderer goes out of scope, so the next run finds no renderer and
        // logs that instead.
        g_render = nullptr;
    }
    cLogCapture log;
    Run("Fog");
    EXPECT_NE(log.FileText().find("[SYSTEM]: Render not initialized !\n"), std::string::npos);
}

// A configuration script widens the glow past its tables and switches it off.
TEST_F(RenderNativesTest, AScriptSizesAndSwitchesTheGlow)
{
    cRenderDX render(&System);
    Start(render);
    cPProcess* bloom = render.CreatePProcess(1);
    ASSERT_TRUE(Build({{"main.prs", R"(
void Wide() { r_glowSize = 9; }
void Off() { ToggleBloom(); }
)"}}));
    Run("Wide");
    EXPECT_EQ(r_glowSize, 9);
    // The draw count before Process, so only this pass's strides are collected.
    size_t first = s_gfx->draws.size();
    bloom->Process();
    std::string strides;
    for (size_t i = first; i < s_gfx->draws.size(); ++i)
        strides += std::to_string(s_gfx->draws[i].stride) + " ";
    EXPECT_EQ(strides, "28 84 28 84 28 24 ") << "nine taps, as size 4";
    Run("Off");
    // With the glow off, Process must make no device call.
    size_t mark = s_gfx->calls.size();
    bloom->Process();
    EXPECT_EQ(s_gfx->Since(mark), "");
    delete bloom;
}

} // namespace
