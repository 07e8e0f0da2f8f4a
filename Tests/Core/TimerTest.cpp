/*
 * Checks cTimer against a fake clock whose counter, frequency and millisecond reading the tests
 * set directly. Construction reads the counter frequency, Start fixes the base and frame marks,
 * and each getter turns the counter difference into seconds. GetFrameTime measures from the
 * previous frame mark and moves it, while GetAppTime (from Start) and GetAbsTime (from zero) leave
 * it alone. A frequency of zero or below switches every reading to the millisecond clock.
 */
#include "Core/Timer.h"
#include "Support/FakeClock.h"

#include <gtest/gtest.h>

TEST(Timer, ConstructionAsksForTheCounterAndZeroesTheTimes)
{
    // Construction takes no counter reading: 777 and 555 show up nowhere, and all marks stay zero
    // until Start.
    cFakeClock clock(1000000, 777, 555);
    cTimer t;
    EXPECT_EQ(t.usePerfCounter, 1);
    EXPECT_EQ(t.frequency, 1000000);
    EXPECT_EQ(t.lastCounter, 0);
    EXPECT_EQ(t.baseCounter, 0);
    EXPECT_EQ(t.counter, 0);
    EXPECT_EQ(t.lastTime, 0.0);
    EXPECT_EQ(t.baseTime, 0.0);
    EXPECT_EQ(t.absTime, 0.0);
    EXPECT_EQ(t.frameTime, 0.0);
}

TEST(Timer, CounterGivesFrameAbsoluteAndApplicationTime)
{
    cFakeClock clock(1000000, 5000000);
    cTimer t;
    t.Start();
    EXPECT_EQ(t.baseCounter, 5000000);
    EXPECT_EQ(t.lastCounter, 5000000);

    clock.counter += 16667;
    EXPECT_EQ(t.GetFrameTime(), (float)(16667.0 / 1000000.0));
    EXPECT_EQ(t.GetFrameTime(), 0.0f) << "a second call at once measures nothing";

    clock.counter += 250000;
    // Application time does not move the frame mark.
    EXPECT_EQ(t.GetAppTime(), (float)(266667.0 / 1000000.0));
    EXPECT_EQ(t.GetAbsTime(), (float)(5266667.0 / 1000000.0));
    EXPECT_EQ(t.GetFrameTime(), 0.25f);
    EXPECT_EQ(t.frameTime, 0.25);
    EXPECT_EQ(t.counter, 5266667);
}

TEST(Timer, LargeCounterKeepsNanosecondFrames)
{
    // Days of uptime on a nanosecond counter: the difference must be taken before any rounding.
    const int64_t start = 400000000000000007LL;
    // Near 4e17 a float keeps about seven digits, so the 3-tick difference survives only if it is
    // taken in integers first.
    cFakeClock clock(1000000000, start);
    cTimer t;
    t.Start();
    clock.counter = start + 3;
    EXPECT_EQ(t.GetFrameTime(), (float)3e-9);
    clock.counter = start + 1500000000LL;
    EXPECT_EQ(t.GetAppTime(), 1.5f);
}

TEST(Timer, MillisecondClockWhenThereIsNoCounter)
{
    struct tCase {
        int64_t frequency; // 0 none; a negative answer counts as none too
    };
    for (tCase c : {tCase{0}, tCase{-5}}) {
        SCOPED_TRACE(c.frequency);
        cFakeClock clock(c.frequency, 123456, 1234);
        cTimer t;
        EXPECT_EQ(t.usePerfCounter, 0);
        t.Start();
        EXPECT_DOUBLE_EQ(t.absTime, 1.234);
        EXPECT_EQ(t.baseTime, t.absTime);
        EXPECT_EQ(t.lastTime, t.absTime);

        auto S = [](double ms) { return ms * 0.001; };
        clock.milliseconds = 1250;
        EXPECT_EQ(t.GetFrameTime(), (float)(S(1250) - S(1234)));
        EXPECT_EQ(t.GetFrameTime(), 0.0f);
        clock.milliseconds = 1251;
        EXPECT_EQ(t.GetFrameTime(), (float)(S(1251) - S(1250))) << "one millisecond is the resolution";
        EXPECT_NEAR(t.frameTime, 0.001, 1e-12);

        clock.milliseconds = 3234;
        EXPECT_EQ(t.GetAppTime(), (float)(S(3234) - S(1234)));
        EXPECT_EQ(t.GetAbsTime(), (float)S(3234));
        // The frame mark sits at 1251 ms, so 3234 − 1251 gives 1.983 s.
        EXPECT_EQ(t.GetFrameTime(), (float)(S(3234) - S(1251)));
    }
}

TEST(Timer, SystemClockRuns)
{
    cTimer t;
    EXPECT_EQ(t.usePerfCounter, 1);
    EXPECT_GT(t.frequency, 0);
    t.Start();
    EXPECT_GE(t.GetFrameTime(), 0.0f);
    EXPECT_GE(t.GetAppTime(), 0.0f);
    EXPECT_GT(t.GetAbsTime(), 0.0f);
}
