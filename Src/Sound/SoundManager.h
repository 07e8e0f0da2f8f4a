// The sound manager: sounds loaded by file name under a sound index, played under a playing
// index, six sound classes with a volume each, the master volume and the 3D listener.
// One manager, g_soundManager, made by InitSound when useSound is set and a device opens;
// null otherwise, so every user tests it first. Main thread only.
#pragma once
#include "Core/IndexHeap.h"
#include "Core/PtrArray.h"

#include <string>
#include <unordered_map>

class cSound;

class cSoundListener {
public:
    cSoundListener();
    virtual ~cSoundListener();
    // 1 when the device has a listener to move.
    virtual int Init();
    // Both take effect at the manager's next Update.
    void SetPos(const float position[3]);
    void SetOrientation(const float front[3], const float top[3]);

    float position[3];
    int hasInterface;
};

class cSoundManager {
public:
    enum { CLASS_COUNT = 6, VOLUME_STEPS = 101 };

    cSoundManager();
    virtual ~cSoundManager();
    cSoundManager(const cSoundManager&) = delete;
    cSoundManager& operator=(const cSoundManager&) = delete;

    // Opens the audio device: 1, or 0 with one log line when there is none.
    int Init(void* window);

    // A sound index, or -1. A name already loaded gives its index whatever else is asked and
    // counts one more owner. flags: SNDCAPS_*.
    int CreateSound(const char* name, int soundClass, int flags, int streamed);
    int Create3DSound(const char* name, int soundClass, float minDistance, float maxDistance, int streamed);
    // One owner fewer; the sound goes with the last.
    void DeleteSound(int index);
    void DeleteSound(cSound* sound);
    void DeleteAll();

    // A playing index, or -1. A playing sound plays again as a temporary copy.
    int PlaySound(int index);
    // -1 without playing when a 3D sound lies beyond its maximum distance from the listener.
    int PlaySound(int index, const float position[3]);
    int StopSound(int playingIndex);
    void StopAllSounds();
    void Update(float frameTime);

    void SetMasterVolume(float volume);
    void SetSoundClassVolume(int soundClass, float volume);
    void ToggleSound();

    void AddPlayingSound(cSound* sound);
    void RemovePlayingSound(cSound* sound);
    cSound* DuplicateSound(cSound* sound);

    int VolumeToTable(float volume) const;
    float TableToVolume(int hundredths) const;

    cSound* GetSound(int index) const { return sounds.Get(index); }
    cSound* GetPlaying(int playingIndex) const { return playing.Get(playingIndex); }
    int PlayingCount() const;
    float GetClassVolume(int soundClass) const { return classVolume[soundClass < CLASS_COUNT ? soundClass : CLASS_COUNT - 1]; }
    float GetMasterVolume() const { return masterVolume; }
    cSoundListener* GetListener() const { return listener; }

private:
    void BuildVolumeTable();
    cSound* CreateSound(int flags, const char* name, int streamed);
    void CreateListener();

    float classVolume[CLASS_COUNT];
    float masterVolume;
    float savedMasterVolume;
    cPtrArray<cSound> sounds;
    cPtrArray<cSound> playing;
    // Exact file names as requested: names differing in anything, blanks and case included, are two sounds.
    std::unordered_map<std::string, int> names;
    cIndexHeap freeSounds;
    cIndexHeap freePlaying;
    cSoundListener* listener;
    int deviceOpen;
    int volumeTable[VOLUME_STEPS];
};

extern cSoundManager* g_soundManager;

