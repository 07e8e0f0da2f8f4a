// For the rest of the platform layer only (the GL device, input): the window system's own window.
#pragma once
#include "Platform/Window.h"

struct SDL_Window;

SDL_Window* WndSdlWindow(tWndHandle window);
// A GL context keeps its window alive: a destroyed window is only hidden until the last release.
void WndSdlRetain(SDL_Window* window);
void WndSdlRelease(SDL_Window* window);
// The size of the picture the device presents into the window (see WndFitPicture).
void WndSetPictureSize(SDL_Window* window, int width, int height);
