/*
 * Installs itself as the clock source while alive and restores the previous source when destroyed.
 */
#include "Support/FakeClock.h"

cFakeClock::cFakeClock(int64_t f, int64_t c, uint64_t ms)
    : frequency(f), counter(c), milliseconds(ms), previous(SetClockSource(this))
{
}

cFakeClock::~cFakeClock()
{
    SetClockSource(previous);
}

int cFakeClock::QueryFrequency(int64_t* f)
{
    *f = frequency;
    return frequency != 0;
}
