#include "Interface/Visual.h"
#include "Support/FakeRender.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

TEST(Visual, GetQuadChoosesTheKindByFlagBits)
{
    struct tCase {
        uint32_t flags;
        const std::type_info* kind; // null: no quad
    };
    const tCase cases[] = {
        {0, &typeid(cVisualQuad)},          {1, &typeid(cVisualQuadBL)},
        {2, &typeid(cVisualQuadTL)},        {3, nullptr},
        {4, &typeid(cVisualQuadGauge)},     {4 | 0x20, &typeid(cVisualRoundGauge)},
        {0x14, &typeid(cVisualQuadGauge)},  {8, &typeid(cVisualSelection)},
        {0x10, &typeid(cVisualQuad)},       {QT_FLG_FLIPPED | 1, &typeid(cVisualQuadBL)},
    };
    for (const tCase& c : cases) {
        std::unique_ptr<cVisualQuad> q(cVisual::GetQuad(c.flags));
        if (!c.kind)
            EXPECT_EQ(q, nullptr) << c.flags;
        else
            EXPECT_EQ(q ? &typeid(*q) : nullptr, c.kind) << c.flags;
    }
}

TEST(Visual, MultiVisualParamsReachTheLastQuadAndColourReachesAll)
{
    cVisualMulti visual;
    visual.AddQuad(1, 1, 0, 0, 1, 1, QT_POS_GAUGE);
    visual.AddQuad(1, 1, 0, 0, 1, 1, QT_POS_GAUGE);
    ASSERT_EQ(visual.quads.size(), 2u);
    EXPECT_EQ(visual.quad, nullptr);
    auto* first = static_cast<cVisualQuadGauge*>(visual.quads[0]);
    auto* second = static_cast<cVisualQuadGauge*>(visual.quads[1]);
    visual.SetParam1(0.25f);
    EXPECT_EQ(first->value, 1.0f);
    EXPECT_EQ(second->value, 0.25f);
    visual.SetColor(0xFF00FF00);
    visual.SetAlpha(0x180); // only the low byte reaches the colour
    EXPECT_EQ(first->color, 0x8000FF00u);
    EXPECT_EQ(second->color, 0x8000FF00u);
    visual.SetExtra(3, 4);
    EXPECT_EQ(second->extraX, 3.0f);
    EXPECT_EQ(first->extraX, 0.0f);

    // A flag word that makes no quad adds nothing.
    visual.AddQuad(1, 1, 0, 0, 1, 1, 3);
    EXPECT_EQ(visual.quads.size(), 2u);
}

TEST(Visual, LastQuadIsForgottenWithItsVisual)
{
    auto* visual = new cVisualMulti;
    visual->AddQuad(1, 1, 0, 0, 1, 1, 0);
    ASSERT_NE(g_lastQuad, nullptr);
    {
        cVisualKeeper keeper;
        keeper.AddVisualPtr(visual);
    }
    EXPECT_EQ(g_lastQuad, nullptr);
    // Another multi visual's SetExtra then reaches nothing, rather than freed memory.
    cVisualMulti other;
    other.SetExtra(1, 1);
    other.SetMultiPar(0, 1);
}

TEST(Visual, SingleVisualDrawsItsQuadAtTheRectanglesCorner)
{
    cFakeRender render;
    cVisual visual;
    visual.AddQuad(10, 5, 0, 0, 1, 1, QT_POS_CENTERED);
    visual.Draw(100.0f, 100.0f, 300.0f, 300.0f);
    ASSERT_EQ(render.triangles.size(), 2u);
    EXPECT_EQ(render.triangles[0].points[0].x, 90.0f);
    EXPECT_EQ(render.triangles[0].points[0].y, 95.0f);
}

