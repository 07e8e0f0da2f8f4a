// The effects meshbuild wrote into the data folder, spawned by the demo ship, and an explosion
// drawn through the GL device (needs a display: Xvfb does).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Mesh/FX.h"
#include "Mesh/FXKinds.h"
#include "Mesh/Model.h"
#include "Mesh/Particles.h"
#include "MeshFixture.h"
#include "Render/Camera.h"
#include "Support/GLScreen.h"

namespace {

// Opens the effect manager for a scope and closes it on leaving, so an ASSERT that returns early
// still closes it.
struct tFXManager {
    tFXManager() { InitFXManager(); }
    ~tFXManager() { CloseFXManager(); }
};

}  // namespace

TEST_F(MeshFixture, TheDemoShipSpawnsItsBuiltEffects)
{
    cBuiltData data;
    tFXManager fx;
    cMeshManager manager;
    std::unique_ptr<cModel> ship(manager.GetMesh("Meshes\\fighter.zdm"));
    ASSERT_NE(ship, nullptr);
    cMeshSkeleton* s = ship->skeleton;
    // GetDummy turns the dummy's name into the bone index that Get takes.
    auto* exhaust = dynamic_cast<cMeshPSDummy*>(s->bones->Get(s->GetDummy("Exhaust")));
    ASSERT_NE(exhaust, nullptr);
    auto* smoke = dynamic_cast<cParticleSystem*>(exhaust->effect);
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->params.rate, 30);
    // The Exhaust dummy's z axis points backwards, so the smoke runs along -z.
    EXPECT_FLOAT_EQ(smoke->direction.z, -1) << "along the dummy's z axis";
    auto* lights = dynamic_cast<cMeshMFXDummy*>(s->bones->Get(s->GetDummy("Lights")));
    ASSERT_NE(lights, nullptr);
    auto* glow = dynamic_cast<cFXGlow*>(lights->entries.Get(0)->effect);
    ASSERT_NE(glow, nullptr);
    EXPECT_FLOAT_EQ(glow->size, 0.5f);
    EXPECT_EQ(glow->colour, 0xFFFFE0A0u);

    // Prototypes are cached under the name they are asked for, which meshbuild also stored.
    int index = g_fxManager->LoadFX("Fx\\explosion.fxg");
    ASSERT_GE(index, 0);
    EXPECT_STREQ(g_fxManager->Prototype(index)->name, "Fx\\explosion.fxg");
    EXPECT_EQ(g_fxManager->LoadFX("Fx\\explosion.fxg"), index);
    // The sprite kinds' parameter files read back.
    cFXFlash strobe;
    // The qualified call runs cBaseFX's own Load, bypassing any override in cFXFlash, so the
    // parameter file is read the way the base class reads it.
    ASSERT_EQ(strobe.cBaseFX::Load("Fx\\strobe.fxp"), 1);
    EXPECT_FLOAT_EQ(strobe.maxSize, 0.8f);
    EXPECT_FLOAT_EQ(strobe.onTime, 0.3f);
    cFXTrail wingtip;
    ASSERT_EQ(wingtip.cBaseFX::Load("Fx\\wingtip.fxp"), 1);
    EXPECT_FLOAT_EQ(wingtip.life, 1.5f);
    cFXExhaust engine;
    ASSERT_EQ(engine.cBaseFX::Load("Fx\\engine.fxp"), 1);
    EXPECT_FLOAT_EQ(engine.length, 3);
}

TEST_F(MeshFixture, ModelSystemsDrawTheirModelAtEveryParticle)
{
    cBuiltData data;
    cPSystemModel crates;
    crates.params.rate = 10;
    crates.params.lifeBase = 5;
    crates.params.speedBase = 2;
    crates.SetModel("Meshes\\crate.zdm");
    ASSERT_NE(crates.model, nullptr);
    // Rate 10 over a 1-second update yields at least one particle. The extra 0.1 s update then
    // emits more and moves the existing ones.
    crates.Start({0, 0, 4}, g_vecAxisZ);
    crates.Update(1.0f);
    ASSERT_GE(crates.LiveCount(), 1);
    crates.Update(0.1f);
    auto* first = static_cast<const cModelParticle*>(crates.Live(0));
    EXPECT_FLOAT_EQ(first->transform.m[3][2], first->position.z) << "the transform follows the particle";
    // The last one was emitted by this update: drawn where it is all the same.
    const cParticle* last = crates.Live(crates.LiveCount() - 1);
    // Draw must add device calls beyond the count taken here.
    size_t before = gfx->calls.size();
    crates.Draw();
    // Draw leaves the world matrix at the frame of the last particle it drew, which here is the
    // one emitted in the latest update.
    EXPECT_FLOAT_EQ(render->worldMatrix.m[3][2], last->position.z) << "the last particle's frame";
    EXPECT_GT(gfx->calls.size(), before) << "the crate reached the device";
}

