/*
 * Tests g_log through cLogCapture, which opens a log file for one scope and collects debug output.
 * It checks which channels reach the file, the start and end lines, cutting of long lines,
 * truncation on reopen and silence while closed. The trace stack, built by TRACE_BEGIN/TRACE_END,
 * cTraceFrame and TracePush/TracePop, is also checked. When an exception unwinds through traced
 * functions, it is written to the file as a failure chain.
 */
#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Platform/DebugOut.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {
// Written when a log is opened. kEnd is written when it is closed, and only for a run that ends
// normally.
const char* kStart = "[SYSTEM]: --** Started logging **-------------------------------------\n";
const char* kEnd = "[SYSTEM]: --** Ended Logging **---------------------------------------\n";
}

TEST(Log, WritesExactBytesPerChannel)
{
    std::string path;
    std::string message(259, 'x');
    std::string debug;
    {
        cLogCapture cap("exact.dbg");
        path = cap.Path();
        g_log.Print(LOG_SYSTEM, "zero %d\n", 0);
        g_log.Print(LOG_SCRIPTER, "script line\n");
        g_log.Print(LOG_BSP, "bsp\n");
        g_log.Print(LOG_PHYS, "phys line\n");
        g_log.Print(LOG_RAW, "raw ");
        g_log.Print(LOG_FILEOP, "%s", message.c_str());
        // The extra text is cut off, so both FILEOP lines carry the same 259 characters.
        g_log.Print(LOG_FILEOP, "%s%s", message.c_str(), "overflow that is cut");
        debug = cap.DebugText();
    }
    // SCRIPTER and PHYS go only to debug output. RAW gets no prefix and no newline, so "raw " runs
    // straight into the next "[FILEOP]" in both outputs.
    std::string expected = std::string(kStart) + "[SYSTEM]: zero 0\n" + "[BSP]: bsp\n" + "raw " + "[FILEOP]: " +
                           message + "[FILEOP]: " + message + kEnd;
    EXPECT_EQ(ReadWholeFile(path), expected);
    EXPECT_NE(debug.find("[SCRIPTER]: script line\n"), std::string::npos);
    EXPECT_NE(debug.find("[PHYS]: phys line\n"), std::string::npos);
    EXPECT_NE(debug.find("raw [FILEOP]"), std::string::npos);
}

TEST(Log, ClosedLogWritesNothingAndTracesNothing)
{
    std::string debug;
    ASSERT_FALSE(g_log.IsOpen());
    {
        std::string captured;
        void* prevUser = nullptr;
        auto sink = [](const char* t, void* u) { *static_cast<std::string*>(u) += t; };
        // Points debug output at the lambda, which appends to captured, and returns the previous
        // sink so it can be restored.
        tDebugSink prev = SetDebugSink(sink, &captured, &prevUser);
        g_log.Print(LOG_SYSTEM, "never\n");
        g_log.Print(LOG_RAW, "never\n");
        // While the log is closed TracePush returns 0 and pushes nothing, so the depth stays 0.
        EXPECT_EQ(TracePush("closed"), 0);
        TracePop();
        EXPECT_EQ(TraceDepth(), 0u);
        SetDebugSink(prev, prevUser);
        EXPECT_EQ(captured, "");
    }
    // A log that cannot be opened stays closed.
    g_log.Open("/nonexistent-dir/x/game.dbg");
    EXPECT_FALSE(g_log.IsOpen());
    g_log.Close();
}

TEST(Log, OpenTruncatesEarlierFile)
{
    std::string path;
    {
        cLogCapture cap("trunc.dbg");
        path = cap.Path();
        g_log.Print(LOG_GAME, "first run\n");
    }
    // Reopening the same path drops "first run", leaving only the start and end lines.
    g_log.Open(path.c_str());
    g_log.Close();
    EXPECT_EQ(ReadWholeFile(path), std::string(kStart) + kEnd);
}

namespace {

int g_throwKind = 0;  // 0 unknown, 1 string, 2 int count 2 through an untraced function

void Innermost()
{
    TRACE_BEGIN("Innermost");
    if (g_throwKind == 1)
        throw cStrException("bad thing");
    // Kind 0 throws a plain int, which the trace reports as an unknown exception.
    throw 42;
    TRACE_END;
}

void Untraced()
{
    throw cIntException(2);
}

void Middle()
{
    TRACE_BEGIN("cMiddle::Run");
    if (g_throwKind == 2)
        Untraced();
    Innermost();
    TRACE_END;
}

void Outer()
{
    TRACE_BEGIN("Outer");
    Middle();
    TRACE_END;
}

void EntryFunction()
{
    TRACE_BEGIN("WinMain");
    Outer();
    TRACE_END;
}

}  // namespace

