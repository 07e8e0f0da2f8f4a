// The engine's exceptions and the shape of every traced function:
//
//   int cFoo::Bar(int x)
//   {
//       TRACE_BEGIN("cFoo::Bar");
//       ...body...
//       TRACE_END;
//   }
//
// A failure writes one log line naming the failing function and, one short part
// each, every traced caller up to the entry function.
#pragma once
#include "Core/Log.h"

class cIntException {
public:
    explicit cIntException(int c) : count(c) {}
    cIntException(const cIntException& o) : count(o.count) {}
    virtual ~cIntException() {}
    int count;
};

class cStrException {
public:
    explicit cStrException(const char* text);
    const char* GetText() const { return text; }
    char text[256];
};

// Raised by fatal conditions: neither of the two above, so the failing
// function's catch-all handler reports it.
struct cFatalError {
    const char* what;
};

// Logs the message (when given) on the channel and ends the run through the failure chain.
[[noreturn]] void RaiseFatal(int channel, const char* message);

// The three handlers of a traced function.
[[noreturn]] void TraceRethrowInt(const cIntException& e, const char* traceName);
[[noreturn]] void TraceRethrowStr(const cStrException& e, const char* traceName);
[[noreturn]] void TraceRethrowUnknown(const char* traceName);

#define TRACE_BEGIN(name)                          \
    static const char* const s_traceName_ = name; \
    cTraceFrame traceFrame_(s_traceName_);         \
    try {

#define TRACE_END                                  \
    }                                              \
    catch (const cIntException& e) {                      \
        TraceRethrowInt(e, s_traceName_);          \
    }                                              \
    catch (const cStrException& e) {                      \
        TraceRethrowStr(e, s_traceName_);          \
    }                                              \
    catch (...) {                                  \
        TraceRethrowUnknown(s_traceName_);         \
    }                                              \
    do {                                           \
    } while (0)
