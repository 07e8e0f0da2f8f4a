/*
 * Owns every cSound in an index table with a stack of freed indexes, a name map so that a file
 * loads once and is shared by owner count, and a playing table that cSound::Play and Stop fill and
 * empty. Callers create a sound by name and get a sound index, play it by that index and get a
 * playing index, and stop it by the playing index. Playing a sound that is already playing plays a
 * temporary copy of it. Volumes run 0..1 and reach the device through the volume table. Update,
 * run each frame, advances playing sounds and follows changes to the soundVol and soundCls
 * variables.
 */
#include "Sound/SoundManager.h"

#include "Core/Exceptions.h"
#include "Core/FileManager.h"
#include "Core/Log.h"
#include "Platform/Audio.h"
#include "Sound/Sound.h"
#include "Sound/SoundNatives.h"
#include "Sound/WaveFile.h"

#include <cmath>
#include <cstring>
#include <memory>

cSoundManager* g_soundManager = nullptr;

cSoundListener::cSoundListener() : position{0, 0, 0}, hasInterface(0) {}

cSoundListener::~cSoundListener() {}

int cSoundListener::Init()
{
    TRACE_BEGIN("cSoundListener::Init");
    hasInterface = AudioIsOpen();
    if (!hasInterface)
        g_log.Print(LOG_SYSTEM, "Failed initializing 3D listener !\n");
    return hasInterface;
    TRACE_END;
}

// The position is stored even without an interface, since PlaySound culls 3D sounds by their
// distance from it.
void cSoundListener::SetPos(const float p[3])
{
    std::memcpy(position, p, sizeof position);
    if (hasInterface)
        AudioSetListenerPosition(p);
}

void cSoundListener::SetOrientation(const float front[3], const float top[3])
{
    if (hasInterface)
        AudioSetListenerOrientation(front, top);
}

cSoundManager::cSoundManager()
    : masterVolume(1.0f), savedMasterVolume(1.0f), sounds(16, 16), playing(16, 16), freeSounds(16, 16),
      freePlaying(16, 16), listener(nullptr), deviceOpen(0)
{
    // Class volumes start from the soundCls variables, the same ones Update watches for changes.
    const float* vars[CLASS_COUNT] = {&soundCls1, &soundCls2, &soundCls3, &soundCls4, &soundCls5, &soundCls6};
    for (int i = 0; i < CLASS_COUNT; ++i)
        classVolume[i] = *vars[i];
    soundOn = 1.0f;
    BuildVolumeTable();
}

cSoundManager::~cSoundManager()
{
    // Temporary copies live in the playing table only: stopping deletes them.
    StopAllSounds();
    DeleteAll();
    delete listener;
    listener = nullptr;
    if (deviceOpen)
        AudioClose();
}

void cSoundManager::BuildVolumeTable()
{
    // Entry i is 1000 × log2(i / 100): entry 100 is 0, entry 50 is -1000 and entry 1 about -6643,
    // while entry 0 is -10000 for silence.
    volumeTable[0] = -10000;
    for (int i = 1; i < VOLUME_STEPS; ++i)
        volumeTable[i] = (int)(1000.0 * std::log2(i / 100.0));
}

int cSoundManager::VolumeToTable(float volume) const
{
    float scaled = volume * 100.0f;
    // Compared as floats first: huge values and NaN never reach the integer conversion.
    if (!(scaled >= 0.0f))
        return volumeTable[0];
    if (scaled >= 100.0f)
        return volumeTable[100];
    // Truncates: 0.505 gives step 50, which is -1000.
    return volumeTable[(int)scaled];
}

// Inverse of VolumeToTable by nearest entry, with ties going to the higher step. -1000 gives 0.5,
// and -7000 is nearer entry 1 (-6643) than entry 0, so it gives 0.01. Anything at or above entry
// 100 gives 1.
float cSoundManager::TableToVolume(int hundredths) const
{
    if (hundredths >= volumeTable[100])
        return 1.0f;
    int best = 0;
    for (int i = 1; i < VOLUME_STEPS; ++i)
        if (std::abs(volumeTable[i] - hundredths) <= std::abs(volumeTable[best] - hundredths))
            best = i;
    return best * 0.01f;
}

int cSoundManager::Init(void* window)
{
    TRACE_BEGIN("cSoundManager::Init");
    // No device is no reason to stop the game: it runs silent.
    if (!AudioOpen()) {
        g_log.Print(LOG_SOUND, "Could Not Create DIRECT SOUND!!!\n");
        return 0;
    }
    deviceOpen = 1;
    // The device's current master volume becomes the starting master, saved and soundVol values,
    // so Update does not change it at once.
    masterVolume = savedMasterVolume = soundVol = TableToVolume(AudioGetMasterVolume());
    CreateListener();
    return 1;
    TRACE_END;
}

