// The textures the build paints into the data folder: each decodes with the engine's image
// reader at its size, and a second run writes the same bytes.
#include "Platform/Gfx/GfxImage.h"
#include "Support/DataTree.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>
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

}  // namespace