TEST(Visual, BlendInTimeline)
{
    cVisualAnim visual;
    visual.SetAnimFlags(VISUAL_FANIM_BLENDIN);
    EXPECT_EQ(visual.IsHidden(), 1);
    EXPECT_EQ(visual.Show(), 1);
    EXPECT_EQ(visual.IsHidden(), 0);
    EXPECT_EQ(visual.Show(), 0); // already showing
    for (float want : {0.25f, 0.5f, 0.75f}) {
        visual.Update(0.125f);
        EXPECT_FLOAT_EQ(visual.blend, want);
        EXPECT_EQ(visual.state, 1);
    }
    visual.Update(0.125f);
    EXPECT_EQ(visual.blend, 1.0f);
    EXPECT_EQ(visual.state, 2);
    visual.Update(0.125f);
    EXPECT_EQ(visual.state, 3);
    EXPECT_EQ(visual.IsShown(), 1);

    EXPECT_EQ(visual.Hide(), 1);
    visual.Update(0.125f);
    EXPECT_EQ(visual.IsHiding(), 1);
    visual.Update(0.125f);
    EXPECT_EQ(visual.state, 0);
    EXPECT_EQ(visual.IsHidden(), 1);
    EXPECT_EQ(visual.blend, 1.0f); // no blend out
    visual.Show();
    visual.Update(0.125f);
    EXPECT_EQ(visual.state, 2);
}

// A hide during the show turns back from the blend and the scale reached, and a show during the
// hide does the same the other way: no jump, and the last call decides where it ends.
TEST(Visual, AHideDuringTheShowTurnsBackWhereTheShowWasAndTheOtherWayRound)
{
    cVisualAnim visual;
    visual.SetAnimFlags(VISUAL_FANIM_BLENDIN | VISUAL_FANIM_BLENDOUT | VISUAL_FANIM_SCALEY);
    visual.SetAnimParam(VISUAL_PANIM_SCALE, 0.25f, 0.5f, 0.0f);
    visual.Show();
    visual.Update(0.1f);
    ASSERT_FLOAT_EQ(visual.blend, 0.4f);
    EXPECT_EQ(visual.Hide(), 1) << "halfway through the blend in";
    EXPECT_EQ(visual.IsHiding(), 1);
    visual.Update(0.05f);  // the scale is at its least already
    visual.Update(0.05f);
    EXPECT_FLOAT_EQ(visual.blend, 0.2f) << "blends out from where it was";
    EXPECT_EQ(visual.Show(), 1);
    visual.Update(0.05f);
    EXPECT_FLOAT_EQ(visual.blend, 0.4f) << "and in again from there";
    visual.Update(0.25f);
    visual.Update(0.25f);
    ASSERT_EQ(visual.state, 2) << "growing";
    ASSERT_FLOAT_EQ(visual.scale, 0.5f);
    EXPECT_EQ(visual.Hide(), 1) << "halfway through the growth";
    visual.Update(0.125f);
    EXPECT_FLOAT_EQ(visual.scale, 0.25f) << "shrinks from where it was";
    EXPECT_FLOAT_EQ(visual.blend, 1.0f);
    for (int i = 0; i < 10; ++i)
        visual.Update(0.1f);
    EXPECT_EQ(visual.IsHidden(), 1);
    EXPECT_EQ(visual.Hide(), 0) << "nothing to hide";
}