void cSoundManager::CreateListener()
{
    TRACE_BEGIN("cSoundManager::CreateListener");
    delete listener;
    listener = new cSoundListener;
    listener->Init();
    TRACE_END;
}

cSound* cSoundManager::CreateSound(int flags, const char* name, int streamed)
{
    TRACE_BEGIN("cSoundManager::CreateSound");
    tFindRecord found;
    if (!g_fileManager || !g_fileManager->StartFind(name, &found)) {
        g_log.Print(LOG_SYSTEM, "Sound file not found: %s\n", name ? name : "(null)");
        return nullptr;
    }
    std::unique_ptr<cFile> file(g_fileManager->Open(&found));
    if (!file) {
        g_log.Print(LOG_SYSTEM, "Sound file cannot be opened: %s\n", name);
        return nullptr;
    }
    cWaveFile wave;
    int opened;
    const cArchive* archive = g_fileManager->GetArchive(found.archive);
    const tArchiveRecord* record = archive ? archive->GetRecord(found.position) : nullptr;
    // A non-streamed sound from a plain file with a real path is read by path, after its handle is
    // closed. Memory files, streamed sounds and anything else are read through the open file.
    if (!file->IsMemory() && !streamed && record && !record->realPath.empty()) {
        g_log.Print(LOG_SOUND, "Loading sound file: '%s'\n", found.name);
        file.reset();
        opened = wave.Open(record->realPath.c_str());
    } else {
        opened = wave.OpenFromMemory(file.get());
    }
    tAudioFormat format;
    if (!opened || !wave.GetAudioFormat(&format) || !AudioFormatSupported(format)) {
        g_log.Print(LOG_SOUND, "Cannot load sound file ... format invalid ! (%s)\n", name);
        return nullptr;
    }

    cSound* sound = new cSound;
    sound->dataSize = wave.GetSize();
    // Bytes per second from the header, else from the wave: 88200 bytes at 44100 per second last 2
    // seconds.
    uint32_t rate = wave.GetFormat()->avgBytesPerSec ? wave.GetFormat()->avgBytesPerSec : wave.GetBytesPerSecond();
    sound->duration = (float)wave.GetSize() / (float)rate;
    sound->creationFlags = flags;
    // Precached marks a table sound, so its Stop never deletes it; only copies from DuplicateSound
    // lack the flag.
    sound->state |= cSound::SND_PRECACHED;
    if (streamed) {
        // A streamed sound keeps only its name; the data is read when it plays.
        sound->SetWaveName(name);
        sound->state |= cSound::SND_STREAMED;
    } else if (!sound->FillBufferWithSound(&wave)) {
        delete sound;
        sound = nullptr;
    }
    if (sound)
        sound->Set3D((flags & SNDCAPS_CTRL3D) != 0);
    g_log.Print(LOG_SYSTEM, "Sound Precached\n");
    wave.Close();
    return sound;
    TRACE_END;
}

// A name already loaded returns its index with one more owner, ignoring this call's class, flags
// and streamed choice; a null name is never shared. New sounds reuse a freed index first.
int cSoundManager::CreateSound(const char* name, int soundClass, int flags, int streamed)
{
    TRACE_BEGIN("cSoundManager::CreateSound");
    if (name) {
        auto known = names.find(name);
        if (known != names.end()) {
            ++sounds[known->second]->owners;
            return known->second;
        }
    }
    cSound* sound = CreateSound(flags, name, streamed);
    if (!sound)
        return -1;
    sound->SetSoundClass(soundClass);
    int index = freeSounds.Pop();
    if (index < 0)
        index = sounds.Append(sound);
    else
        sounds[index] = sound;
    if (name)
        names[name] = index;
    return index;
    TRACE_END;
}

int cSoundManager::Create3DSound(const char* name, int soundClass, float minDistance, float maxDistance,
                                 int streamed)
{
    TRACE_BEGIN("cSoundManager::Create3DSound");
    int index = CreateSound(name, soundClass, SNDCAPS_CTRLVOLUME | SNDCAPS_CTRL3D | SNDCAPS_MUTE3DATMAXDISTANCE,
                            streamed);
    cSound* sound = sounds.Get(index);
    // Distances are set only on a sound that took the 3D flag; on a shared index the last
    // Create3DSound call's distances win.
    if (sound && (sound->state & cSound::SND_3D))
        sound->SetDistances(minDistance, maxDistance);
    return index;
    TRACE_END;
}

