// The sounds the build synthesises into the data folder: each one reads back through the
// wave reader as the format the game plays, and a second run writes the same bytes; the one
// that ships inside a ".zip" is found and played from there.
#include "SoundFixture.h"
#include "Core/ZipArchive.h"
#include "Sound/WaveFile.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

const char* const kSounds[] = {"Menu/over.wav",     "Menu/click.wav",      "Menu/error.wav",   "Menu/open.wav",
                               "Menu/close.wav",    "Menu/select.wav",     "Music/menuloop.wav", "Ship/gun.wav",
                               "Ship/explosion.wav", "Ship/engine.wav", "Ship/afterburner.wav",
                               "Engines/rocket.wav"};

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

// The dying ships' blast ships inside "Sounds.zip": the file manager finds it in the archive
// (no loose copy stands before it) and the sound manager loads and plays it from there.
TEST(GeneratedSounds, TheZippedBlastIsFoundInTheArchiveAndPlays)
{
    struct stat st;
    EXPECT_NE(stat(ZD_BINARY_DIR "/Data/Sounds/Fxs/explo1.wav", &st), 0) << "a loose copy would be found first";
    cDataTree again("sndzip");
    std::string command = std::string(ZD_BINARY_DIR "/Bin/sndgen --zip ") + again.Path("Sounds.zip");
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadWholeFile(ZD_BINARY_DIR "/Data/Sounds.zip"), ReadWholeFile(again.Path("Sounds.zip")))
        << "a run repeats the archive exactly";

    setenv("ALSOFT_DRIVERS", "null", 0);
    cLogCapture capture("sndzip.dbg");
    cFileManager files(".zip", ".get");
    ASSERT_EQ(files.AddDir(ZD_BINARY_DIR "/Data"), 1);
    tFindRecord found;
    ASSERT_EQ(files.StartFind("Sounds\\Fxs\\explo1.wav", &found), 1);
    EXPECT_NE(dynamic_cast<cZipArchive*>(files.GetArchive(found.archive)), nullptr);
    std::unique_ptr<cFile> member(files.Open(&found));
    ASSERT_NE(member, nullptr) << capture.FileText();
    cWaveFile wave;
    ASSERT_EQ(wave.OpenFromMemory(member.get()), 1);
    tAudioFormat format;
    ASSERT_EQ(wave.GetAudioFormat(&format), 1);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_GT(wave.GetSize(), 800u);
    member.reset();

    g_fileManager = &files;
    useSound = 1;
    InitSound(nullptr);
    ASSERT_NE(g_soundManager, nullptr);
    int index = g_soundManager->CreateSound("Sounds\\Fxs\\explo1.wav", 0, SNDCAPS_CTRLVOLUME, 0);
    EXPECT_GE(index, 0) << capture.FileText();
    if (index >= 0)
        EXPECT_GE(g_soundManager->PlaySound(index), 0);
    DoneSound();
    g_fileManager = nullptr;
}

}  // namespace
