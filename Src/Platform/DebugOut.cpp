/*
 * Sends debug text to an installed sink with its user pointer, or else writes it to standard
 * error; a sink replaces standard error entirely.
 */
#include "Platform/DebugOut.h"

#include <cstdio>
#include <cstring>

namespace {
tDebugSink s_sink = nullptr;
void* s_user = nullptr;
}

void DebugOutput(const char* text)
{
    if (s_sink) {
        s_sink(text, s_user);
        return;
    }
    std::fwrite(text, 1, std::strlen(text), stderr);
}

tDebugSink SetDebugSink(tDebugSink sink, void* user, void** prevUser)
{
    tDebugSink prev = s_sink;
    if (prevUser)
        *prevUser = s_user;
    s_sink = sink;
    s_user = user;
    return prev;
}
