// The input options that scripts see and the natives that switch them.
#pragma once

extern int ffOn;        // force feedback is playing
extern int joyOn;       // a joystick is in use
extern float mouseSpd;  // the mouse device's speed factor
extern int invMouse;    // the mouse's vertical axis is inverted
extern int invSlide;    // the slide axis is inverted

void ToggleFF();
void ToggleJoy();
void ToggleInvMou();
void ToggleInvSli();
