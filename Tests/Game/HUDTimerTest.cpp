// The mission timer: its clock text, countdowns that stop and fire, and a level script that
// arms it and wins when it runs out.
#include "ScriptRunFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "HUDTimer.h"
#include "Script/Runtime/Scripter.h"
#include "Support/FakeRender.h"
#include "World/Location.h"

namespace {

// Under a minute the text is seconds and hundredths ("59:50" for 59.5 s); from a minute up it is
// minutes, seconds and hundredths, and the minutes are not capped at two digits (6000 s gives
// "100:00:00"). NaN shows as "00:00".
TEST(HUDTimer, ClockText)
{
    const struct {
        float seconds;
        const char* text;
    } cases[] = {
        {90.0f, "01:30:00"}, {59.5f, "59:50"},     {0.0f, "00:00"},
        {75.5f, "01:15:50"}, {6000.0f, "100:00:00"}, {std::numeric_limits<float>::quiet_NaN(), "00:00"},
    };
    // Streaming the seconds names the failing input in the message.
    for (const auto& c : cases)
        EXPECT_EQ(cHUDTimer::Format(c.seconds), c.text) << c.seconds;
    // Far beyond any mission: still a bounded text, no overflowing conversion.
    for (float huge : {1.0e30f, std::numeric_limits<float>::infinity(), -1.0e30f})
        EXPECT_LT(cHUDTimer::Format(huge).size(), 32u) << huge;
}

// SetUp points g_HUDFont at the fake font so that Draw records its texts there. TearDown clears
// that pointer and the timer position, so that no other test inherits them.
class HUDTimerDraw : public ::testing::Test {
protected:
    void SetUp() override { g_HUDFont = &font; }
    void TearDown() override
    {
        g_HUDFont = nullptr;
        HUDtimerX = HUDtimerY = 0.0f;
    }
    cFakeRender render;
    // The centring expected below follows from these sizes: five characters at 10 each are 50
    // wide, and half of that is 25; half of the height of 16 is 8.
    cFakeFont font{10, 16};
    cHUDTimer timer;
};

TEST_F(HUDTimerDraw, ACountdownStopsAtZeroShownOrHidden)
{
    HUDtimerX = 320;
    HUDtimerY = 40;
    timer.Draw();
    EXPECT_TRUE(font.texts.empty()) << "off until started";

    // The timer counts down from one second, and the last argument keeps it shown once it stops.
    timer.SetBehavior(1.0f, TIMER_DOWN, 1);
    timer.Draw();
    ASSERT_EQ(font.texts.size(), 1u);
    EXPECT_EQ(font.texts[0].text, "01:00");
    EXPECT_EQ(font.texts[0].x, 320 - 25) << "centred on the position";
    EXPECT_EQ(font.texts[0].y, 40 - 8);
    // Two steps of 0.6 s overshoot the one second, yet the time must end at exactly 0 and not
    // below it.
    timer.Update(0.6f);
    timer.Update(0.6f);
    EXPECT_EQ(timer.timerMode, TIMER_STOPPED);
    EXPECT_EQ(timer.timerTime, 0.0f);
    timer.Draw();
    EXPECT_EQ(font.texts.back().text, "00:00");

    // With the last argument 0, a countdown that runs out turns the timer off, so Draw adds no
    // text.
    timer.SetBehavior(1.0f, TIMER_DOWN, 0);
    timer.Update(1.5f);
    EXPECT_EQ(timer.timerMode, TIMER_OFF);
    size_t drawn = font.texts.size();
    timer.Draw();
    EXPECT_EQ(font.texts.size(), drawn);

    // An unknown mode changes nothing.
    timer.SetBehavior(5.0f, TIMER_UP, 1);
    // Modes 4 and -1 are outside the known ones, so the time, mode and keepShown set on the line
    // above must all survive.
    timer.SetBehavior(9.0f, 4, 0);
    timer.SetBehavior(9.0f, -1, 0);
    EXPECT_EQ(timer.timerMode, TIMER_UP);
    EXPECT_EQ(timer.timerTime, 5.0f);
    EXPECT_EQ(timer.keepShown, 1);
}

// While g_hudTimer is null, the static script entry points return without effect; the fixture's
// own timer is never registered, so it stays off.
TEST_F(HUDTimerDraw, TheScriptFunctionsWithoutATimerDoNothing)
{
    ASSERT_EQ(g_hudTimer, nullptr);
    cHUDTimer::StartHUDTimer(3.0f, TIMER_DOWN, 1);
    cHUDTimer::StopHUDTimer();
    cHUDTimer::SetTimerTrigger("a", "b", -1);
    EXPECT_EQ(timer.timerMode, TIMER_OFF);

    // The HUDs end before the next level makes its timer: the functions find none.
    auto* ended = new cHUDTimer;
    // Deleting the registered timer must clear g_hudTimer, so the later StartHUDTimer finds no
    // timer instead of touching freed memory.
    g_hudTimer = ended;
    delete ended;
    EXPECT_EQ(g_hudTimer, nullptr);
    cHUDTimer::StartHUDTimer(3.0f, TIMER_DOWN, 1);
}

// The level script: Arm moves the timer and arms a two-second countdown (mode 2 is TIMER_DOWN, as
// asserted below) with a trigger; when that trigger fires, DoWinGame notes "won".
const char kLevelScript[] = R"(
void DoWinGame() { Note("won"); }
void Arm() {
  HUDtimerX = 200.0;
  StartHUDTimer(2.0, 2, 1);
  SetTimerTrigger("", "", -4);
}
void CountUp() {
  StartHUDTimer(0.0, 1, 1);
}
void Stop() {
  StopHUDTimer();
}
)";

