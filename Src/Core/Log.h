// The channel log and the call-trace stack.
#pragma once
#include <atomic>
#include <cstdio>

enum eLogChannel {
    LOG_RAW = -1,
    LOG_SYSTEM = 0,
    LOG_RENDER,
    LOG_FILEOP,
    LOG_SCRIPTER,
    LOG_INSCRIPT,
    LOG_TALVER,
    LOG_INPUT,
    LOG_MEMORY,
    LOG_MODELS,
    LOG_GAME,
    LOG_FX,
    LOG_PHYS,
    LOG_BSP,
    LOG_SOUND,
    LOG_AI,
    LOG_CHANNEL_COUNT
};

enum { LOGF_FILE = 1, LOGF_DEBUGGER = 4 };

struct tLogChannel {
    char name[15];
    int flags;
};
extern const tLogChannel g_logChannels[LOG_CHANNEL_COUNT];

class cLog {
public:
    enum { MESSAGE_SIZE = 260, DEBUG_LINE_SIZE = 500 };

    cLog();
    virtual ~cLog();

    void Open(const char* name);
    void Close();
    // Lock-free, so closed-log tracing and printing cost next to nothing; whoever
    // finds it open takes the lock and tests again.
    int IsOpen() const { return open.load(std::memory_order_acquire); }
    void Print(int channel, const char* format, ...) __attribute__((format(printf, 3, 4)));

    const char* FileName() const { return fileName; }
    // Writes a channel that stays out of the file by default into it too (the game keeps the
    // script channel, so level writers see their errors).
    void KeepInFile(int channel, int keep);

private:
    FILE* file;
    char* fileName;
    std::atomic<int> open;
    unsigned extraFileChannels = 0;
};

// Never exported from a program: GLib has a function of this name, which the toolkit's
// libraries call, and an exported object would take its place.
extern cLog g_log __attribute__((visibility("hidden")));

// The call-trace stack: names of the traced functions that are running, oldest first.
int TracePush(const char* name);
void TracePop();
unsigned TraceDepth();
// Copies up to max names, oldest first; returns how many there are in all.
unsigned TraceNames(const char** out, unsigned max);

class cTraceFrame {
public:
    explicit cTraceFrame(const char* name) { TracePush(name); }
    virtual ~cTraceFrame() { TracePop(); }
    cTraceFrame(const cTraceFrame&) = delete;
    cTraceFrame& operator=(const cTraceFrame&) = delete;
};
