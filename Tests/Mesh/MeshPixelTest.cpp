// Built meshes read back whole by the game's loader, and drawn through the GL device (needs a
// display: Xvfb does).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/FileManager.h"
#include "Mesh/Mesh.h"
#include "Mesh/MeshDummy.h"
#include "Mesh/MeshManager.h"
#include "Mesh/MeshNode.h"
#include "Mesh/Model.h"
#include "Platform/Window.h"
#include "Render/Camera.h"
#include "Render/RenderDX/RenderDX.h"
#include "Render/RenderSettings.h"
#include "Render/ShaderManager.h"
#include "MeshFixture.h"
#include "Support/GLScreen.h"
#include "Support/LogCapture.h"
#include "Support/Screenshot.h"
#include "Support/XDisplay.h"

namespace {

// Hands every message of the test window to the default handler.
long Proc(const tWndMsg* msg)
{
    return WndDefProc(msg);
}

// MeshFixture's recording device, plus the data folder the build assembled, installed as the
// global file manager.
class BuiltMeshes : public MeshFixture {
protected:
    cBuiltData data;
};

}  // namespace

TEST_F(BuiltMeshes, TheShipReadsBackWholeAndAnimates)
{
    cMeshManager manager;
    cLogCapture log;
    // The path uses backslashes and is looked up through the file manager that cBuiltData
    // installed.
    std::unique_ptr<cModel> ship(manager.GetMesh("Meshes\\fighter.zdm"));
    ASSERT_NE(ship, nullptr);
    cMesh* m = ship->mesh;
    ASSERT_EQ(m->LodCount(), 3);
    EXPECT_EQ(m->Lod(0)->NodeCount(), 2) << "one node per shader";
    EXPECT_FLOAT_EQ(m->Lod(1)->distance, 400);
    EXPECT_FLOAT_EQ(m->Lod(2)->distance, 10000);
    EXPECT_GT(m->colTris, 12);
    EXPECT_GT(m->edgeCount, 0);
    EXPECT_EQ(m->StaticCount(), 1);
    EXPECT_STREQ(m->GetEData(0, 1), "EngineGlow");
    ASSERT_NE(m->skeleton, nullptr);
    // The expected kind of each of the eight bones, in file order.
    const int kinds[] = {0, 0, 1, 2, 3, 4, 5, 0};
    ASSERT_EQ(m->skeleton->BoneCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m->skeleton->bones->Get(i)->kind, kinds[i]);
    // No dummy record in the built file failed to read.
    EXPECT_EQ(log.DebugText().find("could not"), std::string::npos);

    // The animation file adds a second animation to the same dummy.
    ASSERT_EQ(m->AddAnimation("open2", "Meshes\\fighter_open.zdae", 0, 1.0f), 1);
    // This second model can find "open2" only through the mesh the animation was just added to.
    std::unique_ptr<cModel> second(manager.GetMesh("Meshes\\fighter.zdm"));
    ASSERT_EQ(second->skeleton->SetAnim("open2"), 1);
    tMatrix4 world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    second->owner = &world;
    // Advances the animation by one time unit before the internal update places the bones.
    second->Update(1);
    g_frameCounter++;
    second->InternalUpdate();
    cMeshDummy* hatch = second->skeleton->bones->Get(second->skeleton->GetDummy("Hatch"));
    // The hatch has moved up to y 0.85 and turned so its Y axis leans toward +z.
    EXPECT_NEAR(hatch->pos.y, 0.85f, 1e-5);
    EXPECT_GT(hatch->axisY.z, 0.3f) << "turned about x";
}

TEST(BuiltMeshPixels, AShipDrawsThroughTheGLDevice)
{
    cBuiltData data;
    // The test is skipped when no X display answers or no window class can be registered.
    if (!XDisplayAnswers())
        GTEST_SKIP() << "no display";
    tWndClass wc = {0, &Proc, nullptr, nullptr, "MeshPixels"};
    if (!WndRegisterClass(&wc))
        GTEST_SKIP() << "no window system";
    // The render globals are saved here and restored at the end, so later tests see them
    // unchanged.
    int saved[5] = {Windowed, XRes, YRes, BPP, ZBPP};
    Windowed = 1;
    XRes = 640;
    YRes = 480;
    // 32-bit colour, so ReadPixels returns the 0xRRGGBB values the checks below mask.
    BPP = 32;
    ZBPP = 24;
    tWndHandle window = WndCreate("MeshPixels", "mesh", WNDS_CAPTION, XRes, YRes, nullptr);
    ASSERT_NE(window, 0u);
    cRenderDX* render = new cRenderDX;
    g_render = render;
    ASSERT_EQ(render->Init(window, 0), 1);
    ASSERT_EQ(render->Select(), 1);
    ASSERT_EQ(render->Restart(), 1);
    // The lit reddish shader is expected to get id 0 under the name "Hull".
    ASSERT_EQ(g_shaderManager->AddShader(new cLitShader({1, 0.4f, 0.3f, 1}, {0.4f, 0.2f, 0.2f, 1}), "Hull"), 0);
    render->SetGlobalLight(0xFFFFFFFF, 0xFFFFFFFF, 0xFF404040, {0.3f, -1, 0.6f});
    ASSERT_NE(g_meshManager, nullptr);
    std::unique_ptr<cModel> ship(g_meshManager->GetMesh("Meshes\\fighter.zdm"));
    ASSERT_NE(ship, nullptr);

    ASSERT_EQ(render->StartFrame(), 1);
    render->Clear(0xFF000010, 1);
    render->GetCurCamera()->SetViewParams({6, 5, -7}, {0, 0, 0}, {0, 1, 0});
    render->GetCurCamera()->ApplyView();
    tMatrix4 world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    render->SetWorldMat(world);
    ship->owner = &world;
    ship->Draw(-1);
    // The back buffer is taken inside the frame and read after EndFrame.
    cGfxSurface* back = render->GetBackBuffer();
    ASSERT_EQ(render->EndFrame(), 1);
    std::vector<uint32_t> pixels((size_t)XRes * YRes);
    ASSERT_EQ(back->ReadPixels(pixels.data(), (uint32_t)pixels.size()), GFX_OK);
    // Masks off the top byte, keeping only red, green and blue.
    auto at = [&](int x, int y) { return pixels[(size_t)y * XRes + x] & 0xFFFFFF; };
    EXPECT_EQ(at(2, 2), 0x000010u) << "the clear colour in a corner";
    uint32_t centre = at(XRes / 2, YRes / 2);
    // At the centre, red must beat blue, which shows the hull and not the dark blue clear.
    EXPECT_GT((centre >> 16) & 0xFF, (centre & 0xFF)) << std::hex << centre << ": the reddish hull";
    int hull = 0;
    for (uint32_t p : pixels)
        hull += ((p >> 16) & 0xFF) > 0x30;
    EXPECT_GT(hull, XRes * YRes / 20);

    WriteScreenshot("mesh_frame.png", pixels, XRes, YRes);

    // The model is released before the renderer is deleted, and the window is destroyed last.
    ship.reset();
    g_render = nullptr;
    delete render;
    WndDestroy(window);
    Windowed = saved[0], XRes = saved[1], YRes = saved[2], BPP = saved[3], ZBPP = saved[4];
}