class HUDTimerScript : public ScriptRunTest {
protected:
    void SetUp() override
    {
        // The timer's script functions and variables are exported before the base SetUp, ahead of
        // Build compiling a script that uses them.
        HUDTimerExport();
        ScriptRunTest::SetUp();
        // The fired trigger runs script through g_scriptVM, so the fixture's VM is swapped in here
        // and the old one is restored in TearDown.
        savedVM = g_scriptVM;
        g_scriptVM = vm;
        g_hudTimer = &timer;
        location = new cLocation;
    }
    void TearDown() override
    {
        delete location;
        g_hudTimer = nullptr;
        g_scriptVM = savedVM;
        HUDtimerX = 0.0f;
        ScriptRunTest::TearDown();
    }
    cHUDTimer timer;
    cLocation* location = nullptr;
    cVMachine* savedVM = nullptr;
};

// 100 steps of 1/60 s are about 1.67 s, short of the 2 s countdown; 30 more steps bring it to
// about 2.17 s, so it fires exactly once.
TEST_F(HUDTimerScript, ACountdownThatRunsOutWinsTheLevel)
{
    ASSERT_TRUE(Build({{"level.prs", kLevelScript}}));
    Run("Arm");
    EXPECT_EQ(HUDtimerX, 200.0f);
    EXPECT_EQ(timer.timerMode, TIMER_DOWN);
    for (int i = 0; i < 100; ++i)
        timer.Update(1.0f / 60.0f);
    EXPECT_EQ(NativeJournal(), "") << "still running";
    for (int i = 0; i < 30; ++i)
        timer.Update(1.0f / 60.0f);
    EXPECT_EQ(NativeJournal(), "won\n");
    EXPECT_EQ(timer.timerMode, TIMER_STOPPED);

    // Counting up never fires by itself; each stop fires again.
    Run("CountUp");
    for (int i = 0; i < 600; ++i)
        timer.Update(1.0f);
    EXPECT_EQ(NativeJournal(), "won\n");
    Run("Stop");
    Run("Stop");
    EXPECT_EQ(NativeJournal(), "won\nwon\nwon\n");
}

}  // namespace
