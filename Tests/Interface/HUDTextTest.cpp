/*
 * Tests the HUD's text wrapping, linked-value text, fading temporary text, typed splash text,
 * gauges and the interface fade and letterbox overlay. Most tests check what a fake font or fake
 * renderer recorded, not real pixels. Wrap feeds DoMultilineText a 10x16 grid font and rebuilds
 * each line from the returned start and length pairs. The HUDFontTest fixture makes its own font
 * the global HUD font for one test, so drawing tests read back font.texts. The test that changes
 * XRes and YRes puts them back before it returns.
 */
#include "Interface/HUDText.h"
#include "Interface/InterfaceFX.h"
#include "Render/RenderSettings.h"
#include "Support/FakeRender.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each wrapped line beside the per-line space width that DoMultilineText reports, index for index.
struct tLines {
    std::vector<std::string> text;
    std::vector<float> spaces;
};

// In the cases below each character counts as 10 wide, so a 100-wide line holds ten of them.
tLines Wrap(const char* text, float width)
{
    cFakeFont font(10, 16);
    std::vector<int> starts, lengths;
    std::vector<float> spaces;
    DoMultilineText(&font, text, width, 1.0f, starts, lengths, spaces);
    tLines out;
    for (size_t i = 0; i < starts.size(); ++i)
        out.text.push_back(std::string(text + starts[i], size_t(lengths[i])));
    out.spaces = spaces;
    return out;
}

class HUDFontTest : public testing::Test {
protected:
    // TearDown clears the global again so no later code reaches the font this fixture destroys.
    void SetUp() override { g_HUDFont = &font; }
    void TearDown() override { g_HUDFont = nullptr; }
    cFakeFont font{10, 16};
};

} // namespace

TEST(MultilineText, WrapTable)
{
    struct tCase {
        const char* text;
        float width;
        std::vector<std::string> lines;
        std::vector<float> spaces;
    };
    // A pipe, CR and LF each break a line, and empty text still yields one empty line. The
    // overlong case's -70 is the 50-wide line minus the 120 of its twelve letters.
    const tCase cases[] = {
        {"a|b", 100, {"a", "b"}, {10, 10}},
        {"a\r\nb", 100, {"a", "", "b"}, {10, 10, 10}},
        {"", 100, {""}, {10}},
        {"ab\n", 100, {"ab", ""}, {10, 10}},
        {"ab ", 100, {"ab "}, {10}},
        // The first two words fit, the third does not: the first line is justified to 95.
        {"aa bb cc", 70, {"aa bb ", "cc"}, {15, 10}},
        // A word wider than the line stands alone, with no empty line before it.
        {"abcdefghijkl x", 50, {"abcdefghijkl ", "x"}, {-70, 10}},
        {"x abcdefghijkl", 50, {"x ", "abcdefghijkl"}, {40, 10}},
        // A full line with a trailing blank ends there.
        {"aaaa bbbb ", 60, {"aaaa ", "bbbb "}, {20, 10}},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.text);
        tLines got = Wrap(c.text, c.width);
        EXPECT_EQ(got.text, c.lines);
        EXPECT_EQ(got.spaces, c.spaces);
    }
}

TEST(MultilineText, LongTextsWrapWithoutLimit)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "word ";
    tLines got = Wrap(text.c_str(), 100);
    // 3000 words of five 10-wide characters fit two to a 100-wide line, giving 1500 lines with no
    // cap.
    EXPECT_EQ(got.text.size(), 1500u);
}

TEST_F(HUDFontTest, TextShowsItsLinkedValue)
{
    const float values[] = {60, 80};
    struct tCase {
        uint32_t flags;
        const char* want;
    };
    // With QT_FLG_PERCENT, 60 of 80 shows as 75%.
    for (const tCase& c : {tCase{QT_FLG_PERCENT, "Hull 75%"}, tCase{0, "Hull 1"}}) {
        cHUDText text;
        text.SetText("Hull ");
        text.valuePtr = &values[0];
        text.maxPtr = &values[1];
        text.flags = c.flags;
        EXPECT_EQ(text.Compose(), c.want);
    }
    cHUDText alone;
    alone.valuePtr = &values[0];
    // With no maximum linked the raw value shows; a zero maximum is expected to show 0.
    EXPECT_EQ(alone.Compose(), "60");
    const float zero = 0;
    alone.maxPtr = &zero;
    EXPECT_EQ(alone.Compose(), "0");
}

