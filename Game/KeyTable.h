// The fixed key table: which inputs set which ship command bits.
#pragma once
#include <cstdint>

enum : uint16_t { KEY_NONE = 0xFFFF };
enum : uint32_t { KEY_ONESHOT = 0x1, KEY_LATCHED = 0x2 };
enum { KEY_TABLE_ROWS = 18 };

struct tKeyBinding {
    uint16_t key1;  // input index: scan code, mouse button, controller button or hat direction
    uint16_t key2;
    uint32_t bit;
    uint32_t state;
};

extern tKeyBinding g_keyTable[KEY_TABLE_ROWS];
// Latches of the console key, Escape and F10: set while down, acted on at release.
extern int g_consoleKeyDown, g_escapeKeyDown, g_quitKeyDown;

// Releases every latch, as at start; for tests that run several games in one process.
void ResetKeyLatches();
