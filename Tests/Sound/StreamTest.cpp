// Streamed sounds on the null output: what their workers queue, their ends and their stops.
#include "SoundFixture.h"

#include "Platform/Audio.h"
#include "Sound/StreamingWave.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>

namespace {

// Everything the streams queue, in order, and where the worker is.
struct tQueued {
    std::mutex lock;
    std::string bytes;
    std::thread::id main = std::this_thread::get_id();
    std::atomic<int> workerBlocks{0};
    std::atomic<int> holdMs{0};
    std::atomic<bool> inWorkerQueue{false};

    static void Tap(const void* data, uint32_t size, void* user)
    {
        tQueued* q = (tQueued*)user;
        bool worker = std::this_thread::get_id() != q->main;
        if (worker)
            q->inWorkerQueue = true;
        {
            std::lock_guard<std::mutex> hold(q->lock);
            q->bytes.append((const char*)data, size);
        }
        if (worker) {
            ++q->workerBlocks;
            if (int ms = q->holdMs.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            q->inWorkerQueue = false;
        }
    }
    std::string Bytes()
    {
        std::lock_guard<std::mutex> hold(lock);
        return bytes;
    }
};

class StreamTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        AudioSetQueueTap(&tQueued::Tap, &queued);
    }
    void TearDown() override
    {
        SoundTest::TearDown();
        AudioSetQueueTap(nullptr, nullptr);
    }
    tQueued queued;
};

}  // namespace

TEST_F(StreamTest, ATwoSecondStreamPlaysOnceAndStops)
{
    int index = sm->CreateSound("Sounds\\music2s.wav", 4, SNDCAPS_CTRLVOLUME, 1);
    ASSERT_GE(index, 0);
    cSound* sound = sm->GetSound(index);
    EXPECT_EQ(sound->voice, nullptr);
    int playing = sm->PlaySound(index);
    ASSERT_GE(playing, 0);
    ASSERT_NE(sound->stream, nullptr);
    // Three one-second blocks: both seconds of the file, then nothing more to queue.
    EXPECT_EQ(sound->stream->BlockBytes(), 8000u);
    EXPECT_TRUE(sound->stream->Flags() & cStreammingWave::STREAM_ENDED);
    EXPECT_EQ(sm->PlaySound(index), -1);
    ASSERT_TRUE(FramesUntil([&] { return !sm->GetPlaying(playing); }));
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_EQ(sound->stream, nullptr);
    EXPECT_EQ(sound->voice, nullptr);
    // Every data byte exactly once, nothing of what lies around the data chunk.
    const std::string data = Ramp(16000);
    EXPECT_TRUE(queued.Bytes() == data);

    // Played again, it starts from the beginning of the file.
    ASSERT_GE(sm->PlaySound(index), 0);
    EXPECT_TRUE(queued.Bytes().substr(16000, 16000) == data);
    sm->StopAllSounds();
}

TEST_F(StreamTest, ALoopingHalfSecondStreamRepeatsWithoutAGap)
{
    int index = PrecacheSound("Sounds\\half.wav", 4, PRECACHE_STREAMMING | PRECACHE_LOOPABLE, 0, 0);
    ASSERT_GE(index, 0);
    int playing = sm->PlaySound(index);
    ASSERT_GE(playing, 0);
    // Each block is the file twice; the worker refills as blocks finish.
    ASSERT_TRUE(FramesUntil([&] { return queued.workerBlocks >= 2; }));
    EXPECT_EQ(sm->GetPlaying(playing), sm->GetSound(index));
    EXPECT_EQ(sm->StopSound(playing), 1);
    const std::string got = queued.Bytes();
    const std::string half = Ramp(4000, 7);
    ASSERT_GE(got.size(), 5 * 8000u);
    ASSERT_EQ(got.size() % 4000, 0u);
    for (size_t at = 0; at < got.size(); at += 4000)
        ASSERT_TRUE(got.compare(at, 4000, half) == 0) << "at " << at;
}

