// Start-up, restart and shutdown of the script runtime: the class manager, the game's
// script machine and the native export tables, built in a fixed order before any
// script is compiled or loaded. The lists of what is exported and registered belong to
// the engine (Engine/Scripter.h); the runtime runs them.
#pragma once
#include "Script/Runtime/Replicator.h"

class cVMachine;

extern cVMachine* g_scriptVM;

// Configuration variable: write the declaration file when the classes are exported.
extern int ExportScript;

typedef void (*tExportFunction)();

// Creates the class manager, runs the export functions (a null-ended list) in order,
// registers the classes through the registrar (kept for later registries; null keeps the
// one set before) and writes the declaration file when ExportScript is set, then makes
// g_scriptVM. The path defaults to "..\Data\Scripts\linker.slk". 0 when the classes
// could not be exported: the machine is not made, as nothing could compile against
// the declarations.
int InitScripter(const tExportFunction* exports, tClassRegistrar classes, const char* linkerPath);
// Removes every script object and makes a fresh machine; the export tables stay.
void RestartScripter();
void DoneScripter();

// Starts and stops the runtime once with ExportScript set, which writes the declaration
// file at path (relative to the working directory, as the game writes it); 1 when written.
int WriteDeclarationFile(const tExportFunction* exports, tClassRegistrar classes, const char* path);
