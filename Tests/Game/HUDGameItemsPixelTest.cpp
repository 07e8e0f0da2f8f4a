// The radar's contacts and the selection's frame and arrow as Mesa draws them, seen from a camera
// away from the origin and turned, as the game's frame draws the HUD (needs a display: Xvfb does).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "HUDGameItems.h"
#include "Mesh/Model.h"
#include "Render/Camera.h"
#include "Ships/Ships.h"
#include "Support/GLScreen.h"
#include "World/Entity.h"
#include "World/Location.h"

namespace {

class HUDItemPixels : public cGLScreenTest {
protected:
    void SetUp() override
    {
        cGLScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        flat = StartFlat2D();
        ASSERT_GE(flat, 0);
        render->lineShader = flat;
        location = std::make_unique<cLocation>();
        location->SetNrFactions(2);
        location->SetFactionStatus(0, 1, FAC_ST_ENEMY);
        g_player = pilot = new cObjShip;
        pilot->faction = 0;
        selection = std::make_unique<cHUDSelection>();
        for (uint32_t c : {0xFF00FF00u, 0xFFFF0000u, 0xFFAFAFAFu, 0xFF0000FFu})
            selection->SetParam1(0.0f, c);
        cCamera* cam = render->GetCurCamera();
        cam->SetProjParams(1.2f, 640.0f / 480.0f, 0.5f, 5000.0f, 0);
        cam->SetViewParams(eye, Vec3Add(eye, {1, 0, 0}), {0, 1, 0});
        cam->ApplyView();
    }
    void TearDown() override
    {
        selection.reset();
        g_player = nullptr;
        delete pilot;
        location.reset();
        cGLScreenTest::TearDown();
    }
    // A point ahead of the camera (which looks along +x, its right being -z), off to the side
    // and up by screen-plane units.
    tVector3 Ahead(float depth, float right, float up) const { return {eye.x + depth, eye.y + up, eye.z - right}; }
    // The frame, cleared to black, with the HUD's world matrix: the camera's frame.
    std::vector<uint32_t> Frame(const std::function<void()>& draw)
    {
        if (render->StartFrame() != 1)
            return {};
        render->Clear(0xFF000000, 1);
        const cCamera* c = render->GetCurCamera();
        render->SetWorldMat(tMatrix4{{{c->right.x, c->right.y, c->right.z, 0},
                                      {c->up.x, c->up.y, c->up.z, 0},
                                      {c->direction.x, c->direction.y, c->direction.z, 0},
                                      {c->eye.x, c->eye.y, c->eye.z, 1}}});
        draw();
        render->FlushLines3D();
        render->Flush2D();
        cGfxSurface* back = render->GetBackBuffer();
        if (render->EndFrame() != 1)
            return {};
        return Read(back);
    }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * 640 + size_t(x)] & 0xFFFFFF; }

    const tVector3 eye = {100, 50, -20};
    int flat = -1;
    std::unique_ptr<cLocation> location;
    cObjShip* pilot = nullptr;
    std::unique_ptr<cHUDSelection> selection;
};

TEST_F(HUDItemPixels, RadarContactsShowTheirSideAndSizeAtTheirPlaces)
{
    HUDradSize = 100.0f;
    HUDradX = 500.0f;
    HUDradY = 120.0f;
    cObjShip wingman, raider, carrier;
    wingman.faction = 0;
    raider.faction = 1;
    carrier.faction = 1;
    carrier.isCapital = 1;
    cBaseEntity buoy;
    wingman.m_pos = Ahead(300, 1500, 0);  // at the rim to the right
    raider.m_pos = Ahead(300, 0, 750);    // half way up
    carrier.m_pos = Ahead(300, -750, 0);  // half way left
    buoy.m_pos = Ahead(300, 0, 0);        // the centre
    cPtrArray<cBaseEntity> contacts(4, 4);
    for (cBaseEntity* e : std::initializer_list<cBaseEntity*>{&wingman, &raider, &carrier, &buoy})
        contacts.Append(e);
    cPtrArray<cBaseEntity>* savedList = g_radarList;
    g_radarList = &contacts;
    cHUDRadar radar;
    std::vector<uint32_t> pixels = Frame([&] { radar.Draw(); });
    g_radarList = savedList;
    HUDradSize = HUDradX = HUDradY = 0.0f;
    ASSERT_FALSE(pixels.empty());
    WritePng("radar.png", pixels, 640, 480);

    // A square from (x - half, y - half), its size on a side; pixel centres lie on whole numbers,
    // so it covers the pixels from the next whole one on.
    const struct {
        float x, y, half;
        int size;
        uint32_t colour;
        const char* what;
    } squares[] = {
        {550, 120, 1.0f, 2, 0x00FF00, "a wingman: green, 2 pixels"},
        {500, 95, 1.0f, 2, 0xFF0000, "a raider: red"},
        {475, 120, 2.5f, 5, 0xFF0000, "a hostile capital ship: red, 5 pixels"},
        {500, 120, 1.0f, 2, 0xFFFFFF, "no ship: white"},
    };
    int expectedLit = 0;
    for (const auto& s : squares) {
        int x0 = int(std::ceil(s.x - s.half)), y0 = int(std::ceil(s.y - s.half));
        for (int y = y0; y < y0 + s.size; ++y)
            for (int x = x0; x < x0 + s.size; ++x)
                EXPECT_EQ(At(pixels, x, y), s.colour) << s.what << " at " << x << "," << y;
        EXPECT_EQ(At(pixels, x0 - 1, y0), 0u) << s.what << ": nothing left of it";
        EXPECT_EQ(At(pixels, x0 + s.size, y0 + s.size), 0u) << s.what << ": nothing beyond it";
        expectedLit += s.size * s.size;
    }
    int lit = int(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; }));
    EXPECT_EQ(lit, expectedLit) << "nothing else is drawn";
}

