// The sound manager's tables, volumes, copies and 3D range on the null output.
#include "SoundFixture.h"

#include "Core/File.h"
#include "Platform/Audio.h"
#include "Sound/WaveFile.h"
#include "Support/ZipFixtures.h"

#include <cstring>

// The table holds hundredths of a decibel and clamps at both ends: volumes at or below 0.004, or
// negative, give -10000, and volumes of 1 or more give 0. The reverse direction clamps in the same
// way, so 500 reads as 1.0 and -20000 reads as 0.0, while -1000 and 0.5, and -6643 and 0.01,
// convert into each other.
TEST_F(SoundTest, VolumeTableBothWays)
{
    struct {
        float volume;
        int hundredths;
    } toTable[] = {{0.5f, -1000}, {0.004f, -10000}, {1.5f, 0}, {1.0f, 0}, {0.01f, -6643}, {0.0f, -10000},
                   {-3.0f, -10000}, {1e30f, 0}, {0.999f, -14}};
    for (auto c : toTable)
        EXPECT_EQ(sm->VolumeToTable(c.volume), c.hundredths) << c.volume;
    struct {
        int hundredths;
        float volume;
    } toVolume[] = {{0, 1.0f}, {-1000, 0.5f}, {-10000, 0.0f}, {500, 1.0f}, {-20000, 0.0f}, {-6643, 0.01f}};
    for (auto c : toVolume)
        EXPECT_FLOAT_EQ(sm->TableToVolume(c.hundredths), c.volume) << c.hundredths;
    // Hundredths of a decibel as device gains.
    struct {
        int hundredths;
        float gain;
    } gains[] = {{0, 1.0f}, {-10000, 0.0f}, {-20000, 0.0f}, {-2000, 0.1f}, {-4000, 0.01f}, {-602, 0.5f}, {300, 1.0f}};
    // The device gains match 10 to the power of hundredths/2000, within 0.001, with positive
    // values capped at 1. For example, -602/2000 is about -0.301, which gives 0.5, and -4000 gives
    // 0.01.
    for (auto c : gains)
        EXPECT_NEAR(AudioGainFromHundredths(c.hundredths), c.gain, 0.001f) << c.hundredths;
    // A device at full volume reads as 1.0 after start-up.
    EXPECT_FLOAT_EQ(soundVol, 1.0f);
}

// Playing a sound that is already playing takes a second playing index holding a temporary copy,
// and the original stays in its own slot.
TEST_F(SoundTest, ReplayingAPlayingSoundPlaysACopyThatStopsAlone)
{
    // The sound is class 2, which the copy must carry over; the last argument 0 asks for a whole
    // sound, not a streamed one.
    int index = sm->CreateSound("Sounds\\loop.wav", 2, SNDCAPS_CTRLVOLUME, 0);
    ASSERT_GE(index, 0);
    cSound* original = sm->GetSound(index);
    original->loopFlag = cSound::LOOP_LOOPING;
    int first = sm->PlaySound(index);
    int second = sm->PlaySound(index);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
    cSound* copy = sm->GetPlaying(second);
    ASSERT_NE(copy, original);
    EXPECT_TRUE(copy->state & cSound::SND_TEMPORARY);
    EXPECT_EQ(copy->soundClass, 2);
    EXPECT_EQ(copy->loopFlag, cSound::LOOP_LOOPING);

    EXPECT_EQ(sm->StopSound(second), 1);
    // The first stop frees the copy's playing index, so stopping that index again finds nothing
    // and returns 0.
    EXPECT_EQ(sm->StopSound(second), 0);
    EXPECT_EQ(sm->GetPlaying(first), original);
    EXPECT_TRUE(original->IsPlaying());
    EXPECT_TRUE(original->voice->IsPlaying());
    EXPECT_EQ(sm->PlayingCount(), 1);
    // The freed playing index is the next one given out.
    EXPECT_EQ(sm->PlaySound(index), second);
    // Its sound deleted, a copy plays on from the data they share.
    sm->DeleteSound(index);
    // Deleting the sound takes the original out of its playing slot, but the copy in the other
    // slot remains.
    EXPECT_EQ(sm->GetPlaying(first), nullptr);
    ASSERT_NE(sm->GetPlaying(second), nullptr);
    Frames(50);
    EXPECT_TRUE(sm->GetPlaying(second)->voice->IsPlaying());
    sm->StopAllSounds();
    EXPECT_EQ(sm->PlayingCount(), 0);
    // A negative playing index and a sound index never created are both refused without failing.
    EXPECT_EQ(sm->StopSound(-1), 0);
    EXPECT_EQ(sm->PlaySound(99), -1);
}

