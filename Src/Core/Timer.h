// Frame, absolute and application time from the high-resolution counter,
// or from the millisecond clock where there is no such counter.
#pragma once
#include <cstdint>

class cTimer {
public:
    cTimer();
    virtual ~cTimer();

    void Start();
    float GetAbsTime();   // seconds since the clock's own origin
    float GetAppTime();   // seconds since Start
    float GetFrameTime(); // seconds since the previous call (since Start for the first)

    int usePerfCounter;
    int64_t frequency;
    int64_t lastCounter;
    int64_t baseCounter;
    double lastTime;
    double baseTime;
    double absTime;
    double frameTime;
    int64_t counter;
};

// The frame number: 0 at start, raised by one in every update after the shader clock moved.
extern int32_t g_frameCounter;