TEST_F(HUDFontTest, LongTextsAreDrawnWhole)
{
    std::string longText(5000, 'x');
    cHUDText text;
    text.SetText(longText.c_str());
    text.Draw();
    ASSERT_EQ(font.texts.size(), 1u);
    // The whole 5000-character string goes to the font in a single call, and the default colour is
    // opaque white.
    EXPECT_EQ(font.texts[0].text.size(), 5000u);
    EXPECT_EQ(text.color, 0xFFFFFFFFu);
}

TEST(HUDText, TemporaryTextFadesOutOverItsLastPart)
{
    cHUDText text;
    text.flags = QT_FLG_TEMPORARY;
    text.color = 0x00123456;
    text.maxLifetime = 15;
    // Alpha stays full down to 5.6 seconds left. At half of 5.55 it is 127, half of 255 truncated,
    // and at 0 it is still 12.
    for (auto [left, alpha] : {std::pair<float, uint32_t>{15, 255}, {5.6f, 255}, {5.55f * 0.5f, 127}, {0, 12}}) {
        text.lifetime = left;
        text.ComputeColor();
        EXPECT_EQ(text.color >> 24, alpha) << left;
        EXPECT_EQ(text.color & 0xFFFFFF, 0x123456u);
    }
    cHUDText fading;
    fading.flags = QT_FLG_FADEIN;
    fading.maxLifetime = fading.lifetime = 5;
    fading.Update(0.5f);
    fading.ComputeColor();
    EXPECT_EQ(fading.color >> 24, 127u);
}

TEST_F(HUDFontTest, SplashTextTypesAfterItsDelay)
{
    cHUDSplashText splash;
    splash.SetText("abc");
    splash.x = 10;
    auto drawn = [&] {
        font.texts.clear();
        splash.Draw();
        std::string s;
        for (auto& t : font.texts)
            s += t.text;
        return s;
    };
    // Before any letter is typed, only the cursor is drawn.
    EXPECT_EQ(drawn(), "_");
    // 1.4 seconds is short of the delay. At 1.6 seconds typing starts at index 0, then each
    // further 0.16 seconds types one more letter.
    splash.Update(1.4f);
    EXPECT_EQ(splash.typed, -1);
    splash.Update(0.2f);
    EXPECT_EQ(splash.typed, 0);
    splash.Update(0.16f);
    EXPECT_EQ(splash.typed, 1);
    // Typed letters in the text's colour, the newest in white, then the cursor.
    splash.color = 0xFF00FF00;
    splash.cursorTimer = 0;
    EXPECT_EQ(drawn(), "ab_");
    EXPECT_EQ(font.texts[0].colour, 0xFF00FF00u);
    EXPECT_EQ(font.texts[1].colour, 0xFFFFFFFFu);
    // The newest letter sits at splash.x 10 plus one 10-wide glyph.
    EXPECT_EQ(font.texts[1].x, 20);
    splash.Update(0.16f);
    splash.Update(0.16f);
    EXPECT_EQ(splash.typed, 3);
    // Once all three letters are typed, the lifetime is expected to be 10.
    EXPECT_EQ(splash.lifetime, 10.0f);

    cHUDSplashText next;
    next.SetText("d");
    // A follower draws nothing while the text it follows is part typed. Once that text is fully
    // typed, updating the follower sets the text's cursorTimer to 2.
    next.follows = &splash;
    splash.typed = 1;
    font.texts.clear();
    next.Draw();
    EXPECT_TRUE(font.texts.empty());
    splash.typed = 3;
    next.Update(0.01f);
    EXPECT_EQ(splash.cursorTimer, 2.0f);
}

TEST(HUDGauge, ColourGaugeRunsFromRedOverYellowToGreen)
{
    cVisual visual;
    visual.AddQuad(1, 1, 0, 0, 1, 1, QT_POS_GAUGE);
    const float maximum = 100;
    float value = 0;
    cHUDColorGauge gauge;
    gauge.visual = &visual;
    gauge.valuePtr = &value;
    gauge.maxPtr = &maximum;
    struct tCase {
        float value, multiplier;
        uint32_t colour;
        float fill;
    };
    // A multiplier of 2 turns 50 of 100 fully green, while the fill still shows 0.5.
    const tCase cases[] = {
        {0, 1, 0xFFFF0000, 0},
        {50, 1, 0xFFFFFF00, 0.5f},
        {100, 1, 0xFF00FF00, 1},
        {50, 2, 0xFF00FF00, 0.5f},
        {100, 2, 0xFF00FF00, 1},
    };
    cFakeRender render;
    for (const tCase& c : cases) {
        value = c.value;
        gauge.SetParam1(c.multiplier);
        gauge.Draw();
        EXPECT_EQ(visual.quad->color, c.colour) << c.value << " " << c.multiplier;
        EXPECT_EQ(static_cast<cVisualQuadGauge*>(visual.quad)->value, c.fill);
    }
    gauge.SetParam2(1, 0x100, 1, 2);
    value = 0;
    gauge.Draw();
    EXPECT_EQ(visual.quad->color, 0xFF000102u);

    cHUDGauge plain;
    plain.visual = &visual;
    plain.valuePtr = &value;
    plain.maxPtr = &maximum;
    // Here the multiplier scales the fill: 25 of 100 times 2 gives 0.5.
    plain.SetParam1(2);
    value = 25;
    plain.Draw();
    EXPECT_EQ(static_cast<cVisualQuadGauge*>(visual.quad)->value, 0.5f);
}

