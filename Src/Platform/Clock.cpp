/*
 * Routes counter and millisecond queries to an installed cClockSource, or to a built-in one backed
 * by SDL's performance counter and tick count when none is installed; ClockQueryFrequency turns a
 * failed or non-positive frequency into 0.
 */
#include "Platform/Clock.h"

#include <SDL.h>

namespace {
class cSystemClock : public cClockSource {
public:
    int QueryFrequency(int64_t* frequency) override
    {
        *frequency = (int64_t)SDL_GetPerformanceFrequency();
        return 1;
    }
    int64_t QueryCounter() override { return (int64_t)SDL_GetPerformanceCounter(); }
    uint64_t Milliseconds() override { return SDL_GetTicks64(); }
};

cSystemClock s_systemClock;
cClockSource* s_source = nullptr;

cClockSource* Source()
{
    return s_source ? s_source : &s_systemClock;
}
}

int ClockQueryFrequency(int64_t* frequency)
{
    int64_t f = 0;
    if (!Source()->QueryFrequency(&f) || f <= 0) {
        *frequency = 0;
        return 0;
    }
    *frequency = f;
    return 1;
}

int64_t ClockQueryCounter()
{
    return Source()->QueryCounter();
}

uint64_t ClockMilliseconds()
{
    return Source()->Milliseconds();
}

cClockSource* SetClockSource(cClockSource* source)
{
    // The previous pointer is null when the SDL-backed clock was in use, so passing it back
    // restores that clock.
    cClockSource* prev = s_source;
    s_source = source;
    return prev;
}
