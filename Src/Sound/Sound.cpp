/*
 * Plays one sound. A non-streamed sound gets its voice once from FillBufferWithSound, which reads
 * the whole wave into device data; a streamed sound has no voice until Play, when a
 * cStreammingWave opens its file for it. Play enters the sound in the manager's playing table and
 * Stop takes it out. The manager calls Update each frame on playing sounds, which stops one-shots
 * at the end of their data and stops streams when theirs end. 3D state, position and distances are
 * kept on the sound and passed to the voice whenever one exists.
 */
#include "Sound/Sound.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Sound/SoundManager.h"
#include "Sound/StreamingWave.h"
#include "Sound/WaveFile.h"

#include <cstdlib>
#include <cstring>

// owners starts at 1 for the first caller that creates the sound; playingIndex -1 means the sound
// is not in the manager's playing table.
cSound::cSound()
    : volume(1.0f), soundClass(0), creationFlags(0), loopFlag(0), duration(0), dataSize(0), playingIndex(-1),
      state(0), maxDistance(0), minDistance(1.0f), position{0, 0, 0}, name(nullptr), stream(nullptr),
      voice(nullptr), owners(1)
{
}

// The stream goes before the voice it feeds, as in JustStop.
cSound::~cSound()
{
    ReleaseStream();
    delete voice;
    std::free(name);
}

void cSound::ApplyVoice3D()
{
    if (!voice)
        return;
    voice->Set3D((state & SND_3D) != 0);
    if (state & SND_3D) {
        voice->SetDistances(minDistance, maxDistance);
        voice->SetPosition(position);
    }
}

// A non-streamed sound without a voice cannot play. A streamed one makes its stream once and
// relies on OpenFile having given it a voice, then applies the 3D settings; a failed open leaves
// it not playing.
void cSound::Play()
{
    TRACE_BEGIN("cSound::Play");
    if (state & SND_PLAYING)
        return;
    if (!voice) {
        if (!(state & SND_STREAMED))
            return;
        if (!stream)
            stream = new cStreammingWave;
        stream->sound = this;
        if (!stream->OpenFile())
            return;
        ApplyVoice3D();
    }
    state |= SND_PLAYING;
    UpdateVolume();
    voice->Play((loopFlag & LOOP_LOOPING) != 0);
    if (g_soundManager)
        g_soundManager->AddPlayingSound(this);
    TRACE_END;
}

// A temporary copy that is not precached is deleted here, so the caller must not use the sound
// after Stop.
void cSound::Stop()
{
    TRACE_BEGIN("cSound::Stop");
    if (!(state & SND_PLAYING))
        return;
    JustStop();
    if (g_soundManager)
        g_soundManager->RemovePlayingSound(this);
    if ((state & SND_TEMPORARY) && !(state & SND_PRECACHED))
        delete this;
    TRACE_END;
}

void cSound::JustStop()
{
    TRACE_BEGIN("cSound::JustStop");
    state &= ~SND_PLAYING;
    // The worker goes first: it feeds the voice until it is joined.
    ReleaseStream();
    if (voice)
        voice->Stop();
    if (state & SND_STREAMED) {
        // The next play opens the file again from its start.
        delete voice;
        voice = nullptr;
    }
    TRACE_END;
}

// Looping non-streamed sounds stop only when told to. A one-shot stops once GetPlayPosition
// reaches dataSize, which it returns as soon as the voice is no longer playing.
void cSound::Update(float)
{
    if (!(state & SND_PLAYING))
        return;
    if ((state & SND_STREAMED) && stream) {
        if (stream->Finished())
            Stop();
        return;
    }
    if (loopFlag & LOOP_LOOPING)
        return;
    if (GetPlayPosition() >= dataSize)
        Stop();
}

uint32_t cSound::GetPlayPosition()
{
    return voice && voice->IsPlaying() ? voice->GetPosition() : dataSize;
}

void cSound::Set3D(int on)
{
    TRACE_BEGIN("cSound::Set3D");
    // A stream gets its voice when it plays, and the 3D settings with it.
    if (!voice && !(state & SND_STREAMED)) {
        g_log.Print(LOG_SYSTEM, "Sound has NULL DS Buffer!!! (in Set3D)\n");
        return;
    }
    if (!on) {
        state &= ~SND_3D;
        ApplyVoice3D();
        return;
    }
    state |= SND_3D;
    ApplyVoice3D();
    TRACE_END;
}

void cSound::SetPosition(const float p[3])
{
    std::memcpy(position, p, sizeof position);
    if (voice && (state & SND_3D))
        voice->SetPosition(p);
}

void cSound::SetDistances(float minDist, float maxDist)
{
    minDistance = minDist;
    maxDistance = maxDist;
    if (voice && (state & SND_3D))
        voice->SetDistances(minDist, maxDist);
}

// Clamps to 0..1; NaN becomes 0.
void cSound::SetVolume(float v)
{
    volume = v > 1.0f ? 1.0f : v >= 0.0f ? v : 0.0f;
    UpdateVolume();
}

void cSound::UpdateVolume()
{
    if ((creationFlags & SNDCAPS_CTRLVOLUME) && voice && g_soundManager)
        voice->SetVolume(g_soundManager->VolumeToTable(volume * g_soundManager->GetClassVolume(soundClass)));
}

void cSound::SetSoundClass(int c)
{
    TRACE_BEGIN("cSound::SetSoundClass");
    // Only the low byte counts: 258 becomes class 2 and is accepted, while -1 becomes 255 and is
    // logged.
    unsigned char low = (unsigned char)c;
    if (low > 5)
        g_log.Print(LOG_SYSTEM, "Invalid sound class - %d!!!\n", low);
    else
        soundClass = low;
    TRACE_END;
}

void cSound::SetWaveName(const char* text)
{
    if (!text)
        return;
    std::free(name);
    name = strdup(text);
}

int cSound::ReadWaveData(cWaveFile* wave, std::vector<uint8_t>* out)
{
    const tWaveFormat* f = wave ? wave->GetFormat() : nullptr;
    if (!f || !wave->ResetFile())
        return 0;
    uint32_t size = wave->GetSize();
    // Whole frames only: a cut last frame is completed with silence.
    uint32_t frames = (uint32_t)(((uint64_t)size + f->blockAlign - 1) / f->blockAlign);
    out->assign((size_t)frames * f->blockAlign, f->bitsPerSample == 8 ? 0x80 : 0);
    uint32_t got = 0;
    wave->Read(out->data(), size, &got);
    return 1;
}

int cSound::FillBufferWithSound(cWaveFile* wave)
{
    TRACE_BEGIN("cSound::FillBufferWithSound");
    std::vector<uint8_t> bytes;
    if (!ReadWaveData(wave, &bytes))
        return 0;
    tAudioFormat format;
    wave->GetAudioFormat(&format);
    // dataSize is the padded size, the end that Update compares play positions with. The old voice
    // is replaced only when a new one was made.
    dataSize = (uint32_t)bytes.size();
    tAudioDataRef data = AudioCreateData(format, bytes.data(), dataSize);
    cAudioVoice* v = data ? cAudioVoice::Create(data) : nullptr;
    if (!v) {
        g_log.Print(LOG_SYSTEM, "Sound has NULL DS Buffer!!!\n");
        return 0;
    }
    delete voice;
    voice = v;
    return 1;
    TRACE_END;
}

void cSound::ReleaseStream()
{
    delete stream;
    stream = nullptr;
}
