// The player's commands: the fixed key table and the input step that turns the devices' state
// into one ship command per frame, with the console, Escape (menu and pause) and F10 (quit).
#include "KeyTable.h"

#include "MainApp.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Engine/Console.h"
#include "Input/Input.h"
#include "Input/InputNatives.h"
#include "Interface/Menu.h"
#include "Platform/Window.h"
#include "Ships/Ships.h"
#include "World/CameraControl.h"
#include "World/Location.h"

#include <utility>

// Each row maps up to two inputs to one command bit. KEY_NONE leaves a slot empty, and KEY_ONESHOT
// rows send their bit only on the first frame of a press.
tKeyBinding g_keyTable[KEY_TABLE_ROWS] = {
    {INPUT_MOUSE_BUTTON0, INPUT_JOY_BUTTON0, SHIPCMD_FIRE_PRIMARY, 0},
    {INPUT_MOUSE_BUTTON0 + 1, INPUT_JOY_BUTTON0 + 2, SHIPCMD_FIRE_SECONDARY, 0},
    {0x11, KEY_NONE, SHIPCMD_THROTTLE_UP, 0},
    {0x1F, KEY_NONE, SHIPCMD_THROTTLE_DOWN, 0},
    {0x10, KEY_NONE, SHIPCMD_ROLL_POS, 0},
    {0x12, KEY_NONE, SHIPCMD_ROLL_NEG, 0},
    {0x13, INPUT_HAT_UP, SHIPCMD_SLIDE_DOWN, 0},
    {0x21, INPUT_HAT_DOWN, SHIPCMD_SLIDE_UP, 0},
    {0x1E, INPUT_HAT_LEFT, SHIPCMD_SLIDE_RIGHT, 0},
    {0x20, INPUT_HAT_RIGHT, SHIPCMD_SLIDE_LEFT, 0},
    {0x0F, INPUT_JOY_BUTTON0 + 5, SHIPCMD_AFTERBURNER, 0},
    {0x14, INPUT_JOY_BUTTON0 + 3, SHIPCMD_NEXT_TARGET, KEY_ONESHOT},
    {0x15, INPUT_JOY_BUTTON0 + 4, SHIPCMD_FRONT_TARGET, KEY_ONESHOT},
    {0x23, INPUT_JOY_BUTTON0 + 1, SHIPCMD_NEXT_ENEMY, KEY_ONESHOT},
    {0x33, KEY_NONE, SHIPCMD_NEXT_FIRE_MODE, 0},
    {0x16, KEY_NONE, SHIPCMD_AUX, 0},
    {0x32, KEY_NONE, SHIPCMD_MATCH_SPEED, KEY_ONESHOT},
    {0x19, KEY_NONE, SHIPCMD_TOGGLE_PDA, KEY_ONESHOT},
};

int g_consoleKeyDown = 0, g_escapeKeyDown = 0, g_quitKeyDown = 0;

namespace {

enum { SCAN_ESCAPE = 0x01, SCAN_GRAVE = 0x29, SCAN_F10 = 0x44 };

bool Down(const uint8_t* buttons, uint16_t key)
{
    // A key counts as down when the top bit of its byte is set; KEY_NONE and indices at or past
    // INPUT_BUTTONS never do.
    return key != KEY_NONE && key < INPUT_BUTTONS && (buttons[key] & 0x80);
}

// A row's bit for this frame; the latch keeps a once-per-press row quiet until both keys are up.
uint32_t RowBits(tKeyBinding& row, const uint8_t* buttons)
{
    uint32_t bits = 0;
    bool any = false;
    for (uint16_t key : {row.key1, row.key2}) {
        if (!Down(buttons, key))
            continue;
        any = true;
        // Only a one-shot row that is already latched is skipped, so other rows send their bit
        // every frame a key is held. When both keys of a one-shot row go down together, the first
        // sets the latch and the second is skipped, so the bit goes out once.
        if ((row.state & (KEY_ONESHOT | KEY_LATCHED)) != (KEY_ONESHOT | KEY_LATCHED)) {
            row.state |= KEY_LATCHED;
            bits |= row.bit;
        }
    }
    if (!any)
        row.state &= ~KEY_LATCHED;
    return bits;
}

void ForgetLostReleases()
{
    const std::pair<int, int*> latches[] = {
        {SCAN_GRAVE, &g_consoleKeyDown}, {SCAN_ESCAPE, &g_escapeKeyDown}, {SCAN_F10, &g_quitKeyDown}};
    // Zeroing the latch makes Released see no press, so a device loss never toggles the console,
    // opens the menu or quits.
    for (const auto& l : latches)
        if (g_input->LetGoByLoss(l.first))
            *l.second = 0;
}

// Acts once per press, on release.
bool Released(const uint8_t* buttons, int key, int& latch)
{
    if (buttons[key] & 0x80) {
        latch = 1;
        return false;
    }
    if (!latch)
        return false;
    latch = 0;
    return true;
}

}  // namespace

void ResetKeyLatches()
{
    for (tKeyBinding& row : g_keyTable)
        row.state &= ~KEY_LATCHED;
    g_consoleKeyDown = g_escapeKeyDown = g_quitKeyDown = 0;
}

