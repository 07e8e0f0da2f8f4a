// The sound options that scripts see and the sound natives; the sound manager polls
// the variables each update.
#pragma once

// Configuration variable: sound wanted at all.
extern int useSound;
extern float soundVol;
extern float soundOn;
extern float soundCls1, soundCls2, soundCls3, soundCls4, soundCls5, soundCls6;

enum { PRECACHE_LOOPABLE = 1, PRECACHE_3D = 2, PRECACHE_STREAMMING = 4 };

// Loads a sound of a class 0 to 5; the sound's index, or -1.
int PrecacheSound(const char* name, int soundClass, int flags, float minDistance, float maxDistance);
// Switches sound output on or off.
void ToggleSoundUse();
