// One sound of the sound manager: whole wave data played by a voice, or, for a streamed
// sound, the name of a file that a cStreammingWave plays while the sound plays.
#pragma once
#include "Platform/Audio.h"

#include <cstdint>
#include <vector>

class cStreammingWave;
class cWaveFile;

// The buffer-description flags callers create sounds with.
enum {
    SNDCAPS_CTRL3D = 0x10,
    SNDCAPS_CTRLVOLUME = 0x80,
    SNDCAPS_MUTE3DATMAXDISTANCE = 0x20000,
};

class cSound {
public:
    enum {
        SND_3D = 0x01,
        SND_PLAYING = 0x02,
        SND_TEMPORARY = 0x04,  // a copy made to play a playing sound again
        SND_PRECACHED = 0x08,  // made by the manager's loading
        SND_STREAMED = 0x10,
    };
    enum { LOOP_LOOPING = 1 };

    cSound();
    virtual ~cSound();
    cSound(const cSound&) = delete;
    cSound& operator=(const cSound&) = delete;

    void Play();
    // Stops, leaves the playing table; a temporary copy deletes itself.
    void Stop();
    // Stops the voice and ends a stream, nothing else.
    void JustStop();
    // Stops a one-shot whose voice has finished, or a stream whose last data has played.
    virtual void Update(float frameTime);
    // The voice's byte offset while it plays; the data size once it has stopped.
    virtual uint32_t GetPlayPosition();
    virtual void Set3D(int on);
    void SetPosition(const float position[3]);
    void SetDistances(float minDistance, float maxDistance);

    void SetVolume(float v);
    // Own volume × class volume, when the sound was made with volume control.
    void UpdateVolume();
    // Classes 0 to 5; anything else is logged and ignored.
    void SetSoundClass(int c);
    void SetWaveName(const char* name);
    // Reads the wave's data (silence-padded to whole frames) into device data and a voice: 1/0.
    int FillBufferWithSound(cWaveFile* wave);
    void ReleaseStream();

    // Reads all of the wave's data from its start; a short read and a cut last frame are
    // filled with silence (0x80 for 8-bit samples, 0 otherwise). 0 when nothing open.
    static int ReadWaveData(cWaveFile* wave, std::vector<uint8_t>* out);

    int IsPlaying() const { return (state & SND_PLAYING) != 0; }

    float volume;
    uint8_t soundClass;
    int creationFlags;
    int loopFlag;
    float duration;
    uint32_t dataSize;
    int playingIndex;
    int state;
    float maxDistance;
    float minDistance;
    float position[3];
    char* name;
    cStreammingWave* stream;
    cAudioVoice* voice;
    // Callers of CreateSound that hold this sound's index: it goes with the last DeleteSound.
    int owners;

private:
    // 3D settings kept on the sound reach a voice made later (a stream's).
    void ApplyVoice3D();
};
