/*
 * Drives OpenAL through one global device and context that AudioOpen makes. Wave data lives in
 * cAudioData buffers shared through tAudioDataRef. Each cAudioVoice owns one source that plays
 * either that shared buffer or its own blocks, which FreeBlocks and QueueBlock recycle. Listener
 * settings are stored until AudioCommit sends them and re-tests every voice in g_voices3D. AL
 * calls are made under the recursive g_alLock.
 */
#include "Platform/Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

ALCdevice* g_device = nullptr;
ALCcontext* g_context = nullptr;
int g_masterVolume = 0;
// Engine coordinates, updated at once by AudioSetListenerPosition, so UpdateMute measures from the
// newest position even before AudioCommit sends it.
float g_listenerPos[3] = {0, 0, 0};
// Settings made during a frame, applied together by AudioCommit.
bool g_pendingPos = false, g_pendingOrient = false;
float g_pendingFront[3] = {0, 0, 1}, g_pendingTop[3] = {0, 1, 0};
// 3D voices, re-tested against their maximum distance when the listener moves.
std::vector<cAudioVoice*> g_voices3D;
tAudioQueueTap g_tap = nullptr;
void* g_tapUser = nullptr;

// The device keeps one error state for every thread. A call and the error test after it would see an
// error another thread raised in between (a block reported unqueued that is queued): every AL call of
// the layer holds this lock, and a test clears the state first.
std::recursive_mutex g_alLock;
// Holds g_alLock for a scope; the mutex is recursive, so nested calls such as IsPlaying inside
// QueueBlock or ApplyGain inside UpdateMute take it again without deadlock.
struct tAlHold {
    tAlHold() { g_alLock.lock(); }
    ~tAlHold() { g_alLock.unlock(); }
    tAlHold(const tAlHold&) = delete;
    tAlHold& operator=(const tAlHold&) = delete;
};

// Left-handed engine coordinates to OpenAL's right-handed ones.
void ToAl(const float in[3], float out[3])
{
    out[0] = in[0];
    out[1] = in[1];
    // Only z changes sign; for example (1, 2, 3) becomes (1, 2, -3).
    out[2] = -in[2];
}

ALenum AlFormat(const tAudioFormat& f)
{
    tAlHold hold;
    // A rate from a file is bounded before anything is sized by it.
    if (f.channels < 1 || f.channels > 2 || f.blockAlign != f.channels * f.bitsPerSample / 8 ||
        f.samplesPerSec < 1 || f.samplesPerSec > AUDIO_MAX_RATE)
        return 0;
    // Reached only after the frame test: 16-bit stereo must give blockAlign 2 * 16 / 8 = 4, and
    // every format accepted below has a blockAlign of at least 1, which callers divide sizes by.
    if (f.formatTag == 1 && f.bitsPerSample == 8)
        return f.channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
    if (f.formatTag == 1 && f.bitsPerSample == 16)
        return f.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    // Float samples need the AL_EXT_FLOAT32 extension; without it the format counts as
    // unsupported.
    if (f.formatTag == 3 && f.bitsPerSample == 32 && alIsExtensionPresent("AL_EXT_FLOAT32"))
        return f.channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
    return 0;
}

}  // namespace

class cAudioData {
public:
    explicit cAudioData(uint32_t b) : buffer(b) {}
    ~cAudioData()
    {
        tAlHold hold;
        // Without a context, as after AudioClose, the buffer is not deleted through AL.
        if (g_context)
            alDeleteBuffers(1, &buffer);
    }
    uint32_t buffer;
};

int AudioOpen()
{
    tAlHold hold;
    // A second call with a context already open returns 1 without touching it.
    if (g_context)
        return 1;
    g_device = alcOpenDevice(nullptr);
    if (!g_device)
        return 0;
    g_context = alcCreateContext(g_device, nullptr);
    if (!g_context || !alcMakeContextCurrent(g_context)) {
        if (g_context)
            alcDestroyContext(g_context);
        alcCloseDevice(g_device);
        g_context = nullptr;
        g_device = nullptr;
        return 0;
    }
    // The attenuation of the specified platform's default rolloff.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    g_masterVolume = 0;
    alListenerf(AL_GAIN, 1.0f);
    return 1;
}

