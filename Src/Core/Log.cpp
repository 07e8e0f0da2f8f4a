/*
 * Holds the channel table, the global log and the call-trace stack, all serialised by one
 * recursive lock. Print prefixes the channel name and sends the line to the file, the debugger or
 * both, by channel flags and KeepInFile bits. Printing and tracing do nothing until Open succeeds,
 * and again after Close.
 */
#include "Core/Log.h"
#include "Platform/DebugOut.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

// SCRIPTER and PHYS are flagged for the debugger only, so they reach the file only through
// KeepInFile.
const tLogChannel g_logChannels[LOG_CHANNEL_COUNT] = {
    {"SYSTEM", LOGF_FILE | LOGF_DEBUGGER},   {"RENDER", LOGF_FILE | LOGF_DEBUGGER},
    {"FILEOP", LOGF_FILE | LOGF_DEBUGGER},   {"SCRIPTER", LOGF_DEBUGGER},
    {"INSCRIPT", LOGF_FILE | LOGF_DEBUGGER}, {"TALVER", LOGF_FILE | LOGF_DEBUGGER},
    {"INPUT", LOGF_FILE | LOGF_DEBUGGER},    {"MEMORY", LOGF_FILE | LOGF_DEBUGGER},
    {"MODELS", LOGF_FILE | LOGF_DEBUGGER},   {"GAME", LOGF_FILE | LOGF_DEBUGGER},
    {"FX", LOGF_FILE | LOGF_DEBUGGER},       {"PHYS", LOGF_DEBUGGER},
    {"BSP", LOGF_FILE | LOGF_DEBUGGER},      {"SOUND", LOGF_FILE | LOGF_DEBUGGER},
    {"AI", LOGF_FILE | LOGF_DEBUGGER},
};

namespace {

// One lock for the log and the trace stack: the streamed-sound workers print and
// trace too. Recursive, since a sink may log.
std::recursive_mutex& LogLock()
{
    // A function-local static is made on first use, so the lock exists even when another
    // translation unit logs during its static initialisation.
    static std::recursive_mutex* m = new std::recursive_mutex;  // never destroyed: used at exit
    return *m;
}

struct tTraceEntry {
    virtual ~tTraceEntry() {}
    const char* name = nullptr;
    tTraceEntry* prev = nullptr;
    tTraceEntry* next = nullptr;
};

// Circular doubly linked list with a sentinel; created before g_log, freed after it.
struct cTraceStack {
    tTraceEntry* sentinel;
    unsigned depth = 0;
    cTraceStack()
    {
        sentinel = new tTraceEntry;
        sentinel->prev = sentinel->next = sentinel;
    }
    ~cTraceStack()
    {
        std::lock_guard<std::recursive_mutex> lock(LogLock());
        tTraceEntry* e = sentinel->next;
        while (e != sentinel) {
            tTraceEntry* n = e->next;
            delete e;
            e = n;
        }
        delete sentinel;
        sentinel = nullptr;
        depth = 0;
    }
};

char* CopyText(const char* s)
{
    size_t n = std::strlen(s) + 1;
    char* c = static_cast<char*>(std::malloc(n));
    if (c)
        std::memcpy(c, s, n);
    return c;
}

}  // namespace

// Same translation unit, in this order: the stack outlives the log.
static cTraceStack g_traceStack;
cLog g_log;

// The log starts closed: the default name is kept but no file is opened until Open.
cLog::cLog() : file(nullptr), fileName(CopyText("game.dbg")), open(0) {}

cLog::~cLog()
{
    Close();
    std::free(fileName);
    fileName = nullptr;
}

void cLog::Open(const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    // Reopening first writes the end banner and closes the current file.
    if (open)
        Close();
    std::free(fileName);
    fileName = CopyText(name ? name : "game.dbg");
    if (!fileName)
        return;
    file = std::fopen(fileName, "wt");
    if (!file) {
        // On failure the name is dropped and the log stays closed, so FileName returns null.
        std::free(fileName);
        fileName = nullptr;
        return;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    // Set only once the file is ready, so a lock-free reader never sees an open log without a
    // file.
    open.store(1, std::memory_order_release);
    Print(LOG_SYSTEM, "--** Started logging **-------------------------------------\n");
}

void cLog::Close()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    if (!open)
        return;
    Print(LOG_SYSTEM, "--** Ended Logging **---------------------------------------\n");
    std::fclose(file);
    file = nullptr;
    open.store(0, std::memory_order_release);
    std::free(fileName);
    fileName = nullptr;
}

void cLog::Print(int channel, const char* format, ...)
{
    if (!IsOpen())
        return;
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    // Tested again under the lock, since another thread may have closed the log meanwhile;
    // channels past the table are dropped.
    if (!IsOpen() || channel >= LOG_CHANNEL_COUNT)
        return;

    char message[MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    // Messages over 259 characters are cut; the prefixed line still fits in 500, as a channel name
    // is at most 14 characters.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    // LOG_RAW, like any negative channel, writes the bare message without prefix to both file and
    // debugger.
    if (channel < 0) {
        std::fputs(message, file);
        DebugOutput(message);
        return;
    }
    const tLogChannel& ch = g_logChannels[channel];
    char line[DEBUG_LINE_SIZE];
    std::snprintf(line, sizeof line, "[%s]: %s", ch.name, message);
    // One write per line, so lines from several threads never interleave.
    if ((ch.flags & LOGF_FILE) || (extraFileChannels >> channel & 1u))
        std::fputs(line, file);
    if (ch.flags & LOGF_DEBUGGER)
        DebugOutput(line);
}

void cLog::KeepInFile(int channel, int keep)
{
    if (channel < 0 || channel >= LOG_CHANNEL_COUNT)
        return;
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    // One bit per channel: KeepInFile(LOG_SCRIPTER, 1) sets bit 3, value 8.
    if (keep)
        extraFileChannels |= 1u << channel;
    else
        extraFileChannels &= ~(1u << channel);
}

int TracePush(const char* name)
{
    if (!g_log.IsOpen())
        return 0;
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    if (!g_log.IsOpen() || !g_traceStack.sentinel)
        return 0;
    // New names go in just before the sentinel, so walking from sentinel->next gives oldest first.
    tTraceEntry* e = new tTraceEntry;
    e->name = name;
    tTraceEntry* s = g_traceStack.sentinel;
    e->prev = s->prev;
    e->next = s;
    s->prev->next = e;
    s->prev = e;
    return static_cast<int>(++g_traceStack.depth);
}

void TracePop()
{
    if (!g_log.IsOpen())
        return;
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    if (!g_log.IsOpen() || !g_traceStack.sentinel || g_traceStack.depth == 0)
        return;
    tTraceEntry* s = g_traceStack.sentinel;
    // The newest entry, just before the sentinel, is unlinked and freed.
    tTraceEntry* e = s->prev;
    e->prev->next = s;
    s->prev = e->prev;
    delete e;
    --g_traceStack.depth;
}

unsigned TraceDepth()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    return g_traceStack.depth;
}

unsigned TraceNames(const char** out, unsigned max)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    unsigned i = 0;
    if (!g_traceStack.sentinel)
        return 0;
    // Counts every entry but stores only the first max, so a return above max shows the list was
    // cut.
    for (tTraceEntry* e = g_traceStack.sentinel->next; e != g_traceStack.sentinel; e = e->next, ++i)
        if (i < max)
            out[i] = e->name;
    return i;
}
