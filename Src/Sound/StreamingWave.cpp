#include "Sound/StreamingWave.h"

#include "Core/Exceptions.h"
#include "Core/FileManager.h"
#include "Core/Log.h"
#include "Sound/Sound.h"
#include "Sound/SoundManager.h"
#include "Sound/WaveFile.h"

#include <chrono>
#include <cstring>

cStreammingWave::cStreammingWave()
    : sound(nullptr), wave(nullptr), file(nullptr), voice(nullptr), blockBytes(0), silence(0), loop(false), flags(0)
{
}

cStreammingWave::~cStreammingWave()
{
    ReleaseAll();
}

int cStreammingWave::OpenFile()
{
    TRACE_BEGIN("cStreammingWave::OpenFile");
    if (!sound || !g_soundManager)
        return 0;
    ReleaseAll();
    const char* name = sound->name ? sound->name : "";
    tFindRecord found;
    if (!g_fileManager || !g_fileManager->StartFind(name, &found)) {
        g_log.Print(LOG_SYSTEM, "Sound file not found: %s\n", name);
        return 0;
    }
    file = g_fileManager->Open(&found);
    if (!file) {
        g_log.Print(LOG_SYSTEM, "Sound file cannot be opened: %s\n", name);
        return 0;
    }
    if (!wave)
        wave = new cWaveFile;
    tAudioFormat format;
    if (wave->OpenFromMemory(file) && wave->GetAudioFormat(&format)) {
        blockBytes = wave->GetBytesPerSecond();
        voice = cAudioVoice::CreateQueued(format, STREAM_BLOCKS, blockBytes);
    }
    if (!voice) {
        g_log.Print(LOG_SOUND, "Cannot create sound buffer ... format invalid ! (%s)\n", name);
        ReleaseAll();
        return 0;
    }
    silence = format.bitsPerSample == 8 ? 0x80 : 0;
    loop = (sound->loopFlag & cSound::LOOP_LOOPING) != 0;
    staging.resize(blockBytes);
    // The first three seconds are queued here; the worker keeps it topped up from now on.
    flags = STREAM_REFILLING;
    for (int i = 0; i < STREAM_BLOCKS && (flags & STREAM_REFILLING); ++i)
        if (StreamFromFile(blockBytes) < 0)
            break;
    sound->voice = voice;
    flags |= STREAM_RUNNING;
    worker = std::thread(&cStreammingWave::StreamThreadProc, this);
    return 1;
    TRACE_END;
}

int cStreammingWave::StreamFromFile(uint32_t size)
{
    TRACE_BEGIN("cStreammingWave::StreamFromFile");
    if (!voice || !wave) {
        g_log.Print(LOG_SYSTEM, "Sound has NULL DS Buffer (streamming)!!!\n");
        return -1;
    }
    if (size > blockBytes)
        size = blockBytes;
    uint32_t filled = 0;
    while (filled < size) {
        uint32_t got = 0;
        if (wave->Read(staging.data() + filled, size - filled, &got) < 0)
            return -1;
        filled += got;
        if (filled == size)
            break;
        // The data has run out. A looping sound starts over as long as there is data to repeat.
        if (!wave->ResetFile())
            return -1;
        if (!loop || wave->GetSize() == 0)
            break;
    }
    uint32_t rest = size - filled;
    if (filled) {
        // A cut last frame is completed with silence.
        const uint32_t align = (uint32_t)wave->GetFormat()->blockAlign;
        uint32_t whole = (filled + align - 1) / align * align;
        std::memset(staging.data() + filled, silence, whole - filled);
        if (!voice->QueueBlock(staging.data(), whole))
            return -1;
    }
    if (rest) {
        // Everything there is has been queued: once it has played, the stream has ended.
        flags &= ~STREAM_REFILLING;
        flags |= STREAM_ENDED;
    }
    return (int)rest;
    TRACE_END;
}

void cStreammingWave::Refresh()
{
    TRACE_BEGIN("cStreammingWave::Refresh");
    while ((flags & (STREAM_REFILLING | STREAM_RUNNING)) == (STREAM_REFILLING | STREAM_RUNNING) &&
           voice->FreeBlocks() > 0)
        if (StreamFromFile(blockBytes) < 0)
            break;
    TRACE_END;
}

void cStreammingWave::Run()
{
    TRACE_BEGIN("cStreammingWave::StreamThreadProc");
    std::unique_lock<std::mutex> hold(lock);
    while (flags & STREAM_RUNNING) {
        wake.wait_for(hold, std::chrono::milliseconds(10));
        if (!(flags & STREAM_RUNNING))
            break;
        hold.unlock();
        Refresh();
        hold.lock();
    }
    TRACE_END;
}

void cStreammingWave::StreamThreadProc(cStreammingWave* stream)
{
    // Nothing may leave a thread's function: a failure has been logged by the trace chain.
    try {
        stream->Run();
    } catch (...) {
    }
}

void cStreammingWave::ReleaseAll()
{
    TRACE_BEGIN("cStreammingWave::ReleaseAll");
    {
        std::lock_guard<std::mutex> hold(lock);
        flags &= ~STREAM_RUNNING;
    }
    wake.notify_all();
    // The file and the reader are freed only once the worker can no longer touch them.
    if (worker.joinable())
        worker.join();
    // A voice the sound never took is still ours.
    if (voice && (!sound || sound->voice != voice))
        delete voice;
    voice = nullptr;
    delete wave;
    wave = nullptr;
    if (file) {
        file->Close();
        delete file;
        file = nullptr;
    }
    flags = 0;
    TRACE_END;
}

int cStreammingWave::Finished() const
{
    return (flags & STREAM_ENDED) && voice && !voice->IsPlaying();
}