void AudioClose()
{
    tAlHold hold;
    if (!g_context)
        return;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(g_context);
    alcCloseDevice(g_device);
    g_context = nullptr;
    g_device = nullptr;
    g_voices3D.clear();
}

int AudioIsOpen()
{
    return g_context != nullptr;
}

int AudioFormatSupported(const tAudioFormat& format)
{
    return g_context && AlFormat(format) != 0;
}

float AudioGainFromHundredths(int hundredths)
{
    // Hundredths of a decibel to linear gain, 10^(h/2000): -2000 gives 0.1 and -600 about 0.5;
    // -10000 and below is exact silence, and anything non-negative is held at 1.
    if (hundredths <= -10000)
        return 0.0f;
    if (hundredths >= 0)
        return 1.0f;
    return std::pow(10.0f, hundredths / 2000.0f);
}

void AudioSetMasterVolume(int hundredths)
{
    tAlHold hold;
    g_masterVolume = hundredths;
    // The value is stored even without a device, but AudioOpen sets it back to 0.
    if (g_context)
        alListenerf(AL_GAIN, AudioGainFromHundredths(hundredths));
}

int AudioGetMasterVolume()
{
    return g_masterVolume;
}

void AudioSetListenerPosition(const float position[3])
{
    std::copy(position, position + 3, g_listenerPos);
    g_pendingPos = true;
}

void AudioSetListenerOrientation(const float front[3], const float top[3])
{
    std::copy(front, front + 3, g_pendingFront);
    std::copy(top, top + 3, g_pendingTop);
    g_pendingOrient = true;
}

void AudioCommit()
{
    tAlHold hold;
    if (!g_context)
        return;
    if (g_pendingPos) {
        float p[3];
        ToAl(g_listenerPos, p);
        alListenerfv(AL_POSITION, p);
        // Only a position change re-tests the 3D voices; turning the listener changes no distance.
        for (cAudioVoice* v : g_voices3D)
            v->UpdateMute();
    }
    if (g_pendingOrient) {
        float o[6];
        ToAl(g_pendingFront, o);
        ToAl(g_pendingTop, o + 3);
        alListenerfv(AL_ORIENTATION, o);
    }
    g_pendingPos = g_pendingOrient = false;
}

tAudioDataRef AudioCreateData(const tAudioFormat& format, const void* bytes, uint32_t size)
{
    tAlHold hold;
    ALenum f = g_context ? AlFormat(format) : 0;
    // The frame test divides by blockAlign, which AlFormat keeps at 1 or more; for example, 10
    // bytes of 16-bit stereo (4 per frame) are refused.
    if (!f || size % (uint32_t)format.blockAlign != 0)
        return nullptr;
    // Clears any earlier error so that the test after alGenBuffers sees only its own.
    alGetError();
    ALuint b = 0;
    alGenBuffers(1, &b);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    alBufferData(b, f, bytes, (ALsizei)size, format.samplesPerSec);
    // Wrapped before the error test: if alBufferData failed, returning null drops the only
    // reference and cAudioData's destructor deletes the buffer.
    tAudioDataRef data = std::make_shared<cAudioData>(b);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    return data;
}

void AudioSetQueueTap(tAudioQueueTap tap, void* user)
{
    g_tap = tap;
    g_tapUser = user;
}

cAudioVoice::cAudioVoice()
    : source(0), blocks(nullptr), freeList(nullptr), blockCount(0), freeCount(0), blockBytes(0), alFormat(0), rate(0), wantPlaying(false),
      volume(0), is3D(false), muted(false), position{0, 0, 0}, maxDistance(0)
{
}

