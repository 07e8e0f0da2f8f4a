// Streamed sounds on the null output: what their workers queue, their ends and their stops.
#include "SoundFixture.h"

#include "Platform/Audio.h"
#include "Sound/StreamingWave.h"

#include <atomic>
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
