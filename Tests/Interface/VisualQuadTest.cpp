/*
 * Checks how each cVisualQuad kind turns its size, flags and parameter into screen triangles and
 * texture coordinates. Each test builds a cFakeRender, draws, and reads back the triangles it
 * collected. RectOf rebuilds the rectangle and texture corners from a two-triangle pair, and
 * ExpectRect compares them field by field. Quad gives every quad a unit texture window and a fixed
 * colour, so the expected coordinates follow from the geometry alone. The offset test changes the
 * globals XRes and YRes and sets them back at its end.
 */
#include "Interface/Visual.h"
#include "Render/RenderSettings.h"
#include "Support/FakeRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

struct tRect {
    float l, t, r, b;
    float u0, v0, u1, v1; // texture at top-left and bottom-right
};

// The rectangle a two-triangle quad covers, read back from the recorded triangles.
tRect RectOf(const cFakeRender& render, size_t first = 0)
{
    // at() throws when fewer than first + 2 triangles were recorded, and gtest reports that as a
    // failure.
    const auto& a = render.triangles.at(first);
    const auto& b = render.triangles.at(first + 1);
    // Only x is compared. The two triangles must share point 0 and meet at the first one's point
    // 2, which makes them halves of one quad split along its diagonal.
    EXPECT_EQ(a.points[0].x, b.points[0].x); // both start at the top-left
    EXPECT_EQ(a.points[2].x, b.points[1].x); // and share the bottom-right
    return {a.points[0].x, a.points[0].y, a.points[2].x, a.points[2].y,
            a.coords[0].x, a.coords[0].y, a.coords[2].x, a.coords[2].y};
}

void ExpectRect(const tRect& got, const tRect& want)
{
    EXPECT_FLOAT_EQ(got.l, want.l);
    EXPECT_FLOAT_EQ(got.t, want.t);
    EXPECT_FLOAT_EQ(got.r, want.r);
    EXPECT_FLOAT_EQ(got.b, want.b);
    EXPECT_FLOAT_EQ(got.u0, want.u0);
    EXPECT_FLOAT_EQ(got.v0, want.v0);
    EXPECT_FLOAT_EQ(got.u1, want.u1);
    EXPECT_FLOAT_EQ(got.v1, want.v1);
}

std::unique_ptr<cVisualQuad> Quad(int tip, float sx, float sy, uint32_t flags = 0)
{
    std::unique_ptr<cVisualQuad> q(CreateVisualQuad(tip));
    q->sizeX = sx, q->sizeY = sy;
    q->texU0 = 0.0f, q->texV0 = 0.0f, q->texU1 = 1.0f, q->texV1 = 1.0f;
    q->flags = flags;
    q->color = 0x80FF0000;
    return q;
}

float Area(const cFakeRender& render)
{
    float sum = 0.0f;
    for (const auto& t : render.triangles) {
        const tPoint2* p = t.points;
        // Half the absolute 2D cross product of two edges: for (0,0), (40,0), (0,20) that is
        // |40·20 − 0·0| / 2 = 400.
        sum += std::fabs((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y)) / 2.0f;
    }
    return sum;
}

} // namespace