cAudioVoice* cAudioVoice::NewVoice()
{
    tAlHold hold;
    if (!g_context)
        return nullptr;
    alGetError();
    ALuint s = 0;
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    // Not 3D until asked: at the listener, unattenuated.
    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(s, AL_POSITION, 0, 0, 0);
    cAudioVoice* v = new cAudioVoice;
    v->source = s;
    return v;
}

cAudioVoice* cAudioVoice::Create(const tAudioDataRef& data)
{
    tAlHold hold;
    cAudioVoice* v = data ? NewVoice() : nullptr;
    if (!v)
        return nullptr;
    v->data = data;
    alSourcei(v->source, AL_BUFFER, (ALint)data->buffer);
    return v;
}

cAudioVoice* cAudioVoice::CreateQueued(const tAudioFormat& format, int blocks, uint32_t blockBytes)
{
    tAlHold hold;
    ALenum f = g_context ? AlFormat(format) : 0;
    // Blocks must hold whole frames, and there must be at least one for the arrays below.
    if (!f || blocks < 1 || blockBytes == 0 || blockBytes % (uint32_t)format.blockAlign != 0)
        return nullptr;
    cAudioVoice* v = NewVoice();
    if (!v)
        return nullptr;
    v->blocks = new uint32_t[blocks];
    alGenBuffers(blocks, v->blocks);
    // On failure the half-built voice is torn down; with blocks null, its destructor deletes the
    // source but no buffers.
    if (alGetError() != AL_NO_ERROR) {
        delete[] v->blocks;
        v->blocks = nullptr;
        delete v;
        return nullptr;
    }
    v->blockCount = v->freeCount = blocks;
    v->freeList = new uint32_t[blocks];
    // Every block starts free; freeList is a stack whose top is freeList[freeCount - 1].
    std::copy(v->blocks, v->blocks + blocks, v->freeList);
    v->blockBytes = blockBytes;
    v->alFormat = f;
    v->rate = format.samplesPerSec;
    return v;
}

cAudioVoice::~cAudioVoice()
{
    tAlHold hold;
    // Leaves g_voices3D first, so AudioCommit never walks a deleted voice.
    Set3D(false);
    if (g_context && source) {
        alSourceStop(source);
        // OpenAL cannot delete a buffer still attached to a source, so the source is stopped and
        // emptied first.
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
        if (blocks)
            alDeleteBuffers(blockCount, blocks);
    }
    delete[] blocks;
    delete[] freeList;
    // The data goes after the last source that played it.
    data.reset();
}

cAudioVoice* cAudioVoice::Duplicate() const
{
    // A queued voice has no shared data to play, so it cannot be duplicated.
    return blocks ? nullptr : Create(data);
}

void cAudioVoice::Play(bool loop)
{
    tAlHold hold;
    // wantPlaying lets QueueBlock restart a voice that ran dry; Stop clears it, so a stopped voice
    // stays stopped while it is fed.
    wantPlaying = true;
    alSourcei(source, AL_LOOPING, loop && !blocks ? AL_TRUE : AL_FALSE);
    alSourcePlay(source);
}

void cAudioVoice::Stop()
{
    tAlHold hold;
    wantPlaying = false;
    alSourceStop(source);
}

int cAudioVoice::IsPlaying() const
{
    tAlHold hold;
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

uint32_t cAudioVoice::GetPosition() const
{
    tAlHold hold;
    ALint at = 0;
    alGetSourcei(source, AL_BYTE_OFFSET, &at);
    return at < 0 ? 0 : (uint32_t)at;
}

void cAudioVoice::ApplyGain()
{
    tAlHold hold;
    // A muted voice gets gain 0 while volume keeps its setting, so unmuting restores it.
    alSourcef(source, AL_GAIN, muted ? 0.0f : AudioGainFromHundredths(volume));
}

void cAudioVoice::SetVolume(int hundredths)
{
    volume = hundredths;
    ApplyGain();
}

void cAudioVoice::Set3D(bool on)
{
    tAlHold hold;
    // Setting the same mode twice does nothing, so the voice is in g_voices3D at most once.
    if (on == is3D)
        return;
    is3D = on;
    if (on) {
        g_voices3D.push_back(this);
        float p[3];
        // The position stored while the voice was not 3D is sent now that the source leaves
        // listener-relative mode.
        ToAl(position, p);
        alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcefv(source, AL_POSITION, p);
    } else {
        g_voices3D.erase(std::remove(g_voices3D.begin(), g_voices3D.end(), this), g_voices3D.end());
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0, 0, 0);
    }
    UpdateMute();
}

