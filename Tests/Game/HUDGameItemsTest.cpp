// The radar's projection and push behind the camera, the indicator's icon row and its item
// switching, and the faction colour bounds.
#include <gtest/gtest.h>

#include "HUDGameItems.h"
#include "Interface/HUD.h"
#include "Interface/VisualQuad.h"
#include "Platform/LowHeap.h"
#include "World/Entity.h"
#include "Render/Camera.h"
#include "Render/RenderSettings.h"
#include "Support/FakeRender.h"
#include "World/Location.h"

#include <algorithm>

namespace {

TEST(HUDRadar, ContactsLandInsideTheRimOrArePushedOutsideFromBehind)
{
    cCamera cam;
    cam.eye = {0, 0, 0};
    cam.direction = {0, 0, 1};
    cam.up = {0, 1, 0};
    cam.right = {1, 0, 0};
    HUDradSize = 100.0f;
    HUDradX = 500.0f;
    HUDradY = 300.0f;
    const struct {
        tVector3 pos;
        float x, y;
        const char* what;
    } cases[] = {
        {{1500, 0, 200}, 550, 300, "at the rim, whatever the depth"},
        {{1500, 0, 9000}, 550, 300, "farther along the view axis"},
        {{0, 750, 10}, 500, 275, "up is up the screen"},
        {{0, 0, -500}, 500, 300, "straight behind stays at the centre"},
        {{300, 0, -10}, 560, 300, "behind: pushed out by the radius"},
    };
    for (const auto& c : cases) {
        tPoint2 p = cHUDRadar::Place(cam, c.pos);
        EXPECT_NEAR(p.x, c.x, 1e-3f) << c.what;
        EXPECT_NEAR(p.y, c.y, 1e-3f) << c.what;
    }
    HUDradSize = HUDradX = HUDradY = 0.0f;
}

TEST(HUDIndicator, IconRowIsCentredAndUsesTheStatusBitsAtlasCells)
{
    cFakeRender render;
    _tInterfaceData data = {};
    data.status = 0x1 | 0x4;
    _tInterfaceData* savedData = g_interfaceData;
    g_interfaceData = &data;
    int savedX = XRes;
    XRes = 640;
    HUDIndArr = 1;
    HUDIndXS = 32.0f;
    HUDIndYS = 16.0f;
    HUDIndSX = 0.0f;
    HUDIndSY = 0.5f;
    HUDIndMX = 0.25f;
    HUDIndMY = 0.25f;
    HUDIndPY = 40.0f;
    {
        cHUDIndicator indicator;
        indicator.Draw();
    }
    ASSERT_EQ(render.triangles.size(), 4u);
    EXPECT_FLOAT_EQ(render.triangles[0].points[0].x, 288.0f) << "two icons centred on 320";
    EXPECT_FLOAT_EQ(render.triangles[0].points[0].y, 40.0f);
    EXPECT_FLOAT_EQ(render.triangles[0].coords[0].x, 0.0f) << "cell 0";
    EXPECT_FLOAT_EQ(render.triangles[2].points[0].x, 320.0f);
    EXPECT_FLOAT_EQ(render.triangles[2].coords[0].x, 0.5f) << "cell 2";
    EXPECT_FLOAT_EQ(render.triangles[2].coords[0].y, 0.5f) << "first row";
    XRes = savedX;
    HUDIndArr = 1;
    g_interfaceData = savedData;
}

TEST(HUDIndicator, RegisteredItemsFollowTheirBitsBothWaysAndGoWithTheIndicator)
{
    cHUDBase hud;
    cHUDBase* saved = g_activeHUD;
    g_activeHUD = &hud;
    cHUDItem* match = new cHUDItem;
    cHUDItem* mode = new cHUDItem;
    int a = hud.AddItem(match, 0, -1), b = hud.AddItem(mode, 0, -1);
    _tInterfaceData data = {};
    _tInterfaceData* savedData = g_interfaceData;
    g_interfaceData = &data;
    HUDIndArr = 0;
    auto indicator = std::make_unique<cHUDIndicator>();
    cHUDIndicator::AddElement(a);
    cHUDIndicator::AddElement(b);
    cHUDIndicator::AddElement(40);   // refused: no bit of that number
    cHUDIndicator::AddElement(77);   // refused
    cHUDIndicator::AddElement(31);   // beyond the HUD's items: skipped when drawn
    ASSERT_NE(g_indElements, nullptr);
    EXPECT_EQ(g_indElements->size(), 3u);
    for (int32_t status : {0x1, 0x2, 0x3, 0x0}) {
        data.status = status;
        indicator->Draw();
        EXPECT_EQ((match->flags & QT_FLG_INVISIBLE) == 0, (status & 1) != 0) << status;
        EXPECT_EQ((mode->flags & QT_FLG_INVISIBLE) == 0, (status & 2) != 0) << status;
    }
    indicator.reset();
    EXPECT_EQ(g_indElements, nullptr);
    HUDIndArr = 1;
    g_interfaceData = savedData;
    g_activeHUD = saved;
}

}  // namespace