TEST_F(StreamTest, StoppingDuringARefillWaitsForTheWorker)
{
    int index = PrecacheSound("Sounds\\half.wav", 4, PRECACHE_STREAMMING | PRECACHE_LOOPABLE, 0, 0);
    queued.holdMs = 200;
    int playing = sm->PlaySound(index);
    ASSERT_GE(playing, 0);
    ASSERT_TRUE(FramesUntil([&] { return queued.inWorkerQueue.load(); }));
    // The worker is inside a refill, holding the reader: the stop must wait for it.
    EXPECT_EQ(sm->StopSound(playing), 1);
    EXPECT_FALSE(queued.inWorkerQueue.load());
    EXPECT_EQ(sm->GetSound(index)->stream, nullptr);
    // Played again at once, it opens its file afresh.
    queued.holdMs = 0;
    EXPECT_GE(sm->PlaySound(index), 0);
}

// The device keeps one error state for all threads. Errors the main thread raises while the worker
// refills (a 3D sound moved to a position that is not a number, as a broken rocket's would be) must
// not fail the worker's queueing: every byte of the stream is queued, once and in order.
TEST_F(StreamTest, DeviceErrorsOnTheMainThreadLoseNoBlock)
{
    const std::string music = Ramp(40000);
    tree->File("Data/Sounds/music5s.wav", PcmWave(1, 8000, 8, music));
    Rescan();
    cSound* moved = sm->GetSound(sm->Create3DSound("Sounds\\loop.wav", 0, 1.0f, 100.0f, 0));
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved->voice, nullptr);
    const float bad[3] = {std::nanf(""), 0, 0};
    int index = sm->CreateSound("Sounds\\music5s.wav", 4, SNDCAPS_CTRLVOLUME, 1);
    int playing = sm->PlaySound(index);
    ASSERT_GE(playing, 0);
    cSound* sound = sm->GetSound(index);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(sound->stream->Flags() & cStreammingWave::STREAM_ENDED) && std::chrono::steady_clock::now() < deadline) {
        sm->Update(0.01f);
        const auto frame = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        while (std::chrono::steady_clock::now() < frame)
            moved->SetPosition(bad);
    }
    EXPECT_GE(queued.workerBlocks.load(), 2);
    EXPECT_TRUE(queued.Bytes() == music) << queued.Bytes().size() << " bytes queued";
    sm->StopAllSounds();
}

// The same at the voice a stream feeds, as fast as the null device plays it: tiny blocks at the highest
// rate, refilled from a second thread for a second while the main thread raises errors. Every queueing of
// a free block succeeds.
TEST(AudioVoice, QueueingFromAWorkerIgnoresTheMainThreadsErrors)
{
    setenv("ALSOFT_DRIVERS", "null", 0);
    ASSERT_EQ(AudioOpen(), 1);
    tAudioFormat format;
    format.channels = 1;
    format.samplesPerSec = AUDIO_MAX_RATE;
    format.bitsPerSample = 8;
    format.blockAlign = 1;
    const std::string block = Ramp(16);
    cAudioVoice* fed = cAudioVoice::CreateQueued(format, 512, 16);
    cAudioVoice* moved = cAudioVoice::Create(AudioCreateData(format, block.data(), 16));
    ASSERT_TRUE(fed && moved);
    moved->Set3D(true);
    fed->Play(false);
    std::atomic<bool> done{false};
    int queuedBlocks = 0, failed = 0;
    std::thread feeder([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end)
            if (fed->FreeBlocks() > 0)
                ++(fed->QueueBlock(block.data(), 16) ? queuedBlocks : failed);
        done = true;
    });
    const float bad[3] = {std::nanf(""), 0, 0};
    while (!done)
        moved->SetPosition(bad);
    feeder.join();
    EXPECT_GT(queuedBlocks, 1000);
    EXPECT_EQ(failed, 0);
    delete fed;
    delete moved;
    AudioClose();
}

TEST_F(StreamTest, AStreamWhoseFileChangedOrWentDoesNotPlay)
{
    int index = sm->CreateSound("Sounds\\half.wav", 4, SNDCAPS_CTRLVOLUME, 1);
    ASSERT_GE(index, 0);
    tree->File("Data/Sounds/half.wav", PcmWave(1, 0, 8, Ramp(100)));
    EXPECT_EQ(sm->PlaySound(index), -1);
    EXPECT_NE(Log().find("Cannot create sound buffer ... format invalid ! (Sounds\\half.wav)"), std::string::npos);
    tree->Remove("Data/Sounds/half.wav");
    EXPECT_EQ(sm->PlaySound(index), -1);
    EXPECT_NE(Log().find("Sound file cannot be opened: Sounds\\half.wav"), std::string::npos);
    EXPECT_FALSE(sm->GetSound(index)->IsPlaying());
}