TEST(VisualQuad, KindsLayOutTheirRectangleAndTextureWindow)
{
    struct tCase {
        const char* name;
        int tip;
        uint32_t flags;
        float value; // gauges only
        tRect want;
    };
    const uint32_t LR = QT_FLG_GAUGELR, BELOW = QT_POS_LEFTTP, MIRROR = QT_FLG_MIRROR;
    // Every case draws a 10 × 5 quad at (100, 100). Centred kinds span 100 ± 10 by 100 ± 5, while
    // corner kinds and gauges span one size from the point. A gauge at 0.5 keeps its bottom at 100
    // and moves its top to 100 − 5·0.5 = 97.5 with v0 = 0.5. Below, it grows down to 102.5.
    // Mirrored, it stays centred on 97.5, giving 96.25..98.75. Along x its width shrinks to 5.
    const tCase cases[] = {
        {"centred", VQUAD_TIP_QUAD, 0, 1, {90, 95, 110, 105, 0, 0, 1, 1}},
        {"flipped", VQUAD_TIP_QUAD, QT_FLG_FLIPPED, 1, {90, 95, 110, 105, 0, 0, 1, 1}},
        {"bottom-left", VQUAD_TIP_BTLF, 0, 1, {100, 95, 110, 100, 0, 0, 1, 1}},
        {"top-left", VQUAD_TIP_TPLF, 0, 1, {100, 100, 110, 105, 0, 0, 1, 1}},
        {"gauge full", VQUAD_TIP_GAUGE, 0, 1, {100, 95, 110, 100, 0, 0, 1, 1}},
        {"gauge empty", VQUAD_TIP_GAUGE, 0, 0, {100, 100, 110, 100, 0, 1, 1, 1}},
        {"gauge half", VQUAD_TIP_GAUGE, 0, 0.5f, {100, 97.5f, 110, 100, 0, 0.5f, 1, 1}},
        {"gauge below", VQUAD_TIP_GAUGE, BELOW, 0.5f, {100, 100, 110, 102.5f, 0, 1, 1, 0.5f}},
        {"gauge mirrored", VQUAD_TIP_GAUGE, MIRROR, 0.5f, {100, 96.25f, 110, 98.75f, 0, 0.25f, 1, 0.75f}},
        {"gauge along x", VQUAD_TIP_GAUGE, LR, 0.5f, {100, 95, 105, 100, 0, 1, 0.5f, 0}},
        {"gauge along x full below", VQUAD_TIP_GAUGE, LR | BELOW, 1, {100, 100, 110, 105, 0, 0, 1, 1}},
        {"gauge along x mirrored", VQUAD_TIP_GAUGE, LR | MIRROR, 0.5f, {102.5f, 95, 107.5f, 100, 0.25f, 1, 0.75f, 0}},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        cFakeRender render;
        auto q = Quad(c.tip, 10, 5, c.flags);
        q->SetParam1(c.value);
        q->Draw(100.0f, 100.0f);
        ASSERT_EQ(render.triangles.size(), 2u);
        ExpectRect(RectOf(render), c.want);
        EXPECT_EQ(render.triangles[0].colour, 0x80FF0000u);
        if (c.flags & QT_FLG_FLIPPED) {
            // Transposed: the top-right corner carries (u0, v1).
            EXPECT_FLOAT_EQ(render.triangles[0].coords[1].x, 0.0f);
            EXPECT_FLOAT_EQ(render.triangles[0].coords[1].y, 1.0f);
        }
    }
}

TEST(VisualQuad, GaugeAndOffsetSettersClampToTheUnitRange)
{
    auto gauge = Quad(VQUAD_TIP_GAUGE, 1, 1);
    auto* g = static_cast<cVisualQuadGauge*>(gauge.get());
    // Out-of-range inputs clamp to 0 and 1, and NaN becomes 0. EXPECT_EQ compares exactly, so a
    // NaN left in value would fail.
    for (auto [in, out] : {std::pair<float, float>{-0.5f, 0}, {3, 1}, {0.25f, 0.25f}, {std::nanf(""), 0}}) {
        g->SetParam1(in);
        EXPECT_EQ(g->value, out) << in;
    }
    cVisualSelection sel;
    sel.SetParam3(4);
    // 2.7 gives frame 3, so the frame is rounded rather than truncated. 9 clamps to 4, the frame
    // count itself, and a negative count clamps to 0.
    sel.SetParam1(2.7f);
    EXPECT_EQ(sel.frame, 3);
    sel.SetParam1(9);
    EXPECT_EQ(sel.frame, 4);
    sel.SetParam3(-2);
    EXPECT_EQ(sel.frameCount, 0);
}

