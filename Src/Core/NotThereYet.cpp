/*
 * Logs a fixed notice naming the native, or "?" when none is given.
 */
#include "Core/NotThereYet.h"

#include "Core/Log.h"

void NotThereYet(int channel, const char* native)
{
    g_log.Print(channel, "%s: subsystem not there yet\n", native ? native : "?");
}