TEST(FailureChain, OneLinePerFailureKind)
{
    struct Case {
        int kind;
        const char* line;
    } cases[] = {
        {0, "[SYSTEM]: Unknown exception in function Innermost <-cMiddle::Run <-Outer <-WinMain "},
        {1, "[SYSTEM]: bad thing in function Innermost <-cMiddle::Run <-Outer <-WinMain "},
        {2, "[SYSTEM]: In function cMiddle::Run [SYSTEM]: In function Outer <-WinMain "},
    };
    for (const Case& c : cases) {
        std::string path;
        {
            cLogCapture cap("chain.dbg");
            path = cap.Path();
            g_throwKind = c.kind;
            unsigned before = TraceDepth();
            // Whatever was thrown first, the exception that leaves the entry function is a
            // cIntException. Every frame is popped on the way out.
            EXPECT_THROW(EntryFunction(), cIntException);
            EXPECT_EQ(TraceDepth(), before);
            // The run would end here: the file gets no end line.
            EXPECT_EQ(cap.FileText(), std::string(kStart) + c.line) << "kind " << c.kind;
        }
    }
}

TEST(FailureChain, FatalErrorReportsMessageThenChain)
{
    cLogCapture cap("fatal.dbg");
    auto fatal = [] {
        TRACE_BEGIN("cVMachine::SmartLoadPrj");
        RaiseFatal(LOG_SYSTEM, "Could not load the project!\n");
        TRACE_END;
    };
    try {
        TRACE_BEGIN("WinMain");
        fatal();
        TRACE_END;
    } catch (const cIntException& e) {
        // The exception from RaiseFatal carries a count of 0, while the message and chain reach
        // the file first.
        EXPECT_EQ(e.count, 0);
    }
    EXPECT_EQ(cap.FileText(), std::string(kStart) +
                                  "[SYSTEM]: Could not load the project!\n"
                                  "[SYSTEM]: Unknown exception in function cVMachine::SmartLoadPrj <-WinMain ");
    EXPECT_EQ(TraceDepth(), 0u);
}

TEST(Log, ThreadsNeverTearLinesOrTheStack)
{
    std::string path;
    {
        cLogCapture cap("threads.dbg");
        path = cap.Path();
        std::vector<std::thread> threads;
        // Four threads each write 2000 lines while holding two trace frames.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 2000; ++i) {
                    cTraceFrame frame("worker");
                    cTraceFrame inner("worker::inner");
                    g_log.Print(LOG_SOUND, "thread %d line %d %s\n", t, i, "abcdefghijklmnopqrstuvwxyz");
                }
            });
        for (auto& th : threads)
            th.join();
        EXPECT_EQ(TraceDepth(), 0u);
    }
    std::string text = ReadWholeFile(path);
    size_t lines = 0, pos = 0;
    while ((pos = text.find('\n', pos)) != std::string::npos) {
        ++lines;
        ++pos;
    }
    // One line per print, plus the start and end lines.
    EXPECT_EQ(lines, 4u * 2000u + 2u);
    size_t at = text.find('\n') + 1;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        // Every line other than a SYSTEM line must be a whole SOUND line, so prints from different
        // threads never mix.
        if (line.rfind("[SYSTEM]", 0) != 0) {
            ASSERT_EQ(line.rfind("[SOUND]: thread ", 0), 0u) << line;
            ASSERT_NE(line.find(" abcdefghijklmnopqrstuvwxyz"), std::string::npos) << line;
        }
        at = end + 1;
    }
}

TEST(Trace, StackHoldsRunningNamesOldestFirst)
{
    cLogCapture cap("trace.dbg");
    // With a log open, TracePush returns the new depth.
    EXPECT_EQ(TracePush("a"), 1);
    {
        cTraceFrame f("b");
        const char* names[4];
        // TraceNames fills up to 4 names, oldest first, and returns how many it wrote.
        ASSERT_EQ(TraceNames(names, 4), 2u);
        EXPECT_STREQ(names[0], "a");
        EXPECT_STREQ(names[1], "b");
    }
    TracePop();
    TracePop();  // at depth 0: nothing
    EXPECT_EQ(TraceDepth(), 0u);
}