void cSoundManager::DeleteSound(int index)
{
    TRACE_BEGIN("cSoundManager::DeleteSound");
    cSound* sound = sounds.Get(index);
    // Only the last owner's call frees the sound. Its name entry goes, and its index waits on the
    // free stack for reuse.
    if (!sound || --sound->owners > 0)
        return;
    if (sound->IsPlaying()) {
        sound->JustStop();
        RemovePlayingSound(sound);
    }
    for (auto n = names.begin(); n != names.end(); ++n)
        if (n->second == index) {
            names.erase(n);
            break;
        }
    sounds[index] = nullptr;
    freeSounds.Push(index);
    delete sound;
    TRACE_END;
}

// Finds the sound's index by linear search and drops one owner through DeleteSound(int).
void cSoundManager::DeleteSound(cSound* sound)
{
    TRACE_BEGIN("cSoundManager::DeleteSound");
    for (int i = 0; sound && i < sounds.Count(); ++i)
        if (sounds[i] == sound) {
            DeleteSound(i);
            return;
        }
    g_log.Print(LOG_SOUND, "INVALID SOUND 2 Delete - sound not found!!!\n");
    TRACE_END;
}

// Frees every sound whatever its owner count, stopping playing ones first so that the playing
// table keeps no freed pointer.
void cSoundManager::DeleteAll()
{
    TRACE_BEGIN("cSoundManager::DeleteAll");
    names.clear();
    for (int i = 0; i < sounds.Count(); ++i) {
        cSound* sound = sounds[i];
        if (!sound)
            continue;
        if (sound->IsPlaying()) {
            sound->JustStop();
            RemovePlayingSound(sound);
        }
        sounds[i] = nullptr;
        delete sound;
    }
    // The table starts over empty, so no index is free to hand out.
    sounds.Clear();
    freeSounds.count = 0;
    TRACE_END;
}

void cSoundManager::AddPlayingSound(cSound* sound)
{
    // A sound already in the table keeps its index; new entries reuse a freed playing index first.
    if (!sound || sound->playingIndex != -1)
        return;
    int index = freePlaying.Pop();
    if (index < 0)
        index = playing.Append(sound);
    else
        playing[index] = sound;
    sound->playingIndex = index;
}

void cSoundManager::RemovePlayingSound(cSound* sound)
{
    // Only an index whose slot is filled is freed, so a second removal does nothing.
    if (!sound || !playing.Get(sound->playingIndex))
        return;
    playing[sound->playingIndex] = nullptr;
    freePlaying.Push(sound->playingIndex);
    sound->playingIndex = -1;
}

int cSoundManager::PlayingCount() const
{
    int n = 0;
    // Freed playing slots stay in the table as null, so only filled ones are counted.
    for (int i = 0; i < playing.Count(); ++i)
        n += playing[i] != nullptr;
    return n;
}

// The copy shares the data through a duplicated voice and takes the volume, class, flags, looping,
// distances, duration and size. It has no name, is not in the sounds table and lacks
// SND_PRECACHED, so its Stop deletes it.
cSound* cSoundManager::DuplicateSound(cSound* sound)
{
    TRACE_BEGIN("cSoundManager::DuplicateSound");
    cAudioVoice* voice = sound && sound->voice ? sound->voice->Duplicate() : nullptr;
    if (!voice) {
        g_log.Print(LOG_SOUND, "Unable to duplicate sound !\n");
        return nullptr;
    }
    cSound* copy = new cSound;
    copy->volume = sound->volume;
    copy->soundClass = sound->soundClass;
    copy->creationFlags = sound->creationFlags;
    copy->loopFlag = sound->loopFlag;
    copy->maxDistance = sound->maxDistance;
    copy->minDistance = sound->minDistance;
    copy->duration = sound->duration;
    copy->dataSize = sound->dataSize;
    copy->voice = voice;
    if (sound->state & cSound::SND_3D)
        copy->Set3D(1);
    return copy;
    TRACE_END;
}

int cSoundManager::PlaySound(int index)
{
    return PlaySound(index, nullptr);
}

// position null: play where the sound is.
int cSoundManager::PlaySound(int index, const float position[3])
{
    // Returns the playing index, or -1 in these cases: sound is off, the index is empty, a
    // streamed sound is already playing, or a 3D sound with a position lies beyond maxDistance
    // from the listener (maxDistance 50 at 60 units: 3600 > 2500). Another play of a playing sound
    // uses a temporary copy.
    TRACE_BEGIN("cSoundManager::PlaySound");
    cSound* sound = sounds.Get(index);
    if (!sound || soundOn < 1.0f)
        return -1;
    if (position && (sound->state & cSound::SND_3D)) {
        float d2 = 0;
        for (int i = 0; i < 3; ++i) {
            float d = position[i] - (listener ? listener->position[i] : 0.0f);
            d2 += d * d;
        }
        if (sound->maxDistance * sound->maxDistance < d2)
            return -1;
    }
    if (sound->IsPlaying()) {
        if (sound->state & cSound::SND_STREAMED)
            return -1;
        sound = DuplicateSound(sound);
        if (!sound)
            return -1;
        sound->state |= cSound::SND_TEMPORARY;
    }
    if (position)
        sound->SetPosition(position);
    sound->Play();
    int result = sound->playingIndex;
    // A copy that did not start would never be stopped, so never deleted.
    if (result < 0 && (sound->state & cSound::SND_TEMPORARY))
        delete sound;
    return result;
    TRACE_END;
}

