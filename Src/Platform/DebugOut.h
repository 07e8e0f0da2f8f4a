// The debugger output: standard error unless a sink (a test) is installed.
#pragma once

typedef void (*tDebugSink)(const char* text, void* user);

void DebugOutput(const char* text);

// Installs a sink and returns the previous one; null restores standard error.
tDebugSink SetDebugSink(tDebugSink sink, void* user, void** prevUser = nullptr);
