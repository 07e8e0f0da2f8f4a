// A sound manager on OpenAL's null output over a small data folder of waves.
#pragma once
#include "Engine/Config.h"
#include "Core/FileManager.h"
#include "Engine/Services.h"
#include "Sound/Sound.h"
#include "Sound/SoundManager.h"
#include "Sound/SoundNatives.h"
#include "Support/DataTree.h"
#include "Support/LogCapture.h"
#include "Support/WaveBuilder.h"

#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests never reach a real device, also when run by hand.
        setenv("ALSOFT_DRIVERS", "null", 0);
        capture.reset(new cLogCapture("sound.dbg"));
        tree.reset(new cDataTree("sound"));
        // 8000 bytes are one second of 8-bit mono at 8 kHz.
        tree->File("Data/Sounds/short.wav", PcmWave(1, 8000, 8, Ramp(400)));
        tree->File("Data/Sounds/loop.wav", PcmWave(1, 8000, 8, Ramp(800)));
        tree->File("Data/Sounds/other.wav", PcmWave(2, 22050, 16, Ramp(4000)));
        tree->File("Data/Sounds/music2s.wav", PcmWave(1, 8000, 8, Ramp(16000)));
        tree->File("Data/Sounds/half.wav", PcmWave(1, 8000, 8, Ramp(4000, 7)));
        tree->File("Data/Sounds/cut.wav", PcmWave(2, 8000, 16, Ramp(7)));
        tree->File("Data/Sounds/adpcm.wav", Riff(Chunk("fmt ", FmtBody(2, 1, 8000, 8, "\x01\x02")) + Chunk("data", Ramp(64))));
        tree->File("Data/Sounds/fast.wav", PcmWave(2, 0x40000000, 16, Ramp(64)));
        tree->File("Data/Sounds/broken.wav", Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8))));
        files.reset(new cFileManager(".zip", ".get"));
        ASSERT_EQ(files->AddDir(tree->Path("Data").c_str()), 1);
        g_fileManager = files.get();
        useSound = 1;
        soundCls1 = 0.35f, soundCls2 = 0.5f, soundCls3 = soundCls4 = soundCls5 = soundCls6 = 1.0f;
        InitSound(nullptr);
        ASSERT_NE(g_soundManager, nullptr) << capture->FileText();
        sm = g_soundManager;
    }
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "%s", Log().c_str());
        DoneSound();
        g_fileManager = nullptr;
        files.reset();
        tree.reset();
        capture.reset();
    }

    // Runs the manager's frames until done() holds or a generous deadline passes.
    bool FramesUntil(const std::function<bool()>& done, int maxMs = 10000)
    {
        for (int waited = 0; waited < maxMs; waited += 10) {
            sm->Update(0.01f);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void Frames(int ms)
    {
        FramesUntil([] { return false; }, ms);
    }
    std::string Log() const { return capture->FileText(); }
    // Reads the data folder again, with the files a test added.
    void Rescan()
    {
        files.reset(new cFileManager(".zip", ".get"));
        ASSERT_EQ(files->AddDir(tree->Path("Data").c_str()), 1);
        g_fileManager = files.get();
    }

    std::unique_ptr<cLogCapture> capture;
    std::unique_ptr<cDataTree> tree;
    std::unique_ptr<cFileManager> files;
    cSoundManager* sm = nullptr;
};
