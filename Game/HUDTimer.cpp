/*
 * A mission clock kept as HUD text: Update moves timerTime up or down each frame, Draw formats it
 * at the script-set HUDtimerX and HUDtimerY, and a countdown reaching zero calls StopTimer, which
 * fires the trigger through the location. The script functions reach the clock only through
 * g_hudTimer, which the destructor clears so that they do nothing once the HUD is gone.
 */
#include "HUDTimer.h"

#include "Core/Exceptions.h"
#include "Script/Runtime/ExportRows.h"
#include "World/Location.h"

#include <cmath>
#include <cstdio>

cHUDTimer* g_hudTimer = nullptr;
float HUDtimerX = 0.0f, HUDtimerY = 0.0f;

namespace {

// Scripts can start the clock at any value; past this, minutes no longer fit an int.
constexpr float kLongestShown = 1.0e9f;

}  // namespace

cHUDTimer::cHUDTimer()
{
    textFlags |= TEXT_CENTRED;
    text.reserve(32);
}

cHUDTimer::~cHUDTimer()
{
    if (g_hudTimer == this)
        g_hudTimer = nullptr;
}

std::string cHUDTimer::Format(float seconds)
{
    float t = seconds;
    // Negative values pass unchanged and zero stays zero; NaN fails both tests and becomes zero.
    if (!(t > 0.0f))
        t = t < 0.0f ? t : 0.0f;  // NaN shows as zero
    if (t > kLongestShown)
        t = kLongestShown;
    if (t < -kLongestShown)
        t = -kLongestShown;
    // Multiplies by 1/60. For 125.5 seconds, m is 2, s is fmod(125.5, 60) = 5.5 truncated to 5,
    // and c is 50, giving 02:05:50. For 45.25 seconds m is 0, so it shows 45:25.
    int m = int(std::floor(t * 0.016666668f));
    int s = int(std::fmod(t, 60.0f));
    int c = int((t - float(int(t))) * 100.0f);
    char buffer[32];
    if (m >= 1)
        std::snprintf(buffer, sizeof buffer, "%02i:%02i:%02i", m, s, c);
    else
        std::snprintf(buffer, sizeof buffer, "%02i:%02i", s, c);
    return buffer;
}

void cHUDTimer::Draw()
{
    TRACE_BEGIN("cHUDTimer::Draw");
    if (timerMode == TIMER_OFF)
        return;
    x = HUDtimerX;
    y = HUDtimerY;
    text = Format(timerTime);
    cHUDText::Draw();
    TRACE_END;
}

void cHUDTimer::Update(float dt)
{
    if (timerMode == TIMER_UP) {
        timerTime += dt;
    } else if (timerMode == TIMER_DOWN) {
        timerTime -= dt;
        if (timerTime <= 0.0f) {
            timerTime = 0.0f;
            StopTimer();
        }
    }
}

void cHUDTimer::StopTimer()
{
    TRACE_BEGIN("cHUDTimer::StopTimer");
    // With keepShown the frozen time stays drawn; without it, Draw returns early from then on. In
    // either mode Update no longer moves the time, so a countdown fires its trigger once.
    timerMode = keepShown ? TIMER_STOPPED : TIMER_OFF;
    // An empty target still counts: the events that run a script need no object.
    if (trigger.targetName && g_location)
        g_location->TriggerObj(trigger.targetName, trigger.event, -1, trigger.activator);
    TRACE_END;
}

void cHUDTimer::SetBehavior(float seconds, int mode, int keep)
{
    if (mode < TIMER_OFF || mode > TIMER_STOPPED)
        return;
    timerTime = seconds;
    keepShown = keep;
    timerMode = mode;
}

void cHUDTimer::StartHUDTimer(float seconds, int mode, int keep)
{
    if (g_hudTimer)
        g_hudTimer->SetBehavior(seconds, mode, keep);
}

void cHUDTimer::StopHUDTimer()
{
    if (g_hudTimer)
        g_hudTimer->StopTimer();
}

void cHUDTimer::SetTimerTrigger(const char* target, const char* message, int event)
{
    if (!g_hudTimer)
        return;
    g_hudTimer->trigger.SetTargetName(target);
    g_hudTimer->trigger.SetActivator(message);
    g_hudTimer->trigger.event = event;
}

void HUDTimerExport()
{
    ExportNative<&cHUDTimer::StartHUDTimer>("StartHUDTimer");
    ExportNative<&cHUDTimer::StopHUDTimer>("StopHUDTimer");
    ExportNative<&cHUDTimer::SetTimerTrigger>("SetTimerTrigger");
    ExportVar("HUDtimerX", &HUDtimerX);
    ExportVar("HUDtimerY", &HUDtimerY);
}
