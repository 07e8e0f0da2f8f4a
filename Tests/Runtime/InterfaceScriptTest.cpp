// The screen fades and the HUD's visual keeper, driven from script source.
#include "ScriptRunFixture.h"

#include "Engine/ExportTables.h"
#include "Interface/InterfaceFX.h"
#include "Interface/Visual.h"

namespace {

// MakeQuads packs both returned indices into one int as a * 10 + b: two failures give -10 + -1 =
// -11, indices 0 and 1 give 1.
const char kScript[] = R"(
int MakeQuads()
{
    int a;
    int b;
    a = AddVisualQuad(10.0, 5.0, 0.0, 0.0, 1.0, 1.0, QT_POS_LEFTBT);
    b = AddVisualQuad(4.0, 4.0, 0.0, 0.5, 0.5, 1.0, QT_POS_GAUGE + QT_FLG_FLIPPED);
    return a * 10 + b;
}
void Darken() { FadeOut(2.0, 0, 16711680, 0.5); }
void Lighten() { FadeIn(1.0, 1, 0, 1.0); }
)";

class InterfaceScriptTest : public ScriptRunTest {
protected:
    // The engine's own natives and constants, declared like the game's.
    void SetUp() override
    {
        ExportStatics();
        ScriptRunTest::SetUp();
    }
};

} // namespace

TEST_F(InterfaceScriptTest, QuadsAndFadesFromScript)
{
    ASSERT_TRUE(Build({{"main.prs", kScript}}));
    EXPECT_EQ(Run("MakeQuads"), -11); // no keeper yet: -1 twice

    cVisualKeeper keeper;
    // The global points at a local keeper only for this run and is reset before the keeper leaves
    // scope.
    g_visualKeeper = &keeper;
    EXPECT_EQ(Run("MakeQuads"), 1);
    g_visualKeeper = nullptr;
    ASSERT_EQ(keeper.visuals.size(), 2u);
    cVisualQuad* gauge = keeper.visuals[1]->quad;
    // The second quad was given QT_POS_GAUGE, and it must come back as a cVisualQuadGauge.
    ASSERT_NE(dynamic_cast<cVisualQuadGauge*>(gauge), nullptr);
    EXPECT_EQ(gauge->flags, uint32_t(QT_POS_GAUGE | QT_FLG_FLIPPED));
    EXPECT_EQ(gauge->texV0, 0.5f);
    EXPECT_EQ(gauge->texU1, 0.5f);

    cInterfaceFX fx;
    g_interfaceFX = &fx;
    Run("Darken");
    // 16711680 is 0x00FF0000, so the color word is passed through unchanged.
    EXPECT_EQ(fx.fxFlags, uint32_t(IFX_FADING | IFX_FADEOUT | IFX_OVERLAY));
    EXPECT_EQ(fx.color, 0x00FF0000u);
    fx.Update(2.0f);
    // After the full 2-second fade, the 0.5 argument shows as 127 of 255.
    EXPECT_EQ(fx.OverlayAlpha(), 127);
    Run("Lighten");
    // Lighten passes 0 as its color, yet the earlier color remains.
    EXPECT_EQ(fx.color, 0x00FF0000u);
    fx.Update(1.0f);
    // Lighten's one-second duration ends the fade and clears every flag.
    EXPECT_EQ(fx.fxFlags, 0u);
    g_interfaceFX = nullptr;
}