// A page's panel blends in over frames of any length: once the blend is whole the quads show their
// own alpha again, also when the last partial blend was drawn long before (a frame that took half a
// second, as after a change of screen mode or a level's loading).
TEST(Visual, AWholeBlendPutsBackTheQuadsOwnAlpha)
{
    struct tCase {
        const char* what;
        uint32_t colour;           // the quads' colour before the show
        std::vector<float> frames; // frame times, each an update and a draw
        uint32_t midColour;        // a colour set after the first frame (0: none)
        uint32_t wantAlpha;        // both quads' alpha after the last frame
    };
    const tCase cases[] = {
        {"one long frame after the first", 0xFFFFFFFFu, {0.0f, 0.5f}, 0, 0xFF},
        {"a half, then the rest", 0xFFFFFFFFu, {0.25f, 0.5f}, 0, 0xFF},
        {"halfway", 0xFFFFFFFFu, {0.25f}, 0, 0x7F},
        {"a script's alpha is kept", 0x80FFFFFFu, {0.0f, 0.5f}, 0, 0x80},
        {"and scaled while blending", 0x80FFFFFFu, {0.25f}, 0, 0x40},
        {"a colour set while blending is the end", 0xFFFFFFFFu, {0.1f, 0.5f}, 0x30FFFFFFu, 0x30},
    };
    for (const tCase& c : cases) {
        cFakeRender render;
        cVisualAnim visual;
        visual.AddQuad(10, 10, 0, 0, 1, 1, 0);
        visual.AddQuad(10, 10, 0, 0, 1, 1, 0);
        visual.SetColor(c.colour);
        visual.SetAnimFlags(VISUAL_FANIM_BLENDIN | VISUAL_FANIM_BLENDOUT);
        visual.blendTime = 0.5f;
        visual.Show();
        for (size_t i = 0; i < c.frames.size(); ++i) {
            visual.Update(c.frames[i]);
            visual.Draw(0.0f, 0.0f, 10.0f, 10.0f);
            if (i == 0 && c.midColour)
                visual.SetColor(c.midColour);
        }
        for (cVisualQuad* q : visual.quads)
            EXPECT_EQ(q->color >> 24, c.wantAlpha) << c.what;
        EXPECT_EQ(render.triangles.back().colour >> 24, c.wantAlpha) << c.what;
    }
}

TEST(Visual, ScaleAndSlideAnimation)
{
    cVisualAnim fresh;
    fresh.SetAnimParam(VISUAL_PANIM_SCALE, 0.5f, 1.0f, 0.3f);
    EXPECT_FLOAT_EQ(fresh.scale, 0.3f);

    cFakeRender render;
    cVisualAnim visual;
    visual.AddQuad(0, 0, 0, 0, 1, 1, 0);
    visual.SetAnimFlags(VISUAL_FANIM_SCALEX | VISUAL_FANIM_TOPLFT);
    visual.scale = 0.5f;
    visual.blend = 0.5f;
    visual.Draw(0.0f, 0.0f, 100.0f, 40.0f);
    ASSERT_EQ(render.triangles.size(), 2u);
    EXPECT_EQ(render.triangles[0].points[1].x, 50.0f);
    EXPECT_EQ(render.triangles[0].points[2].y, 40.0f);
    EXPECT_EQ(render.triangles[0].colour >> 24, 127u);

    cVisualAnim slide;
    slide.SetAnimFlags(VISUAL_FANIM_USEANIMIN);
    slide.Show();
    slide.Update(0.1f);
    EXPECT_EQ(slide.state, 2);
    slide.Update(0.5f);
    EXPECT_FLOAT_EQ(slide.slide, 0.5f);
    slide.Update(0.5f);
    EXPECT_EQ(slide.state, 3);
}

TEST(Visual, AddVisualQuadNeedsTheKeeper)
{
    cLogCapture capture;
    ASSERT_EQ(g_visualKeeper, nullptr);
    EXPECT_EQ(cVisualKeeper::AddVisualQuad(1, 1, 0, 0, 1, 1, 0), -1);
    EXPECT_NE(capture.FileText().find("No visual keeper found !\n"), std::string::npos);

    cVisualKeeper keeper;
    g_visualKeeper = &keeper;
    EXPECT_EQ(cVisualKeeper::AddVisualQuad(4, 2, 0, 0, 1, 1, QT_POS_LEFTBT), 0);
    EXPECT_EQ(cVisualKeeper::AddVisualQuad(4, 2, 0, 0, 1, 1, 3), 1); // a visual without a quad
    g_visualKeeper = nullptr;
    ASSERT_NE(keeper.GetVisual(0), nullptr);
    EXPECT_EQ(keeper.GetVisual(0)->quad->sizeX, 4.0f);
    EXPECT_EQ(keeper.GetVisual(1)->quad, nullptr);
    EXPECT_EQ(keeper.GetVisual(2), nullptr);
    EXPECT_EQ(keeper.GetVisual(-1), nullptr);
}
