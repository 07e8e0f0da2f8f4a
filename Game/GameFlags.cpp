// The game-state bits the application, the player ship and the camera share.
#include "MainApp.h"
#include "World/EventHooks.h"

// One word with the world's: the camera entity marks its sequence in it and reads the skip
// request that the key table sets.
int& g_gameFlags = g_gameStateFlags;
static_assert(int(GAME_JUMPING) == GAMESTATE_JUMP && int(GAME_CAMSEQUENCE) == GAMESTATE_CAMERA &&
              int(GAME_SKIPREQUEST) == GAMESTATE_SKIP);
