#include "Sound/SoundNatives.h"

#include "Core/Log.h"

int useSound = 1;
float soundVol = 0.0f;
float soundOn = 1.0f;
float soundCls1 = 0.35f;
float soundCls2 = 0.5f;
float soundCls3 = 1.0f;
float soundCls4 = 1.0f;
float soundCls5 = 1.0f;
float soundCls6 = 1.0f;

// No sound manager exists yet: every sound is refused the way a run without one refuses it.
int PrecacheSound(const char* name, int, int, float, float)
{
    if (!name)
        return -1;
    g_log.Print(LOG_SOUND, "Precaching sound: NULL manager ('%s') !\n", name);
    return -1;
}

void ToggleSoundUse()
{
}
