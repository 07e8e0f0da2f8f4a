/*
 * Script-visible sound settings and the two sound natives, both of which act on g_soundManager.
 * Each native returns or does nothing while the manager is null, so scripts may call them whether
 * or not sound started.
 */
#include "Sound/SoundNatives.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Sound/Sound.h"
#include "Sound/SoundManager.h"

int useSound = 1;
float soundVol = 0.0f;
float soundOn = 1.0f;
float soundCls1 = 0.35f;
float soundCls2 = 0.5f;
float soundCls3 = 1.0f;
float soundCls4 = 1.0f;
float soundCls5 = 1.0f;
float soundCls6 = 1.0f;

int PrecacheSound(const char* name, int soundClass, int flags, float minDistance, float maxDistance)
{
    TRACE_BEGIN("PrecacheSound");
    // A null name fails before the manager test, without a log line.
    if (!name)
        return -1;
    if (!g_soundManager) {
        g_log.Print(LOG_SOUND, "Precaching sound: NULL manager ('%s') !\n", name);
        return -1;
    }
    int streamed = (flags & PRECACHE_STREAMMING) != 0;
    // Without PRECACHE_3D the distances are ignored and the sound gets volume control only.
    int index = flags & PRECACHE_3D
                    ? g_soundManager->Create3DSound(name, soundClass, minDistance, maxDistance, streamed)
                    : g_soundManager->CreateSound(name, soundClass, SNDCAPS_CTRLVOLUME, streamed);
    // Also a sound loaded earlier without it becomes looping.
    if (cSound* sound = (flags & PRECACHE_LOOPABLE) ? g_soundManager->GetSound(index) : nullptr)
        sound->loopFlag |= cSound::LOOP_LOOPING;
    return index;
    TRACE_END;
}

void ToggleSoundUse()
{
    TRACE_BEGIN("ToggleSoundUse");
    if (g_soundManager)
        g_soundManager->ToggleSound();
    TRACE_END;
}