int cSoundManager::StopSound(int playingIndex)
{
    TRACE_BEGIN("cSoundManager::StopSound");
    // Takes a playing index, not a sound index; a temporary copy is deleted by its Stop.
    cSound* sound = playing.Get(playingIndex);
    if (!sound)
        return 0;
    sound->Stop();
    return 1;
    TRACE_END;
}

void cSoundManager::StopAllSounds()
{
    TRACE_BEGIN("cSoundManager::StopAllSounds");
    // Stop empties slots but never shrinks the table, so the indexes stay valid through the loop.
    for (int i = 0; i < playing.Count(); ++i)
        StopSound(i);
    TRACE_END;
}

void cSoundManager::Update(float frameTime)
{
    TRACE_BEGIN("cSoundManager::Update");
    // With sound off, soundVol is forced to 0, and SetMasterVolume ignores it while sound is off.
    if (soundOn < 1.0f)
        soundVol = 0.0f;
    if (listener && listener->hasInterface)
        AudioCommit();
    // Sounds that end leave the table during the loop; what started meanwhile waits a frame.
    const int last = playing.Count();
    for (int i = 0; i < last; ++i)
        if (cSound* sound = playing.Get(i))
            sound->Update(frameTime);
    if (soundOn > 0.0f) {
        // Changes made to soundVol and the soundCls variables are picked up here each frame.
        if (masterVolume != soundVol)
            SetMasterVolume(soundVol);
        const float* vars[CLASS_COUNT] = {&soundCls1, &soundCls2, &soundCls3, &soundCls4, &soundCls5, &soundCls6};
        for (int k = 0; k < CLASS_COUNT; ++k)
            if (classVolume[k] != *vars[k])
                SetSoundClassVolume(k, *vars[k]);
    }
    TRACE_END;
}

static float Clamp01(float v)
{
    // NaN becomes 0.
    return v > 1.0f ? 1.0f : v >= 0.0f ? v : 0.0f;
}

void cSoundManager::SetMasterVolume(float volume)
{
    TRACE_BEGIN("cSoundManager::SetMasterVolume");
    // Ignored while sound is off; a volume equal to the current master sends nothing to the
    // device.
    if (soundOn < 1.0f)
        return;
    volume = Clamp01(volume);
    if (volume != masterVolume) {
        masterVolume = soundVol = volume;
        AudioSetMasterVolume(VolumeToTable(volume));
    }
    TRACE_END;
}

void cSoundManager::SetSoundClassVolume(int soundClass, float volume)
{
    TRACE_BEGIN("cSoundManager::SetSoundClassVolume");
    if (soundClass < 0 || soundClass >= CLASS_COUNT) {
        g_log.Print(LOG_SOUND, "Invalid Sound Class - %d!!!\n", soundClass);
        return;
    }
    volume = Clamp01(volume);
    if (volume == classVolume[soundClass])
        return;
    classVolume[soundClass] = volume;
    // Playing sounds of the class take the new volume now; others take it through UpdateVolume
    // when they next play.
    for (int i = 0; i < playing.Count(); ++i)
        if (cSound* sound = playing[i])
            if (sound->soundClass == soundClass)
                sound->UpdateVolume();
    TRACE_END;
}

void cSoundManager::ToggleSound()
{
    TRACE_BEGIN("cSoundManager::ToggleSound");
    // Order matters. When turning off, the master is zeroed while soundOn is still 1, since
    // SetMasterVolume is ignored once soundOn is 0. When turning on, soundOn is set first for the
    // same reason, and then the saved master returns.
    if (soundOn > 0.0f) {
        StopAllSounds();
        savedMasterVolume = masterVolume;
        SetMasterVolume(0.0f);
        soundOn = 0.0f;
        g_log.Print(LOG_SYSTEM, "Sound deactivated !\n");
    } else {
        soundOn = 1.0f;
        SetMasterVolume(savedMasterVolume);
        g_log.Print(LOG_SYSTEM, "Sound activated !\n");
    }
    TRACE_END;
}
