// The game's script machine as the foundation's configuration files reach it. The
// machine that becomes g_scriptVM installs itself here; while none is installed there
// is no machine.
#pragma once

struct tScriptHost {
    // Loads a project (compiled or source) with the chunk mask; 0 when it is not found.
    int (*smartLoadPrj)(const char* name, int chunkMask);
    // Executes a global script function with no arguments by name; its result.
    int (*execute)(const char* function);
};

// Installs the machine's entry points; null removes them.
void SetScriptHost(const tScriptHost* host);
// The installed entry points, or null when no machine exists.
const tScriptHost* GetScriptHost();
