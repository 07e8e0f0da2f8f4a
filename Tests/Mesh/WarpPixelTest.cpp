// The shipped carrier entering its warp, drawn through the GL device (needs a display: Xvfb
// does): the clip plane through the teleport effect hides the part of the hull that has passed it.
#include <memory>

#include "Mesh/MeshManager.h"
#include "Mesh/Model.h"
#include "Render/Camera.h"
#include "Ships/CapitalShip.h"
#include "Support/GLScreen.h"

namespace {

class cStillFX : public iEntityFX {
public:
    int Finished() override { return 0; }
    void Update(float) override {}
};

class WarpPixels : public cGLScreenTest {};

}  // namespace

TEST_F(WarpPixels, TheClipPlaneCutsTheHullThatHasPassedIt)
{
    cFileManager files(".zip", ".get");
    ASSERT_EQ(StartOnData(files, ZD_BINARY_DIR "/Data",
                          {{"HullRed", new cLitShader({1, 0.4f, 0.3f, 1}, {0.4f, 0.2f, 0.2f, 1})},
                           {"Glass", new cLitShader({0.3f, 0.6f, 1, 1}, {0.1f, 0.2f, 0.3f, 1})}}),
              1);
    g_entityFXMaker = [](const char*) -> iEntityFX* { return new cStillFX; };

    auto ship = std::make_unique<cObjCapitalShip>();
    ship->SetModel("Meshes\\Ships\\carrier.zdm");
    ASSERT_NE(ship->m_model, nullptr);
    ship->SetPos(0, 0, 0);
    ship->UpdateWorldMatrix();
    float r = ship->m_radius;
    ASSERT_GT(r, 50.0f);
    ship->OnWarpIn();
    ASSERT_TRUE(ship->m_capFlags & CPS_FLAGS_CLIP);
    // The ship has flown one radius on: its centre is at the plane, its fore half past it.
    ship->SetPos(0, 0, r);
    ship->UpdateWorldMatrix();

    // Seen from the side (left-handed), the stern is on the screen's left half, the bow on its right.
    auto frame = [&](int* left, int* right) {
        EXPECT_EQ(render->StartFrame(), 1);
        render->Clear(0xFF000010, 1);
        render->GetCurCamera()->SetViewParams({r * 2.6f, 0, r}, {0, 0, r}, {0, 1, 0});
        render->GetCurCamera()->ApplyView();
        ship->m_model->owner = &ship->m_world;
        ship->Draw();
        cGfxSurface* back = render->GetBackBuffer();
        EXPECT_EQ(render->EndFrame(), 1);
        std::vector<uint32_t> pixels = Read(back);
        *left = *right = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if ((pixels[size_t(y * 640 + x)] & 0xFFFFFF) != 0x000010)
                    ++*(x < 320 ? left : right);
        return pixels;
    };
    int left = 0, right = 0;
    std::vector<uint32_t> seen = frame(&left, &right);
    WritePng("warp_clip.png", seen, 640, 480);
    EXPECT_GT(left, 640 * 480 / 40) << "the stern half is drawn";
    EXPECT_LT(right, left / 50) << "the bow past the plane is cut away";

    // Without the plane both halves show.
    ship->m_capFlags &= ~CPS_FLAGS_CLIP;
    frame(&left, &right);
    EXPECT_GT(right, left / 2);

    ship.reset();
    g_entityFXMaker = nullptr;
    g_fileManager = nullptr;
}
