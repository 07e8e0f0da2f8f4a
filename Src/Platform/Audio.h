// Sound output on the default audio device: wave data, voices that play it (whole, or as a
// queue of blocks for streams) and the 3D listener.
//
// Volumes are in hundredths of a decibel (0 full, -10000 silence). Positions and directions
// are in the engine's left-handed coordinates; the layer converts them.
// Everything but a queued voice's FreeBlocks/QueueBlock runs on the main thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

struct tAudioFormat {
    int formatTag = 1;  // 1 PCM, 3 IEEE float
    int channels = 0;
    int samplesPerSec = 0;
    int bitsPerSample = 0;
    int blockAlign = 0;
};

enum { AUDIO_MAX_RATE = 384000 };

// 1 when a device and its context are open. Without a device everything below does nothing.
int AudioOpen();
void AudioClose();
int AudioIsOpen();

// 1 when the format can be played (PCM 8/16 bits or float, mono or stereo, whole frames, a rate up
// to AUDIO_MAX_RATE).
int AudioFormatSupported(const tAudioFormat& format);
float AudioGainFromHundredths(int hundredths);

// The master volume, as the listener's gain.
void AudioSetMasterVolume(int hundredths);
int AudioGetMasterVolume();
// Listener settings wait for the next AudioCommit, so a frame moves the listener once.
void AudioSetListenerPosition(const float position[3]);
void AudioSetListenerOrientation(const float front[3], const float top[3]);
void AudioCommit();

// Wave data on the device, shared by every voice that plays it.
class cAudioData;
typedef std::shared_ptr<cAudioData> tAudioDataRef;
// Null when the format is not supported, the size is not whole frames, or there is no device.
tAudioDataRef AudioCreateData(const tAudioFormat& format, const void* bytes, uint32_t size);

// Called with every block a queued voice queues, on the thread that queues it (tests).
typedef void (*tAudioQueueTap)(const void* bytes, uint32_t size, void* user);
void AudioSetQueueTap(tAudioQueueTap tap, void* user);

class cAudioVoice {
public:
    // A voice playing shared wave data; null without a device.
    static cAudioVoice* Create(const tAudioDataRef& data);
    // A voice fed block by block (streams): blocks blocks of blockBytes each.
    static cAudioVoice* CreateQueued(const tAudioFormat& format, int blocks, uint32_t blockBytes);
    ~cAudioVoice();
    cAudioVoice(const cAudioVoice&) = delete;
    cAudioVoice& operator=(const cAudioVoice&) = delete;

    // A new voice on the same data, with none of this one's settings; null on failure.
    cAudioVoice* Duplicate() const;

    // A queued voice never loops by itself: its feeder decides what comes next.
    void Play(bool loop);
    void Stop();
    int IsPlaying() const;
    // Byte offset of the play cursor in the data (a queued voice: in what is queued).
    uint32_t GetPosition() const;

    void SetVolume(int hundredths);
    // A voice that is not 3D plays at the listener, unattenuated.
    void Set3D(bool on);
    void SetPosition(const float position[3]);
    // Full volume up to min, falling as min/distance beyond it; muted beyond max.
    void SetDistances(float minDistance, float maxDistance);
    // A 3D voice beyond its maximum distance from the listener plays silent.
    int IsMuted() const { return muted; }

    // Queued voices, from the feeding thread: reclaims played blocks; how many are free to fill.
    int FreeBlocks();
    // Queues one block (at most the block size, whole frames); a voice that ran dry while
    // playing starts again. 1 when queued.
    int QueueBlock(const void* bytes, uint32_t size);
    // Blocks queued and not yet played.
    int BlocksPending() const;

private:
    cAudioVoice();
    // A voice with a new source, none of its own data; null on failure.
    static cAudioVoice* NewVoice();
    void ApplyGain();
    void UpdateMute();
    friend void AudioCommit();

    uint32_t source;
    tAudioDataRef data;
    // Queued voices only.
    uint32_t* blocks;    // every block, for deletion
    uint32_t* freeList;  // the free ones, a stack
    int blockCount;
    int freeCount;
    uint32_t blockBytes;
    int alFormat;
    int rate;
    std::atomic<bool> wantPlaying;

    int volume;
    bool is3D;
    bool muted;
    float position[3];
    float maxDistance;
};
