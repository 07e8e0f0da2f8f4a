// The HUD's mission clock: counts up or down, shows minutes, seconds and hundredths, and when it
// stops or runs out fires a trigger action through the location.
#pragma once
#include "Interface/HUDText.h"
#include "World/Targets.h"

enum { TIMER_OFF = 0, TIMER_UP = 1, TIMER_DOWN = 2, TIMER_STOPPED = 3 };

class cHUDTimer : public cHUDText {
public:
    cHUDTimer();
    // Ends with its HUD: the script functions must not reach it afterwards.
    ~cHUDTimer() override;

    void Draw() override;
    void Update(float dt) override;
    void StopTimer();
    void SetBehavior(float seconds, int mode, int keep);
    // The text the timer shows for a time in seconds.
    static std::string Format(float seconds);

    // The script functions; each acts on g_hudTimer and does nothing without one.
    static void StartHUDTimer(float seconds, int mode, int keep);
    static void StopHUDTimer();
    static void SetTimerTrigger(const char* target, const char* text, int event);

    int timerMode = TIMER_OFF;
    float timerTime = 0.0f;
    int keepShown = 1;
    cTriggerDef trigger;
};

// The timer the script functions act on: the current level's.
extern cHUDTimer* g_hudTimer;
// Where the timer is drawn, in screen pixels; scripts set them.
extern float HUDtimerX, HUDtimerY;

// Registers the timer's script functions and position variables; the game's export function calls it.
void HUDTimerExport();
