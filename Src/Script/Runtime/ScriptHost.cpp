/*
 * Stores one host pointer; a host lacking either entry point is stored as null.
 */
#include "Script/Runtime/ScriptHost.h"

namespace {
const tScriptHost* s_host = nullptr;
}

void SetScriptHost(const tScriptHost* host)
{
    s_host = host && host->smartLoadPrj && host->execute ? host : nullptr;
}

const tScriptHost* GetScriptHost()
{
    return s_host;
}
