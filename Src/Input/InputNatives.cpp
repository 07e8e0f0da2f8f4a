#include "Input/InputNatives.h"

#include "Core/Log.h"
#include "Core/NotThereYet.h"

int ffOn = 0;
int joyOn = 0;
float mouseSpd = 0.5f;
int invMouse = 1;
int invSlide = 0;

void ToggleFF()
{
    NotThereYet(LOG_INPUT, "ToggleFF");
}

void ToggleJoy()
{
    NotThereYet(LOG_INPUT, "ToggleJoy");
}

void ToggleInvMou()
{
    NotThereYet(LOG_INPUT, "ToggleInvMou");
}

void ToggleInvSli()
{
    NotThereYet(LOG_INPUT, "ToggleInvSli");
}
