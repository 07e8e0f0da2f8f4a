// The radar's projection and push behind the camera, the indicator's icon row and its item
// switching, and the faction colour bounds.
#include <gtest/gtest.h>

#include "HUDGameItems.h"
#include "Core/FileManager.h"
#include "Engine/Services.h"
#include "Interface/HUD.h"
#include "Interface/VisualQuad.h"
#include "Platform/LowHeap.h"
#include "World/Entity.h"
#include "Render/Camera.h"
#include "Render/RenderSettings.h"
#include "Ships/Ships.h"
#include "Sound/SoundManager.h"
#include "Sound/SoundNatives.h"
#include "Support/DataTree.h"
#include "Support/FakeRender.h"
#include "Support/WaveBuilder.h"
#include "World/Bullets.h"
#include "World/Phys.h"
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

// A 640 x 480 screen with a camera at the origin looking along +z, an active HUD and the interface
// data, put back as they were afterwards.
class HUDSelection : public ::testing::Test {
protected:
    HUDSelection()
    {
        render.UseCamera();
        XRes = 640;
        YRes = 480;
        g_activeHUD = &hud;
        g_interfaceData = &data;
    }
    ~HUDSelection() override
    {
        g_interfaceData = savedData;
        g_activeHUD = savedHUD;
        XRes = saved[0];
        YRes = saved[1];
    }
    cFakeRender render;
    int saved[2] = {XRes, YRes};
    cHUDBase hud;
    cHUDBase* savedHUD = g_activeHUD;
    _tInterfaceData data = {};
    _tInterfaceData* savedData = g_interfaceData;

    // A script-made item of the active HUD, its index in the given script variable.
    cHUDItem* ScriptItem(int& index)
    {
        cHUDItem* item = new cHUDItem;
        index = hud.AddItem(item, 0, -1);
        return item;
    }
};

// The selection over one target: its arrow, its frame and the target items it shows.
TEST_F(HUDSelection, ArrowFrameAndTargetItemsFollowWhereTheTargetLies)
{
    cHUDItem* gauge = ScriptItem(HUDtrgGauge);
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
}

// The lead marker leads a moving target by the bolt's flight time from the player's guns, which
// for a player turret lie in the world where its host carries it, not at its own position.
TEST_F(HUDSelection, TheLeadMarkerLeadsFromWhereThePlayersGunsAreInTheWorld)
{
    cHUDItem* marker = ScriptItem(HUDtrgImage);
    cBulletManager* savedBullets = g_bulletManager;
    g_bulletManager = new cBulletManager;
    ASSERT_GE(g_bulletManager->AddBulletType(0, "bolt", 5.0f, 100.0f, 1, 1, 1, 0, 0, 0, "", "", "", "", "", ""), 0);
    auto* gunner = new cObjShip;  // script words address the low heap
    gunner->SetNrPrimary(1);
    gunner->AddWeapon(ITM_WEAPON_LASER, 0.2f, 1.0f, 0, "Gun", -1);
    ASSERT_EQ(gunner->items.size(), 1u);
    gunner->weapons[0] = gunner->items[0];  // no model, so no gun place: put in its slot by hand
    ASSERT_NE(gunner->GetWeaponDef(), nullptr);
    // Its own position in the host's frame; the host carries it 200 units back along the view.
    gunner->m_pos = {0, 0, 0};
    gunner->m_world = tMatrix4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -200, 1}}};
    g_player = gunner;
    // A target 100 ahead crossing to the right at 10 units a second.
    auto* target = new cObjShip;
    target->m_pos = {0, 0, 100};
    target->m_axisZ = {1, 0, 0};
    ASSERT_NE(target->m_phys, nullptr);
    target->m_phys->Vel() = {10, 0, 0};
    data.selected = PtrToWord(target);
    {
        cHUDSelection selection;
        selection.SetParam1(0.0f, 0xFF00FF00u);
        selection.Link(-1, HLK_PAR_SLENT);
        selection.Draw();
        ASSERT_EQ(marker->flags & QT_FLG_INVISIBLE, 0u) << "a lead for a target in reach";
        // From 300 away the bolt flies about 3 s: the lead lies some 30 units right of the
        // target (from the turret's own position, 100 away, it would be about 10).
        float tau = GetInterceptTime({1, 0, 0}, {0, 0, 100}, {0, 0, -200}, 10.0f, 100.0f);
        ASSERT_GT(tau, 2.9f);
        tPoint2 s = ProjectOffset(*render.GetCurCamera(), {10.0f * tau, 0, 100});
        EXPECT_NEAR(marker->x, 320.0f + s.x, 0.5f);
        EXPECT_NEAR(marker->y, 240.0f - s.y, 0.5f);
    }
    g_player = nullptr;
    delete target;
    delete gunner;
    delete g_bulletManager;
    g_bulletManager = savedBullets;
    HUDtrgImage = -1;
}

// The mission object's selection sound, on OpenAL's null output: it plays when a mission object is set or
// changes, never when the object dies or goes and the link reads null.
TEST_F(HUDSelection, TheMissionSoundPlaysOnlyWhenAMissionObjectIsSet)
{
    setenv("ALSOFT_DRIVERS", "null", 0);
    cDataTree tree{"missionsound"};
    tree.File("Data/Sounds/select.wav", PcmWave(1, 8000, 8, Ramp(32000)));  // 4 s: still playing when counted
    cFileManager files(".zip", ".get");
    ASSERT_EQ(files.AddDir(tree.Path("Data").c_str()), 1);
    cFileManager* savedFiles = g_fileManager;
    g_fileManager = &files;
    const int savedUseSound = useSound;
    useSound = 1;
    InitSound(nullptr);
    if (!g_soundManager) {
        useSound = savedUseSound;
        g_fileManager = savedFiles;
        GTEST_SKIP() << "no audio device";
    }
    cHUDBase::SetSound(HUD_SOUND_MISSELECT, "select.wav");
    ASSERT_GE(g_HUDSounds[HUD_SOUND_MISSELECT], 0);
    cBaseEntity* a = new cBaseEntity;  // script words address the low heap
    cBaseEntity* b = new cBaseEntity;
    a->m_pos = b->m_pos = {0, 0, 100};
    {
        cHUDSelection selection;
        selection.SetParam1(0.0f, 0xFF00FF00u);
        selection.Link(-1, HLK_PAR_MSENT);
        const struct {
            cBaseEntity* mission;
            int sounds;
            const char* what;
        } steps[] = {
            {nullptr, 0, "no mission object"},
            {a, 1, "one is set"},
            {a, 0, "the same one, a frame on"},
            {b, 1, "another takes its place"},
            {nullptr, 0, "it dies: the link goes null"},
            {nullptr, 0, "still none"},
            {a, 1, "one is set again"},
            {nullptr, 0, "the level takes it away"},
        };
        for (const auto& step : steps) {
            data.mission = step.mission ? PtrToWord(step.mission) : 0;
            const int before = g_soundManager->PlayingCount();
            selection.Draw();
            EXPECT_EQ(g_soundManager->PlayingCount() - before, step.sounds) << step.what;
        }
    }
    g_soundManager->StopAllSounds();
    g_soundManager->DeleteSound(g_HUDSounds[HUD_SOUND_MISSELECT]);
    g_HUDSounds[HUD_SOUND_MISSELECT] = -1;
    DoneSound();
    useSound = savedUseSound;
    g_fileManager = savedFiles;
    delete a;
    delete b;
}

}  // namespace
