/*
 * Console switches for the joystick, force feedback and mouse and slide inversion, kept as global
 * flags. Turning the joystick off saves both force-feedback settings, zeroes them and releases the
 * controller's state, and turning it on restores them. Force feedback turns on only while the
 * joystick is on.
 */
#include "Input/InputNatives.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Input/Input.h"

#include <cstring>

int ffOn = 0;
int joyOn = 0;
float mouseSpd = 0.5f;
int invMouse = 1;
int invSlide = 0;
// Force-feedback settings saved when the joystick goes off; both stay 0 until the first
// deactivation.
int savedFFOn = 0, savedUseForceFB = 0;

void ToggleJoy()
{
    TRACE_BEGIN("ToggleJoy");
    if (!g_input)
        return;
    if (joyOn) {
        savedFFOn = ffOn;
        savedUseForceFB = *g_inputConfig.useForceFB;
        joyOn = ffOn = *g_inputConfig.useForceFB = 0;
        // Clears the cursor entries from index 3 on and lets the controller's buttons and axes go,
        // so nothing stays held while it is off.
        std::memset(g_input->cursor + 3, 0, sizeof(int32_t) * (INPUT_CURSORS - 3));
        cInputJoystick::Release(g_input->buttons, g_input->axes);
        g_log.Print(LOG_SYSTEM, "Joystick deactivated !\n");
    } else if (*g_inputConfig.useJoystick) {
        joyOn = 1;
        ffOn = savedFFOn;
        *g_inputConfig.useForceFB = savedUseForceFB;
        g_log.Print(LOG_SYSTEM, "Joystick activated !\n");
    }
    TRACE_END;
}

void ToggleFF()
{
    TRACE_BEGIN("ToggleFF");
    if (!g_input)
        return;
    if (ffOn) {
        g_input->StopAllFF();
        ffOn = 0;
        g_log.Print(LOG_SYSTEM, "FF deactivated !\n");
    } else if (*g_inputConfig.useForceFB && joyOn) {
        ffOn = 1;
        g_log.Print(LOG_SYSTEM, "FF activated !\n");
    }
    TRACE_END;
}

namespace {
// 1 becomes 0; anything else becomes 1.
void Invert(int& flag, const char* what)
{
    flag = flag == 1 ? 0 : 1;
    g_log.Print(LOG_SYSTEM, "Invert %s %s !\n", what, flag ? "ON" : "OFF");
}
} // namespace

void ToggleInvMou()
{
    TRACE_BEGIN("ToggleInvMou");
    Invert(invMouse, "Mouse");
    TRACE_END;
}

void ToggleInvSli()
{
    TRACE_BEGIN("ToggleInvSli");
    Invert(invSlide, "Slide");
    TRACE_END;
}