void cMainApp::UpdateInput()
{
    TRACE_BEGIN("cMainApp::UpdateInput");
    if (!g_input)
        return;
    if (!g_input->Update())
        g_log.Print(LOG_SYSTEM, "Errors updating input\n");
    const uint8_t* buttons = g_input->buttons;
    const float* axes = g_input->axes;
    // A key let go because its device was lost was not released here by the player: its latch goes
    // quietly, whichever step of this frame would examine it.
    ForgetLostReleases();

    if (Released(buttons, SCAN_GRAVE, g_consoleKeyDown) && g_console)
        g_console->Toggle();
    // An open console takes all input: no ship command is built, and Escape and F10 are not
    // examined this frame.
    if (g_console && g_console->open) {
        g_console->ProcessInput();
        return;
    }

    tShipCommand command;
    ClearCommand(command);
    // Rows are read before the menu and sequence checks. A one-shot press made while those hold is
    // therefore used up there and needs a new press afterwards.
    for (tKeyBinding& row : g_keyTable)
        command.bits |= RowBits(row, buttons);

    if (Released(buttons, SCAN_ESCAPE, g_escapeKeyDown) && g_gameMenu) {
        if (g_gameMenu->IsOpen()) {
            // Escape closes the menu only when there is a location whose levelFlags bit 1 is
            // clear. It opens the menu only outside jumps and camera sequences.
            if (g_location && !(g_location->levelFlags & 1)) {
                SetPause(0);
                g_gameFlags &= ~GAME_ESCMENU;
                g_gameMenu->flags &= ~MENU_FLAG_OPEN;
            }
        } else if (!(g_gameFlags & (GAME_JUMPING | GAME_CAMSEQUENCE))) {
            SetPause(1);
            g_gameMenu->OpenTo(MENU_INGAME_PAGE);
            g_gameFlags |= GAME_ESCMENU;
        }
    }
    // A menu that Escape opened and a script closed (a "Resume" button) resumes the game too.
    if ((g_gameFlags & GAME_ESCMENU) && (!g_gameMenu || !g_gameMenu->IsOpen())) {
        SetPause(0);
        g_gameFlags &= ~GAME_ESCMENU;
    }
    if (g_gameMenu && g_gameMenu->IsOpen())
        return;

    if (g_gameFlags & (GAME_JUMPING | GAME_CAMSEQUENCE)) {
        if (command.bits & SHIPCMD_FIRE_PRIMARY)
            g_gameFlags |= GAME_SKIPREQUEST;
        return;
    }
    // Hold-off frames post no command. A skip request set during a sequence survives them and is
    // cleared on the first frame played normally.
    if (inputHoldOff > 0) {
        --inputHoldOff;
        return;
    }
    g_gameFlags &= ~GAME_SKIPREQUEST;

    float throttle = 0.0f;
    // Opposite keys cancel out, so holding both throttle keys gives 0.
    if (command.bits & SHIPCMD_THROTTLE_UP)
        throttle += 1.0f;
    if (command.bits & SHIPCMD_THROTTLE_DOWN)
        throttle -= 1.0f;
    command.axes[SHIPCMD_THROTTLE] = throttle;

    float v = 0.0f, h = 0.0f;
    if (command.bits & SHIPCMD_SLIDE_DOWN)
        v -= 1.0f;
    if (command.bits & SHIPCMD_SLIDE_UP)
        v += 1.0f;
    if (command.bits & SHIPCMD_SLIDE_RIGHT)
        h -= 1.0f;
    if (command.bits & SHIPCMD_SLIDE_LEFT)
        h += 1.0f;
    // With SLIDE_DOWN alone v is -1, turned to +1 when invSlide is 1; h works the same way.
    if (invSlide == 1) {
        v = -v;
        h = -h;
    }
    if (g_location && g_location->camera)
        g_location->camera->SetParam1(tVector3{v, h, 0.0f});

    // Beyond ±0.4 this axis adds the roll bits just as the keys do; inside that band it is
    // ignored.
    if (axes[8] < -0.4f)
        command.bits |= SHIPCMD_ROLL_NEG;
    if (axes[8] > 0.4f)
        command.bits |= SHIPCMD_ROLL_POS;

    // The second axis counts half, so axes[0] at 0.2 with axes[3] at 0.4 gives a yaw of 0.4. Pitch
    // is negated while invMouse is 0.
    command.axes[SHIPCMD_YAW] = axes[0] + 0.5f * axes[3];
    float pitch = axes[1] + 0.5f * axes[4];
    command.axes[SHIPCMD_PITCH] = invMouse == 0 ? -pitch : pitch;
    command.axes[SHIPCMD_SPEEDCHANGE] = axes[2] - axes[9];

    // Without a player nothing is posted and F10 is not examined, so quitting this way works only
    // in normal play.
    if (!g_player)
        return;
    g_player->PostCommand(command);
    if (Released(buttons, SCAN_F10, g_quitKeyDown))
        WndPostQuitMessage(0);
    TRACE_END;
}
