// The textures the build paints into the data folder: each decodes with the engine's image
// reader at its size, and a second run writes the same bytes.
#include "Platform/Gfx/GfxImage.h"
#include "Render/SkyBox.h"
#include "Support/DataTree.h"
#include "Support/FakeRender.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(GeneratedTextures, EveryOneDecodesAtItsSizeAndARunRepeatsItExactly)
{
    struct tCase {
        const char* name;
        uint32_t width, height;
        bool opaque;
    } const cases[] = {
        {"Sky/front.png", 256, 256, true},   {"Sky/down.png", 256, 256, true},
        {"Menu/menu.png", 256, 256, false},  {"Hud/hud.png", 256, 256, false},
        {"Screens/lsmenu.png", 256, 256, true}, {"Screens/level1.png", 256, 256, true},
        {"Screens/lsanim.png", 128, 32, false}, {"Screens/logo.png", 64, 64, false},
        {"Models/hull.png", 256, 256, true}, {"Fx/explosion.png", 128, 128, false},
        {"Fx/flare.png", 128, 64, false},
    };
    cDataTree again("texgen");
    std::string command = std::string(ZD_BINARY_DIR "/Bin/texgen ") + again.Path();
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const tCase& c : cases) {
        std::string bytes = ReadWholeFile(std::string(ZD_BINARY_DIR "/Data/Textures/") + c.name);
        std::vector<uint32_t> argb;
        uint32_t w = 0, h = 0;
        const char* reason = nullptr;
        ASSERT_EQ(GfxDecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &argb, &w, &h,
                                 &reason), 1)
            << c.name << ": " << (reason ? reason : "");
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        // A sky face or a screen with a hole would show the clear colour through it; a sprite
        // without transparent corners would show as a square.
        bool allOpaque = true;
        for (uint32_t p : argb)
            allOpaque = allOpaque && (p >> 24) == 0xFF;
        EXPECT_EQ(allOpaque, c.opaque) << c.name;
        EXPECT_EQ(bytes, ReadWholeFile(again.Path(std::string("Textures/") + c.name))) << c.name;
    }
}

struct tImage {
    std::vector<uint32_t> argb;
    uint32_t w = 0, h = 0;
    // The colour under the texture coordinates, each channel 0..255.
    void At(float u, float v, float rgb[3]) const
    {
        uint32_t x = std::min(w - 1, uint32_t(std::max(0.0f, u) * w));
        uint32_t y = std::min(h - 1, uint32_t(std::max(0.0f, v) * h));
        uint32_t p = argb[size_t(y) * w + x];
        for (int c = 0; c < 3; ++c)
            rgb[c] = float((p >> (16 - 8 * c)) & 0xFF);
    }
};

// Where two faces of the sky box meet, their textures show the same sky: walked along each of
// the cube's twelve edges, the colours on either side differ little.
TEST(GeneratedTextures, SkyFacesMeetWithoutASeam)
{
    // The faces in the order the levels give them to the sky box (+x, -x, +y, -y, +z, -z).
    const char* const names[SKY_FACES] = {"front", "back", "left", "right", "up", "down"};
    tImage faces[SKY_FACES];
    for (int f = 0; f < SKY_FACES; ++f) {
        std::string bytes = ReadWholeFile(std::string(ZD_BINARY_DIR "/Data/Textures/Sky/") + names[f] + ".png");
        const char* reason = nullptr;
        ASSERT_EQ(GfxDecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &faces[f].argb,
                                 &faces[f].w, &faces[f].h, &reason), 1)
            << names[f];
    }
    // The sky box's own corners and texture coordinates, as it hands them to the renderer.
    int saved[SKY_FACES];
    std::copy(cSkyBox::s_faceShaders, cSkyBox::s_faceShaders + SKY_FACES, saved);
    cFakeRender r;
    r.UseCamera();
    for (int f = 0; f < SKY_FACES; ++f)
        cSkyBox::s_faceShaders[f] = f;
    cSkyBox().Draw();
    std::copy(saved, saved + SKY_FACES, cSkyBox::s_faceShaders);
    ASSERT_EQ(r.triangles3D.size(), size_t(2 * SKY_FACES));
    struct tCorner {
        tVector3 p;
        tPoint2 uv;
    };
    std::vector<tCorner> corners[SKY_FACES];
    for (int f = 0; f < SKY_FACES; ++f)
        for (int t = 0; t < 2; ++t)
            for (int k = 0; k < 3; ++k) {
                const auto& tri = r.triangles3D[2 * f + t];
                bool known = false;
                for (const tCorner& c : corners[f])
                    known = known || Vec3LengthSq(Vec3Sub(c.p, tri.p[k])) < 1e-6f;
                if (!known)
                    corners[f].push_back({tri.p[k], tri.uv[k]});
            }
    auto uvOf = [&](int f, const tVector3& p) -> const tCorner* {
        for (const tCorner& c : corners[f])
            if (Vec3LengthSq(Vec3Sub(c.p, p)) < 1e-6f)
                return &c;
        return nullptr;
    };
    int edges = 0;
    for (int a = 0; a < SKY_FACES; ++a)
        for (int b = a + 1; b < SKY_FACES; ++b) {
            std::vector<const tCorner*> shared;
            for (const tCorner& c : corners[a])
                if (uvOf(b, c.p))
                    shared.push_back(&c);
            if (shared.size() != 2)
                continue;
            ++edges;
            const tCorner *a0 = shared[0], *a1 = shared[1], *b0 = uvOf(b, a0->p), *b1 = uvOf(b, a1->p);
            // The mean difference over the edge, leaving out the tenth that differs most: a star
            // that happens to sit on one side is no seam.
            const int steps = 256;
            std::vector<float> diffs;
            for (int i = 0; i < steps; ++i) {
                float t = (i + 0.5f) / steps;
                float ca[3], cb[3];
                faces[a].At(a0->uv.x + (a1->uv.x - a0->uv.x) * t, a0->uv.y + (a1->uv.y - a0->uv.y) * t, ca);
                faces[b].At(b0->uv.x + (b1->uv.x - b0->uv.x) * t, b0->uv.y + (b1->uv.y - b0->uv.y) * t, cb);
                diffs.push_back((std::fabs(ca[0] - cb[0]) + std::fabs(ca[1] - cb[1]) + std::fabs(ca[2] - cb[2])) / 3);
            }
            std::sort(diffs.begin(), diffs.end());
            diffs.resize(steps * 9 / 10);
            float mean = 0.0f;
            for (float d : diffs)
                mean += d / diffs.size();
            EXPECT_LT(mean, 1.5f) << "between the faces " << names[a] << " and " << names[b];
        }
    EXPECT_EQ(edges, 12);
}

}  // namespace
