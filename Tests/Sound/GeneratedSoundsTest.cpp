// The sounds the build synthesises into the data folder: each one reads back through the
// wave reader as the format the game plays, and a second run writes the same bytes.
#include "Support/LogCapture.h"
#include "Sound/WaveFile.h"
#include "Support/DataTree.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace {

const char* const kSounds[] = {"Menu/over.wav",     "Menu/click.wav",      "Menu/error.wav",   "Menu/open.wav",
                               "Menu/close.wav",    "Menu/select.wav",     "Music/menuloop.wav", "Ship/gun.wav",
                               "Ship/explosion.wav", "Ship/engine.wav", "Ship/afterburner.wav"};

TEST(GeneratedSounds, EveryOneReadsAsMono16BitAndARunRepeatsItExactly)
{
    cDataTree again("sndgen");
    std::string command = std::string(ZD_BINARY_DIR "/Bin/sndgen ") + again.Path();
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : kSounds) {
        std::string path = std::string(ZD_BINARY_DIR "/Data/Sounds/") + name;
        cWaveFile wave;
        ASSERT_EQ(wave.Open(path.c_str()), 1) << name;
        tAudioFormat format;
        ASSERT_EQ(wave.GetAudioFormat(&format), 1);
        EXPECT_EQ(format.formatTag, 1) << name;
        EXPECT_EQ(format.channels, 1) << name;
        EXPECT_EQ(format.samplesPerSec, 22050) << name;
        EXPECT_EQ(format.bitsPerSample, 16) << name;
        EXPECT_GT(wave.GetSize(), 800u) << name;
        EXPECT_EQ(ReadWholeFile(path), ReadWholeFile(again.Path(std::string("Sounds/") + name))) << name;
    }
}

}  // namespace
