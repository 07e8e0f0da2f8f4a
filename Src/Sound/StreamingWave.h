// A streamed sound while it plays: its file, a queue of three one-second blocks on its
// voice, and a worker thread that refills blocks as they finish playing.
#pragma once
#include "Platform/Audio.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class cFile;
class cSound;
class cWaveFile;

class cStreammingWave {
public:
    enum {
        STREAM_RUNNING = 0x1,    // the worker keeps going
        STREAM_REFILLING = 0x2,  // file data remains, or the sound loops
        STREAM_ENDED = 0x4,      // the last data is queued
    };
    enum { STREAM_BLOCKS = 3 };

    cStreammingWave();
    virtual ~cStreammingWave();
    cStreammingWave(const cStreammingWave&) = delete;
    cStreammingWave& operator=(const cStreammingWave&) = delete;

    // Opens the sound's file, makes its voice, queues the first three seconds and starts the
    // worker. The sound takes the voice. 1/0 (logged).
    int OpenFile();
    // Queues one block of up to size bytes from the file. A looping sound starts the file over
    // until the block is full. The bytes the file did not supply (0 when it supplied all), -1
    // on failure.
    int StreamFromFile(uint32_t size);
    // Worker: refills every block that has finished playing.
    void Refresh();
    static void StreamThreadProc(cStreammingWave* stream);
    // Stops and joins the worker, then frees the file and the reader.
    void ReleaseAll();
    // Main thread: the last data has been queued and played.
    int Finished() const;

    int Flags() const { return flags.load(); }
    uint32_t BlockBytes() const { return blockBytes; }

    cSound* sound;

private:
    void Run();

    cWaveFile* wave;
    cFile* file;
    cAudioVoice* voice;  // the sound's once OpenFile succeeded
    uint32_t blockBytes;
    uint8_t silence;
    bool loop;
    std::vector<uint8_t> staging;
    std::atomic<int> flags;
    std::mutex lock;
    std::condition_variable wake;
    std::thread worker;
};
