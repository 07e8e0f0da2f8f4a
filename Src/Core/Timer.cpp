/*
 * Reports seconds for the frame loop from one of two sources picked in the constructor: a tick
 * counter divided by its frequency, or the millisecond clock scaled by 0.001. Start records the
 * base and last readings that GetAppTime and GetFrameTime subtract from, so it must come first.
 * GetFrameTime moves the last reading forward on each call.
 */
#include "Core/Timer.h"

int32_t g_frameCounter = 0;
#include "Core/Exceptions.h"
#include "Platform/Clock.h"

namespace {
double Seconds()
{
    // The clock has millisecond resolution, so times on this path move in steps of 0.001 s.
    return (double)ClockMilliseconds() * 0.001;
}
}

cTimer::cTimer()
    : usePerfCounter(0), frequency(0), lastCounter(0), baseCounter(0), lastTime(0.0), baseTime(0.0), absTime(0.0),
      frameTime(0.0), counter(0)
{
    TRACE_BEGIN("cTimer::cTimer");
    usePerfCounter = ClockQueryFrequency(&frequency);
    TRACE_END;
}

cTimer::~cTimer()
{
    TRACE_BEGIN("cTimer::~cTimer");
    TRACE_END;
}

void cTimer::Start()
{
    TRACE_BEGIN("cTimer::Start");
    if (usePerfCounter) {
        counter = ClockQueryCounter();
        lastCounter = counter;
        baseCounter = counter;
    } else {
        absTime = Seconds();
        baseTime = absTime;
        lastTime = absTime;
    }
    TRACE_END;
}

float cTimer::GetAbsTime()
{
    TRACE_BEGIN("cTimer::GetAbsTime");
    if (usePerfCounter) {
        counter = ClockQueryCounter();
        // For example, a counter of 3,000,000 at a frequency of 1,000,000 gives 3.0 seconds.
        absTime = (double)counter / (double)frequency;
    } else {
        absTime = Seconds();
    }
    return (float)absTime;
    TRACE_END;
}

float cTimer::GetAppTime()
{
    TRACE_BEGIN("cTimer::GetAppTime");
    if (usePerfCounter) {
        counter = ClockQueryCounter();
        // This branch leaves absTime as it was.
        return (float)((double)(counter - baseCounter) / (double)frequency);
    }
    absTime = Seconds();
    return (float)(absTime - baseTime);
    TRACE_END;
}

float cTimer::GetFrameTime()
{
    TRACE_BEGIN("cTimer::GetFrameTime");
    if (usePerfCounter) {
        counter = ClockQueryCounter();
        frameTime = (double)(counter - lastCounter) / (double)frequency;
        lastCounter = counter;
    } else {
        absTime = Seconds();
        frameTime = absTime - lastTime;
        lastTime = absTime;
    }
    return (float)frameTime;
    TRACE_END;
}
