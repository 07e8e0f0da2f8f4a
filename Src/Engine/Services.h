// Start-up and shutdown of the engine's services. Each is a singleton held in a global
// pointer; the game calls these in a fixed order and the partners in reverse.
#pragma once

class cRender;

void InitFileSystem(const char* root);
void DoneFileSystem();
void InitInterfaceFX();
// Hands the world's events (HUD lines, fades, the letterbox, sounds) to the services above it.
void InitWorldEvents();
void DoneInterfaceFX();
// Makes the renderer when API is 0 and none exists.
void InitRender();
// Connects the ships to the sounds, the HUD, groups and the configuration switches (InitRender does it).
void InstallShipHooks();
void InitGlobalFonts(const char* fontName);
void InitConsole(const char* shaderName);
void InitInput(void* instance, void* window);
// Makes the sound manager when useSound is set; without an audio device the game runs silent.
void InitSound(void* window);
void DoneSound();
void LoadShaders(const char* path);

// What InitRender makes the renderer with; tests put a fake in its place.
extern cRender* (*g_makeRender)();
