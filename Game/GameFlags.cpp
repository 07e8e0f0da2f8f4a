// The game-state bits the application, the player ship and the camera share.
#include "MainApp.h"

int g_gameFlags = 0;
