#pragma once

// The whole run of the game: start-up, the message pump until quit, shut-down. 0 after a quit,
// 1 when a fatal error ended the run.
int GameMain(void* instance);

// Set before GameMain: the configuration's mode is replaced by a window.
extern int g_startWindowed;