void cAudioVoice::SetPosition(const float p[3])
{
    tAlHold hold;
    std::copy(p, p + 3, position);
    // A voice that is not 3D only stores the position until Set3D turns it on.
    if (!is3D)
        return;
    float al[3];
    ToAl(position, al);
    alSourcefv(source, AL_POSITION, al);
    UpdateMute();
}

void cAudioVoice::SetDistances(float minDistance, float maxDistance)
{
    tAlHold hold;
    this->maxDistance = maxDistance;
    // A non-positive minimum becomes 0; a non-positive maximum leaves AL's maximum as it was and
    // turns off muting in UpdateMute.
    alSourcef(source, AL_REFERENCE_DISTANCE, minDistance > 0 ? minDistance : 0.0f);
    if (maxDistance > 0)
        alSourcef(source, AL_MAX_DISTANCE, maxDistance);
    UpdateMute();
}

// OpenAL only stops attenuating at the maximum distance; the specified platform mutes beyond it.
void cAudioVoice::UpdateMute()
{
    bool m = false;
    if (is3D && maxDistance > 0) {
        float d2 = 0;
        for (int i = 0; i < 3; ++i)
            d2 += (position[i] - g_listenerPos[i]) * (position[i] - g_listenerPos[i]);
        // Squared distances in engine coordinates, where the z flip changes nothing: a voice at
        // (3, 4, 0) with the listener at the origin and a maximum of 5 gives 25, which is not
        // above 25, so it plays.
        m = d2 > maxDistance * maxDistance;
    }
    muted = m;
    ApplyGain();
}

int cAudioVoice::FreeBlocks()
{
    tAlHold hold;
    if (!blocks)
        return 0;
    ALint done = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &done);
    if (done > 0) {
        // Bounded by the blocks still out in the queue, so the unqueued ids never overrun
        // freeList; they are pushed onto the stack's top.
        done = std::min(done, blockCount - freeCount);
        alSourceUnqueueBuffers(source, done, freeList + freeCount);
        freeCount += done;
    }
    return freeCount;
}

int cAudioVoice::QueueBlock(const void* bytes, uint32_t size)
{
    if (!blocks || freeCount == 0 || size == 0 || size > blockBytes)
        return 0;
    {
        tAlHold hold;
        alGetError();
        // The top of the free stack; freeCount drops only after both the fill and the queueing
        // succeed, so a failed call leaves the block free.
        uint32_t b = freeList[freeCount - 1];
        alBufferData(b, alFormat, bytes, (ALsizei)size, rate);
        if (alGetError() != AL_NO_ERROR)
            return 0;
        alSourceQueueBuffers(source, 1, &b);
        if (alGetError() != AL_NO_ERROR)
            return 0;
        --freeCount;
        // The feeder fell behind and the voice ran dry: it goes on with what came now.
        if (wantPlaying && !IsPlaying())
            alSourcePlay(source);
    }
    // Outside the lock: a slow tap holds up only this thread.
    if (g_tap)
        g_tap(bytes, size, g_tapUser);
    return 1;
}

int cAudioVoice::BlocksPending() const
{
    tAlHold hold;
    if (!blocks)
        return 0;
    ALint queued = 0, done = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &done);
    return queued - done;
}
