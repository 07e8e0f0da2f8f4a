// The demo level geometry meshbuild wrote, read by the mesh manager and drawn through its octree
// on the GL device (needs a display: Xvfb does).
#include <memory>

#include "Core/FileManager.h"
#include "Mesh/Mesh.h"
#include "Mesh/MeshManager.h"
#include "Mesh/Model.h"
#include "Mesh/OctKeeper.h"
#include "Render/Camera.h"
#include "Support/GLScreen.h"

namespace {

// The station is loaded through the global mesh manager with three named lit shaders, probed with
// a ray, then drawn twice from one eye.
class StationPixels : public cGLScreenTest {};

}  // namespace

TEST_F(StationPixels, TheBuiltStationDrawsWhatTheCameraSees)
{
    cFileManager files(".zip", ".get");
    // StartOnData must return 1; it gets the data folder and the "Hull", "Glass" and "Rock"
    // shaders, each built from two colours.
    ASSERT_EQ(StartOnData(files, ZD_BINARY_DIR "/Data",
                          {{"Hull", new cLitShader({1, 0.4f, 0.3f, 1}, {0.4f, 0.2f, 0.2f, 1})},
                           {"Glass", new cLitShader({0.3f, 0.6f, 1, 1}, {0.1f, 0.2f, 0.3f, 1})},
                           {"Rock", new cLitShader({0.6f, 0.6f, 0.5f, 1}, {0.2f, 0.2f, 0.2f, 1})}}),
              1);
    std::unique_ptr<cModel> station(g_meshManager->GetMesh("Meshes\\station.zdm"));
    ASSERT_NE(station, nullptr);
    auto* big = dynamic_cast<cMeshBig*>(station->mesh);
    ASSERT_TRUE(big && big->oct) << "a big mesh with its octree";
    EXPECT_EQ(big->GetStatic("Dock"), 0);
    // A ray down onto the station's top.
    float fraction = -1;
    // The ray runs from y 40 to y -40, 80 long, so a hit at y 7 gives fraction (40 - 7) / 80 =
    // 0.4125.
    EXPECT_EQ(big->RayHit({0, 40, 0}, {0, -40, 0}, 0, 0, nullptr, nullptr, &fraction), 1);
    EXPECT_NEAR(fraction, (40 - 7.0f) / 80, 1e-4) << "the glass box's top at y 7";

    tMatrix4 world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // owner points at this local matrix, which outlives every draw because the model is reset
    // before the test ends.
    station->owner = &world;
    auto frame = [&](tVector3 eye, tVector3 target, int* lit) {
        EXPECT_EQ(render->StartFrame(), 1);
        render->Clear(0xFF000010, 1);
        render->GetCurCamera()->SetViewParams(eye, target, {0, 1, 0});
        render->GetCurCamera()->ApplyView();
        render->SetWorldMat(world);
        station->Draw(-1);
        cGfxSurface* back = render->GetBackBuffer();
        EXPECT_EQ(render->EndFrame(), 1);
        std::vector<uint32_t> pixels = Read(back);
        *lit = 0;
        for (uint32_t p : pixels)
            *lit += (p & 0xFFFFFF) != 0x000010;
        return pixels;
    };
    int lit = 0;
    std::vector<uint32_t> seen = frame({60, 45, -70}, {10, 0, 10}, &lit);
    WritePng("station_frame.png", seen, 640, 480);
    // A tenth of 640 x 480 is 30720 pixels.
    EXPECT_GT(lit, 640 * 480 / 10) << "the station fills a good part of the view";
    // From eye (60, 45, -70) the target (120, 90, -140) lies along (60, 45, -70), exactly opposite
    // the direction to the origin, so nothing should be drawn.
    frame({60, 45, -70}, {120, 90, -140}, &lit);
    EXPECT_EQ(lit, 0) << "looking away, every cell is culled";
    station.reset();
    g_fileManager = nullptr;
}