namespace {

// The selection over one target: its arrow, its frame and the target items it shows.
TEST(HUDSelection, ArrowFrameAndTargetItemsFollowWhereTheTargetLies)
{
    cFakeRender render;
    render.UseCamera();
    int saved[2] = {XRes, YRes};
    XRes = 640;
    YRes = 480;
    cHUDBase hud;
    cHUDBase* savedHUD = g_activeHUD;
    g_activeHUD = &hud;
    cHUDItem* gauge = new cHUDItem;
    HUDtrgGauge = hud.AddItem(gauge, 0, -1);
    _tInterfaceData data = {};
    _tInterfaceData* savedData = g_interfaceData;
    g_interfaceData = &data;
    cModel model;  // a box 0.4 units a side: about 2 pixels at 100 units
    for (int i = 0; i < 8; ++i)
        model.boxCorners[i] = {(i & 1) ? 0.2f : -0.2f, (i & 2) ? 0.2f : -0.2f, (i & 4) ? 0.2f : -0.2f};
    cBaseEntity* target = new cBaseEntity;  // script words address the low heap
    target->m_model = &model;
    {
        cHUDSelection selection;
        selection.SetParam1(0.0f, 0xFF00FF00u);
        selection.Link(-1, HLK_PAR_SLENT);
        cHUDSelection::SetTargetDir(12.0f, 4.0f, 0, 0, 0, 0, 0, 0);

        selection.Draw();
        EXPECT_NE(gauge->flags & QT_FLG_INVISIBLE, 0u) << "no target, no gauge";

        data.selected = PtrToWord(target);
        const struct {
            tVector3 pos;
            bool arrow, frame;
            float tipX, frameX0;
            const char* what;
        } cases[] = {
            {{0, 0, 100}, false, true, 0, -5, "on the axis: a frame 10 pixels wide, no arrow"},
            {{60, 0, 100}, true, true, 455, 295, "60 units off: the tip 135 pixels toward it"},
            {{100, 0, -100}, true, false, 455, 0, "behind: the arrow only"},
        };
        for (const auto& c : cases) {
            target->m_pos = c.pos;
            render.triangles.clear();
            render.lines3D.clear();
            selection.Draw();
            EXPECT_EQ(gauge->flags & QT_FLG_INVISIBLE, 0u) << c.what;
            ASSERT_EQ(render.triangles.size(), c.arrow ? 1u : 0u) << c.what;
            if (c.arrow) {
                EXPECT_NEAR(render.triangles[0].points[0].x, c.tipX, 1e-3f) << c.what;
                EXPECT_NEAR(render.triangles[0].points[0].y, 240.0f, 1e-3f) << c.what;
                EXPECT_EQ(render.triangles[0].colour, 0xFFFFFFFFu) << c.what << ": no ship, so white";
            }
            ASSERT_EQ(render.lines3D.size(), c.frame ? 4u : 0u) << c.what;
            if (c.frame) {
                float x0 = std::min(render.lines3D[0].p0.x, render.lines3D[0].p1.x);
                float x1 = std::max(render.lines3D[0].p0.x, render.lines3D[0].p1.x);
                EXPECT_NEAR(x0, c.frameX0, 0.1f) << c.what << ": pixels from the centre";
                EXPECT_NEAR(x1 - x0, 10.0f, 0.1f) << c.what;
            }
        }
    }
    EXPECT_EQ(g_factionColors, nullptr) << "the colours go with the item";
    target->m_model = nullptr;
    delete target;
    HUDtrgGauge = -1;
    g_interfaceData = savedData;
    g_activeHUD = savedHUD;
    XRes = saved[0];
    YRes = saved[1];
}

}  // namespace
