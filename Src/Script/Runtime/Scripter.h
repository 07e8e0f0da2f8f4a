// Start-up, restart and shutdown of the script runtime: the class manager, the game's
// script machine and the native export tables, built in a fixed order before any
// script is compiled or loaded.
#pragma once

class cVMachine;

extern cVMachine* g_scriptVM;

typedef void (*tCustomExport)();

// Creates the class manager, runs every export function (custom last), registers the
// classes and writes the declaration file when ExportScript is set, then makes
// g_scriptVM. The path defaults to "..\Data\Scripts\linker.slk". 0 when the classes
// could not be exported: the machine is not made, as nothing could compile against
// the declarations.
int InitScripter(tCustomExport custom, const char* linkerPath);
// Removes every script object and makes a fresh machine; the export tables stay.
void RestartScripter();
void DoneScripter();

// Starts and stops the runtime once with ExportScript set, which writes the declaration
// file at path (relative to the working directory, as the game writes it); 1 when written.
// The native classes must be registered first.
int WriteDeclarationFile(tCustomExport custom, const char* path);

// Lists the native class names on the SCRIPTER channel.
void LogReplicatorNames();