TEST(VisualQuad, RoundGaugeCoversItsShareOfTheRectangle)
{
    for (uint32_t flags : {0u, uint32_t(QT_FLG_GAUGELR), uint32_t(QT_FLG_INVERT)}) {
        for (float f : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
            for (bool mirror : {false, true}) {
                SCOPED_TRACE(testing::Message() << flags << " " << f << " " << mirror);
                cFakeRender render;
                auto q = Quad(VQUAD_TIP_RGAUGE, 40, 20, flags | (mirror ? uint32_t(QT_FLG_MIRROR) : 0u));
                q->SetParam1(f);
                q->Draw(0.0f, 0.0f);
                // The full 40 × 20 rectangle has area 800, so fraction f must cover 800·f. A
                // mirrored gauge covers twice that: 0.75 mirrored gives 1200.
                EXPECT_NEAR(Area(render), 800.0f * f * (mirror ? 2 : 1), 1e-3);
                // Texture follows the position inside the rectangle (before any mirroring).
                const auto& t = render.triangles.at(0);
                if (!(flags & QT_FLG_INVERT) && !mirror)
                    for (int i = 0; i < 3; ++i) {
                        EXPECT_FLOAT_EQ(t.coords[i].x, t.points[i].x / 40.0f);
                        EXPECT_FLOAT_EQ(t.coords[i].y, t.points[i].y / 20.0f);
                    }
            }
        }
    }
}

TEST(VisualQuad, SelectionShowsOneRowOfItsStrip)
{
    cFakeRender render;
    auto q = Quad(VQUAD_TIP_SELEC, 10, 5);
    q->SetParam3(4);
    q->SetParam1(1);
    q->Draw(50.0f, 50.0f);
    // Centred 10 × 5 around (50, 50). With four frames each row is 1/4 of the texture height, so
    // frame 1 uses v from 0.25 to 0.5.
    ExpectRect(RectOf(render), {40, 45, 60, 55, 0, 0.25f, 1, 0.5f});
}

TEST(VisualQuad, MarginPiecesAreCutToTheRectangleAndMirrored)
{
    struct tCase {
        int side;
        tRect want;
    };
    // Rectangle 0..100 x 0..50; thickness 8 x 60 (cut to the height 50); insets 2 and 3.
    const tCase cases[] = {
        {0, {2, 0, 97, 50, 0, 0, 1, 1}},   {1, {2, 0, 97, 50, 0, 0, 1, 1}},
        {2, {0, 2, 8, 47, 0, 0, 1, 1}},    {3, {92, 2, 100, 47, 0, 0, 1, 1}},
        {4, {2, 3, 10, 53, 0, 0, 1, 1}},   {5, {90, 3, 98, 53, 1, 0, 0, 1}},
        {6, {2, -3, 10, 47, 0, 1, 1, 0}},  {7, {90, -3, 98, 47, 1, 1, 0, 0}},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.side);
        cFakeRender render;
        // Param 2 picks the side, and params 1 and 3 give the insets 2 and 3 at its two ends.
        // Sides 0 and 1 give the same full-height bar, and 2 and 3 give the left and right strips.
        // Sides 4 to 7 are pieces whose texture is mirrored in u for 5 and 7 and in v for 6 and 7.
        auto q = Quad(VQUAD_TIP_MARGIN, 8, 60);
        q->SetParam1(2);
        q->SetParam3(3);
        q->SetParam2(c.side);
        q->Draw(0.0f, 0.0f, 100.0f, 50.0f);
        ExpectRect(RectOf(render), c.want);
    }
    cFakeRender render;
    auto q = Quad(VQUAD_TIP_MARGIN, 8, 8);
    q->SetParam2(8);
    q->Draw(0.0f, 0.0f, 100.0f, 50.0f);
    EXPECT_TRUE(render.triangles.empty());
}

