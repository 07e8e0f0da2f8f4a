// The input variables that scripts see and the natives that switch them.
#pragma once

extern int ffOn;        // force-feedback effects are played
extern int joyOn;       // the controller is read
extern float mouseSpd;  // the mouse's speed factor
extern int invMouse;    // the mouse's vertical axis is inverted
extern int invSlide;    // the slide axis is inverted

// What ToggleJoy puts back when the controller comes on again; the controller start-up sets them.
extern int savedFFOn, savedUseForceFB;

void ToggleFF();
void ToggleJoy();
void ToggleInvMou();
void ToggleInvSli();
