// The engine's own global export tables: what scripts see of the core, the sound,
// the shader scripts and the globals. ExportStatics runs them all, once per run,
// before the game's export function and the class registration.
#pragma once

void ExportStatics();
// The configuration, input, renderer, menu, HUD and fade vocabulary.
void CoreExport();
void ExportShaders();
void ExportGlobals();
void ExportSound();

// Free for scripts to pass values between each other; the engine never touches them.
extern int iGlVar1, iGlVar2, iGlVar3, iGlVar4, iGlVar5;
extern float fGlVar1, fGlVar2, fGlVar3, fGlVar4, fGlVar5;
// Exported with no reader.
extern int c_first, p_draw;

// Native of "exit": posts the quit message; the run ends at the next turn of the message loop.
// (Named apart from the C library's exit.)
void ScrExit();
// Native of "AddDebugString": the text is an argument, never a format.
void AddDebugString(const char* text);