TEST(InterfaceFX, FadeSequences)
{
    cInterfaceFX fx;
    // A 2-second fade-out reaches 127 after one second and 255 after two, then holds.
    fx.FadeOut(2, 0, 0xFF000000, 1);
    EXPECT_EQ(fx.OverlayAlpha(), 0);
    fx.Update(1);
    EXPECT_EQ(fx.OverlayAlpha(), 127);
    fx.Update(1);
    EXPECT_EQ(fx.OverlayAlpha(), 255);
    EXPECT_EQ(fx.fxFlags, uint32_t(IFX_OVERLAY));
    fx.Update(5);
    EXPECT_EQ(fx.OverlayAlpha(), 255);

    // A fade-in halfway through a fade-out starts from its opacity.
    cInterfaceFX turn;
    turn.FadeOut(2, 0, 0xFF000000, 1);
    turn.Update(1);
    // A 1-second fade-in that starts at half opacity begins halfway through, at 0.5.
    turn.FadeIn(1, 1, 0, 1);
    EXPECT_FLOAT_EQ(turn.time, 0.5f);
    turn.FadeIn(3, 0, 0xFFFFFFFF, 1); // ignored while fading in
    EXPECT_EQ(turn.duration, 1.0f);
    EXPECT_EQ(turn.color, 0xFF000000u); // kept
    turn.Update(0.5f);
    EXPECT_EQ(turn.fxFlags, 0u);

    cInterfaceFX back;
    back.FadeIn(2, 0, 0xFF3F0000, 1);
    back.Update(1);
    // Halfway into a 2-second fade-in, a 4-second fade-out starts at 2.0 seconds, its matching
    // point.
    back.FadeOut(4, 1, 0, 1);
    EXPECT_FLOAT_EQ(back.time, 2.0f);
    back.FadeOut(0.001f, 0, 0, 1);
    EXPECT_EQ(back.duration, 4.0f);

    cInterfaceFX half;
    // A last argument of 0.5 caps the overlay at 127.
    half.FadeOut(1, 0, 0xFF000000, 0.5f);
    half.Update(2);
    EXPECT_EQ(half.OverlayAlpha(), 127);
}

TEST(InterfaceFX, DrawsTheOverlayAndTheLetterbox)
{
    // The screen size is saved here and restored at the end.
    const int savedX = XRes, savedY = YRes;
    XRes = 640, YRes = 480;
    cFakeRender render;
    render.shader2D = 5;
    render.texShader2D = 2;
    cInterfaceFX fx;
    fx.FadeOut(2, 0, 0x80FF0000, 1);
    fx.Update(1);
    fx.fxFlags |= IFX_LETTERBOX;
    fx.Draw();
    // Two triangles draw the overlay and four draw the letterbox bars. The bars end at 48 and
    // start at 432, a tenth of 480 from each edge.
    ASSERT_EQ(render.triangles.size(), 6u);
    EXPECT_EQ(render.triangles[0].colour, 0x7FFF0000u);
    EXPECT_EQ(render.triangles[0].shader, 2);
    EXPECT_EQ(render.triangles[0].points[2].x, 640.0f);
    EXPECT_EQ(render.triangles[0].points[2].y, 480.0f);
    EXPECT_EQ(render.triangles[2].points[2].y, 48.0f);
    EXPECT_EQ(render.triangles[4].points[0].y, 432.0f);
    EXPECT_EQ(render.triangles[4].colour, 0xFF000000u);
    EXPECT_EQ(render.shader2D, 2);
    EXPECT_EQ(render.flushes, (std::vector<int>{5, 2, 2}));
    XRes = savedX, YRes = savedY;
}
