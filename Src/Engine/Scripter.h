// The engine's script start-up: what the runtime exports and registers, in the fixed
// order, around the runtime's own InitScripter and WriteDeclarationFile.
#pragma once
#include "Script/Runtime/Scripter.h"

typedef void (*tCustomExport)();

// The runtime's InitScripter with the engine's exports (core, config, shaders, globals,
// sound, then custom, the game's) and every native class.
int InitScripter(tCustomExport custom, const char* linkerPath);
// The runtime's WriteDeclarationFile with the same exports and classes.
int WriteDeclarationFile(tCustomExport custom, const char* path);

// Registers every native class once, the game's (through its hook) first; the hook is
// kept, so that a registry deleted at shutdown is made again with the same IDs.
void RegisterNativeClasses(tClassRegistrar gameClasses);
// The registrar RegisterNativeClasses runs.
tClassRegistrar EngineClassRegistrar();

// Lists the native class names on the SCRIPTER channel.
void LogReplicatorNames();