class FXPixels : public cGLScreenTest {};

TEST_F(FXPixels, AnExplosionDrawsWhereItsParticlesAre)
{
    cBuiltData data;
    ASSERT_EQ(render->Init(window, 0), 1);
    ASSERT_EQ(render->Select(), 1);
    ASSERT_EQ(render->Restart(), 1);
    g_shaderManager->AddShader(new cFlatShader(true), "Explosion");
    tFXManager fx;
    std::unique_ptr<cBaseFX> made(g_fxManager->CreateFX("Fx\\explosion.fxg"));
    auto* boom = dynamic_cast<cParticleSystem*>(made.get());
    ASSERT_NE(boom, nullptr);
    // Started at the origin heading up. After three 0.1 s updates, more than 50 particles must be
    // live.
    boom->Start({0, 0, 0}, {0, 1, 0});
    for (int i = 0; i < 3; ++i)
        boom->Update(0.1f);
    ASSERT_GT(boom->LiveCount(), 50);

    // The clear colour is compared with the alpha masked off, because at() keeps only the low 24
    // bits.
    const uint32_t clear = 0x000008;
    ASSERT_EQ(render->StartFrame(), 1);
    render->Clear(0xFF000000 | clear, 1);
    cCamera* cam = render->GetCurCamera();
    // Far enough that its quads stay within a system's fill budget and draw at their own size.
    cam->SetViewParams({0, 0, -70}, {0, 0, 0}, {0, 1, 0});
    cam->ApplyView();
    const tMatrix4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    render->SetWorldMat(identity);
    boom->Draw();
    render->FlushAll(0);
    cGfxSurface* back = render->GetBackBuffer();
    ASSERT_EQ(render->EndFrame(), 1);
    std::vector<uint32_t> pixels = Read(back);
    WritePng("fx_explosion.png", pixels, XRes, YRes);

    // The CPU's picture of it: each particle a square of its size around its projected centre.
    ASSERT_GT(cam->focalLength, 0);
    struct tSquare {
        float x, y, half;
        int alpha;
    };
    std::vector<tSquare> squares;
    for (int i = 0; i < boom->LiveCount(); ++i) {
        const cParticle* p = boom->Live(i);
        float z = p->position.z + 70;
        ASSERT_GT(z, 1);
        // Perspective scale. For instance, with focalLength 700 and a particle at z 0, f = 10, so
        // a particle of size 2 covers a square of half-width 20 pixels.
        float f = cam->focalLength / z;
        // Screen y is flipped because rows grow downward. The field alpha takes colour[0].
        squares.push_back({XRes / 2 + p->position.x * f, YRes / 2 - p->position.y * f, p->size * f, (int)p->colour[0]});
    }
    auto at = [&](int x, int y) { return pixels[(size_t)y * XRes + x] & 0xFFFFFF; };
    int covered = 0, coveredWrong = 0, outside = 0, outsideWrong = 0;
    // Samples every second pixel in each direction.
    for (int y = 0; y < YRes; y += 2)
        for (int x = 0; x < XRes; x += 2) {
            bool inside = false, near = false;
            for (const tSquare& s : squares) {
                float dx = fabsf(x + 0.5f - s.x), dy = fabsf(y + 0.5f - s.y);
                // A sample counts as "inside" only for squares with alpha ≥ 64 and half ≥ 2,
                // shrunk by 1 pixel. "Near" grows every square by 2 pixels. Samples that are near
                // but not inside count toward neither total, so edges and faint particles are
                // ignored.
                if (s.alpha >= 64 && s.half >= 2 && dx < s.half - 1 && dy < s.half - 1)
                    inside = true;
                if (dx < s.half + 2 && dy < s.half + 2)
                    near = true;
            }
            if (inside) {
                ++covered;
                coveredWrong += at(x, y) == clear;
            } else if (!near) {
                ++outside;
                outsideWrong += at(x, y) != clear;
            }
        }
    EXPECT_GT(covered, 200);
    EXPECT_GT(outside, 10000);
    // At most 1% of covered samples may show the clear colour, and at most 0.1% of outside samples
    // may show anything else.
    EXPECT_LE(coveredWrong, covered / 100) << "particles missing where the CPU puts them";
    EXPECT_LE(outsideWrong, outside / 1000) << "colour where no particle is";
    uint32_t centre = at(XRes / 2, YRes / 2);
    // at() keeps 0xRRGGBB order, so bits 16–23 are red and bits 0–7 are blue.
    EXPECT_GT((centre >> 16) & 0xFF, centre & 0xFF) << std::hex << centre << ": fiery, red above blue";
}
