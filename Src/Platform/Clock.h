// The high-resolution counter and the millisecond clock. Tests install a
// source of their own so that times are exact.
#pragma once
#include <cstdint>

class cClockSource {
public:
    virtual ~cClockSource() {}
    // 1 and the counter's ticks per second when a high-resolution counter exists, else 0.
    virtual int QueryFrequency(int64_t* frequency) = 0;
    virtual int64_t QueryCounter() = 0;
    // Milliseconds since the clock's own origin; 64 bits, so it never wraps.
    virtual uint64_t Milliseconds() = 0;
};

// A counter that reports a frequency of 0 or less counts as absent: nothing divides by it.
int ClockQueryFrequency(int64_t* frequency);
int64_t ClockQueryCounter();
uint64_t ClockMilliseconds();

// Installs a source (null: the system clock) and returns the one it replaces (null: the system clock).
cClockSource* SetClockSource(cClockSource* source);