// Sounds are keyed by their exact name and counted per owner; an index is only freed when the last
// owner deletes it.
TEST_F(SoundTest, SharedNamesCountTheirOwnersAndFreedIndicesComeBack)
{
    int a = sm->CreateSound("Sounds\\short.wav", 0, SNDCAPS_CTRLVOLUME, 0);
    int b = sm->CreateSound("Sounds\\other.wav", 0, SNDCAPS_CTRLVOLUME, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Same name, whatever else is asked: the same sound.
    EXPECT_EQ(sm->CreateSound("Sounds\\short.wav", 4, SNDCAPS_CTRLVOLUME | SNDCAPS_CTRL3D, 1), a);
    // Letter case makes another sound of the same file.
    int upper = sm->CreateSound("SOUNDS\\SHORT.WAV", 0, SNDCAPS_CTRLVOLUME, 0);
    // Names are compared with letter case, so the same file under another spelling takes another
    // index.
    EXPECT_NE(upper, a);
    EXPECT_GE(upper, 0);

    // One owner deletes: the other still plays it.
    sm->DeleteSound(a);
    // After one of the two owners deletes it, the sound is still there and can still be played.
    ASSERT_NE(sm->GetSound(a), nullptr);
    EXPECT_GE(sm->PlaySound(a), 0);
    // The last owner deletes: the sound goes, playing or not, and its index is free.
    sm->DeleteSound(a);
    EXPECT_EQ(sm->GetSound(a), nullptr);
    EXPECT_EQ(sm->PlayingCount(), 0);
    // Deleting an index that is already free, or one far past the table, is expected to pass
    // quietly.
    sm->DeleteSound(a);
    sm->DeleteSound(1000);
    EXPECT_EQ(sm->PlaySound(a), -1);
    // The first free index is the next one given out, so a new name takes back index a.
    EXPECT_EQ(sm->CreateSound("Sounds\\loop.wav", 0, SNDCAPS_CTRLVOLUME, 0), a);
    // The name left with its sound: loading it again makes a new one.
    int again = sm->CreateSound("Sounds\\short.wav", 0, SNDCAPS_CTRLVOLUME, 0);
    EXPECT_NE(again, a);
    EXPECT_GE(again, 0);

    // A sound that was never in the manager's table is not removed; it is only logged.
    cSound stray;
    sm->DeleteSound(&stray);
    EXPECT_NE(Log().find("INVALID SOUND 2 Delete - sound not found!!!"), std::string::npos);
}

TEST_F(SoundTest, FilesThatCannotBeSoundsAreRefusedAndForgotten)
{
    EXPECT_EQ(sm->CreateSound("Sounds\\nothere.wav", 0, SNDCAPS_CTRLVOLUME, 0), -1);
    EXPECT_NE(Log().find("Sound file not found: Sounds\\nothere.wav\n"), std::string::npos);
    // broken.wav, as the fixture writes it, has a format chunk but no data chunk.
    EXPECT_EQ(sm->CreateSound("Sounds\\broken.wav", 0, SNDCAPS_CTRLVOLUME, 0), -1);
    EXPECT_NE(Log().find("Cannot load sound file ... format invalid ! (Sounds\\broken.wav)"), std::string::npos);
    // Formats the device cannot take, and a rate that would size a stream's blocks beyond reason.
    EXPECT_EQ(sm->CreateSound("Sounds\\adpcm.wav", 0, SNDCAPS_CTRLVOLUME, 0), -1);
    EXPECT_EQ(sm->CreateSound("Sounds\\fast.wav", 0, SNDCAPS_CTRLVOLUME, 1), -1);
    EXPECT_NE(Log().find("Cannot load sound file ... format invalid ! (Sounds\\fast.wav)"), std::string::npos);
    // The failed loads left no entry and no remembered name, so the repaired file loads and takes
    // index 0, the first free index in this test.
    tree->File("Data/Sounds/broken.wav", PcmWave(1, 8000, 8, Ramp(10)));
    EXPECT_EQ(sm->CreateSound("Sounds\\broken.wav", 0, SNDCAPS_CTRLVOLUME, 0), 0);
    EXPECT_NE(Log().find("\\DATA\\SOUNDS\\BROKEN.WAV'\n[SYSTEM]: Sound Precached"), std::string::npos);
}

// Waves written with the extensible format tag play as their sub-format does with its plain tag:
// PCM and float whole and streamed; another sub-format, or an unknown GUID, is refused as before.
TEST_F(SoundTest, ExtensibleWavesPlayAsTheirSubFormat)
{
    // The first argument to ExtensibleFmtBody is the sub-format tag: 1 is PCM, 3 is float and 2 is
    // ADPCM. The "short" case uses the extensible tag with an 8-byte extension, which is shorter
    // than a sub-format GUID.
    const struct {
        const char* name;
        std::string fmt;
        bool plays;
    } cases[] = {
        {"pcm16", ExtensibleFmtBody(1, 2, 8000, 16), true},
        {"pcm8", ExtensibleFmtBody(1, 1, 8000, 8), true},
        {"float", ExtensibleFmtBody(3, 1, 8000, 32), true},
        {"adpcm", ExtensibleFmtBody(2, 1, 8000, 8), false},
        {"guid", ExtensibleFmtBody(1, 1, 8000, 8, false), false},
        {"short", FmtBody(0xFFFE, 1, 8000, 8, Le16(8) + Le32(4) + Le16(1)), false},
    };
    // Every case gets 8000 data bytes. Rescan is needed because the file manager read the folder
    // in SetUp, before these files existed.
    for (const auto& c : cases)
        tree->File("Data/Sounds/ext_" + std::string(c.name) + ".wav", Riff(Chunk("fmt ", c.fmt) + Chunk("data", Ramp(8000))));
    Rescan();
    for (const auto& c : cases) {
        const std::string name = std::string("Sounds\\ext_") + c.name + ".wav";
        // Each name is asked for twice, first whole as class 0 and then streamed as class 4, and
        // both results must play.
        int whole = sm->CreateSound(name.c_str(), 0, SNDCAPS_CTRLVOLUME, 0);
        int streamed = sm->CreateSound(name.c_str(), 4, SNDCAPS_CTRLVOLUME, 1);
        EXPECT_EQ(whole >= 0, c.plays) << c.name;
        if (!c.plays) {
            // Only a refused case logs this line, and only the whole load's result is checked for
            // it.
            EXPECT_NE(Log().find("Cannot load sound file ... format invalid ! (" + name + ")"), std::string::npos) << c.name;
            continue;
        }
        ASSERT_GE(streamed, 0) << c.name;
        EXPECT_GE(sm->PlaySound(whole), 0) << c.name;
        EXPECT_GE(sm->PlaySound(streamed), 0) << c.name;
        // Stopping everything empties the playing table, so each case starts from nothing.
        sm->StopAllSounds();
    }
}

// A 3D sound plays only while it is within its maximum distance of the listener, and this range is
// checked again on every Update.
TEST_F(SoundTest, ThreeDimensionalSoundsPlayUpToTheirMaximumDistance)
{
    int index = sm->Create3DSound("Sounds\\short.wav", 0, 1.0f, 100.0f, 0);
    ASSERT_GE(index, 0);
    cSound* sound = sm->GetSound(index);
    EXPECT_TRUE(sound->state & cSound::SND_3D);
    EXPECT_FLOAT_EQ(sound->maxDistance, 100.0f);
    const float listener[3] = {10, -5, 3};
    sm->GetListener()->SetPos(listener);
    // atMax is exactly 100 units from the listener (103 - 3 on z), which is allowed. beyond is
    // 100.1 units away, which is refused.
    const float atMax[3] = {10, -5, 103};
    const float beyond[3] = {10, -5, 103.1f};
    EXPECT_EQ(sm->PlaySound(index, beyond), -1);
    EXPECT_EQ(sm->PlayingCount(), 0);
    int played = sm->PlaySound(index, atMax);
    ASSERT_GE(played, 0);
    cAudioVoice* voice = sm->GetPlaying(played)->voice;
    EXPECT_FALSE(voice->IsMuted());
    // The listener moves away: muted from the next frame on, and heard again once back in range.
    const float away[3] = {10, -5, 2.5f};
    sm->GetListener()->SetPos(away);
    // Moving the listener has no effect on its own; the mute only follows on the next Update.
    EXPECT_FALSE(voice->IsMuted());
    sm->Update(0.01f);
    EXPECT_TRUE(voice->IsMuted());
    sm->GetListener()->SetPos(listener);
    sm->Update(0.01f);
    EXPECT_FALSE(voice->IsMuted());
    // A second play beyond the range makes no copy.
    EXPECT_EQ(sm->PlaySound(index, beyond), -1);
    EXPECT_EQ(sm->PlayingCount(), 1);
    // A sound that is not 3D has no range.
    int flat = sm->CreateSound("Sounds\\other.wav", 0, SNDCAPS_CTRLVOLUME, 0);
    // A non-3D sound plays even a million units away, because distance is only checked for 3D
    // sounds.
    const float far[3] = {1e6f, 0, 0};
    EXPECT_GE(sm->PlaySound(flat, far), 0);
    // An existing name takes the new distances.
    EXPECT_EQ(sm->Create3DSound("Sounds\\short.wav", 0, 1.0f, 500.0f, 0), index);
    EXPECT_FLOAT_EQ(sound->maxDistance, 500.0f);
}

TEST_F(SoundTest, ToggleSoundTwiceRestoresTheMasterVolume)
{
    int index = sm->CreateSound("Sounds\\loop.wav", 0, SNDCAPS_CTRLVOLUME, 0);
    sm->GetSound(index)->loopFlag = cSound::LOOP_LOOPING;
    // Once an Update runs, the device's master volume follows soundVol: 0.5 becomes -1000, the
    // same as the table gives for 0.5.
    soundVol = 0.5f;
    sm->Update(0.01f);
    EXPECT_EQ(AudioGetMasterVolume(), -1000);
    EXPECT_FLOAT_EQ(sm->GetMasterVolume(), 0.5f);
    ASSERT_GE(sm->PlaySound(index), 0);

    // Turning sound off stops every playing sound and mutes the master at -10000. Plays are
    // refused, and after the next Update soundVol reads 0.
    ToggleSoundUse();
    EXPECT_EQ(sm->PlayingCount(), 0);
    EXPECT_EQ(AudioGetMasterVolume(), -10000);
    EXPECT_FLOAT_EQ(soundOn, 0.0f);
    EXPECT_EQ(sm->PlaySound(index), -1);
    sm->Update(0.01f);
    EXPECT_FLOAT_EQ(soundVol, 0.0f);

    // Turning it back on restores both the earlier master volume and soundVol at 0.5.
    ToggleSoundUse();
    EXPECT_FLOAT_EQ(soundOn, 1.0f);
    EXPECT_EQ(AudioGetMasterVolume(), -1000);
    EXPECT_FLOAT_EQ(soundVol, 0.5f);
    EXPECT_GE(sm->PlaySound(index), 0);
    // Half on is off for playing.
    soundOn = 0.5f;
    sm->StopAllSounds();
    EXPECT_EQ(sm->PlaySound(index), -1);
    EXPECT_NE(Log().find("Sound deactivated !"), std::string::npos);
    EXPECT_NE(Log().find("Sound activated !"), std::string::npos);
}

// soundClsN feeds class N-1, so soundCls6 sets class 5 and soundCls1 (0.35 from SetUp) sets class
// 0. There are six classes, 0 to 5, and they follow their variables on Update.
TEST_F(SoundTest, ClassVolumesFollowTheirVariablesAndBadClassesAreLogged)
{
    soundCls6 = 0.25f;
    sm->Update(0.01f);
    EXPECT_FLOAT_EQ(sm->GetClassVolume(5), 0.25f);
    EXPECT_FLOAT_EQ(sm->GetClassVolume(4), 1.0f);
    EXPECT_FLOAT_EQ(sm->GetClassVolume(0), 0.35f);
    sm->SetSoundClassVolume(6, 1.0f);
    EXPECT_NE(Log().find("Invalid Sound Class - 6!!!"), std::string::npos);
    cSound s;
    s.SetSoundClass(3);
    // Invalid classes leave the earlier class 3 in place, and -1 is reported in the log as 255.
    s.SetSoundClass(7);
    s.SetSoundClass(-1);
    EXPECT_EQ(s.soundClass, 3);
    EXPECT_NE(Log().find("Invalid sound class - 7!!!"), std::string::npos);
    EXPECT_NE(Log().find("Invalid sound class - 255!!!"), std::string::npos);
}

TEST_F(SoundTest, OneShotsLeaveThePlayingTableWhenDoneAndLoopsStay)
{
    int shot = sm->CreateSound("Sounds\\short.wav", 0, SNDCAPS_CTRLVOLUME, 0);
    int loop = sm->CreateSound("Sounds\\loop.wav", 0, SNDCAPS_CTRLVOLUME, 0);
    sm->GetSound(loop)->loopFlag = cSound::LOOP_LOOPING;
    int playingLoop = sm->PlaySound(loop);
    int first = sm->PlaySound(shot);
    int copy = sm->PlaySound(shot);
    ASSERT_GE(copy, 0);
    EXPECT_EQ(sm->PlayingCount(), 3);
    // 400 bytes are 50 ms; the loop (100 ms) has wrapped by the time both one-shots are gone.
    ASSERT_TRUE(FramesUntil([&] { return !sm->GetPlaying(first) && !sm->GetPlaying(copy); }));
    EXPECT_FALSE(sm->GetSound(shot)->IsPlaying());
    // Another 150 ms of frames shows that the looping sound keeps its slot and its voice.
    Frames(150);
    EXPECT_EQ(sm->GetPlaying(playingLoop), sm->GetSound(loop));
    EXPECT_TRUE(sm->GetSound(loop)->voice->IsPlaying());
    EXPECT_EQ(sm->StopSound(playingLoop), 1);
    EXPECT_EQ(sm->PlayingCount(), 0);
}

TEST_F(SoundTest, AWaveCutInsideAFrameIsCompletedWithSilence)
{
    struct {
        uint16_t channels, bits;
        uint32_t size;
        size_t padded;
        uint8_t silence;
    } cases[] = {{2, 8, 5, 6, 0x80}, {1, 16, 3, 4, 0}, {2, 16, 6, 8, 0}, {1, 8, 5, 5, 0}};
    for (auto c : cases) {
        std::string data = Ramp(c.size);
        std::string bytes = PcmWave(c.channels, 8000, c.bits, data);
        char* block = (char*)std::malloc(bytes.size());
        std::memcpy(block, bytes.data(), bytes.size());
        cMemFile file;
        file.Open(block, (int)bytes.size());
        cWaveFile wave;
        ASSERT_EQ(wave.OpenFromMemory(&file), 1);
        std::vector<uint8_t> out;
        ASSERT_EQ(cSound::ReadWaveData(&wave, &out), 1);
        ASSERT_EQ(out.size(), c.padded);
        EXPECT_EQ(std::string(out.begin(), out.begin() + c.size), data);
        for (size_t i = c.size; i < c.padded; ++i)
            EXPECT_EQ(out[i], c.silence);
    }
    // Such a sound loads and plays.
    EXPECT_GE(sm->PlaySound(sm->CreateSound("Sounds\\cut.wav", 0, SNDCAPS_CTRLVOLUME, 0)), 0);
}

TEST_F(SoundTest, PrecacheFlagsMakeStreamedThreeDimensionalLoopingSounds)
{
    // Class 4, with looping, 3D and streaming flags; 50 becomes the maximum distance.
    int all = PrecacheSound("Sounds\\half.wav", 4, PRECACHE_LOOPABLE | PRECACHE_3D | PRECACHE_STREAMMING, 2, 50);
    ASSERT_GE(all, 0);
    cSound* s = sm->GetSound(all);
    EXPECT_EQ(s->state & (cSound::SND_STREAMED | cSound::SND_3D), cSound::SND_STREAMED | cSound::SND_3D);
    EXPECT_EQ(s->loopFlag & cSound::LOOP_LOOPING, cSound::LOOP_LOOPING);
    EXPECT_FLOAT_EQ(s->maxDistance, 50.0f);
    EXPECT_EQ(s->soundClass, 4);

    int plain = PrecacheSound("Sounds\\short.wav", 1, 0, 0, 0);
    EXPECT_EQ(sm->GetSound(plain)->loopFlag, 0);
    // Precaching a name that already exists returns its index and turns on looping for the
    // existing sound.
    EXPECT_EQ(PrecacheSound("Sounds\\short.wav", 1, PRECACHE_LOOPABLE, 0, 0), plain);
    EXPECT_EQ(sm->GetSound(plain)->loopFlag, cSound::LOOP_LOOPING);
    // A null name is refused with -1.
    EXPECT_EQ(PrecacheSound(nullptr, 0, 0, 0, 0), -1);
}

// A sound in an archive loads through the file object; one on disk through its path.
TEST_F(SoundTest, SoundsLoadFromArchivesToo)
{
    // Sound is shut down and started again so that it runs over a file manager whose scan includes
    // pack.zip.
    DoneSound();
    tree->File("Data/pack.zip", AsString(BuildZip({Member("Sounds/zipped.wav", Bytes(PcmWave(1, 8000, 8, Ramp(99))), 8)},
                                                  true)));
    files.reset(new cFileManager(".zip", ".get"));
    ASSERT_EQ(files->AddDir(tree->Path("Data").c_str()), 1);
    g_fileManager = files.get();
    InitSound(nullptr);
    sm = g_soundManager;
    int index = sm->CreateSound("Sounds\\zipped.wav", 0, SNDCAPS_CTRLVOLUME, 0);
    ASSERT_GE(index, 0);
    // dataSize is the member's 99 data bytes.
    EXPECT_EQ(sm->GetSound(index)->dataSize, 99u);
    // This log line is absent, which shows the sound did not load through a path on disk.
    EXPECT_EQ(Log().find("Loading sound file:"), std::string::npos);
    EXPECT_GE(sm->PlaySound(index), 0);
}
