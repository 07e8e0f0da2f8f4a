// What triggers, bullets and the camera entity use of the floors above the world: the HUD,
// the screen fades, the sound manager and the temporary effects. Each hook may be null, and
// the world then goes without that service (the game runs silent, a test sees nothing).
#pragma once
#include "Core/Vector.h"

struct tWorldEventHooks {
    // HUD message line and big message.
    void (*hudMessage)(const char* text);
    void (*hudBigMessage)(const char* text);
    // HUD hidden bit (bit 0 of the active HUD's flags): read and set; -1 when there is no HUD.
    int (*hudHidden)();
    void (*setHUDHidden)(int hidden);
    // A splash text item: its ID, or -1. Linking makes `second` wait for `first`; ending
    // reveals an item and ends it at once.
    int (*splashText)(float x, float y, const char* text, float scale, int flags, int colour);
    void (*linkSplash)(int second, int first);
    void (*endSplash)(int item);
    float (*hudFontHeight)();
    // Screen fades and the letterbox bars.
    void (*fadeOut)(float duration, int keepColour, unsigned colour, float alphaScale);
    void (*fadeIn)(float duration, int keepColour, unsigned colour, float alphaScale);
    int (*fadeRunning)();
    void (*letterbox)(int on);
    // Sounds: the index of a loaded sound or -1; play one at a point.
    int (*createSound)(const char* name, int soundClass, int bufferFlags);
    void (*playSoundAt)(int sound, const tVector3& position);
    // Temporary effects: how many live, and one placed with its frame (forward, right, up).
    int (*tmpFXCount)();
    void (*impactFX)(const char* name, const tVector3& position, const tVector3& forward, const tVector3& right,
                     const tVector3& up);
};

extern tWorldEventHooks g_eventHooks;

// The game's state word: 0x1 a jump sequence, 0x2 a camera sequence runs, 0x4 skip requested.
enum { GAMESTATE_JUMP = 0x1, GAMESTATE_CAMERA = 0x2, GAMESTATE_SKIP = 0x4 };
extern int g_gameStateFlags;