TEST(VisualQuad, FillTilesWholeTilesAndACutLastOne)
{
    cFakeRender render;
    auto q = Quad(VQUAD_TIP_FILL, 30, 30);
    q->SetParam2(0);
    // 100 wide with 30-wide tiles gives whole tiles at 0, 30 and 60, then one cut at 90..100 with
    // u1 = 10/30. v stays 0..1 although the tile height 30 exceeds 20.
    q->Draw(0.0f, 0.0f, 100.0f, 20.0f);
    ASSERT_EQ(render.triangles.size(), 8u);
    for (int i = 0; i < 3; ++i)
        ExpectRect(RectOf(render, size_t(2 * i)), {30.0f * i, 0, 30.0f * (i + 1), 20, 0, 0, 1, 1});
    ExpectRect(RectOf(render, 6), {90, 0, 100, 20, 0, 0, 1.0f / 3.0f, 1});

    // Along y with the cross offsets from SetMultiPar; a zero tile size draws nothing.
    cFakeRender down;
    auto v = Quad(VQUAD_TIP_FILL, 30, 15);
    v->SetParam2(1);
    // The two multi parameters move the cross edges, so x runs from 0 + 5 to 40 − 5.
    v->SetMultiPar(0, 5);
    v->SetMultiPar(1, -5);
    v->Draw(0.0f, 0.0f, 40.0f, 30.0f);
    ASSERT_EQ(down.triangles.size(), 4u);
    ExpectRect(RectOf(down, 2), {5, 15, 35, 30, 0, 0, 1, 1});
    v->sizeY = 0;
    v->Draw(0.0f, 0.0f, 40.0f, 30.0f);
    // down still holds the first draw's four triangles, so an unchanged count means the
    // zero-height tile added none.
    EXPECT_EQ(down.triangles.size(), 4u);
}

TEST(VisualQuad, OffsetQuadSlidesAndIsCutAtTheScreenBorder)
{
    const int savedX = XRes, savedY = YRes;
    XRes = 640, YRes = 480;
    auto q = Quad(VQUAD_TIP_OFFSET, 1, 1);
    q->SetExtraX(-200);
    // The slide is extra times animTime: −200·0.5 moves 50..150 to −50..50. The left edge cuts
    // that to 0..50, so u starts at 0.5.
    q->animTime = 0.5f;
    {
        cFakeRender render;
        q->Draw(50.0f, 0.0f, 150.0f, 40.0f);
        ExpectRect(RectOf(render), {0, 0, 50, 40, 0.5f, 0, 1, 1});
        // The bottom-left corner keeps the cut u.
        EXPECT_FLOAT_EQ(render.triangles[1].coords[2].x, 0.5f);
    }
    {
        cFakeRender render;
        q->animTime = 1.0f;
        q->Draw(50.0f, 0.0f, 150.0f, 40.0f);
        EXPECT_TRUE(render.triangles.empty());
    }
    {
        // Sliding down past the bottom edge cuts v.
        cFakeRender render;
        q->SetExtraX(0);
        q->SetExtraY(20);
        // At animTime 1 the shift is +20, so 440..480 becomes 460..500. The cut at YRes 480 ends v
        // at 20/40 = 0.5.
        q->Draw(0.0f, 440.0f, 100.0f, 480.0f);
        ExpectRect(RectOf(render), {0, 460, 100, 480, 0, 0, 1, 0.5f});
    }
    XRes = savedX, YRes = savedY;
}

TEST(VisualQuad, PlainShaderFlagSwitchesTheBatchAndBack)
{
    cFakeRender render;
    render.shader2D = 7;
    render.texShader2D = 3;
    auto q = Quad(VQUAD_TIP_QUAD, 1, 1, QT_FLG_NOSHADER);
    q->Draw(0.0f, 0.0f);
    EXPECT_EQ(render.triangles.at(0).shader, 3);
    EXPECT_EQ(render.shader2D, 7);
    // Batch 7 is flushed before the switch and batch 3 before switching back. The second draw
    // starts on 3 and flushes neither.
    EXPECT_EQ(render.flushes, (std::vector<int>{7, 3}));
    // Already on the plain shader: no flush at all.
    render.shader2D = 3;
    q->Draw(0.0f, 0.0f);
    EXPECT_EQ(render.flushes.size(), 2u);
}
