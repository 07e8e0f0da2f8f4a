// A clock that moves only when the test moves it; installed for its lifetime.
#pragma once
#include "Platform/Clock.h"

class cFakeClock : public cClockSource {
public:
    // frequency 0: no high-resolution counter.
    explicit cFakeClock(int64_t frequency, int64_t counter = 0, uint64_t milliseconds = 0);
    ~cFakeClock() override;

    int QueryFrequency(int64_t* f) override;
    int64_t QueryCounter() override { return counter; }
    uint64_t Milliseconds() override { return milliseconds; }

    int64_t frequency;
    int64_t counter;
    uint64_t milliseconds;

private:
    cClockSource* previous;
};