TEST_F(HUDItemPixels, TheSelectionFramesATargetOffTheAxisAndPointsAtIt)
{
    cObjShip raider;
    raider.faction = 1;
    cModel model;  // a box 8 units a side
    for (int i = 0; i < 8; ++i)
        model.boxCorners[i] = {(i & 1) ? 4.0f : -4.0f, (i & 2) ? 4.0f : -4.0f, (i & 4) ? 4.0f : -4.0f};
    raider.m_model = &model;
    raider.m_pos = Ahead(200, 60, 0);
    cHUDSelection::SetTargetDir(12.0f, 4.0f, 0, 0, 0, 0, 0, 0);
    std::vector<uint32_t> pixels = Frame([&] { selection->DrawSelection(&raider, FactionColor(&raider)); });
    raider.m_model = nullptr;
    ASSERT_FALSE(pixels.empty());
    WritePng("selection.png", pixels, 640, 480);

    // Where the raider lies: 60 units right at 200 deep.
    const float f = render->GetCurCamera()->focalLength;
    const float cx = 320.0f + 60.0f * f / 200.0f;
    // The frame's edges fade from the colour at two opposite corners (the lower left and the upper
    // right on the screen) to nothing at the other two: brackets.
    int x0 = 640, x1 = -1, y0 = 480, y1 = -1, other = 0, inside = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 440; ++x) {  // the arrow lies at 135 pixels from the centre
            uint32_t p = At(pixels, x, y);
            if (!p)
                continue;
            if (p & 0xFFFF) {
                ++other;
                continue;
            }
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    EXPECT_EQ(other, 0) << "the hostile raider's frame is red";
    ASSERT_GE(x1, 0) << "a frame is drawn";
    EXPECT_NEAR((x0 + x1) * 0.5f, cx, 2.0f) << "centred on the raider";
    EXPECT_NEAR((y0 + y1) * 0.5f, 240.0f, 2.0f);
    // The box's near corners reach farther out: 64 units right at 196 deep, 4 up at 196.
    EXPECT_NEAR(x1 - x0, f * (64.0f / 196.0f - 56.0f / 204.0f), 2.0f);
    EXPECT_NEAR(y1 - y0, f * 8.0f / 196.0f, 2.0f);
    for (int y = y0 + 2; y <= y1 - 2; ++y)
        for (int x = x0 + 2; x <= x1 - 2; ++x)
            inside += At(pixels, x, y) != 0;
    EXPECT_EQ(inside, 0) << "a frame, not a filled box";
    auto red = [&](int x, int y) { return int(At(pixels, x, y) >> 16); };
    EXPECT_GT(red(x0, y1 - 1), 0xC0) << "lower left: bright";
    EXPECT_GT(red(x1, y0 + 1), 0xC0) << "upper right: bright";
    EXPECT_LT(red(x0 + 1, y0), 0x40) << "upper left: faded";
    EXPECT_LT(red(x1 - 1, y1), 0x40) << "lower right: faded";

    // The arrow: tip 135 pixels right of the centre, 12 long and 8 wide, pointing right.
    int arrow = 0, ax0 = 640, ax1 = -1;
    for (int y = 230; y < 250; ++y)
        for (int x = 441; x < 470; ++x)
            if (At(pixels, x, y) == 0xFF0000) {
                ++arrow;
                ax0 = std::min(ax0, x);
                ax1 = std::max(ax1, x);
            }
    EXPECT_GT(arrow, 25);
    EXPECT_NEAR(ax1, 455, 1);
    EXPECT_NEAR(ax0, 443, 1);
    EXPECT_EQ(At(pixels, 454, 240), 0xFF0000u) << "the tip's row";
    EXPECT_EQ(At(pixels, 444, 236), 0u) << "narrowing";
}

}  // namespace
