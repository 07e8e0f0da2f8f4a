// For the rest of the platform layer only (the GL device, input): the window system's own window.
#pragma once
#include "Platform/Window.h"

struct SDL_Window;

SDL_Window* WndSdlWindow(tWndHandle window);
