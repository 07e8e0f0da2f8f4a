// The demo asteroid drawn as a field on the GL device: rocks at full, faded and no opacity
// through the shader colour's alpha byte (needs a display: Xvfb does).
#include <gtest/gtest.h>

#include <cstring>

#include "Mesh/MeshManager.h"
#include "Mesh/Model.h"
#include "MeshFixture.h"
#include "Render/Camera.h"
#include "Ships/AsteroidField.h"
#include "Support/GLScreen.h"

namespace {

// Lit, blended by the alpha of its own diffuse colour, as the field sets it per rock.
class cFadeShader : public cLitShader {
public:
    cFadeShader() : cLitShader({0.8f, 0.75f, 0.7f, 1}, {0.3f, 0.3f, 0.3f, 1}) {}
    int SetShader() override
    {
        cLitShader::diffuse.a = float(cShader::diffuse >> 24) / 255.0f;
        cLitShader::SetShader();
        BlendByDiffuseAlpha(g_render->GetDevice());
        return 1;
    }
};

class AsteroidPixels : public cGLScreenTest {};

TEST_F(AsteroidPixels, RocksFadeByTheirAlphaAndTheFieldCulls)
{
    cBuiltData data;
    ASSERT_EQ(render->Init(window, 0), 1);
    ASSERT_EQ(render->Select(), 1);
    ASSERT_EQ(render->Restart(), 1);
    g_shaderManager->AddShader(new cFadeShader, "Rock");
    render->SetGlobalLight(0xFFFFFFFF, 0xFFFFFFFF, 0xFF404040, {-0.3f, 0.5f, -1});

    cObjAField field;
    field.SetPos({0, 0, -3000});
    field.SetFieldEnd(0, 0, 3000);
    field.SetFieldRange(3000);
    field.SetModel("asteroid.zdm");
    ASSERT_NE(field.GetModel(), nullptr);
    ASSERT_EQ(field.Generated(), AFIELD_COUNT);
    ASSERT_GT(field.GetModel()->mesh->colIndices, 0) << "built with collision data";
    ASSERT_EQ(field.GetModel()->mesh->LodCount(), 3);
    field.Update(0.02f);
    // Three rocks in a row in front of the viewer, at full, faded and no opacity; one behind it.
    const float alphas[3] = {255, 90, 0};
    for (int i = 0; i < 3; ++i) {
        field.asteroids[i].SetPos({-50.0f + 50 * i, 0, 200});
        field.asteroids[i].flags = 0;
        field.asteroids[i].alpha = alphas[i];
    }
    field.asteroids[3].SetPos({0, 0, -110});
    field.asteroids[3].flags = 0;

    const uint32_t clear = 0x000010;
    ASSERT_EQ(render->StartFrame(), 1);
    render->Clear(0xFF000000 | clear, 1);
    cCamera* cam = render->GetCurCamera();
    cam->SetViewParams({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    cam->ApplyView();
    field.Draw();
    render->FlushAll(0);
    cGfxSurface* back = render->GetBackBuffer();
    ASSERT_EQ(render->EndFrame(), 1);
    std::vector<uint32_t> pixels = Read(back);
    WritePng("asteroid_field.png", pixels, XRes, YRes);

    // Where each rock's centre lands on the screen.
    auto at = [&](float x, float z) {
        float f = cam->focalLength / z;
        int px = int(XRes / 2 + x * f), py = YRes / 2;
        return pixels[(size_t)py * XRes + px] & 0xFFFFFF;
    };
    auto green = [](uint32_t p) { return int((p >> 8) & 0xFF); };
    uint32_t full = at(-50, 200), faded = at(0, 200), none = at(50, 200);
    EXPECT_GT(green(full), 40) << std::hex << full;
    EXPECT_GT(green(faded), green(int(clear)) + 5) << std::hex << faded << ": seen";
    EXPECT_LT(green(faded), green(full) * 3 / 4) << std::hex << faded << ": but fainter";
    EXPECT_EQ(none, clear) << std::hex << none;
    EXPECT_EQ(field.asteroids[1].alpha, 90.0f) << "a resting rock keeps its opacity";
}

}  // namespace
