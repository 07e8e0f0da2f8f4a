/*
 * Each traced function's handlers log their share of the failure line and throw a cIntException
 * upward, so callers receive every failure as that type.
 */
#include "Core/Exceptions.h"

#include <cstring>

cStrException::cStrException(const char* t)
{
    std::strncpy(text, t ? t : "", sizeof text - 1);
    text[sizeof text - 1] = 0;
}

void RaiseFatal(int channel, const char* message)
{
    if (message)
        g_log.Print(channel, "%s", message);
    throw cFatalError{message};
}

void TraceRethrowInt(const cIntException& e, const char* traceName)
{
    // A positive count logs the full function name and passes count - 1 up; once the count is zero
    // or less, each caller adds only "<-name".
    if (e.count > 0) {
        g_log.Print(LOG_SYSTEM, "In function %s ", traceName);
        throw cIntException(e.count - 1);
    }
    g_log.Print(LOG_RAW, "<-%s ", traceName);
    throw cIntException(e.count);
}

void TraceRethrowStr(const cStrException& e, const char* traceName)
{
    // A string exception is logged once with its text and turned into count 0.
    g_log.Print(LOG_SYSTEM, "%s in function %s ", e.GetText(), traceName);
    throw cIntException(0);
}

void TraceRethrowUnknown(const char* traceName)
{
    g_log.Print(LOG_SYSTEM, "Unknown exception in function %s ", traceName);
    throw cIntException(0);
}
